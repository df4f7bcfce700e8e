// TextPolyline: the line geometry of text outlines, a segment list over index pairs with the
// record, width and smoothing of the scene's line kind, so that outline text streams and
// draws as lines. OutlineText derives from it, and outline-mode text geometry is one.
//
// Record (after the Geometry record): active quantity (int32), closed, contiguous (1 byte
// each, always false here), from 4.23 the width (float) and smoothing (1 byte).
#pragma once

#include "scene/Geometry.h"

namespace QOR {

class TextPolyline : public Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // The stream factory's and the clone's line: no buffers.
    TextPolyline();
    // A segment list over the indices, all of them active.
    TextPolyline(VertexBuffer* vertices, IndexBuffer* indices);
    ~TextPolyline() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // The indices in use, at most the index quantity (a quantity outside selects all).
    void SetActiveQuantity(int quantity);
    int GetActiveQuantity() const { return m_activeQuantity; }
    void SetWidth(float width) { m_width = width; }
    float GetWidth() const { return m_width; }
    void SetSmooth(bool smooth) { m_smooth = smooth; }
    bool IsSmooth() const { return m_smooth; }

private:
    int32_t m_activeQuantity = 0;
    bool m_closed = false;
    bool m_contiguous = false;
    float m_width = 1.0f;
    bool m_smooth = false;
};

}  // namespace QOR
