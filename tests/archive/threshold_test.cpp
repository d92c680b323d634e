// The compaction threshold comes from the settings of the library that holds the archive.

#include <filesystem>
#include <string>
#include <vector>

#include "archive_support.h"

using kovartest::indexNames;
using kovartest::printed;
using kovartest::putMember;
using kovtest::tempPath;
using kovtest::writeFile;

namespace {

std::string makeLibrary(const std::string &name, const char *info) {
    const std::string dir = tempPath(name);
    std::filesystem::create_directories(dir);
    // Without info the directory is left with no _info at all.
    if (info) writeFile(dir + "/_info", info);
    return dir;
}

}  // namespace

TEST(ArchiveThreshold, FromTheLibrarySettings) {
    struct Case {
        const char *what;
        const char *info;
        double threshold;
    } cases[] = {
        {"archive library", "K3\nz1\ny0.5\n", 0.5},
        {"below one", "K3\nz1\ny0.25\n", 0.25},
        {"above one", "K3\nz1\ny1.5\n", 1.5},
        {"flag cleared", "K3\nz0\ny0.5\n", 0.0},
        {"no flag", "K3\ny0.5\n", 0.0},
        {"no _info", nullptr, 0.0},
    };
    // Numbers each case's directory so no case reads another's _info.
    int i = 0;
    for (const Case &c : cases) {
        const std::string dir = makeLibrary("lib" + std::to_string(i++), c.info);
        double threshold = -1;
        // Reading the settings must print nothing, also when _info is missing or lacks the flag.
        std::string out = printed([&] { threshold = kovarGetCompactThreshold(dir.c_str()); });
        EXPECT_DOUBLE_EQ(threshold, c.threshold) << c.what;
        EXPECT_EQ(out, "") << c.what;
    }
    EXPECT_EQ(kovarGetCompactThreshold(nullptr), 0.0);
}

TEST(ArchiveThreshold, HalfJunkCompactsAboveHalf) {
    const std::string lib = makeLibrary("lib", "K3\nz1\ny0.5\n");
    const std::string ar = lib + "/unit";
    const std::string ten = "0123456789";
    // Four members of ten bytes each: 40 live bytes and no junk yet.
    for (const char *m : {"a", "b", "c", "d"}) ASSERT_EQ(putMember(ar, m, ten), 0);
    // Junk of 1/5, 2/6, 3/7 and exactly 4/8 of the member bytes stays.
    for (const char *m : {"a", "b", "c", "d"}) ASSERT_EQ(putMember(ar, m, ten), 0);
    // With true each name appears once; without it all eight entries are listed, each name twice.
    std::vector<std::string> names = indexNames(ar, true);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(indexNames(ar).size(), 8u);
    // 5/9 is above one half.
    ASSERT_EQ(putMember(ar, "a", ten), 0);
    // The fifth rewrite makes the junk 50 of 90 bytes; compaction leaves one entry per name, with
    // a last because it was written last.
    EXPECT_EQ(indexNames(ar), (std::vector<std::string>{"b", "c", "d", "a"}));
}
