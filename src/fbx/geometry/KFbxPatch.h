// KFbxPatch: a parametric patch surface: a U x V grid of control points (U fastest) joined per
// direction by one of five fixed bases (Bezier, quadric Bezier, Cardinal, B-spline, linear),
// with display steps, closed flags and capping flags.
//
// Its content (WriteContent, ReadContent) is the two types, the two counts and the two steps
// as 32-bit integers, the six flags as bytes, the display mode as a 32-bit integer, then the
// geometry base's content (points and layers), in the machine's byte order.
#pragma once

#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxPatch : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxPatch];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EPatchType {
        eBEZIER = 0,
        eBEZIER_QUADRIC = 1,
        eCARDINAL = 2,
        eBSPLINE = 3,
        eLINEAR = 4
    };
    // "Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"; any other text reads as
    // eLINEAR, any other type writes as "Linear".
    static const char* GetPatchTypeName(int type);
    static EPatchType GetPatchTypeByName(const char* name);

    static KFbxPatch* Create(KFbxSdkManager* manager, const char* name);
    KFbxPatch(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

    KFbxPatch* ClonePatch(KFbxObject* container, int cloneType) const;
    // The settings, the points sized, then the geometry's copy (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    KString GetTypeName() const override { return KString("Patch"); }
    EAttributeType GetAttributeType() const override { return ePATCH; }
    bool WriteContent(KFbxStream& stream) const override;
    // False at the first short read, for a negative count or for counts whose grid does not
    // fit an int; the points come with the geometry base's content.
    bool ReadContent(KFbxStream& stream) override;

    // The counts and types stored (a negative count as 0); uCount x vCount zero points.
    void InitControlPoints(int uCount, int uType, int vCount, int vType);
    using KFbxGeometry::InitControlPoints;
    int GetUCount() const { return mUCount; }
    int GetVCount() const { return mVCount; }
    int GetPatchUType() const { return mUType; }
    int GetPatchVType() const { return mVType; }
    void SetStep(int uStep, int vStep) {
        mUStep = uStep;
        mVStep = vStep;
    }
    int GetUStep() const { return mUStep; }
    int GetVStep() const { return mVStep; }
    void SetClosed(bool uClosed, bool vClosed) {
        mUClosed = uClosed;
        mVClosed = vClosed;
    }
    bool GetUClosed() const { return mUClosed; }
    bool GetVClosed() const { return mVClosed; }
    void SetUCapped(bool bottom, bool top) {
        mUCappedBottom = bottom;
        mUCappedTop = top;
    }
    bool GetUCappedBottom() const { return mUCappedBottom; }
    bool GetUCappedTop() const { return mUCappedTop; }
    void SetVCapped(bool bottom, bool top) {
        mVCappedBottom = bottom;
        mVCappedTop = top;
    }
    bool GetVCappedBottom() const { return mVCappedBottom; }
    bool GetVCappedTop() const { return mVCappedTop; }
    void SetSurfaceMode(int mode) { mSurfaceMode = mode; }
    int GetSurfaceMode() const { return mSurfaceMode; }

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    void Reset();

    int mUType = eLINEAR;
    int mVType = eLINEAR;
    int mUCount = 0;
    int mVCount = 0;
    int mUStep = 0;
    int mVStep = 0;
    bool mUClosed = false;
    bool mVClosed = false;
    bool mUCappedBottom = false;
    bool mUCappedTop = false;
    bool mVCappedBottom = false;
    bool mVCappedTop = false;
    int mSurfaceMode = 4;
};

}  // namespace QOR::Fbx
