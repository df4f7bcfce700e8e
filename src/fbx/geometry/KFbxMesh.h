// KFbxMesh: the polygonal geometry. Polygons of any size are records {first polygon-vertex
// index, size, group} over one flat array of control-point indices (the polygon vertices);
// the unique edges are the polygon-vertex indices of the corners where they start (an edge
// runs to the next corner of its polygon, the last corner wrapping to the first). Per-point,
// per-polygon, per-corner and per-edge data live in the layers, which the mesh keeps in step
// when polygons come and go. The subdivision display settings pass between files unread.
//
// Indices are checked: an index outside the points, polygons or corners is skipped or
// answered with -1, never followed.
#pragma once

#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxGeometryConverter;

// Which polygons share each edge and which edges each polygon has, as offset tables: the
// entries of edge e are mEdgeToPolygons[mEdgeToPolygonOffsets[e]] up to the next offset,
// those of polygon p mPolygonToEdges[mPolygonToEdgeOffsets[p]] (one per corner, -1 where no
// edge of the edge array was found).
struct KFbxMeshAdjacency {
    std::vector<int> mEdgeToPolygonOffsets;
    std::vector<int> mEdgeToPolygons;
    std::vector<int> mPolygonToEdgeOffsets;
    std::vector<int> mPolygonToEdges;
};

class KFbxMesh : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxMesh];
    KFbxClassId GetClassId() const override { return ClassId; }

    struct PolygonDef {
        int mIndex;
        int mSize;
        int mGroup;
    };

    static KFbxMesh* Create(KFbxSdkManager* manager, const char* name);
    KFbxMesh(KFbxSdkManager* manager, const char* name);

    KFbxMesh* CloneMesh(KFbxObject* container, int cloneType) const;
    // The geometry's, then the polygons, polygon vertices, edges and settings (same class
    // only).
    KFbxObject& Copy(const KFbxObject& source) override;
    KString GetTypeName() const override { return KString("Mesh"); }
    EAttributeType GetAttributeType() const override { return eMESH; }

    // ----- Polygons -----
    int GetPolygonCount() const { return mPolygons.GetCount(); }
    // -1 outside the polygons (and the corners).
    int GetPolygonSize(int polygon) const {
        return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].mSize : -1;
    }
    int GetPolygonVertexStart(int polygon) const;
    int GetPolygonGroup(int polygon) const;
    // Nothing outside the polygons.
    void SetPolygonGroup(int polygon, int group);
    int GetPolygonVertex(int polygon, int corner) const {
        if (polygon < 0 || polygon >= mPolygons.GetCount()) return -1;
        const PolygonDef& record = mPolygons[polygon];
        if (corner < 0 || corner >= record.mSize) return -1;
        const int at = record.mIndex + corner;
        return at >= 0 && at < mPolygonVertices.GetCount() ? mPolygonVertices[at] : -1;
    }
    // The first polygon vertex; NULL without any.
    int* GetPolygonVertices() const { return const_cast<int*>(mPolygonVertices.GetArray()); }
    int GetPolygonVertexCount() const;
    // Every polygon a triangle (true without polygons).
    bool IsTriangleMesh() const;
    // Every polygon a triangle whose corners follow those of the polygon before: the corners
    // of polygon p are polygon vertices 3p to 3p + 2 (true without polygons).
    bool HasPackedTriangles() const;
    // A control point twice among the polygon's corners; false outside the polygons.
    bool IsBadPolygon(int polygon) const;

    // A new polygon; layer 0's material (with materialIndex) and diffuse texture (with
    // legacyTextures) elements take the polygon's indices when they map by polygon through
    // indices. A reader that writes an element's indices itself passes false for it.
    void BeginPolygon(int material = -1, int texture = -1, int group = -1,
                      bool legacyTextures = true, bool materialIndex = true);
    // A corner of the polygon begun last; layer 0's diffuse UV element takes uvIndex when it
    // maps by polygon vertex through indices.
    void AddPolygon(int controlPoint, int uvIndex = -1);

    // ----- Subdivision display settings -----
    int GetSmoothness() const { return mSmoothness; }
    void SetSmoothness(int smoothness) { mSmoothness = smoothness; }
    int GetPreviewDivisionLevels() const { return mPreviewDivisionLevels; }
    void SetPreviewDivisionLevels(int levels) { mPreviewDivisionLevels = levels < 0 ? 0 : levels; }
    int GetRenderDivisionLevels() const { return mRenderDivisionLevels; }
    void SetRenderDivisionLevels(int levels) { mRenderDivisionLevels = levels < 0 ? 0 : levels; }
    bool GetDisplaySubdivisions() const { return mDisplaySubdivisions; }
    void SetDisplaySubdivisions(bool display) { mDisplaySubdivisions = display; }
    int GetBoundaryRule() const { return mBoundaryRule; }
    void SetBoundaryRule(int rule) { mBoundaryRule = rule; }
    bool GetPreserveBorders() const { return mPreserveBorders; }
    void SetPreserveBorders(bool preserve) { mPreserveBorders = preserve; }
    bool GetPreserveHardEdges() const { return mPreserveHardEdges; }
    void SetPreserveHardEdges(bool preserve) { mPreserveHardEdges = preserve; }
    bool GetPropagateEdgeHardness() const { return mPropagateEdgeHardness; }
    void SetPropagateEdgeHardness(bool propagate) { mPropagateEdgeHardness = propagate; }

    // ----- Edges -----
    int GetMeshEdgeCount() const { return mEdges.GetCount(); }
    // The edges grown with zeros or cut (the readers then fill them).
    void SetMeshEdgeCount(int count);
    // The polygon vertex where edge starts; -1 outside the edges.
    int GetMeshEdge(int edge) const;
    void SetMeshEdge(int edge, int polygonVertex);
    // The unique edges, by unordered pair of control points, in order of first appearance.
    void BuildMeshEdgeArray();
    // The adjacency of the edges and the polygons.
    void ComputeEdgeAdjacency(KFbxMeshAdjacency& adjacency) const;

    // ----- Removal -----
    // The polygon and everything that belongs to it; its index, or -1 (nothing changed).
    int RemovePolygon(int polygon);
    // Every bad polygon; how many.
    int RemoveBadPolygons();

    // Layer 0's normals become per-point averages of the corner normals.
    void ComputeVertexNormals(bool clockwise = false);

    // ----- Material, texture and UV indices of layer 0 -----
    void InitMaterialIndices(int mappingMode);
    void InitTextureIndices(int mappingMode, int channel = KFbxLayerElement::KindDiffuse);
    bool GetMaterialIndices(KFbxLayerElementArrayTemplate<int>** indices) const;
    bool GetTextureIndices(KFbxLayerElementArrayTemplate<int>** indices,
                           int channel = KFbxLayerElement::KindDiffuse) const;
    void InitTextureUV(int count, int channel = KFbxLayerElement::KindDiffuse);
    void InitTextureUVIndices(int mappingMode, int channel = KFbxLayerElement::KindDiffuse);
    void AddTextureUV(const KFbxVector2& uv, int channel = KFbxLayerElement::KindDiffuse);
    bool GetTextureUV(KFbxLayerElementArrayTemplate<KFbxVector2>** uvs,
                      int channel = KFbxLayerElement::KindDiffuse) const;
    int GetTextureUVCount(int channel = KFbxLayerElement::KindDiffuse) const;
    // -1 unless layer 0's UVs of the channel map by polygon vertex through indices.
    int GetTextureUVIndex(int polygon, int corner,
                          int channel = KFbxLayerElement::KindDiffuse) const;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    friend class KFbxGeometryConverter;

    // Polygons, polygon vertices, edges, points and layers gone, settings reset.
    void ClearMeshData();
    // The eight subdivision display settings of source.
    void CopySettings(const KFbxMesh& source);
    KFbxLayer* Layer0();
    // Layer 0's material element (or a channel's texture or UV element), made when missing.
    KFbxLayerElement* Layer0Element(int kind, bool isUV);

    int mSmoothness = 0;
    int mPreviewDivisionLevels = 0;
    int mRenderDivisionLevels = 0;
    bool mDisplaySubdivisions = false;
    int mBoundaryRule = 0;
    bool mPreserveBorders = false;
    bool mPreserveHardEdges = false;
    bool mPropagateEdgeHardness = false;
    KBaseArray<PolygonDef> mPolygons;
    KBaseArray<int> mPolygonVertices;
    KBaseArray<int> mEdges;
};

}  // namespace QOR::Fbx
