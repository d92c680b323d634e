// Failures at every point of a member put and of a compaction, made through the table of file
// calls: the archive always opens, every other member reads back byte for byte, the member put
// holds its old or its new bytes (the new ones only when the put reported success), and the
// next writer leaves nothing of the failure behind.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive_support.h"
#include "platform/file_ops.h"
#include "platform/platform.h"

using kovartest::getMember;
using kovartest::indexNames;
using kovartest::printed;
using kovartest::putMember;
using kovtest::readFile;
using kovtest::tempPath;
using kovtest::writeFile;

namespace {

enum Op { WRITE, SYNC, SYNC_DIR, RENAME, REPLACE, SET_SIZE, UNLINK, LOCK, OP_COUNT };
const char *const kOpNames[] = {"write",   "sync",    "syncDir", "rename",
                                "replace", "setSize", "unlink",  "lock"};

// The call of one kind that fails: the failAt-th one. A failing write of more than one byte
// first puts half of them in the file, as a disk that fills up does, and the call after it
// fails outright.
struct Plan {
    int op = -1;
    int failAt = 0;
    int calls = 0;
    bool hit = false;
    bool failNextWrite = false;
} plan;

bool failsNow(int op) {
    if (op != plan.op || ++plan.calls != plan.failAt) return false;
    plan.hit = true;
    errno = op == WRITE ? ENOSPC : EIO;
    return true;
}

int faultyWrite(int fd, const void *buffer, unsigned count) {
    if (plan.failNextWrite) {
        plan.failNextWrite = false;
        errno = ENOSPC;
        return -1;
    }
    if (!failsNow(WRITE)) return PlatNativeFileOps.write(fd, buffer, count);
    if (count < 2) return -1;
    plan.failNextWrite = true;
    return PlatNativeFileOps.write(fd, buffer, count / 2);
}
int faultySync(int fd) {
    return failsNow(SYNC) ? -1 : PlatNativeFileOps.sync(fd);
}
int faultySyncDir(const char *dir) {
    return failsNow(SYNC_DIR) ? -1 : PlatNativeFileOps.syncDir(dir);
}
int faultyRename(const char *from, const char *to) {
    return failsNow(RENAME) ? -1 : PlatNativeFileOps.rename(from, to);
}
int faultyReplace(const char *from, const char *to) {
    return failsNow(REPLACE) ? -1 : PlatNativeFileOps.replace(from, to);
}
int faultySetSize(int fd, int64_t size) {
    return failsNow(SET_SIZE) ? -1 : PlatNativeFileOps.setSize(fd, size);
}
int faultyUnlink(const char *path) {
    return failsNow(UNLINK) ? -1 : PlatNativeFileOps.unlink(path);
}
PlatFileLock *faultyLock(const char *path, int timeoutMs) {
    return failsNow(LOCK) ? nullptr : PlatNativeFileOps.lock(path, timeoutMs);
}

// Runs f with the failAt-th call of kind op failing; true when that call was reached.
bool withFault(int op, int failAt, const std::function<void()> &f) {
    plan = Plan{op, failAt, 0, false, false};
    PlatFileTable = PlatNativeFileOps;
    PlatFileTable.write = faultyWrite;
    PlatFileTable.sync = faultySync;
    PlatFileTable.syncDir = faultySyncDir;
    PlatFileTable.rename = faultyRename;
    PlatFileTable.replace = faultyReplace;
    PlatFileTable.setSize = faultySetSize;
    PlatFileTable.unlink = faultyUnlink;
    PlatFileTable.lock = faultyLock;
    f();
    PlatFileTable = PlatNativeFileOps;
    return plan.hit;
}

// A member written in several pieces, so that data writes fail in the middle too.
int putInPieces(const std::string &ar, const std::string &name, const std::string &bytes) {
    int st = 0;
    ArchiveStream *h = kovarOpen((ar + "/" + name).c_str(), 1, KOVAR_UPDATE, 0, &st);
    if (!h) return st;
    for (size_t at = 0; at < bytes.size(); at += 100) {
        const std::string piece = bytes.substr(at, 100);
        kovarWrite(h, piece.data(), 1, static_cast<uint32_t>(piece.size()));
    }
    return kovarClose(h);
}

std::string bytesOf(char c, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>(c + i % 7);
    return s;
}

using Members = std::map<std::string, std::string>;

const std::string kLong = "a_member_with_a_long_name";
const Members kBase{{"a", "1"}, {"b", bytesOf('b', 301)}, {kLong, "long member"}, {"z", "zz"}};

// The base archive in file order, and optionally a reader that keeps a replaced copy as junk.
std::string baseArchive(bool withJunk) {
    const std::string ar = tempPath("base.a");
    std::filesystem::remove(ar);
    for (const char *name : {"a", "b"}) putMember(ar, name, kBase.at(name));
    putMember(ar, kLong, kBase.at(kLong));
    putMember(ar, "z", kBase.at("z"));
    if (withJunk) {
        FILE *reader = kovarFOpen((ar + "/a").c_str(), "rb", 1);
        putMember(ar, "b", kBase.at("b"));  // the old copy stays while a reader is open
        kovarFClose(reader);
    }
    return readFile(ar);
}

struct Scenario {
    const char *what;
    std::string target;  // the member put; empty: no member changes
    std::string bytes;   // what it is put with
    bool missing;        // the archive does not exist yet
    bool junk;           // the base holds junk
    std::function<int(const std::string &ar)> run;
};

int compactNow(const std::string &ar) {
    int st = 0;
    ArchiveStream *h = kovarOpenArchive(ar.c_str(), nullptr, 1, KOVAR_UPDATE, 1024, 1, &st);
    return h ? kovarCompactInternal(h, 2) : st;
}

// The archive after a failure at one point: what must hold, whatever failed.
void checkArchive(const std::string &ar, const Scenario &s, int status, const Members &before,
                  const std::string &where) {
    const std::vector<std::string> live = indexNames(ar, true);
    ASSERT_TRUE(live.empty() || live[0] != "<open failed>") << where;
    for (const auto &[name, bytes] : before) {
        if (name == s.target) continue;
        EXPECT_EQ(getMember(ar, name), bytes) << where << ": " << name;
    }
    if (s.target.empty()) return;
    const std::string got = getMember(ar, s.target);
    const auto old = before.find(s.target);
    const std::string oldBytes = old == before.end() ? "<missing>" : old->second;
    if (status == KOVAR_OK) {
        EXPECT_EQ(got, s.bytes) << where;
    } else {
        EXPECT_EQ(got, oldBytes) << where << " (status " << status << ")";
    }
    EXPECT_EQ(live.size(), before.size() + (got == s.bytes && oldBytes == "<missing>")) << where;
}

}  // namespace

TEST(ArchiveFaults, EveryFailurePointOfAPutOrACompactionLosesNothing) {
    const std::string ar = tempPath("lib.a");
    const std::string temp = ar + kKovarTempSuffix;
    auto put = [](std::string name, std::string bytes) {
        return [name, bytes](const std::string &a) { return putInPieces(a, name, bytes); };
    };
    const Scenario scenarios[] = {
        {"a new member", "c", bytesOf('c', 250), false, false, put("c", bytesOf('c', 250))},
        {"a new long name", "another_long_member_name", "x", false, false,
         put("another_long_member_name", "x")},
        // Replacing a member in front of others leaves junk: the close compacts.
        {"replacing a member", "b", "new b", false, false, put("b", "new b")},
        {"replacing a long name", kLong, bytesOf('L', 120), false, false,
         put(kLong, bytesOf('L', 120))},
        {"replacing the last member", "z", "zzz", false, false, put("z", "zzz")},
        {"the first member of a new archive", "c", "first", true, false, put("c", "first")},
        {"compaction", "", "", false, true, compactNow},
    };
    for (const Scenario &s : scenarios) {
        const std::string base = s.missing ? "" : baseArchive(s.junk);
        const Members before = s.missing ? Members{} : kBase;
        for (int op = 0; op < OP_COUNT; op++) {
            bool reached = true;
            for (int n = 1; reached; n++) {
                std::filesystem::remove(ar);
                std::filesystem::remove(temp);
                if (!s.missing) writeFile(ar, base);
                const std::string where =
                    std::string(s.what) + ", " + kOpNames[op] + " " + std::to_string(n);
                int status = 0;
                printed([&] { reached = withFault(op, n, [&] { status = s.run(ar); }); });
                if (!reached) {
                    // Nothing failed: the operation itself must have worked.
                    EXPECT_EQ(status, KOVAR_OK) << where;
                    break;
                }
                if (s.missing && !kovtest::fileExists(ar)) {
                    EXPECT_NE(status, KOVAR_OK) << where;
                } else {
                    checkArchive(ar, s, status, before, where);
                }
                ASSERT_EQ(kovarRegistryHead(), nullptr) << where;
                // The next writer finds a sound archive and leaves nothing of the failure.
                printed([&] { EXPECT_EQ(putMember(ar, "next", "n"), KOVAR_OK) << where; });
                EXPECT_EQ(getMember(ar, "next"), "n") << where;
                EXPECT_FALSE(kovtest::fileExists(temp)) << where;
                if (kovartest::arAvailable()) {
                    std::string expected;
                    for (const std::string &name : indexNames(ar)) expected += name + "\n";
                    EXPECT_EQ(kovartest::shell("ar t '" + ar + "' 2>&1"), expected) << where;
                }
            }
        }
    }
}

TEST(ArchiveFaults, APutWhoseCompactionCannotRunSucceedsWithAWarning) {
    const std::string ar = tempPath("lib.a");
    writeFile(ar, baseArchive(false));
    int status = -99;
    std::string out;
    out = printed([&] { withFault(REPLACE, 1, [&] { status = putMember(ar, "b", "new b"); }); });
    EXPECT_EQ(status, KOVAR_OK);
    EXPECT_NE(out.find("** Warning: The member was written, but archive \"" + ar +
                       "\" could not be compacted (status -13)"),
              std::string::npos)
        << out;
    EXPECT_EQ(getMember(ar, "b"), "new b");
    EXPECT_EQ(indexNames(ar), (std::vector<std::string>{"a", kKovarJunkPrefix, kLong, "z", "b"}));
    for (const char *name : {"a", "z"}) EXPECT_EQ(getMember(ar, name), kBase.at(name));
}
