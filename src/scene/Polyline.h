// Polyline: the geometry of lines. Its vertices are joined as separate segments (vertex
// pairs) or as one contiguous line that may close back to its first vertex; the primitive
// type follows the two flags (GT_POLYLINE_SEGMENTS, GT_POLYLINE_OPEN, GT_POLYLINE_CLOSED).
// The active quantity counts the vertices (contiguous) or indices (segments) in use; the
// renderers take the width and smoothing at draw time.
//
// The index buffer runs 0, 1, ..., n - 1 and then 0 again, the closing index of a closed
// line: its index quantity is the active quantity, plus that closing index while the line
// is closed and contiguous, so that opening and closing a line, in either order with
// changes of the active quantity, never drops a vertex. A buffer without room for the
// closing index (one a file brought, or a segment list made contiguous) is replaced by one
// that has it. The active quantity never exceeds the vertices nor the indices that exist.
//
// Record (after the Geometry record): active quantity (int32), closed, contiguous (1 byte
// each), from 4.23 the width (float) and smoothing (1 byte). Script class QOR.Polyline:
// PolylineScript.cpp.
#pragma once

#include "scene/Geometry.h"

namespace QOR {

class Polyline : public Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Polyline)

public:
    // The stream factory's and the clone's line: no buffers, a segment list.
    Polyline();
    // All vertices active, with the index buffer 0 .. n - 1, 0.
    Polyline(VertexBuffer* vertices, bool closed, bool contiguous);
    // A segment list over the indices, all of them active.
    Polyline(VertexBuffer* vertices, IndexBuffer* indices);
    ~Polyline() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // A quantity outside 0 .. the vertex quantity selects all vertices.
    void SetActiveQuantity(int quantity);
    int GetActiveQuantity() const { return m_activeQuantity; }
    void SetClosed(bool closed);
    bool GetClosed() const { return m_closed; }
    void SetContiguous(bool contiguous);
    bool GetContiguous() const { return m_contiguous; }
    void SetWidth(float width) { m_width = width; }
    float GetWidth() const { return m_width; }
    void SetSmooth(bool smooth) { m_smooth = smooth; }
    bool IsSmooth() const { return m_smooth; }

    // The primitive type from the flags; entering or leaving the closed type adds or drops
    // the closing index and makes every renderer load the index buffer again.
    void UpdatePrimitiveType();
    // Closed: the active quantity; open: one less; segments: half of it (never below 0).
    int GetSegmentQuantity() const;
    // The model-space ends of segment k, by vertex number; false (nothing written) for k
    // outside 0 .. GetSegmentQuantity() - 1.
    bool GetSegment(int k, Vector3f& end0, Vector3f& end1) const;

private:
    bool IsLoop() const { return m_closed && m_contiguous; }
    int32_t TypeOfFlags() const;
    // The index quantity from the active quantity and the closing index.
    void ApplyIndexQuantity();

    int32_t m_activeQuantity = 0;
    bool m_closed = false;
    bool m_contiguous = false;
    float m_width = 1.0f;
    bool m_smooth = false;
};

}  // namespace QOR
