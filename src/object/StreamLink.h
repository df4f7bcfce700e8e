// StreamLink: what a stream load keeps for one loaded object until the link pass: the object
// and the link IDs its Load read, in reading order, which its Link reads back in the same
// order to find the loaded objects they name.
#pragma once

#include <cstdint>
#include <vector>

namespace QOR {

class Object;

class StreamLink {
public:
    explicit StreamLink(Object* object) : m_object(object) {}

    Object* GetObject() const { return m_object; }
    void AddLinkID(uint32_t id) { m_ids.push_back(id); }
    // The next link ID in reading order; 0 (no object) once all have been read.
    uint32_t NextLinkID() { return m_cursor < m_ids.size() ? m_ids[m_cursor++] : 0; }
    int GetLinkIDQuantity() const { return int(m_ids.size()); }

private:
    Object* m_object;
    size_t m_cursor = 0;
    std::vector<uint32_t> m_ids;
};

}  // namespace QOR
