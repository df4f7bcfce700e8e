// IndexBuffer: the vertex indices of one geometry (triangle lists, fans, strips, line
// segments, points) as 32-bit integers. Renderers keep their device index buffers in its
// Bindable and ask it for the smallest index width and for a 16-bit copy when they upload.
//
// Every path that may write the indices or change their quantity (GetIndices for writing,
// InvalidateIndexWidth, SetIndexQuantity, Load) counts a change, so that what is derived
// from them (a mesh's triangle tree) can tell whether it is current.
//
// Record (after the Object record, little-endian): index quantity; from version 4.10 on the
// width (1, 2 or 4) and the indices in that width, older streams the indices as int32.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Bindable.h"
#include "object/Object.h"
#include "object/StreamVersion.h"

namespace QOR {

class IndexBuffer : public Object, public Bindable {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // The first version with the width field.
    static constexpr StreamVersion WIDTH_VERSION{4, 10};

    // quantity indices, all 0 (a negative quantity gives an empty buffer).
    explicit IndexBuffer(int quantity);
    // As above, but the indices are left for the caller to write, every one of them, before
    // the buffer is used (a buffer made to be filled at once).
    struct Unfilled {};
    IndexBuffer(int quantity, Unfilled);
    // Every renderer frees or forgets its device index buffer.
    ~IndexBuffer() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    int GetIndexQuantity() const { return m_indexQuantity; }
    // The indices the array holds: the most the index quantity can be raised to.
    int GetIndexCapacity() const { return m_indexCapacity; }
    // Limits what is drawn without reallocating: the quantity becomes `quantity` clamped to
    // 0 .. GetIndexCapacity(); answers the quantity set. A saved buffer keeps only the
    // indices in use.
    int SetIndexQuantity(int quantity);
    // Writable access marks the cached width stale: it is computed again on next request.
    int32_t* GetIndices() {
        m_indexWidth = -1;
        ++m_changeCount;
        return m_indices.get();
    }
    const int32_t* GetIndices() const { return m_indices.get(); }
    // The smallest width in bytes (1, 2 or 4) that holds every index; an empty buffer 1.
    int GetIndexWidth() const;
    // Forgets the cached width after the indices changed through a kept pointer.
    void InvalidateIndexWidth() {
        m_indexWidth = -1;
        ++m_changeCount;
    }
    // Changes counted so far; equal counts mean unchanged indices and quantity.
    uint64_t GetChangeCount() const { return m_changeCount; }
    // A new array of the low 16 bits of each index; the caller owns it (null when empty).
    std::unique_ptr<uint16_t[]> GetShortIndices() const;

protected:
    // The factory's empty buffer.
    IndexBuffer();

private:
    int32_t m_indexQuantity = 0;
    int32_t m_indexCapacity = 0;
    std::unique_ptr<int32_t[]> m_indices;
    // Cached width; not above 0 means not computed.
    mutable int32_t m_indexWidth = -1;
    uint64_t m_changeCount = 0;
};

}  // namespace QOR
