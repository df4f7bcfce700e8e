/*
 * Keeps a patch's grid settings and moves them between objects and streams, leaving points and
 * layers to the geometry base. WriteContent and ReadContent pass the settings through the same
 * PatchHeader, so its field order is the stream layout and both must change together.
 * InitControlPoints sizes the points for direct use and for Copy, while ReadContent stores the
 * counts itself and lets the base bring the points.
 */
#include "fbx/geometry/KFbxPatch.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "fbx/core/KFbxStream.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

// Indexed by EPatchType, so the order must follow the enumerators; both name lookups depend on it.
constexpr const char* PATCH_TYPE_NAMES[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline",
                                            "Linear"};

bool GridFits(int uCount, int vCount) {
    // The product is formed in 64 bits: 50000 x 50000 is 2,500,000,000, which an int cannot hold.
    // An empty grid fits.
    return uCount >= 0 && vCount >= 0 && int64_t(uCount) * vCount <= INT_MAX;
}

// The fields of the content before the geometry base's part, in their order.
struct PatchHeader {
    int32_t mInts[6];   // U type, V type, U count, V count, U step, V step
    uint8_t mFlags[6];  // U closed, V closed, U capped bottom and top, V capped bottom and top
    int32_t mSurfaceMode;
};

}  // namespace

const char* KFbxPatch::GetPatchTypeName(int type) {
    // The range test guards the table index; type 7, for example, gives "Linear".
    return type >= eBEZIER && type <= eLINEAR ? PATCH_TYPE_NAMES[type] : PATCH_TYPE_NAMES[eLINEAR];
}

KFbxPatch::EPatchType KFbxPatch::GetPatchTypeByName(const char* name) {
    // Stops before eLINEAR because the fallback returns it anyway; a null name matches nothing and
    // ends there too.
    for (int type = eBEZIER; type < eLINEAR; ++type)
        if (name && std::strcmp(name, PATCH_TYPE_NAMES[type]) == 0) return EPatchType(type);
    return eLINEAR;
}

KFbxPatch* KFbxPatch::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxPatch>(manager, name);
}

KFbxPatch* KFbxPatch::ClonePatch(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxPatch>(this, container, cloneType);
}

void KFbxPatch::Reset() {
    mUType = mVType = eLINEAR;
    mUCount = mVCount = 0;
    mUStep = mVStep = 0;
    mUClosed = mVClosed = false;
    mUCappedBottom = mUCappedTop = mVCappedBottom = mVCappedTop = false;
    mSurfaceMode = 4;
}

void KFbxPatch::Destruct(bool recursive, bool dependents) {
    Reset();
    KFbxGeometry::Destruct(recursive, dependents);
}

void KFbxPatch::InitControlPoints(int uCount, int uType, int vCount, int vType) {
    mUCount = uCount < 0 ? 0 : uCount;
    mVCount = vCount < 0 ? 0 : vCount;
    mUType = uType;
    mVType = vType;
    // The int product is evaluated only once GridFits has accepted it; otherwise the counts stay
    // stored with no points.
    KFbxGeometry::InitControlPoints(GridFits(mUCount, mVCount) ? mUCount * mVCount : 0);
}

KFbxObject& KFbxPatch::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxPatch&>(source);
    Reset();
    mSurfaceMode = other.mSurfaceMode;
    SetStep(other.mUStep, other.mVStep);
    SetClosed(other.mUClosed, other.mVClosed);
    SetUCapped(other.mUCappedBottom, other.mUCappedTop);
    SetVCapped(other.mVCappedBottom, other.mVCappedTop);
    InitControlPoints(other.mUCount, other.mUType, other.mVCount, other.mVType);
    KFbxGeometry::Copy(source);
    return *this;
}

bool KFbxPatch::WriteContent(KFbxStream& stream) const {
    const PatchHeader header = {
        {mUType, mVType, mUCount, mVCount, mUStep, mVStep},
        {mUClosed, mVClosed, mUCappedBottom, mUCappedTop, mVCappedBottom, mVCappedTop},
        mSurfaceMode};
    // Written in three pieces so that no struct padding reaches the stream: 24 + 6 + 4 = 34 bytes,
    // where the whole struct would usually take 36. A short write stops before the base's content.
    if (stream.Write(header.mInts, sizeof header.mInts) != int(sizeof header.mInts) ||
        stream.Write(header.mFlags, sizeof header.mFlags) != int(sizeof header.mFlags) ||
        stream.Write(&header.mSurfaceMode, sizeof header.mSurfaceMode) !=
            int(sizeof header.mSurfaceMode))
        return false;
    return KFbxGeometry::WriteContent(stream);
}

bool KFbxPatch::ReadContent(KFbxStream& stream) {
    PatchHeader header = {};
    if (stream.Read(header.mInts, sizeof header.mInts) != int(sizeof header.mInts) ||
        stream.Read(header.mFlags, sizeof header.mFlags) != int(sizeof header.mFlags) ||
        stream.Read(&header.mSurfaceMode, sizeof header.mSurfaceMode) !=
            int(sizeof header.mSurfaceMode))
        return false;
    // Tested before any member is assigned, so a rejected header leaves the patch as it was. If
    // the base's read fails later, the new settings are already stored.
    if (!GridFits(header.mInts[2], header.mInts[3])) return false;
    mUType = header.mInts[0];
    mVType = header.mInts[1];
    mUCount = header.mInts[2];
    mVCount = header.mInts[3];
    SetStep(header.mInts[4], header.mInts[5]);
    // Any nonzero byte counts as true, though WriteContent puts out just 0 or 1.
    SetClosed(header.mFlags[0] != 0, header.mFlags[1] != 0);
    SetUCapped(header.mFlags[2] != 0, header.mFlags[3] != 0);
    SetVCapped(header.mFlags[4] != 0, header.mFlags[5] != 0);
    mSurfaceMode = header.mSurfaceMode;
    // The points follow in the geometry base's content, which replaces them: sizing them first
    // would let two counts of a damaged stream allocate what the stream never delivers.
    return KFbxGeometry::ReadContent(stream);
}

}  // namespace QOR::Fbx
