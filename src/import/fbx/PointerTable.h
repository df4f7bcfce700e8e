// PointerTable: a map from object addresses to values for the look-ups of a scene conversion,
// which only find and add entries and then forget them all at once. Open addressing over a
// power-of-two table of places in the entries, which are kept in the order added: no
// allocation for each entry, as the standard node-based maps make.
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
        if (m_entries.empty()) return nullptr;
        for (size_t slot = Home(key);; slot = (slot + 1) & (m_slots.size() - 1)) {
            const int32_t place = m_slots[slot];
            if (place < 0) return nullptr;
            if (m_entries[size_t(place)].first == key) return &m_entries[size_t(place)].second;
        }
    }
    bool Contains(const Key* key) { return Find(key) != nullptr; }

    // The value of key, made from the arguments when key had none, and whether it was made.
    // Valid until the next entry is added.
    template <typename... Args> std::pair<Value*, bool> TryEmplace(const Key* key, Args&&... args) {
        if (2 * (m_entries.size() + 1) > m_slots.size())
            Rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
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
        size_t slots = m_slots.empty() ? 16 : m_slots.size();
        while (2 * count > slots) slots *= 2;
        if (slots > m_slots.size()) Rehash(slots);
    }
    size_t Size() const { return m_entries.size(); }

private:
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
