// HashIndex: an open-addressing index from keys to 32-bit handles (a node of a chained
// table, a position in a list). It stores no keys: for a candidate handle the caller answers
// whether it holds the key. It gives the fixed-bucket tables their constant-time search and
// removal whatever their chains' length, and a stream its lists of objects.
//
// Slots are 8 bytes, 8 to a cache line: a tag (the key's hash with the top bit set, so 0
// marks an empty slot) and the handle. A key's home slot is its tag masked by the capacity
// (a power of two, at most 2^30 so the mask never reaches the top bit); collisions probe
// linearly, and a removal shifts the following entries back instead of leaving tombstones,
// so searches stay short after any mix of insertions and removals. The index doubles when
// it is 7/10 full.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

namespace QOR {

class HashIndex {
public:
    static constexpr uint32_t NONE = UINT32_MAX;

    HashIndex() = default;
    HashIndex(const HashIndex&) = delete;
    HashIndex& operator=(const HashIndex&) = delete;

    uint32_t GetQuantity() const { return m_quantity; }

    // The handle stored for the key, found as the one for which holds(handle) is true; NONE
    // when there is none.
    template <class Key, class Holds> uint32_t Find(const Key& key, Holds&& holds) const {
        if (m_quantity == 0) return NONE;
        const uint32_t tag = Tag(key);
        for (uint32_t i = tag & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.Tag == 0) return NONE;
            if (slot.Tag == tag && holds(slot.Handle)) return slot.Handle;
        }
    }

    // Enters a handle for a key that the caller knows to be absent.
    template <class Key> void Insert(const Key& key, uint32_t handle) {
        if (10 * uint64_t(m_quantity + 1) > 7 * uint64_t(m_capacity)) Grow();
        Place(Slot{Tag(key), handle});
        ++m_quantity;
    }

    // Removes the key's entry (the one for which holds(handle) is true) and answers its
    // handle; NONE when there is none.
    template <class Key, class Holds> uint32_t Remove(const Key& key, Holds&& holds) {
        if (m_quantity == 0) return NONE;
        const uint32_t tag = Tag(key);
        uint32_t i = tag & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.Tag == 0) return NONE;
            if (slot.Tag == tag && holds(slot.Handle)) break;
        }
        const uint32_t handle = m_slots[i].Handle;
        // Backward shift: move each following entry of the cluster into the hole when the
        // hole lies between its home and its slot.
        for (uint32_t j = (i + 1) & m_mask; m_slots[j].Tag != 0; j = (j + 1) & m_mask) {
            const uint32_t home = m_slots[j].Tag & m_mask;
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = Slot{};
        --m_quantity;
        return handle;
    }

    // Forgets every entry; the slots stay allocated.
    void Clear() {
        if (m_quantity == 0) return;
        std::memset(static_cast<void*>(m_slots.get()), 0, sizeof(Slot) * m_capacity);
        m_quantity = 0;
    }

private:
    struct Slot {
        uint32_t Tag = 0;
        uint32_t Handle = 0;
    };

    static constexpr uint32_t MIN_CAPACITY = 16;
    static constexpr uint32_t MAX_CAPACITY = uint32_t(1) << 30;

    // Integers, enums and addresses hash by their bits, byte strings by their bytes.
    template <class Key> static uint32_t Tag(const Key& key) {
        uint64_t hash;
        if constexpr (std::is_convertible_v<const Key&, std::string_view>) {
            hash = Mix(std::hash<std::string_view>{}(std::string_view(key)));
        } else {
            static_assert(std::is_trivially_copyable_v<Key> && sizeof(Key) <= 8,
                          "keys are byte strings or values of at most 8 bytes");
            uint64_t bits = 0;
            std::memcpy(&bits, &key, sizeof(Key));
            hash = Mix(bits);
        }
        return uint32_t(hash) | 0x80000000u;
    }

    // The finaliser of a 64-bit multiplicative hash: every input bit reaches the low half.
    static uint64_t Mix(uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }

    void Place(Slot slot) {
        uint32_t i = slot.Tag & m_mask;
        while (m_slots[i].Tag != 0) i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }

    void Grow() {
        if (m_capacity == MAX_CAPACITY) return;  // fuller, but still correct
        const uint32_t capacity = m_capacity ? 2 * m_capacity : MIN_CAPACITY;
        std::unique_ptr<Slot[]> old(new Slot[capacity]);
        old.swap(m_slots);
        const uint32_t oldCapacity = m_capacity;
        m_capacity = capacity;
        m_mask = capacity - 1;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].Tag != 0) Place(old[i]);
        }
    }

    std::unique_ptr<Slot[]> m_slots;
    uint32_t m_capacity = 0;
    uint32_t m_mask = 0;
    uint32_t m_quantity = 0;
};

}  // namespace QOR
