// Archives as a whole through the public calls: member listings with and without junk,
// dates, statistics, removing and compacting, and the misuse each call refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_support.h"
#include "kovar.h"
#include "support/tempdir.h"

using kovartest::putMember;

namespace {

struct Listed {
    std::string name;
    int64_t size;
    bool junk;
    bool operator==(const Listed &) const = default;
};

std::vector<Listed> List(const std::string &archive, int flags) {
    int st = -99;
    ArchiveStream *h = kovarOpenArchiveFile(archive.c_str(), KOVAR_READ, &st);
    EXPECT_EQ(st, KOVAR_OK);
    KovarMemberList *list = kovarListMembers(h, flags);
    kovarCloseArchive(h);
    // The list is a copy: it is read after the handle is gone.
    std::vector<Listed> out;
    for (int i = 0; i < kovarCountMembers(list); ++i)
        out.push_back({kovarGetMemberName(list, i), kovarGetMemberSize(list, i),
                       kovarIsJunkMember(list, i) != 0});
    kovarFreeMemberList(list);
    return out;
}

std::string Archive() {
    const std::string ar = kovtest::tempPath("lib.a");
    EXPECT_EQ(putMember(ar, "one", "abc"), 0);
    EXPECT_EQ(putMember(ar, "a_name_longer_than_sixteen", "hello"), 0);
    EXPECT_EQ(putMember(ar, "two", "xy"), 0);
    return ar;
}

TEST(ArchiveMembers, ListingsStatsRemoveAndCompact) {
    const std::string ar = Archive();
    const std::vector<Listed> all = {
        {"one", 3, false}, {"a_name_longer_than_sixteen", 5, false}, {"two", 2, false}};
    EXPECT_EQ(List(ar, KOVAR_LIST_LIVE), all);

    int st = -99;
    ArchiveStream *h = kovarOpenArchiveFile(ar.c_str(), KOVAR_UPDATE, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kovarRemoveMember(h, "one"), KOVAR_OK);
    EXPECT_EQ(kovarRemoveMember(h, "one"), KOVAR_NO_MEMBER);
    EXPECT_EQ(kovarRemoveMember(h, "nope"), KOVAR_NO_MEMBER);
    KovarArchiveStats stats{};
    ASSERT_EQ(kovarGetArchiveStats(h, &stats), KOVAR_OK);
    EXPECT_EQ(stats.members, 3);
    EXPECT_EQ(stats.junkMembers, 1);
    EXPECT_EQ(stats.memberBytes, 10);
    EXPECT_EQ(stats.junkBytes, 3);
    EXPECT_DOUBLE_EQ(stats.junkFraction, static_cast<double>(static_cast<float>(0.3)));
    EXPECT_EQ(kovarCloseArchive(h), KOVAR_OK);

    // The junk stays in front of the live members until the archive is compacted.
    std::vector<Listed> live(all.begin() + 1, all.end());
    EXPECT_EQ(List(ar, KOVAR_LIST_LIVE), live);
    std::vector<Listed> withJunk = List(ar, KOVAR_LIST_WITH_JUNK);
    ASSERT_EQ(withJunk.size(), 3u);
    EXPECT_TRUE(withJunk[0].junk);
    EXPECT_EQ(withJunk[0].size, 3);
    EXPECT_EQ(kovartest::getMember(ar, "two"), "xy");

    h = kovarOpenArchiveFile(ar.c_str(), KOVAR_UPDATE, &st);
    EXPECT_EQ(kovarCompactArchive(h), KOVAR_OK);
    EXPECT_EQ(List(ar, KOVAR_LIST_WITH_JUNK), live);
    EXPECT_EQ(kovartest::getMember(ar, "a_name_longer_than_sixteen"), "hello");
}

TEST(ArchiveMembers, DatesComeFromTheHeaders) {
    const std::string ar = kovtest::tempPath("dated.a");
    // A member dated 1234567890, one with no number in its date field.
    kovtest::writeFile(
        ar, std::string("!<arch>\n") +
                kovartest::header("dated/", "2", "1234567890  0     0     644     ") + "ab" +
                kovartest::header("undated/", "2", "            0     0     644     ") + "cd");
    int st = -99;
    ArchiveStream *h = kovarOpenArchiveFile(ar.c_str(), KOVAR_READ, &st);
    ASSERT_NE(h, nullptr) << st;
    KovarMemberList *list = kovarListMembers(h, KOVAR_LIST_LIVE);
    kovarCloseArchive(h);
    ASSERT_EQ(kovarCountMembers(list), 2);
    EXPECT_STREQ(kovarGetMemberName(list, 0), "dated");
    EXPECT_EQ(kovarGetMemberDate(list, 0), 1234567890);
    EXPECT_EQ(kovarGetMemberDate(list, 1), -1);
    for (int outside : {-1, 2}) {
        EXPECT_EQ(kovarGetMemberName(list, outside), nullptr);
        EXPECT_EQ(kovarGetMemberSize(list, outside), -1);
        EXPECT_EQ(kovarGetMemberDate(list, outside), -1);
        EXPECT_EQ(kovarIsJunkMember(list, outside), 0);
    }
    kovarFreeMemberList(list);
}

// Names that archives made elsewhere may hold, which a name field or a path cannot carry as
// they are: an empty name (a blank field), names with "/" (one of them ending like another
// member's name), a leading "/", a blank, and "//". A compaction keeps each, and a removal
// takes the member of that very name; the archive reads whole after each.
TEST(ArchiveMembers, NamesFromElsewhereSurviveCompactionAndRemoval) {
    using kovartest::header;
    const std::string table = "dir/sub/\na b/\n///\n";
    const std::string ar = kovtest::tempPath("foreign.a");
    kovtest::writeFile(ar, "!<arch>\n" + header("//", "18") + table + header("", "5") + "blank\n" +
                               header("/0", "3") + "dir\n" + header("sub/", "4") + "subm" +
                               header("/x/", "2") + "xx" + header("/9", "3") + "a b\n" +
                               header("/14", "2") + "//" + header("kOvAr$jNk$PrE$/", "4") + "junk");
    std::vector<Listed> live = {{"", 5, false},   {"dir/sub", 3, false}, {"sub", 4, false},
                                {"/x", 2, false}, {"a b", 3, false},     {"//", 2, false}};
    ASSERT_EQ(List(ar, KOVAR_LIST_LIVE), live);
    int st = -99;
    ArchiveStream *h = kovarOpenArchiveFile(ar.c_str(), KOVAR_UPDATE, &st);
    ASSERT_NE(h, nullptr) << st;
    ASSERT_EQ(kovarCompactArchive(h), KOVAR_OK);
    EXPECT_EQ(List(ar, KOVAR_LIST_WITH_JUNK), live);
    EXPECT_EQ(kovartest::getMember(ar, "sub"), "subm");

    for (const char *removed : {"dir/sub", "a b", "//", "/x"}) {
        h = kovarOpenArchiveFile(ar.c_str(), KOVAR_UPDATE, &st);
        ASSERT_NE(h, nullptr) << removed;
        EXPECT_EQ(kovarRemoveMember(h, removed), KOVAR_OK) << removed;
        kovarCloseArchive(h);
        std::erase_if(live, [&](const Listed &m) { return m.name == removed; });
        EXPECT_EQ(List(ar, KOVAR_LIST_LIVE), live) << removed;
    }
    EXPECT_EQ(kovartest::getMember(ar, "sub"), "subm");
    ASSERT_EQ(putMember(ar, "a_name_longer_than_sixteen", "new"), 0);
    live.push_back({"a_name_longer_than_sixteen", 3, false});
    EXPECT_EQ(List(ar, KOVAR_LIST_LIVE), live);
}

// A name in the table that holds a NUL byte reads as the part in front of it; replacing that
// member must blank out the whole entry, or what stays of it is a name no member uses.
TEST(ArchiveMembers, ReplacingANameCutByANulKeepsTheArchiveReadable) {
    // Line ends after it make a table large enough to take the new name without compaction.
    const std::string table = std::string("ab\0cdefghijklmnopq/\n", 20) + std::string(20, '\n');
    // Not "nul.a": on Windows that names a device.
    const std::string ar = kovtest::tempPath("cut_name.a");
    kovtest::writeFile(ar, "!<arch>\n" + kovartest::header("//", "40") + table +
                               kovartest::header("/0", "3") + "old\n");
    ASSERT_EQ(List(ar, KOVAR_LIST_LIVE), (std::vector<Listed>{{"ab", 3, false}}));
    ASSERT_EQ(putMember(ar, "ab", "new!"), 0);
    EXPECT_EQ(List(ar, KOVAR_LIST_LIVE), (std::vector<Listed>{{"ab", 4, false}}));
    EXPECT_EQ(kovartest::getMember(ar, "ab"), "new!");
}

// A junk member of an archive from elsewhere refers to a place of the table where no name
// stands yet; the long name of a put goes there, which must not bring that member back
// under the new name (and hide the member put).
TEST(ArchiveMembers, ANameAddedWhereAJunkMemberPointsKeepsItJunk) {
    const std::string table = "kOvAr$LnG$FiN$FlLr" + std::string(100, ' ') + "/\n";
    const std::string ar = kovtest::tempPath("dangling.a");
    kovtest::writeFile(ar, "!<arch>\n" + kovartest::header("//", "120") + table +
                               kovartest::header("one/", "2") + "on" +
                               kovartest::header("/0", "3") + "old\n");
    ASSERT_EQ(List(ar, KOVAR_LIST_LIVE), (std::vector<Listed>{{"one", 2, false}}));
    ASSERT_EQ(putMember(ar, "a_name_longer_than_sixteen", "new"), 0);
    EXPECT_EQ(List(ar, KOVAR_LIST_LIVE),
              (std::vector<Listed>{{"one", 2, false}, {"a_name_longer_than_sixteen", 3, false}}));
    EXPECT_EQ(kovartest::getMember(ar, "a_name_longer_than_sixteen"), "new");
}

TEST(ArchiveMembers, RefusedCalls) {
    const std::string ar = Archive();
    const std::string plain = kovtest::tempPath("plain.txt");
    kovtest::writeFile(plain, "just text\n");
    struct Case {
        std::string path;
        int mode;
    } refusedOpens[] = {
        {kovtest::tempPath("missing.a"), KOVAR_READ},
        {kovtest::tempPath("missing.a"), KOVAR_UPDATE},
        {plain, KOVAR_READ},
        {ar, KOVAR_WRITE},
        {ar, KOVAR_APPEND},
        {"", KOVAR_READ},
    };
    for (const Case &c : refusedOpens) {
        int st = 0;
        kovartest::printed(
            [&] { EXPECT_EQ(kovarOpenArchiveFile(c.path.c_str(), c.mode, &st), nullptr); });
        EXPECT_NE(st, KOVAR_OK) << c.path << " mode " << c.mode;
    }
    EXPECT_FALSE(kovtest::fileExists(kovtest::tempPath("missing.a")));
    EXPECT_EQ(kovtest::readFile(plain), "just text\n");

    // Changes need a handle open for update.
    ArchiveStream *reader = kovarOpenArchiveFile(ar.c_str(), KOVAR_READ, nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(kovarRemoveMember(reader, "one"), KOVAR_MISUSE);
    EXPECT_EQ(kovarCompactArchive(reader), KOVAR_MISUSE);
    kovarCloseArchive(reader);
    // One writer at a time.
    ArchiveStream *writer = kovarOpenArchiveFile(ar.c_str(), KOVAR_UPDATE, nullptr);
    ASSERT_NE(writer, nullptr);
    kovartest::printed(
        [&] { EXPECT_EQ(kovarOpenArchiveFile(ar.c_str(), KOVAR_UPDATE, nullptr), nullptr); });
    EXPECT_EQ(kovarRemoveMember(writer, nullptr), KOVAR_MISUSE);
    EXPECT_EQ(kovarRemoveMember(writer, ""), KOVAR_MISUSE);
    kovarCloseArchive(writer);
    EXPECT_EQ(kovartest::indexNames(ar),
              (std::vector<std::string>{"one", "a_name_longer_than_sixteen", "two"}));

    EXPECT_EQ(kovarListMembers(nullptr, KOVAR_LIST_LIVE), nullptr);
    KovarArchiveStats stats;
    EXPECT_EQ(kovarGetArchiveStats(nullptr, &stats), KOVAR_MISUSE);
    EXPECT_EQ(kovarCloseArchive(nullptr), KOVAR_MISUSE);
    EXPECT_EQ(kovarCountMembers(nullptr), 0);
    kovarFreeMemberList(nullptr);
}

}  // namespace
