// StreamLink: what a stream load keeps for one loaded object until the link pass: the object
// and the link IDs its Load read, in reading order, which its Link reads back in the same
// order to find the loaded objects they name.
//
// The IDs of all records of one load share one list owned by the stream; each record holds
// its own run of it. Records are read one after another, so a record's IDs are appended at
// the end of the list; should another record's IDs come in between, the run moves to the
// end first, so it stays contiguous.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QOR {

class Object;

class StreamLink {
public:
    // Leaves the fields unset: the stream makes its records in bulk and fills each one
    // through the other constructor when it is used, so that memory for records that are
    // never used is not written.
    StreamLink() = default;
    StreamLink(Object* object, std::vector<uint32_t>* ids)
        : m_object(object), m_ids(ids), m_begin(ids ? ids->size() : 0), m_count(0), m_cursor(0) {}

    Object* GetObject() const { return m_object; }
    void AddLinkID(uint32_t id) {
        if (m_begin + m_count != m_ids->size()) {
            *Extend(1) = id;
            return;
        }
        m_ids->push_back(id);
        ++m_count;
    }
    // Room for count more IDs at the end of the run, for the caller to fill.
    uint32_t* Extend(uint32_t count) {
        if (m_begin + m_count != m_ids->size()) {
            // Another record added IDs since this one's: move the run to the end.
            const size_t begin = m_ids->size();
            m_ids->resize(begin + m_count);
            for (uint32_t i = 0; i < m_count; ++i) (*m_ids)[begin + i] = (*m_ids)[m_begin + i];
            m_begin = begin;
        }
        m_ids->resize(m_ids->size() + count);
        m_count += count;
        return m_ids->data() + m_begin + m_count - count;
    }
    // The next link ID in reading order; 0 (no object) once all have been read.
    uint32_t NextLinkID() { return m_cursor < m_count ? (*m_ids)[m_begin + m_cursor++] : 0; }
    int GetLinkIDQuantity() const { return int(m_count); }
    // Where the IDs are kept (for fetching them into the cache ahead of the link pass).
    const uint32_t* GetFirstLinkID() const { return m_ids ? m_ids->data() + m_begin : nullptr; }

private:
    Object* m_object;
    std::vector<uint32_t>* m_ids;
    size_t m_begin;
    uint32_t m_count;
    uint32_t m_cursor;
};

}  // namespace QOR
