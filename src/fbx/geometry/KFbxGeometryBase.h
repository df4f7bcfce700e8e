// KFbxGeometryBase: anything that owns control points: an array of four-double points
// (x, y, z, w) and the layers of per-point, per-polygon and per-corner data of the layer
// container. Geometries and shapes derive from it. Normals are no field of their own: they
// live in the normal element of layer 0, which InitNormals makes.
//
// Its content (WriteContent, ReadContent) is the point count, the points, the layer count and
// each layer's content, in the machine's byte order.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/geometry/KFbxLayerContainer.h"

namespace QOR::Fbx {

class KFbxGeometryBase : public KFbxLayerContainer {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxGeometryBase];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxGeometryBase* Create(KFbxSdkManager* manager, const char* name);
    KFbxGeometryBase(KFbxSdkManager* manager, const char* name)
        : KFbxLayerContainer(manager, name) {}

    // The layers, then a copy of the source's points (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    // No points and no layers.
    void ClearContent() override;
    // ClearContent for a geometry whose node is not asked about its materials again before
    // the scene goes (an import that lets each mesh go once converted): the material elements
    // go without giving the node its materials back. The node keeps them either way; an
    // emptied element connects them again, which only moves them to the end of the node's
    // sources and the node to the end of each one's destinations.
    void ReleaseContent();
    bool WriteContent(KFbxStream& stream) const override;
    // False on a short transfer or a layer that fails to read; what was read stays.
    bool ReadContent(KFbxStream& stream) override;

    // ----- Control points -----
    // count points (0, 0, 0, 0), the old ones dropped.
    virtual void InitControlPoints(int count);
    // An index past the end first grows the points with zeros; a negative one does nothing.
    virtual void SetControlPointAt(const KFbxVector4& point, int index);
    // Nothing at all unless layer 0 has normals.
    virtual void SetControlPointAndNormalAt(const KFbxVector4& point, const KFbxVector4& normal,
                                            int index, bool indexToDirectSearch = false);
    // (0, 0, 0, 0) outside the points.
    virtual KFbxVector4 GetControlPointAt(int index) const;
    // Into layer 0's normals, by the element's reference mode; nothing without them.
    virtual void SetControlPointNormalAt(const KFbxVector4& normal, int index,
                                         bool indexToDirectSearch = false);
    virtual int GetControlPointsCount() const { return mControlPoints.GetCount(); }
    // The first point, NULL without points; the readers fill it after InitControlPoints.
    virtual KFbxVector4* GetControlPoints() const;
    // The points kept, grown with zeros or cut.
    virtual void SetControlPointCount(int count);
    // 68 + 32 per point + the layers'.
    virtual int MemoryUsage() const;

    // ----- Normals of layer 0 -----
    // Layer 0 and its normal element made when missing; by control point when count is not
    // positive or is the point count, else by polygon vertex; count (or the point count) zero
    // normals referenced directly.
    void InitNormals(int count = 0);
    // Layer 0's normals' direct array; false (and NULL) without them.
    bool GetNormals(KFbxLayerElementArrayTemplate<KFbxVector4>** normals) const;

    KFbxProperty BBoxMin;
    KFbxProperty BBoxMax;

protected:
    KBaseArray<KFbxVector4> mControlPoints;
};

}  // namespace QOR::Fbx
