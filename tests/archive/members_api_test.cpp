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
