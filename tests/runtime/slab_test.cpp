#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/slab.h"
#include "support/child.h"

namespace {

bool AllZero(const void *p, size_t n) {
    auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// Records of every size come zero-filled, also when they reuse a freed one, and live records
// never share bytes.
TEST(Slab, RecordsAreZeroedReusedAndApart) {
    std::vector<std::pair<unsigned char *, size_t>> live;
    for (int round = 0; round < 3; ++round) {
        for (size_t size = 1; size <= 600; size += 7) {
            auto *p = static_cast<unsigned char *>(slabAlloc(size));
            ASSERT_TRUE(AllZero(p, size)) << "size " << size << " round " << round;
            std::memset(p, static_cast<int>(live.size() % 251 + 1), size);
            live.emplace_back(p, size);
        }
        for (size_t i = 0; i < live.size(); ++i)
            ASSERT_TRUE(std::memcmp(live[i].first,
                                    std::string(live[i].second, char(i % 251 + 1)).data(),
                                    live[i].second) == 0)
                << i;
        // Half go back, to be handed out again in the next round.
        std::vector<std::pair<unsigned char *, size_t>> kept;
        for (size_t i = 0; i < live.size(); ++i) {
            if (i % 2)
                slabFree(live[i].first, live[i].second);
            else
                kept.push_back(live[i]);
        }
        live.swap(kept);
        for (size_t i = 0; i < live.size(); ++i)
            std::memset(live[i].first, char(i % 251 + 1), live[i].second);
    }
    for (auto &[p, size] : live) slabFree(p, size);
}

// In trash mode every record is a guarded block of its own.
TEST(Slab, TrashModeGivesGuardedBlocks) {
    std::string out;
    KOV_RUN_CHILD(0, out, {
        static char setting[] = "KOV_TRASH_COMPILER_MEM=1";
        platPutenv(setting);
        void *p = slabAlloc(24);
        uint32_t magic;
        std::memcpy(&magic, static_cast<char *>(p) - 8, sizeof magic);
        std::printf("%s", magic == 0x05231961u ? "guarded" : "plain");
        slabFree(p, 24);
    });
    EXPECT_EQ(out, "guarded");
}

}  // namespace
