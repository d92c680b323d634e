#pragma once

#include <cstdint>
#include <cstring>

#include "libinfo/libinfo.h"
#include "platform/platform.h"
#include "runtime/prefetch.h"

// The slot array under the hash indexes of the library model: open addressing with linear
// probing; the home slot of a hash is its place in the range of slots scaled by
// multiplication, so the slot count need not be a power of two and grows by half. Each slot holds
// an item's 32-bit hash and the item, side by side, so that a probe costs one cache miss, compares
// hashes and looks at an item only when its hash matches: in a large library the items lie far
// apart in memory and every look at one is a miss. Laying the slots out again needs only the hashes
// they hold. Hash 0 marks an empty slot and 1 a removed item; a removal leaves that mark rather
// than moving the rest of the run, and the marks go when the slots are laid out again.
template <typename Item>
class HashedSlots {
  public:
    // Items' hashes are kept at 2 or above.
    static uint32_t Key(uint32_t hash) { return hash < kFirstHash ? kFirstHash : hash; }

    void Init(uint32_t slots) {
        raw_ = static_cast<unsigned char *>(LibInfoAlloc(kSlotBytes * slots));
        // Probes land at random in slots of a large library: large pages spare the misses.
        // Every page of them is written soon (the slots of a table laid out again all at
        // once): mapping them in one call spares a fault for each.
        if (kSlotBytes * slots >= kLargeBlock) {
            platAdviseLargePages(raw_, kSlotBytes * slots);
            platPopulate(raw_, kSlotBytes * slots);
        }
        slots_ = slots;
        count_ = 0;
        used_ = 0;
    }

    void Release() {
        LibInfoFree(raw_);
        raw_ = nullptr;
    }

    bool Ready() const { return raw_ != nullptr; }
    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return slots_; }
    // The item of slot i, or null for an empty slot.
    Item *At(uint32_t i) const { return ItemAt(i); }

    // The slot of the item for which same(item) holds, or the empty slot where it would go.
    // key: Key() of the item's hash.
    template <typename Same>
    uint32_t Find(uint32_t key, Same same) const {
        uint32_t i = Home(key);
        for (uint32_t h; (h = HashAt(i)) != kEmpty; i = Next(i))
            if (h == key && same(ItemAt(i))) return i;
        return i;
    }

    // Asks the processor to bring the home slot of key and the slots after it into the cache,
    // ahead of a Find. A Find that adds an item reads the whole run up to an empty slot, often
    // into the next cache line: a miss there cost as much as the one at home.
    void Prefetch(uint32_t key) const {
        auto home = reinterpret_cast<uintptr_t>(raw_ + static_cast<size_t>(Home(key)) * kSlotBytes);
        uintptr_t last = home + kPrefetchSlots * kSlotBytes - 1;
        for (uintptr_t line = home & ~(kCacheLine - 1); line <= last; line += kCacheLine)
            PrefetchLine(reinterpret_cast<const void *>(line));
    }

    // Fills the empty slot i that Find gave for key.
    void Fill(uint32_t i, uint32_t key, Item *item) {
        Set(i, key, item);
        ++count_;
        ++used_;
    }

    // Puts another item of the same key in slot i.
    void Replace(uint32_t i, Item *item) { Set(i, HashAt(i), item); }

    // Lays the slots out again once one more item would fill (with removal marks) more than
    // limit tenths of them: half as many again when the items alone fill two thirds of that.
    // A slot found before is not valid afterwards.
    void MakeRoom(int limit) {
        uint64_t slots = slots_;
        if ((static_cast<uint64_t>(used_) + 1) * 10 <= slots * limit) return;
        bool crowded = (static_cast<uint64_t>(count_) + 1) * 30 > slots * limit * 2;
        LayOut(crowded ? slots + slots / 2 : slots);
    }

    // Makes room for more items beyond those held at once, when it is known that they are
    // coming: one lay-out in place of one at each step of growth (a table that grows by half
    // lays out twice its final items on the way there, each a miss in a large one).
    void Reserve(uint64_t more, int limit) {
        uint64_t need = (static_cast<uint64_t>(used_) + more + 1) * 10;
        if (need <= static_cast<uint64_t>(slots_) * limit) return;
        LayOut((static_cast<uint64_t>(count_) + more + 1) * 10 / limit + 1);
    }

  private:
    // Lays the items out again in size slots (at least as many as they fill), dropping the
    // removal marks.
    void LayOut(uint64_t size) {
        HashedSlots laid;
        laid.Init(static_cast<uint32_t>(size < UINT32_MAX ? size : UINT32_MAX));
        for (uint32_t i = 0; i < slots_; ++i) {
            uint32_t h = HashAt(i);
            if (h < kFirstHash) continue;
            uint32_t j = laid.Home(h);
            while (laid.HashAt(j) != kEmpty) j = laid.Next(j);
            laid.Set(j, h, ItemAt(i));
        }
        laid.count_ = laid.used_ = count_;
        Release();
        *this = laid;
    }

  public:
    // Empties slot i, which holds an item.
    void Erase(uint32_t i) {
        Set(i, kRemoved, nullptr);
        --count_;
    }

  private:
    static constexpr uint32_t kEmpty = 0;
    static constexpr uint32_t kRemoved = 1;
    static constexpr uint32_t kFirstHash = 2;
    static constexpr size_t kSlotBytes = sizeof(uint32_t) + sizeof(Item *);
    static constexpr size_t kLargeBlock = 1024 * 1024;
    static constexpr uintptr_t kCacheLine = 64;
    static constexpr size_t kPrefetchSlots = 8;

    uint32_t Home(uint32_t key) const {
        return static_cast<uint32_t>((static_cast<uint64_t>(key) * slots_) >> 32);
    }
    uint32_t Next(uint32_t i) const { return i + 1 == slots_ ? 0 : i + 1; }

    // Slots are packed (12 bytes on 64-bit hosts), so their fields are copied, not cast.
    uint32_t HashAt(uint32_t i) const {
        uint32_t h;
        std::memcpy(&h, raw_ + static_cast<size_t>(i) * kSlotBytes, sizeof h);
        return h;
    }
    Item *ItemAt(uint32_t i) const {
        Item *item;
        std::memcpy(&item, raw_ + static_cast<size_t>(i) * kSlotBytes + sizeof(uint32_t),
                    sizeof item);
        return item;
    }
    void Set(uint32_t i, uint32_t h, Item *item) {
        unsigned char *slot = raw_ + static_cast<size_t>(i) * kSlotBytes;
        std::memcpy(slot, &h, sizeof h);
        std::memcpy(slot + sizeof h, &item, sizeof item);
    }

    unsigned char *raw_ = nullptr;
    uint32_t slots_ = 0;
    uint32_t count_ = 0;  // items
    uint32_t used_ = 0;   // items and removal marks
};
