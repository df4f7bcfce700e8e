// SequenceIndex: an index from 32-bit keys handed out in sequence (object IDs) to 32-bit
// handles, with the interface of HashIndex. Keys are grouped in pages of 64 consecutive
// keys, each page a direct array of handles, and pages are found through a HashIndex of
// page numbers: objects created or deleted one after another touch the same page, so the
// in-use table's index costs one array access per object instead of a random probe into
// an index the size of every live object.
//
// A page exists while it holds at least one key; an emptied page is reused for the next
// page needed. A page costs 264 bytes, so a key alone in its page costs that much.
#pragma once

#include <cstdint>
#include <utility>

#include "object/ChunkedArray.h"
#include "object/HashIndex.h"

namespace QOR {

class SequenceIndex {
public:
    static constexpr uint32_t NONE = HashIndex::NONE;

    SequenceIndex() = default;
    SequenceIndex(const SequenceIndex&) = delete;
    SequenceIndex& operator=(const SequenceIndex&) = delete;

    uint32_t GetQuantity() const { return m_quantity; }

    // The key's handle, or NONE; holds is not needed, a key has one place.
    template <class Holds> uint32_t Find(uint32_t key, Holds&&) const {
        const uint32_t page = FindPage(key / PAGE_KEYS);
        return page != NONE ? m_pages[page].Handles[key % PAGE_KEYS] : NONE;
    }

    // Enters a handle for a key that the caller knows to be absent.
    void Insert(uint32_t key, uint32_t handle) {
        const uint32_t number = key / PAGE_KEYS;
        uint32_t page = FindPage(number);
        if (page == NONE) page = AddPage(number);
        Page& p = m_pages[page];
        p.Handles[key % PAGE_KEYS] = handle;
        ++p.Used;
        ++m_quantity;
    }

    // Removes the key and answers its handle; NONE when it is absent.
    template <class Holds> uint32_t Remove(uint32_t key, Holds&&) {
        const uint32_t number = key / PAGE_KEYS;
        const uint32_t page = FindPage(number);
        if (page == NONE) return NONE;
        Page& p = m_pages[page];
        const uint32_t handle = std::exchange(p.Handles[key % PAGE_KEYS], NONE);
        if (handle == NONE) return NONE;
        --m_quantity;
        if (--p.Used == 0) {
            m_pageIndex.Remove(number, [&](uint32_t h) { return m_pages[h].Number == number; });
            p.Number = m_freePage;  // the free pages' chain
            m_freePage = page;
            m_lastNumber = NONE;
        }
        return handle;
    }

    void Clear() {
        m_pages.Clear();
        m_pageIndex.Clear();
        m_freePage = NONE;
        m_lastNumber = NONE;
        m_quantity = 0;
    }

private:
    static constexpr uint32_t PAGE_KEYS = 64;

    struct Page {
        uint32_t Number;  // key / PAGE_KEYS; the next free page while free
        uint32_t Used;
        uint32_t Handles[PAGE_KEYS];
    };

    uint32_t FindPage(uint32_t number) const {
        if (number == m_lastNumber) return m_lastPage;
        const uint32_t page =
            m_pageIndex.Find(number, [&](uint32_t h) { return m_pages[h].Number == number; });
        if (page != NONE) {
            m_lastNumber = number;
            m_lastPage = page;
        }
        return page;
    }

    uint32_t AddPage(uint32_t number) {
        const uint32_t page = m_pages.Reuse(m_freePage, [](const Page& p) { return p.Number; });
        Page& p = m_pages[page];
        p.Number = number;
        p.Used = 0;
        for (uint32_t& handle : p.Handles) handle = NONE;
        m_pageIndex.Insert(number, page);
        m_lastNumber = number;
        m_lastPage = page;
        return page;
    }

    ChunkedArray<Page> m_pages;
    HashIndex m_pageIndex;
    uint32_t m_freePage = NONE;
    uint32_t m_quantity = 0;
    // The page found last: consecutive keys mostly share it. NONE is no page number, since
    // numbers are below 2^26.
    mutable uint32_t m_lastNumber = NONE;
    mutable uint32_t m_lastPage = NONE;
};

}  // namespace QOR
