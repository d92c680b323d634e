// Replacing members: junk names, trailing junk cut off, the reset to the empty archive, the
// junk fraction, spare names and compaction.

#include <filesystem>
#include <string>
#include <vector>

#include "archive_support.h"
#include "runtime/mem.h"

using kovartest::getMember;
using kovartest::header;
using kovartest::indexNames;
using kovartest::printed;
using kovartest::putMember;
using kovtest::readFile;
using kovtest::tempPath;
using kovtest::writeFile;

using Names = std::vector<std::string>;

namespace {

// Opens the archive for writing without a current member, as the open of a member does
// before it junks the old copy.
ArchiveStream *openForUpdate(const std::string &ar) {
    // The status is dropped; callers only check the handle for null.
    int st = 0;
    return kovarOpenArchive(ar.c_str(), "x", 1, KOVAR_UPDATE, 1024, 1, &st);
}

}  // namespace

TEST(ArchiveJunk, RewritingTheLastMemberLeavesNoJunk) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "first"), 0);
    ASSERT_EQ(putMember(ar, "b", "second"), 0);
    // 1092 is the empty archive: the 8-byte magic, the 60-byte header of the long-name table and
    // its 1024 bytes; a's five bytes are padded to six.
    const size_t withA = 1092 + 60 + 6;  // a's data padded to even
    // b is the last member, so its new copy can take the old one's place instead of going behind
    // it and junking it.
    ASSERT_EQ(putMember(ar, "b", "new b"), 0);
    std::string bytes = readFile(ar);
    // Exactly one header and one padded b follow a, so no junk copy of the old b remains.
    EXPECT_EQ(bytes.size(), withA + 60 + 6);
    // The new b's header starts where the old one did, right after a.
    EXPECT_EQ(bytes.substr(withA, 16), "b/              ");
    EXPECT_EQ(indexNames(ar), (Names{"a", "b"}));
    EXPECT_EQ(getMember(ar, "b"), "new b");
}

TEST(ArchiveJunk, AReaderKeepsItsMemberWhileItIsReplaced) {
    // Larger than a stdio buffer, so that the reader goes back to the file.
    std::string big;
    for (int i = 0; i < 100000; i++) big += static_cast<char>('a' + i % 26);
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "x", "1"), 0);
    ASSERT_EQ(putMember(ar, "m", big), 0);
    FILE *f = kovarFOpen((ar + "/m").c_str(), "rb", 1);
    ASSERT_NE(f, nullptr);
    char buf[4096];
    // Reading ten bytes first fills the reader's buffer, so the rest of its reads go back to the
    // file after the replacement.
    ASSERT_EQ(kovarFRead(buf, 1, 10, f), 10);
    std::string read(buf, 10);
    // With the reader open, the old copy becomes junk in place rather than being cut or compacted
    // away.
    ASSERT_EQ(putMember(ar, "m", "replacement"), 0);
    int n;
    while ((n = kovarFRead(buf, 1, sizeof buf, f)) > 0) read.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(kovarFEof(f), -1);
    kovarFClose(f);
    // The reader gets the whole old contents even though the archive now holds the replacement.
    EXPECT_TRUE(read == big) << read.size() << " bytes read";
    EXPECT_EQ(getMember(ar, "m"), "replacement");
    // The old m turned into junk under the bare prefix name, between x and the new m.
    EXPECT_EQ(indexNames(ar), (Names{"x", "kOvAr$jNk$PrE$", "m"}));
    // With the reader gone the junk goes at the next close that leaves junk behind.
    ASSERT_EQ(putMember(ar, "x", "2"), 0);
    // The close of the new x compacts: both junk copies go, and x comes last because its new copy
    // was appended.
    EXPECT_EQ(indexNames(ar), (Names{"m", "x"}));
    EXPECT_EQ(getMember(ar, "m"), "replacement");
}

TEST(ArchiveJunk, TrailingJunkWithStrayReferencesKeepsTheTable) {
    // Archives written elsewhere: a junk member refers to no name (beyond the table, or into
    // the middle of a live member's name), or the table's names are not in file order.
    const std::string first = "first_long_member_name", second = "second_long_member_name";
    // Builds the magic and a "//" table of exactly 100 bytes, so offsets past 100 point beyond it.
    auto front = [](std::string table) {
        table.resize(100, ' ');
        return "!<arch>\n" + header("//", "100") + table;
    };
    const std::string sig = front(first + "/\n");
    const std::string both = front("kOvAr$jNk$PrE$ name/\n" + second + "/\n");  // 0 and 21
    const std::string firstData = std::string(80, 'F');
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        // 160 is where the first member's data starts (8 + 60 + 100 + 60 - 68).
        {"beyond the table", sig + header("/0", "80") + firstData + header("/160", "2") + "xx" +
                                 header("b/", "1") + "b\n"},
        {"inside a live name", sig + header("/0", "80") + firstData + header("/3", "2") + "xx" +
                                   header("b/", "1") + "b\n"},
        {"names out of order", both + header("/21", "80") + firstData + header("/0", "2") + "xx" +
                                   header("b/", "1") + "b\n"},
    };
    for (const Case &c : cases) {
        const std::string ar = tempPath("foreign.a");
        writeFile(ar, c.bytes);
        // The live member's name differs by case, so it is taken from the index rather than
        // written out.
        const std::string live = indexNames(ar, true).front();
        ASSERT_EQ(getMember(ar, live), firstData) << c.what;
        std::string out = printed([&] {
            ArchiveStream *h = openForUpdate(ar);
            ASSERT_NE(h, nullptr);
            // b is the last member, so deleting it leaves the stray-referenced member trailing and
            // both are cut; the live member's table name must survive that cut.
            EXPECT_EQ(kovarDelete(h, (ar + "/b").c_str()), 0) << c.what;
            kovarFreeHandle(h);
        });
        EXPECT_EQ(indexNames(ar, true), Names{live}) << c.what << out;
        EXPECT_EQ(getMember(ar, live), firstData) << c.what;
        // A new long name must go into the table without overwriting the live member's name.
        ASSERT_EQ(putMember(ar, "a_third_long_member_name", "3"), 0) << c.what;
        EXPECT_EQ(getMember(ar, live), firstData) << c.what;
        EXPECT_EQ(getMember(ar, "a_third_long_member_name"), "3") << c.what;
    }
}

TEST(ArchiveJunk, JunkNamesOfShortAndLongNames) {
    const std::string ar = tempPath("lib.ar");
    const std::string longName = "twenty_characters_xy";  // 20 characters
    ASSERT_EQ(putMember(ar, "short", "s"), 0);
    ASSERT_EQ(putMember(ar, longName, "l"), 0);
    ASSERT_EQ(putMember(ar, "last", "z"), 0);
    ArchiveStream *h = openForUpdate(ar);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kovarDelete(h, (ar + "/short").c_str()), 0);
    EXPECT_EQ(kovarDelete(h, (ar + "/" + longName).c_str()), 0);
    // Deleting a name that is not there also succeeds.
    EXPECT_EQ(kovarDelete(h, (ar + "/absent").c_str()), 0);
    kovarFreeHandle(h);

    // A short name becomes the bare prefix. A long name keeps its length, and the prefix's 14
    // characters overwrite its start: "twenty_charact" becomes the prefix, leaving "ers_xy".
    const Names expected{"kOvAr$jNk$PrE$", "kOvAr$jNk$PrE$ers_xy", "last"};
    EXPECT_EQ(indexNames(ar), expected);
    int st = 0;
    h = kovarOpenArchive(ar.c_str(), nullptr, 1, 0, 1024, 1, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->index->isJunk, 1);
    EXPECT_EQ(h->index->next->isJunk, 1);
    EXPECT_EQ(h->index->next->next->isJunk, 0);
    float fraction = -1;
    // Every member holds one byte, so by count or by size two of the three are junk.
    EXPECT_EQ(kovarGetSzFreeSpace(h, &fraction), 2);
    EXPECT_FLOAT_EQ(fraction, 2.0f / 3.0f);
    kovarFreeHandle(h);
    std::string bytes = readFile(ar);
    // Offset 1092 is the first member's header, whose name field now holds the prefix.
    EXPECT_EQ(bytes.substr(1092, 16), "kOvAr$jNk$PrE$/ ");
    // Offset 68 is the start of the table (8 + 60); the junk long name fills the same 22 bytes, 20
    // characters plus "/\n".
    EXPECT_EQ(bytes.substr(68, 22), "kOvAr$jNk$PrE$ers_xy/\n");
}

TEST(ArchiveJunk, TrailingJunkIsCutAndTheTableReused) {
    const std::string ar = tempPath("lib.ar");
    const std::string l1 = "long_member_name_one", l2 = "long_member_name_two";
    ASSERT_EQ(putMember(ar, "keep", "kk"), 0);
    ASSERT_EQ(putMember(ar, l1, "one"), 0);
    ASSERT_EQ(putMember(ar, l2, "two"), 0);
    const std::string before = readFile(ar);
    ArchiveStream *h = openForUpdate(ar);
    ASSERT_NE(h, nullptr);
    // l1 sits at 68 and takes 22 bytes, so l2 started at 90; cutting l2 gives its table space
    // back.
    EXPECT_EQ(kovarDelete(h, (ar + "/" + l2).c_str()), 0);  // last: cut at once
    EXPECT_EQ(h->lnNext, 68 + 22);
    // With l2 gone, l1 is now the last member, so it is cut as well.
    EXPECT_EQ(kovarDelete(h, (ar + "/" + l1).c_str()), 0);
    EXPECT_EQ(h->lnNext, 68);  // the filler stands where l1's name stood
    kovarFreeHandle(h);
    std::string bytes = readFile(ar);
    // Only keep's header and its two bytes follow the empty archive.
    EXPECT_EQ(bytes.size(), 1092u + 60 + 2);
    EXPECT_EQ(bytes.substr(68, 18), "kOvAr$LnG$FiN$FlLr");
    EXPECT_EQ(indexNames(ar), (Names{"keep"}));
    ASSERT_EQ(putMember(ar, l2, "again"), 0);
    EXPECT_EQ(getMember(ar, l2), "again");
    // The freed table space is reused: l2's name goes back to offset 68.
    EXPECT_EQ(readFile(ar).substr(68, 22), l2 + "/\n");
}

TEST(ArchiveJunk, AllJunkResetsToTheEmptyArchive) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "only_member_with_long_name", "contents"), 0);
    const std::string empty = readFile(ar).substr(0, 1092);
    int st = 0;
    // Rewriting the only member: the new copy goes behind the old one, which turns into junk
    // only when the new one is complete; the compaction at close leaves the new one alone.
    ArchiveStream *h = kovarOpen((ar + "/only_member_with_long_name").c_str(), 1, 2, 0, &st);
    ASSERT_NE(h, nullptr);
    // The old member's header and its eight bytes come first, then the new header; memberStart is
    // where the new data begins.
    EXPECT_EQ(h->memberStart, 1092 + 60 + 8 + 60);
    kovarWrite(h, "v2", 1, 2);
    EXPECT_EQ(kovarClose(h), 0);
    std::string bytes = readFile(ar);
    EXPECT_EQ(bytes.substr(68, 28), "only_member_with_long_name/\n");
    // After compaction the new copy sits in the first member's place and refers to table offset 0.
    EXPECT_EQ(bytes.substr(1092, 16), "/0              ");
    EXPECT_EQ(getMember(ar, "only_member_with_long_name"), "v2");

    h = openForUpdate(ar);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kovarDelete(h, (ar + "/only_member_with_long_name").c_str()), 0);
    // Once the last live member is deleted, the handle's index is empty.
    EXPECT_EQ(h->index, nullptr);
    kovarFreeHandle(h);
    bytes = readFile(ar);
    ASSERT_EQ(bytes.size(), 1092u);
    // The reset table is the filler padded with blanks to 1022 bytes plus "/\n", 1024 in all.
    std::string table = "kOvAr$LnG$FiN$FlLr";
    table.resize(1022, ' ');
    EXPECT_EQ(bytes.substr(68), table + "/\n");

    h = openForUpdate(ar);
    float fraction = -1;
    // An archive with no members reports no junk and a fraction of 0 instead of dividing by zero.
    EXPECT_EQ(kovarGetSzFreeSpace(h, &fraction), 0);
    EXPECT_EQ(fraction, 0.0f);
    kovarFreeHandle(h);
}

TEST(ArchiveJunk, DeleteOfPlainFilesAndMisuse) {
    const std::string file = tempPath("plain");
    writeFile(file, "x");
    // With no handle, the path is treated as a plain file and removed.
    EXPECT_EQ(kovarDelete(nullptr, file.c_str()), 0);
    EXPECT_FALSE(kovtest::fileExists(file));
    EXPECT_EQ(kovarDelete(nullptr, file.c_str()), 0);  // gone already
    std::string out = printed([] { EXPECT_EQ(kovarDelete(nullptr, ""), -2); });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarDelete() 1.\n");
    out = printed([] {
        float f;
        EXPECT_EQ(kovarGetSzFreeSpace(nullptr, &f), -2);
    });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarGetSzFreeSpace() 1.\n");
    int st = 0;
    // A handle on a plain file, opened without archive access, has no junk to measure and is
    // refused with code 2.
    ArchiveStream *h = kovarOpen(tempPath("p2").c_str(), 0, 2, 0, &st);
    out = printed([&] {
        float f;
        EXPECT_EQ(kovarGetSzFreeSpace(h, &f), -2);
    });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarGetSzFreeSpace() 2.\n");
    kovarClose(h);
    // Compaction with no handle is refused the same way.
    out = printed([] { EXPECT_EQ(kovarCompactInternal(nullptr, 1), -2); });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarCompactInternal() 1.\n");
}

TEST(ArchiveJunk, SpareNames) {
    int st = 0;
    const std::string base = tempPath("lib.ar");
    char *name = kovarGenFileNm(base.c_str(), &st);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(st, 0);
    std::string n(name);
    memFree(name);
    ASSERT_GT(n.size(), base.size() + 7);
    EXPECT_EQ(n.substr(0, base.size()), base);
    // The spare name is the base followed by a suffix that ends in a six-digit counter starting at
    // zero.
    EXPECT_EQ(n.substr(n.size() - 7), ".000000");

    std::string out =
        printed([&] { EXPECT_EQ(kovarGenFileNm(std::string(1025, 'a').c_str(), &st), nullptr); });
    EXPECT_EQ(st, -2);
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarGenFileNm() 1.\n");
}

TEST(ArchiveCompaction, KeepsLiveMembersInOrder) {
    const std::string ar = tempPath("lib.ar");
    const std::string big(70000, 'B');  // more than two copy chunks
    std::string binary;
    // Every byte value from 0 to 255, so the copy must not stop on or change any of them.
    for (int i = 0; i < 256; i++) binary += static_cast<char>(i);
    struct Member {
        std::string name, bytes;
    } members[] = {
        {"a", "odd"}, {"a_long_name_of_a_member", binary}, {"empty", ""}, {"big", big}, {"b", "bb"},
    };
    // "odd" has three bytes and needs a padding byte, and "empty" has none, so compaction must
    // carry both padding and empty data.
    for (const Member &m : members) ASSERT_EQ(putMember(ar, m.name, m.bytes), 0);
    // With no library settings the threshold is 0: the first close that leaves junk behind
    // compacts, and quietly.
    std::string out = printed([&] { EXPECT_EQ(putMember(ar, "a", "new a"), 0); });
    EXPECT_EQ(out, "");
    // a's new copy was appended, so after compaction it comes last and the others keep their
    // order.
    const Names order{"a_long_name_of_a_member", "empty", "big", "b", "a"};
    EXPECT_EQ(indexNames(ar), order);
    EXPECT_EQ(getMember(ar, "a"), "new a");
    EXPECT_EQ(getMember(ar, "a_long_name_of_a_member"), binary);
    EXPECT_EQ(getMember(ar, "empty"), "");
    EXPECT_EQ(getMember(ar, "big"), big);
    EXPECT_EQ(getMember(ar, "b"), "bb");
    std::string bytes = readFile(ar);
    EXPECT_EQ(bytes.find("kOvAr$jNk$PrE$"), std::string::npos);
    // The compacted table starts with the first live long name, at offset 68.
    EXPECT_EQ(bytes.substr(68, 25), "a_long_name_of_a_member/\n");
    // Nothing is left beside the archive.
    int files = 0;
    // The spare file the compaction wrote has been renamed over the archive or removed, so only
    // the archive is counted.
    for (auto &e : std::filesystem::directory_iterator(kovtest::testTempDir()))
        files += !e.is_directory();
    EXPECT_EQ(files, 1);
}

TEST(ArchiveCompaction, NoLiveMemberLeavesTheEmptyArchive) {
    const std::string ar = tempPath("lib.ar");
    // A 25-byte junk long name, then the filler, padded to 98 bytes plus "/\n", 100 in all; both
    // members below are junk.
    std::string table = "kOvAr$jNk$PrE$name_long/\nkOvAr$LnG$FiN$FlLr";
    table.resize(98, ' ');
    table += "/\n";
    writeFile(ar, "!<arch>\n" + header("//", "100") + table + header("kOvAr$jNk$PrE$/", "1") +
                      "x\n" + header("/0", "2") + "yy");
    EXPECT_EQ(indexNames(ar, true), Names{});
    ArchiveStream *h = openForUpdate(ar);
    ASSERT_NE(h, nullptr);
    // With only junk present, compaction resets the archive to the empty 1092-byte form.
    EXPECT_EQ(kovarCompactInternal(h, 2), 0);
    std::string bytes = readFile(ar);
    ASSERT_EQ(bytes.size(), 1092u);
    EXPECT_EQ(bytes.substr(68, 18), "kOvAr$LnG$FiN$FlLr");
    EXPECT_EQ(indexNames(ar), Names{});
}

TEST(ArchiveCompaction, SkippedWhileAnotherHandleIsOpen) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "1"), 0);
    ASSERT_EQ(putMember(ar, "b", "2"), 0);
    FILE *reader = kovarFOpen((ar + "/b").c_str(), "rb", 1);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(putMember(ar, "a", "3"), 0);  // leaves junk; compaction must wait
    // The old a became junk in place at the front; b stays where the reader found it.
    EXPECT_EQ(indexNames(ar), (Names{"kOvAr$jNk$PrE$", "b", "a"}));
    // The reader still reads b's data after the archive changed.
    EXPECT_EQ(kovarGetc(reader), '2');
    kovarFClose(reader);
    ASSERT_EQ(putMember(ar, "c", "4"), 0);  // now it runs
    EXPECT_EQ(indexNames(ar), (Names{"b", "a", "c"}));
}

TEST(ArchiveCompaction, FullLongNameTableGrows) {
    const std::string ar = tempPath("lib.ar");
    std::vector<std::string> names;
    for (int i = 0; i < 30; i++) {
        // The prefix has 38 characters, so with "/\n" names 0 to 9 take 41 bytes and 10 to 29 take
        // 42: 410 + 840 = 1250, more than 1024.
        names.push_back("member_with_a_rather_long_name_number_" + std::to_string(i));
        ASSERT_EQ(putMember(ar, names.back(), "data " + std::to_string(i)), 0) << i;
    }
    EXPECT_EQ(indexNames(ar), names);
    for (int i = 0; i < 30; i++) EXPECT_EQ(getMember(ar, names[i]), "data " + std::to_string(i));
    int st = 0;
    ArchiveStream *h = kovarOpenArchive(ar.c_str(), nullptr, 1, 0, 1024, 1, &st);
    ASSERT_NE(h, nullptr);
    // The table had to grow past its starting 1024 bytes to hold every name.
    EXPECT_GT(h->lnCapacity, 1024);
    kovarFreeHandle(h);
}

TEST(ArchiveCompaction, AFullTableWhileAnotherHandleIsOpenKeepsTheOldMember) {
    // The table has no room for the name a second time, and the reader keeps the compaction
    // that would make room from running.
    const std::string longName(960, 'n');
    // 962 bytes of name plus the 18-byte filler leave 44 free bytes in the 1024-byte table, too
    // few for a second copy of the name.
    std::string table = longName + "/\nkOvAr$LnG$FiN$FlLr";
    table.resize(1022, ' ');
    table += "/\n";
    const std::string ar = tempPath("full.a");
    writeFile(ar, "!<arch>\n" + header("//", "1024", std::string(32, ' ')) + table +
                      header("/0", "3") + "old\n" + header("a/", "1") + "a\n");
    FILE *reader = kovarFOpen((ar + "/a").c_str(), "rb", 1);
    ASSERT_NE(reader, nullptr);
    std::string out;
    // With no room in the table and compaction blocked by the reader, the put fails and the old
    // member stays.
    out = printed([&] { EXPECT_EQ(putMember(ar, longName, "new"), KOVAR_WRITE_FAILED); });
    EXPECT_EQ(out, kovartest::kovarMsgLine(8));
    EXPECT_EQ(getMember(ar, longName), "old");
    kovarFClose(reader);
    // With the reader closed, the compaction can run and make room.
    ASSERT_EQ(putMember(ar, longName, "new"), 0);
    EXPECT_EQ(getMember(ar, longName), "new");
    EXPECT_EQ(getMember(ar, "a"), "a");
}

TEST(ArchiveJunk, EveryCopyOfADuplicateNameIsReplaced) {
    // Archives from elsewhere may hold one name twice; writing it again replaces both.
    const std::string ar = tempPath("dup.a");
    writeFile(ar, "!<arch>\n" + header("d/", "1") + "1\n" + header("e/", "1") + "e\n" +
                      header("d/", "2") + "22");
    // A read finds the first copy of the duplicate name.
    EXPECT_EQ(getMember(ar, "d"), "1");
    ASSERT_EQ(putMember(ar, "d", "333"), 0);
    EXPECT_EQ(indexNames(ar), (Names{"e", "d"}));  // compacted: threshold 0 without a library
    EXPECT_EQ(getMember(ar, "d"), "333");
    EXPECT_EQ(getMember(ar, "e"), "e");
}
