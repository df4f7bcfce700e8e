// VertexBuffer: the vertices of one geometry as one array of floats, vertex after vertex,
// each laid out by an Attributes. Geometry, meshes, text, particles, importers and
// controllers write through its accessors; renderers draw from it, asking it to convert its
// floats into the layout (interleaved or block-wise) that the back end wants, and keep their
// device buffers in its Bindable.
//
// Channel c (0-based inside the layout) of vertex v is at index v * vertex size + c.
//
// Update modes: 0 static, a change is published by releasing every renderer's copy; 1
// dynamic, renderers keep their device buffer and refill it from the converted array when
// the data-current flag is clear.
//
// Every path that may write the floats or change the vertex quantity (the writable
// accessors, Invalidate, SetVertexQuantity, CopyVertex into the buffer, Load) counts a
// change, so that what is derived from the positions (a mesh's triangle tree) can tell
// whether it is current. A writable accessor counts even when the caller only reads.
//
// The vertex quantity may be lowered to limit what is drawn (particles draw their active
// ones): the array keeps its size, and the quantity can be raised again up to the vertices
// the array holds.
//
// Record (after the Object record; all values 4 bytes little-endian): vertex size, vertex
// quantity, channel quantity (the whole array: at least size x quantity), that many floats; position channels, normal channels; colour
// unit count C and C channel counts; texture unit count T and per unit its channels and (from
// version 4.15 on) its tag. Streams older than 4.19 stored tag t as what is now (t + 1) % 5.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Attributes.h"
#include "graphics/Bindable.h"
#include "math/Vector3.h"
#include "object/Object.h"
#include "object/StreamVersion.h"

namespace QOR {

class VertexBuffer : public Object, public Bindable {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    enum UpdateMode : int32_t {
        UM_STATIC = 0,
        UM_DYNAMIC = 1
    };

    // The first versions with the tag field, and with tags stored as they are now.
    static constexpr StreamVersion TAG_VERSION{4, 15};
    static constexpr StreamVersion TAG_VALUE_VERSION{4, 19};
    // Texture and colour units a stream may declare: more than any layout can use.
    static constexpr int32_t MAX_STREAM_UNITS = 64;

    // Copies the layout and allocates quantity vertices of zeros (a negative quantity gives
    // an empty buffer).
    VertexBuffer(const Attributes& attributes, int quantity);
    // As above, but the values are left for the caller to write, every one of them, before
    // the buffer is used (a buffer made to be filled at once).
    struct Unfilled {};
    VertexBuffer(const Attributes& attributes, int quantity, Unfilled);
    // The same with the layout taken, not copied.
    VertexBuffer(Attributes&& attributes, int quantity, Unfilled);
    // Every renderer frees or forgets its device buffer.
    ~VertexBuffer() override;

    // ---- The Object operations --------------------------------------------------------
    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- Access (no checks: the caller keeps units and indices inside the layout) -----
    float* Position3(int i) { return Writable() + Index(i, m_attributes.GetPOffset()); }
    float* Normal3(int i) { return Writable() + Index(i, m_attributes.GetNOffset()); }
    float* Color3(int unit, int i) {
        return Writable() + Index(i, m_attributes.GetColorOffset(unit));
    }
    float* TCoord(int unit, int i) {
        return Writable() + Index(i, m_attributes.GetTCoordOffset(unit));
    }
    // As Color3 / TCoord, but null unless the layout has the unit and i is a vertex.
    float* ColorTuple(int unit, int i);
    float* TCoordTuple(int unit, int i);
    // A copy of vertex i's position; zero for an index outside the buffer or a layout
    // without position, and in the components a position of fewer channels lacks.
    Vector3f GetPosition(int i) const;

    const Attributes& GetAttributes() const { return m_attributes; }
    int GetVertexSize() const { return m_vertexSize; }
    int GetVertexQuantity() const { return m_vertexQuantity; }
    // The vertices the array holds: the most the vertex quantity can be raised to.
    int GetVertexCapacity() const { return m_vertexCapacity; }
    // The quantity becomes `quantity` clamped to 0 .. GetVertexCapacity(), without
    // reallocating; answers the quantity set.
    int SetVertexQuantity(int quantity);
    int GetChannelQuantity() const { return m_channelQuantity; }
    float* GetData() { return Writable(); }
    const float* GetData() const { return m_channels.get(); }
    // Changes counted so far (see above); equal counts mean unchanged floats and quantity.
    uint64_t GetChangeCount() const { return m_changeCount; }

    // ---- Renderer copies ------------------------------------------------------------------

    // Publishes a change of the floats: a dynamic buffer only clears the data-current flag;
    // a static one releases every renderer's copy.
    void Invalidate();
    // A changed mode releases every renderer copy and the converted array.
    void SetUpdateMode(int mode);
    int GetUpdateMode() const { return m_updateMode; }
    bool IsDataCurrent() const { return m_dataCurrent; }
    void SetDataCurrent(bool current) { m_dataCurrent = current; }
    // Set by a back end whose device copy leaves the colour units out.
    bool AreColorsLeftOut() const { return m_colorsLeftOut; }
    void SetColorsLeftOut(bool leftOut) { m_colorsLeftOut = leftOut; }
    // A dynamic buffer's last converted copy, refilled in place by the renderer.
    float* GetConvertedArray() { return m_converted.get(); }
    int GetConvertedCount() const { return m_convertedCount; }
    void SetConvertedArray(std::unique_ptr<float[]> array, int count);

    // ---- Conversion ---------------------------------------------------------------------

    // Copies vertex a of `from` into vertex b of `to`; false (nothing copied) for a missing
    // buffer, one buffer twice, an index outside its buffer or unequal layouts.
    static bool CopyVertex(const VertexBuffer* from, int a, VertexBuffer* to, int b);
    // Converts the whole buffer into `layout` vertex by vertex (the buffer's own layout when
    // `layout` has no channels): missing position and colour channels become 1.0, missing
    // normal and texture channels 0.0; with pack each colour unit becomes one 32-bit word
    // (A << 24 | R << 16 | G << 8 | B, each byte truncate(v * 255) of the value clamped to
    // 0..1). count receives the number of 32-bit values. With array null a new array is
    // made and handed over; otherwise the values are written into the caller's array,
    // which must hold count values.
    void BuildInterleavedArray(const Attributes& layout, bool pack, int& count,
                               float*& array) const;
    // The buffer's own channels block by block: all positions, all normals, each colour unit
    // (left out when skip is set; packed as above with pack), each texture unit.
    void BuildPlanarArray(bool pack, int& count, float*& array, bool skip) const;
    // The number of 32-bit values the two builders produce.
    int GetInterleavedCount(const Attributes& layout, bool pack) const;
    int GetPlanarCount(bool pack, bool skip) const;
    // One colour as a packed word, stored in a float's bytes.
    static float PackColor(const float* rgba);

protected:
    // The factory's empty buffer.
    VertexBuffer();

private:
    float* Writable() {
        ++m_changeCount;
        return m_channels.get();
    }
    size_t Index(int i, int offset) const {
        return size_t(i) * size_t(m_vertexSize) + size_t(offset);
    }

    Attributes m_attributes;
    int32_t m_vertexSize = 0;
    int32_t m_vertexQuantity = 0;
    int32_t m_vertexCapacity = 0;
    int32_t m_channelQuantity = 0;
    std::unique_ptr<float[]> m_channels;
    bool m_colorsLeftOut = false;
    int32_t m_updateMode = UM_STATIC;
    bool m_dataCurrent = true;
    std::unique_ptr<float[]> m_converted;
    int32_t m_convertedCount = 0;
    uint64_t m_changeCount = 0;
};

}  // namespace QOR
