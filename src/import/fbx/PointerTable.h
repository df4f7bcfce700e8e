// PointerTable: a map from object addresses to values for the look-ups of a scene conversion,
// which only find and add entries and then forget them all at once. Open addressing over a
// power-of-two table of places in the entries, which are kept in the order added: no
// allocation for each entry, as the standard node-based maps make. The few entries of most
// tables of a small scene are found by a walk of the entries instead: the table of places is
// made only once there are more (or room for more is reserved).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace QOR {

template <typename Key, typename Value> class PointerTable {
public:
    // The value of key, or null. Valid until the next entry is added.
    Value* Find(const Key* key) {
        if (m_slots.empty()) {
            for (auto& entry : m_entries)
                if (entry.first == key) return &entry.second;
            return nullptr;
        }
        for (size_t slot = Home(key);; slot = (slot + 1) & (m_slots.size() - 1)) {
            const int32_t place = m_slots[slot];
            if (place < 0) return nullptr;
            if (m_entries[size_t(place)].first == key) return &m_entries[size_t(place)].second;
        }
    }
    const Value* Find(const Key* key) const { return const_cast<PointerTable*>(this)->Find(key); }
    bool Contains(const Key* key) { return Find(key) != nullptr; }

    // The value of key, made from the arguments when key had none, and whether it was made.
    // Valid until the next entry is added.
    template <typename... Args> std::pair<Value*, bool> TryEmplace(const Key* key, Args&&... args) {
        if (m_slots.empty()) {
            for (auto& entry : m_entries)
                if (entry.first == key) return {&entry.second, false};
            if (m_entries.size() < SMALL) {
                if (m_entries.empty()) m_entries.reserve(FIRST_ROOM);
                m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                       std::forward_as_tuple(std::forward<Args>(args)...));
                return {&m_entries.back().second, true};
            }
        }
        if (2 * (m_entries.size() + 1) > m_slots.size()) Rehash(SlotsFor(m_entries.size() + 1));
        size_t slot = Home(key);
        for (;; slot = (slot + 1) & (m_slots.size() - 1)) {
            const int32_t place = m_slots[slot];
            if (place < 0) break;
            if (m_entries[size_t(place)].first == key)
                return {&m_entries[size_t(place)].second, false};
        }
        m_slots[slot] = int32_t(m_entries.size());
        m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                               std::forward_as_tuple(std::forward<Args>(args)...));
        return {&m_entries.back().second, true};
    }

    // Forgets every entry; the room stays for the next ones.
    void Clear() {
        if (m_entries.empty()) return;
        m_entries.clear();
        std::fill(m_slots.begin(), m_slots.end(), -1);
    }
    // Room for count entries without a new table.
    void Reserve(size_t count) {
        m_entries.reserve(count);
        if (m_slots.empty() && count <= SMALL) return;
        const size_t slots = SlotsFor(count);
        if (slots > m_slots.size()) Rehash(slots);
    }
    size_t Size() const { return m_entries.size(); }
    // The entries (key, value) in the order they were added.
    const std::vector<std::pair<const Key*, Value>>& Entries() const { return m_entries; }

private:
    // The most entries that a table without places holds: they are found by walking them.
    static constexpr size_t SMALL = 8;
    // The entries the first one makes room for: up to SMALL in a block of at most 512 bytes
    // (a larger block costs the allocator a slower path).
    static constexpr size_t FIRST_ROOM =
        std::clamp<size_t>(512 / sizeof(std::pair<const Key*, Value>), 1, SMALL);
    // Places for count entries: at least twice as many, 16 at least, a power of two.
    size_t SlotsFor(size_t count) const {
        size_t slots = m_slots.empty() ? 16 : m_slots.size();
        while (2 * count > slots) slots *= 2;
        return slots;
    }
    size_t Home(const Key* key) const {
        // Fibonacci hashing of the address, whose lowest bits vary little.
        const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(key)) >> 4;
        return size_t((bits * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
    }
    void Rehash(size_t slots) {
        m_slots.assign(slots, -1);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            size_t slot = Home(m_entries[i].first);
            while (m_slots[slot] >= 0) slot = (slot + 1) & (m_slots.size() - 1);
            m_slots[slot] = int32_t(i);
        }
    }

    std::vector<std::pair<const Key*, Value>> m_entries;
    std::vector<int32_t> m_slots;
};

}  // namespace QOR
