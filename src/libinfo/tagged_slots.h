#pragma once

#include <cstdint>

#include "libinfo/libinfo.h"

// The slot array under the hash indexes of the library model: open addressing with linear
// probing over a power of two of slots, each holding an item and a 16-bit tag taken from the
// item's hash (0 marks an empty slot, 1 a removed item). A probe compares tags, which lie
// close together, and looks at an item only when its tag matches: in a large library most
// items are far apart in memory, and every look at one is a cache miss. A removal leaves a
// mark rather than moving the rest of the run, which would look at every item in it; the
// marks go when the slots are laid out again.
template <typename Item>
class TaggedSlots {
  public:
    void Init(uint32_t slots) {
        items_ = static_cast<Item **>(poolAlloc(LibInfoPool(), sizeof(Item *) * slots));
        tags_ = static_cast<uint16_t *>(poolAlloc(LibInfoPool(), sizeof(uint16_t) * slots));
        mask_ = slots - 1;
        count_ = 0;
        used_ = 0;
    }

    void Release() {
        poolFree(LibInfoPool(), items_);
        poolFree(LibInfoPool(), tags_);
        items_ = nullptr;
        tags_ = nullptr;
    }

    bool Ready() const { return items_ != nullptr; }
    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return mask_ + 1; }
    // The item of slot i, or null for an empty slot.
    Item *At(uint32_t i) const { return items_[i]; }

    // The slot of the item for which same(item) holds, or the empty slot where it would go.
    template <typename Same>
    uint32_t Find(uint32_t hash, Same same) const {
        uint16_t tag = TagOf(hash);
        uint32_t i = hash & mask_;
        while (tags_[i]) {
            if (tags_[i] == tag && same(items_[i])) return i;
            i = (i + 1) & mask_;
        }
        return i;
    }

    // Fills the empty slot i that Find gave for hash.
    void Fill(uint32_t i, uint32_t hash, Item *item) {
        tags_[i] = TagOf(hash);
        items_[i] = item;
        ++count_;
        ++used_;
    }

    // Puts another item of the same hash in slot i.
    void Replace(uint32_t i, Item *item) { items_[i] = item; }

    // Lays the slots out again once one more item would fill (with removal marks) more than
    // limit tenths of them: twice as many when the items alone fill half of that. A slot
    // found before is not valid afterwards. hashOf gives an item's hash again.
    template <typename HashOf>
    void MakeRoom(int limit, HashOf hashOf) {
        uint64_t slots = static_cast<uint64_t>(mask_) + 1;
        if ((static_cast<uint64_t>(used_) + 1) * 10 <= slots * limit) return;
        bool crowded = (static_cast<uint64_t>(count_) + 1) * 20 > slots * limit;
        TaggedSlots laid;
        laid.Init(static_cast<uint32_t>(crowded ? slots * 2 : slots));
        for (uint32_t i = 0; i <= mask_; ++i) {
            if (tags_[i] < kFirstTag) continue;
            uint32_t j = hashOf(items_[i]) & laid.mask_;
            while (laid.tags_[j]) j = (j + 1) & laid.mask_;
            laid.tags_[j] = tags_[i];
            laid.items_[j] = items_[i];
        }
        laid.count_ = laid.used_ = count_;
        Release();
        *this = laid;
    }

    // Empties slot i, which holds an item.
    void Erase(uint32_t i) {
        tags_[i] = kRemoved;
        items_[i] = nullptr;
        --count_;
    }

  private:
    // Taken through a multiplication, so that items whose hashes agree in the bits that
    // choose the home slot still get different tags.
    static constexpr uint16_t kRemoved = 1;
    static constexpr uint16_t kFirstTag = 2;

    static uint16_t TagOf(uint32_t hash) {
        auto tag = static_cast<uint16_t>((hash * 0x9E3779B1u) >> 16);
        return tag < kFirstTag ? kFirstTag : tag;
    }

    Item **items_ = nullptr;
    uint16_t *tags_ = nullptr;
    uint32_t mask_ = 0;
    uint32_t count_ = 0;  // items
    uint32_t used_ = 0;   // items and removal marks
};
