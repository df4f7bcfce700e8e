// SurfaceMesh: a triangle mesh whose triangles lie on parametric surface patches. It keeps
// the coarse (original) mesh, one patch per original triangle and the (u, v) parameters of
// each triangle corner, and builds a finer mesh on demand: at level L every original
// triangle is split L times into four, each new vertex placed on its triangle's patch at
// the parameter midpoint of the edge it splits (its normal the patch normal there, its
// colours and texture coordinates the mean of the edge's ends). Lock drops the originals
// and keeps the current level for good. With dynamic change allowed every vertex also
// remembers its patch and parameter, so RefreshDynamicPositions can place it again.
//
// New vertices are numbered in the walk order of an edge table whose bucket of edge
// {a, b} is (a XOR b) mod the bucket count, new edges at the head of their chain.
//
// Record (after the TriMesh record): level, full vertex quantity, patch quantity, allow
// dynamic change (1 byte), the link IDs of the original vertices, indices and parameters
// (0 when locked); when not locked, one patch link ID per original triangle; with dynamic
// change, per vertex its patch's link ID and its parameter. No script class.
#pragma once

#include <vector>

#include "object/SharedArray.h"
#include "scene/SurfacePatch.h"
#include "scene/TriMesh.h"

namespace QOR {

class SurfaceMesh : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    struct SurfaceInfo {
        ObjectPointer<SurfacePatch> Patch;
        Vector2f Param{0.0f, 0.0f};
    };

    // The factory's empty (locked) mesh.
    SurfaceMesh();
    // The mesh on the given buffers, also held as the originals; parameters holds three
    // (u, v) per triangle in corner order, patches one per triangle.
    SurfaceMesh(VertexBuffer* vertices, IndexBuffer* indices, Vector2fArray* parameters,
                const std::vector<ObjectPointer<SurfacePatch>>& patches, bool allowDynamicChange);
    ~SurfaceMesh() override;

    // Rebuilds the mesh from the originals at a level (0 the coarse mesh). Nothing when
    // locked or at that level already; refused with a log line for a negative level, a level
    // whose mesh would exceed MAX_VERTICES or MAX_INDICES, or originals that do not fit
    // together (indices outside the vertices, too few parameters or patches, a position
    // of other than 3 channels).
    void SetLevel(int level);
    int GetLevel() const { return m_level; }
    // Drops the originals and the patches; the current mesh and level stay.
    void Lock();
    bool IsLocked() const { return !m_originalVertices; }
    // With dynamic change: every vertex that has a patch is placed at its parameter again
    // (the others stay), then the bound and the normals are computed again.
    void RefreshDynamicPositions();

    int GetFullVertexQuantity() const { return m_fullVertexQuantity; }
    int GetPatchQuantity() const { return m_patchQuantity; }
    bool AllowsDynamicChange() const { return m_allowDynamicChange; }
    const std::vector<SurfaceInfo>& GetSurfaceInfo() const { return m_surfaceInfo; }
    VertexBuffer* GetOriginalVertices() const { return m_originalVertices; }
    IndexBuffer* GetOriginalIndices() const { return m_originalIndices; }
    Vector2fArray* GetOriginalParameters() const { return m_originalParameters; }
    SurfacePatch* GetPatch(int i) const;

    // The TriMesh, then the originals, then the patches.
    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    // A new mesh on the same originals and patches at the source's level (locked when the
    // source is); a locked source's clone shares its current buffers.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    static constexpr int64_t MAX_VERTICES = int64_t(1) << 24;
    static constexpr int64_t MAX_INDICES = int64_t(3) << 24;

private:
    // Each vertex of an original triangle takes the triangle's patch and corner parameter.
    // The originals, then the per-triangle (per-segment) objects: what the look-ups search
    // after the base and what registration adds.
    std::vector<Object*> GetOwnedObjects() const;
    void AssignSurfaceInfo();
    // Whether the originals fit together (logged when not).
    bool CheckOriginals() const;

    ObjectPointer<VertexBuffer> m_originalVertices;
    ObjectPointer<IndexBuffer> m_originalIndices;
    ObjectPointer<Vector2fArray> m_originalParameters;
    std::vector<ObjectPointer<SurfacePatch>> m_patches;
    int32_t m_level = 0;
    int32_t m_fullVertexQuantity = 0;
    int32_t m_patchQuantity = 0;
    bool m_allowDynamicChange = false;
    std::vector<SurfaceInfo> m_surfaceInfo;
};

}  // namespace QOR
