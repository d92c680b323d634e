/*
 * Tests the runtime memory subsystem: zeroed allocation and resizing, string duplication, and the
 * allocation table and pool calls that route to the same functions. It also covers the fatal
 * messages that end the process on a failed allocation or a bad pointer. A trash mode, switched on
 * by the KOV_TRASH_COMPILER_MEM variable and read at the first allocation, adds an 8-byte guard
 * header before each block and fills released blocks. Cases that end the process or depend on that
 * variable run in child processes, and their printed output is compared as text.
 */
#include "runtime/mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msg/msg.h"
#include "msg/strbuf.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

// Exact text printed after msgSetTool(MSG_TOOL_TARNEL) when the process ends on a failed
// allocation or on a bad pointer.
const std::string kAllocFailure =
    "** Fatal: (tarnel-4) ****** Memory allocation failure. *****\n"
    "Please check your system for available memory and swap space.\n";
const std::string kBadPointer =
    "** Fatal: (tarnel-5) ****** Memory failure. *****\n"
    "Bad pointer/access type passed to memory subsystem.\n"
    "Pointer may have been previously deallocated.\n";

// A size no allocator can serve, also not with the guard header added.
constexpr size_t kImpossible = SIZE_MAX - 4;

bool allZero(const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i]) return false;
    }
    return true;
}

// Reads the 32-bit word at byte 4 * index of the 8-byte header before the block: index 0 is the
// guard magic and index 1 the recorded size. memcpy fetches it without a typed load through the
// byte pointer.
uint32_t headerWord(const void *p, int index) {
    uint32_t w;
    std::memcpy(&w, static_cast<const char *>(p) - 8 + 4 * index, sizeof w);
    return w;
}

// The sanitizer's allocator refuses impossible sizes by ending the process unless it is told
// to answer null, as the runtime's allocator does. The child reads its options at start.
struct NullOnImpossibleSizes {
#if defined(__SANITIZE_ADDRESS__)
    std::string saved;
    bool had;
    NullOnImpossibleSizes() {
        const char *old = std::getenv("ASAN_OPTIONS");
        had = old != nullptr;
        saved = old ? old : "";
        // Replaces the variable with the old options plus the new one. The destructor restores the
        // old value, or removes the variable when there was none.
        setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1").c_str(), 1);
    }
    ~NullOnImpossibleSizes() {
        if (had) {
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }
#endif
};

void setTrash(const char *value) {
    // The environment keeps the pointer handed to putenv, so the text lives in a static string,
    // and each call overwrites that one string.
    static std::string assignment;
    assignment = std::string("KOV_TRASH_COMPILER_MEM=") + value;
    platPutenv(assignment.data());
}

}  // namespace

TEST(Memory, BlocksAreZeroedAndResizable) {
    // A zero-size request still yields a distinct block with one writable byte.
    char *a = static_cast<char *>(memAlloc(0));
    char *b = static_cast<char *>(memAlloc(0));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a[0], 0);
    a[0] = 'x';  // one usable byte

    char *c = static_cast<char *>(memAlloc(1000));
    EXPECT_TRUE(allZero(c, 1000));
    std::memset(c, 'c', 1000);
    // Growth keeps the first 1000 bytes, and the later shrink to 10 keeps those 10.
    c = static_cast<char *>(memRealloc(c, 5000));
    EXPECT_EQ(std::string(c, 1000), std::string(1000, 'c'));
    c = static_cast<char *>(memRealloc(c, 10));
    EXPECT_EQ(std::string(c, 10), std::string(10, 'c'));
    // Resizing to nothing keeps a usable block rather than ending as a failure.
    c = static_cast<char *>(memRealloc(c, 0));
    ASSERT_NE(c, nullptr);

    // A null pointer makes memRealloc act as an allocation, and the new block is zeroed.
    char *d = static_cast<char *>(memRealloc(nullptr, 32));
    EXPECT_TRUE(allZero(d, 32));

    char *s = memStrDup("library text");
    EXPECT_STREQ(s, "library text");
    char *e = memStrDup("");
    EXPECT_STREQ(e, "");

    // Releasing null is accepted without effect.
    memFree(nullptr);
    for (void *p : {static_cast<void *>(a), static_cast<void *>(b), static_cast<void *>(c),
                    static_cast<void *>(d), static_cast<void *>(s), static_cast<void *>(e)}) {
        memFree(p);
    }
}

TEST(Memory, TableAndPools) {
    const AllocOps *groups[] = {&AllocTable.general, &AllocTable.mapping};
    for (const AllocOps *g : groups) {
        EXPECT_EQ(g->alloc, &memAlloc);
        EXPECT_EQ(g->realloc, &memRealloc);
        // The table's release entry is memRelease, not memFree.
        EXPECT_EQ(g->free, &memRelease);
        EXPECT_EQ(g->strdup, &memStrDup);
    }

    MemPool info = poolCreate("libinfo pool");
    MemPool other = poolCreate("another");
    // Every name gives the same handle 1, so pools are not separate. A pool block may go to
    // memFree, and a memAlloc block to poolFree.
    EXPECT_EQ(info, reinterpret_cast<MemPool>(1));
    EXPECT_EQ(other, info);

    char *p = static_cast<char *>(poolAlloc(info, 16));
    EXPECT_TRUE(allZero(p, 16));
    std::memcpy(p, "0123456789abcde", 16);
    // Resizing through the other handle keeps all 16 bytes, terminator included.
    p = static_cast<char *>(poolRealloc(other, p, 64));
    EXPECT_STREQ(p, "0123456789abcde");
    poolFree(other, p);
    memFree(poolAlloc(info, 8));
    poolFree(info, memAlloc(8));
}

TEST(Memory, AllocationFailureEndsTheProcess) {
    [[maybe_unused]] NullOnImpossibleSizes options;
    struct Case {
        const char *what;
        const char *trash;
        int op;
    } cases[] = {
        {"alloc", "", 0},          {"realloc", "", 1},          {"string buffer", "", 2},
        {"guarded alloc", "1", 0}, {"guarded realloc", "1", 1},
    };
    for (const Case &c : cases) {
        std::string out;
        // The first argument is 9 where the block ends in a fatal error and 0 where it runs to its
        // end. out holds only the fatal message, because the printf after the failing call is
        // never reached.
        KOV_RUN_CHILD(9, out, {
            setTrash(c.trash);
            msgSetTool(MSG_TOOL_TARNEL);
            if (c.op == 0) memAlloc(kImpossible);
            if (c.op == 1) memRealloc(memAlloc(10), kImpossible);
            if (c.op == 2) {
                // The runtime's allocator answers null: the buffer ends as memory does.
                StrBuf sb;
                sbInit(
                    &sb, [](size_t) -> void * { return nullptr; }, nullptr, sbDefaultFree);
                // Copying 300 characters needs an allocation, which the null-returning function
                // refuses.
                sbSet(&sb, std::string(300, 'x').c_str());
            }
            std::printf("still running\n");
        });
        EXPECT_EQ(out, kAllocFailure) << c.what;
    }
}

TEST(MemoryTrash, GuardHeaderAndFill) {
    std::string out;
    // Trash mode is fixed at the first allocation, so clearing the variable later still prints
    // mode 1. After release, the bytes from 64 to 191 are counted as '1' characters. The sanitizer
    // build skips that read of released memory and prints the expected count directly.
    KOV_RUN_CHILD(0, out, {
        setTrash("yes");
        std::printf("mode %d\n", memTrashMode());
        char *p = static_cast<char *>(memAlloc(40));
        std::printf("magic %08x size %u zero %d\n", headerWord(p, 0), headerWord(p, 1),
                    allZero(p, 40));
        char *q = static_cast<char *>(memAlloc(0));
        std::printf("empty size %u\n", headerWord(q, 1));
        std::memset(p, 'p', 40);
        p = static_cast<char *>(memRealloc(p, 300));
        std::printf("resized magic %08x size %u kept %d\n", headerWord(p, 0), headerWord(p, 1),
                    std::string(p, 40) == std::string(40, 'p'));
        char *s = memStrDup("dup");
        std::printf("dup size %u\n", headerWord(s, 1));
        memFree(s);
        memFree(q);
        // A change of the variable after the first allocation has no effect.
        setTrash("");
        std::printf("mode %d\n", memTrashMode());
#if !defined(__SANITIZE_ADDRESS__)
        // Look at the middle of the released block, away from what the runtime's allocator
        // keeps in a free block: the release overwrote it.
        memFree(p);
        int ones = 0;
        for (int i = 64; i < 192; ++i) ones += p[i] == '1';
        std::printf("filled %d\n", ones);
#else
        memFree(p);
        std::printf("filled 128\n");
#endif
    });
    // The recorded size is the request plus the 8-byte header: 40 gives 48 and 300 gives 308. An
    // empty request counts one byte, 0 + 1 + 8 = 9, and "dup" with its terminator gives 3 + 1 + 8
    // = 12.
    EXPECT_EQ(out,
              "mode 1\nmagic 05231961 size 48 zero 1\nempty size 9\n"
              "resized magic 05231961 size 308 kept 1\ndup size 12\nmode 1\nfilled 128\n");
}

TEST(MemoryTrash, OffUnlessSetToAText) {
    const char *values[] = {"", nullptr};
    for (const char *v : values) {
        std::string out;
        // Both the empty value and an unset variable leave trash mode off. Setting "1" after the
        // first allocation keeps it off, as the mode is fixed by then.
        KOV_RUN_CHILD(0, out, {
            if (v) {
                setTrash(v);
            } else {
                platUnsetenv("KOV_TRASH_COMPILER_MEM");
            }
            memFree(memAlloc(8));
            setTrash("1");
            std::printf("mode %d\n", memTrashMode());
        });
        EXPECT_EQ(out, "mode 0\n");
    }
}

TEST(MemoryTrash, BadPointerEndsTheProcess) {
    struct Case {
        const char *what;
        int op;
    } cases[] = {{"release", 0}, {"resize", 1}, {"pool release", 2}};
    for (const Case &c : cases) {
        std::string out;
        // inner lies 16 bytes into a zeroed 64-byte block, so its eight preceding bytes hold zeros
        // instead of the magic. Release, resize and pool release each check that header and end
        // the process.
        KOV_RUN_CHILD(9, out, {
            setTrash("1");
            msgSetTool(MSG_TOOL_TARNEL);
            // A pointer into a larger block: its would-be header is zeroed memory.
            char *big = static_cast<char *>(memAlloc(64));
            char *inner = big + 16;
            if (c.op == 0) memFree(inner);
            if (c.op == 1) memRealloc(inner, 100);
            if (c.op == 2) poolFree(poolCreate("p"), inner);
            std::printf("still running\n");
        });
        EXPECT_EQ(out, kBadPointer) << c.what;
    }
}
