// Curve meshes. A CurveSegment is an abstract parametric curve (position, first and second
// derivatives); the system has no concrete one, and its factory makes nothing. A CurveMesh
// is an open polyline over a chain of S segments (segment i joins control vertices i and
// i + 1 over the parameters [2i] .. [2i + 1] of its parameter array) that can be refined:
// at level L it has S x 2^L edges and S x 2^L + 1 vertices, each new vertex on its segment
// at the middle of its edge's parameter interval (normal: the curve normal there; colours
// and texture coordinates: the means of the edge's ends). With dynamic change allowed
// every vertex remembers its segment and parameter, so UpdatePositions can place it again.
// LockLevel drops the data refinement needs and keeps the current level for good.
//
// Record (after the Polyline record): segment quantity, level, full vertex quantity,
// dynamic change (1 byte), the original vertices' and parameters' link IDs; with original
// parameters, one link ID per segment; with dynamic change, per vertex its segment's link
// ID and its parameter. No script classes of their own.
#pragma once

#include <vector>

#include "object/SharedArray.h"
#include "scene/Polyline.h"

namespace QOR {

class CurveSegment : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    ~CurveSegment() override;

    virtual Vector3f GetPosition(float u) const = 0;
    virtual Vector3f GetFirstDerivative(float u) const = 0;
    virtual Vector3f GetSecondDerivative(float u) const = 0;
    // The unit component of the acceleration perpendicular to the velocity:
    // (V.V) A - (V.A) V, normalised.
    Vector3f GetNormal(float u) const;

protected:
    CurveSegment();
};

class CurveMesh : public Polyline {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    struct CurveSample {
        ObjectPointer<CurveSegment> Segment;
        float Parameter = 0.0f;
    };

    // The factory's empty (locked) mesh.
    CurveMesh();
    // An open contiguous line over the S + 1 control vertices; parameters holds 2S floats.
    CurveMesh(VertexBuffer* vertices, const std::vector<ObjectPointer<CurveSegment>>& segments,
              FloatArray* parameters, bool allowDynamicChange);
    ~CurveMesh() override;

    // Rebuilds the line at a level (0: the control vertices). Nothing when locked or at that
    // level already; refused with a log line for a negative level, one whose line would
    // exceed MAX_VERTICES, or original data that do not fit together.
    void SetSubdivisionLevel(int level);
    int GetLevel() const { return m_level; }
    // With dynamic change: every vertex whose sample has a segment is placed on it again,
    // then the bound and normals are computed again.
    void UpdatePositions();
    void LockLevel();
    bool IsLevelLocked() const { return !m_originalVertices; }

    int GetSegmentQuantity() const { return m_segmentQuantity; }
    int GetFullVertexQuantity() const { return m_fullVertexQuantity; }
    CurveSegment* GetSegment(int i) const;
    const std::vector<CurveSample>& GetSamples() const { return m_samples; }
    VertexBuffer* GetOriginalVertices() const { return m_originalVertices; }
    FloatArray* GetOriginalParameters() const { return m_originalParameters; }

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    // A new mesh on the same originals and segments at this level (locked when this one
    // is); a locked mesh's clone shares its current buffers.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    static constexpr int64_t MAX_VERTICES = int64_t(1) << 24;

private:
    // The originals, then the per-triangle (per-segment) objects: what the look-ups search
    // after the base and what registration adds.
    std::vector<Object*> GetOwnedObjects() const;
    void InitializeSamples();
    bool CheckOriginals() const;

    ObjectPointer<VertexBuffer> m_originalVertices;
    ObjectPointer<FloatArray> m_originalParameters;
    std::vector<ObjectPointer<CurveSegment>> m_segments;
    int32_t m_level = 0;
    int32_t m_fullVertexQuantity = 0;
    int32_t m_segmentQuantity = 0;
    bool m_allowDynamicChange = false;
    std::vector<CurveSample> m_samples;
};

}  // namespace QOR
