// Damaged archives: every open ends with a status and leaves the file as it was.

#include <string>

#include "archive_support.h"

using kovartest::header;
using kovartest::printed;
using kovtest::readFile;
using kovtest::tempPath;
using kovtest::writeFile;

// Opens member m of every case's archive for reading and checks the status the open stores in st.
// The cases are built from the ar signature and 60-byte headers made by header(name, size), where
// the size counts the member bytes that follow. For any case, the test also checks that an open
// that does not succeed prints something, that the archive's bytes are unchanged and that no
// handle stays in the registry. For the read-failed and misuse cases the same path is then opened
// for update, which must be refused with the same status and again leave the file and the registry
// as they were.
TEST(ArchiveRobustness, DamagedArchivesGiveAStatus) {
    const std::string sig = "!<arch>\n";
    // The long-name table: its body is 20 name characters plus "/\n", which is the 22 its header
    // declares.
    const std::string table = header("//", "22") + "a_long_member_name_x/\n";
    std::string badEnd = header("m/", "2");
    // Offsets 58 and 59 of an ar header hold its two-byte end marker; overwriting the first of
    // them gives the "bad terminator" case.
    badEnd[58] = 'X';
    struct Case {
        const char *what;
        std::string bytes;
        int status;  // of a read of member m
    } cases[] = {
        {"bad signature", "!<arxh>\n" + header("m/", "2") + "mm", KOVAR_READ_FAILED},
        {"thin archive", "!<thin>\n" + header("m/", "2"), KOVAR_READ_FAILED},
        {"short signature", "!<ar", KOVAR_READ_FAILED},
        {"truncated header", sig + header("m/", "2").substr(0, 30), KOVAR_READ_FAILED},
        {"negative size", sig + header("m/", "-5") + "mm", KOVAR_READ_FAILED},
        {"size not a number", sig + header("m/", "abc") + "mm", KOVAR_READ_FAILED},
        {"size with trailing text", sig + header("m/", "2x") + "mm", KOVAR_READ_FAILED},
        {"size beyond the end", sig + header("m/", "9999") + "mm", KOVAR_READ_FAILED},
        {"huge size", sig + header("m/", "9999999999") + "mm", KOVAR_READ_FAILED},
        {"bad terminator", sig + badEnd + "mm", KOVAR_READ_FAILED},
        {"table beyond the end", sig + header("//", "500") + "abc/\n", KOVAR_READ_FAILED},
        {"huge table", sig + header("//", "2000000000") + "abc/\n", KOVAR_READ_FAILED},
        {"second member truncated", sig + header("x/", "2") + "xx" + header("m/", "4") + "m",
         KOVAR_READ_FAILED},
        {"long name without table", sig + header("/0", "2") + "mm", KOVAR_MISUSE},
        // Not the table: its name field is "//" and a NUL, which no member walk takes for one.
        {"table name ended by a NUL",
         sig + header(std::string("//\0", 3), "22") + "a_long_member_name_x/\n" +
             header("/0", "2") + "mm",
         KOVAR_MISUSE},
        {"table entry nobody uses", sig + table + header("m/", "2") + "mm", KOVAR_MISUSE},
        {"long name to nowhere",
         sig + table + header("/0", "1") + "x\n" + header("/77", "2") + "mm", KOVAR_NO_MEMBER},
        {"empty file", "", KOVAR_NO_MEMBER},
        {"signature only", sig, KOVAR_NO_MEMBER},
        {"table without line ends", sig + header("//", "4") + "abcd" + header("m/", "2") + "mm",
         KOVAR_OK},
    };
    for (const Case &c : cases) {
        const std::string ar = tempPath("bad.a");
        writeFile(ar, c.bytes);
        // 99 matches no status, so a case passes only if the open itself stored one.
        int st = 99;
        std::string out = printed([&] {
            ArchiveStream *h = kovarOpen((ar + "/m").c_str(), 1, KOVAR_READ, 0, &st);
            if (h) kovarClose(h);
        });
        EXPECT_EQ(st, c.status) << c.what;
        if (st != KOVAR_OK) {
            EXPECT_NE(out, "") << c.what;
        }
        EXPECT_EQ(readFile(ar), c.bytes) << c.what;
        EXPECT_EQ(kovarRegistryHead(), nullptr) << c.what;
        // Cases expecting no-member or OK are not reopened for update, so nothing is asserted here
        // about a writer on those files.
        if (c.status == KOVAR_READ_FAILED || c.status == KOVAR_MISUSE) {
            // A writer is refused the same way, and the file stays as it was.
            printed([&] {
                EXPECT_EQ(kovarOpen((ar + "/m").c_str(), 1, KOVAR_UPDATE, 0, &st), nullptr)
                    << c.what;
            });
            EXPECT_EQ(st, c.status) << c.what;
            EXPECT_EQ(readFile(ar), c.bytes) << c.what;
            EXPECT_EQ(kovarRegistryHead(), nullptr) << c.what;
        }
    }
}
