// Archives exchanged with GNU ar: ours list and extract with ar t and ar p, and members of
// archives that ar made read byte for byte.

#include <string>
#include <vector>

#include "archive_support.h"

using kovartest::arAvailable;
using kovartest::getMember;
using kovartest::printed;
using kovartest::putMember;
using kovartest::shell;
using kovtest::readFile;
using kovtest::tempPath;
using kovtest::testTempDir;
using kovtest::writeFile;

namespace {

struct Member {
    std::string name, bytes;
};

std::string binaryBytes(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>((i * 37) & 0xFF);
    return s;
}

const std::vector<Member> &sampleMembers() {
    static const std::vector<Member> members{
        {"short", "odd"}, {"a_long_member_name_x", binaryBytes(301)},
        {"empty", ""},    {"another_long_name.txt", "line\n"},
        {"s", "\n\n"},
    };
    return members;
}

std::string arList(const std::string &ar) {
    return shell("ar t '" + ar + "'");
}

// Makes an archive with ar from files of those names in the test's directory.
std::string arMake(const std::vector<Member> &members) {
    std::string names;
    for (const Member &m : members) {
        writeFile(tempPath(m.name), m.bytes);
        names += " '" + m.name + "'";
    }
    shell("cd '" + testTempDir() + "' && ar rc made.a" + names + " 2>&1");
    for (const Member &m : members) std::remove(tempPath(m.name).c_str());
    return tempPath("made.a");
}

}  // namespace

TEST(ArchiveInterop, OursListAndExtractWithAr) {
    if (!arAvailable()) GTEST_SKIP() << "ar is not available";
    const std::string ar = tempPath("ours.a");
    std::string expected;
    for (const Member &m : sampleMembers()) {
        ASSERT_EQ(putMember(ar, m.name, m.bytes), 0) << m.name;
        expected += m.name + "\n";
    }
    EXPECT_EQ(arList(ar), expected);
    for (const Member &m : sampleMembers())
        EXPECT_EQ(shell("ar p '" + ar + "' '" + m.name + "'"), m.bytes) << m.name;
}

TEST(ArchiveInterop, MembersOfArArchivesRead) {
    if (!arAvailable()) GTEST_SKIP() << "ar is not available";
    // Long names of odd total length make ar pad its table with a bare line end.
    const std::string ar = arMake(sampleMembers());
    const std::string before = readFile(ar);
    ASSERT_GT(before.size(), 8u);
    ASSERT_NE(before.find("\n//"), std::string::npos);
    for (const Member &m : sampleMembers()) {
        EXPECT_EQ(getMember(ar, m.name), m.bytes) << m.name;
        EXPECT_EQ(kovarAccess((ar + "/" + m.name).c_str(), 0), 0) << m.name;
    }
    // Reading never rewrites the archive, whatever its table looks like.
    EXPECT_EQ(readFile(ar), before);
}

TEST(ArchiveInterop, ShortNamesOnlyHaveNoTable) {
    if (!arAvailable()) GTEST_SKIP() << "ar is not available";
    const std::vector<Member> members{{"one", "1"}, {"two.txt", "twenty two"}};
    const std::string ar = arMake(members);
    ASSERT_EQ(readFile(ar).find("//"), std::string::npos);
    for (const Member &m : members) EXPECT_EQ(getMember(ar, m.name), m.bytes) << m.name;

    // The first writing open gives the archive a long-name table with the filler.
    std::string out =
        printed([&] { EXPECT_EQ(putMember(ar, "a_new_member_with_a_long_name", "new"), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(arList(ar), "one\ntwo.txt\na_new_member_with_a_long_name\n");
    EXPECT_EQ(shell("ar p '" + ar + "' a_new_member_with_a_long_name"), "new");
    EXPECT_EQ(readFile(ar).find("kOvAr$LnG$FiN$FlLr"), 68u + 31);
}

TEST(ArchiveInterop, LongNameAddedToATableWithoutFiller) {
    if (!arAvailable()) GTEST_SKIP() << "ar is not available";
    const std::string ar = arMake(sampleMembers());
    ASSERT_EQ(readFile(ar).find("kOvAr$"), std::string::npos);
    // The table is compacted into ours first; the name's offset in the header is its real
    // place in the new table, as ar p shows.
    ASSERT_EQ(putMember(ar, "yet_another_long_member_name", "added"), 0);
    std::string expected;
    for (const Member &m : sampleMembers()) expected += m.name + "\n";
    EXPECT_EQ(arList(ar), expected + "yet_another_long_member_name\n");
    EXPECT_EQ(shell("ar p '" + ar + "' yet_another_long_member_name"), "added");
    for (const Member &m : sampleMembers()) EXPECT_EQ(getMember(ar, m.name), m.bytes) << m.name;
}

TEST(ArchiveInterop, ForeignLayoutsRead) {
    // A symbol table in front of the long-name table, a table without the filler and padded
    // with a bare line end, and a name field without the closing "/".
    const std::string longName = "a_long_member_name_xy";
    const std::string bytes =
        "!<arch>\n" + kovartest::header("/", "4") + std::string(4, '\0') +
        kovartest::header("//", "24") + longName + "/\n\n" + kovartest::header("/0", "3") +
        "abc\n" + kovartest::header("plain", "2") + "pp" + kovartest::header("short/", "1") + "s\n";
    const std::string ar = tempPath("foreign.a");
    writeFile(ar, bytes);
    int st = 0;
    ArchiveStream *h = kovarOpenArchive(ar.c_str(), nullptr, 1, KOVAR_READ, 1024, 1, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->lnHdrOffset, 8 + 60 + 4);
    EXPECT_EQ(h->lnCapacity, 24);
    kovarFreeHandle(h);
    const std::vector<Member> members{{longName, "abc"}, {"plain", "pp"}, {"short", "s"}};
    for (const Member &m : members) {
        EXPECT_EQ(getMember(ar, m.name), m.bytes) << m.name;
        EXPECT_EQ(kovarAccess((ar + "/" + m.name).c_str(), 0), 0) << m.name;
    }
    EXPECT_EQ(readFile(ar), bytes);

    // Writing a member gives the archive a table of this layer's own; nothing else is lost.
    ASSERT_EQ(putMember(ar, "short", "new"), 0);
    EXPECT_EQ(kovartest::indexNames(ar), (std::vector<std::string>{longName, "plain", "short"}));
    for (const Member &m : members)
        EXPECT_EQ(getMember(ar, m.name), m.name == "short" ? "new" : m.bytes) << m.name;
}
