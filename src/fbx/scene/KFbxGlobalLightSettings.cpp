/*
 * Holds a scene's ambient light, fog and shadow values, clamps some of them as they are set, and
 * owns a list of copied shadow planes. The constructor and the restore share one set of defaults.
 */
#include "fbx/scene/KFbxGlobalLightSettings.h"

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

namespace {

constexpr double MAXIMUM_SHADOW_INTENSITY = 300.0;

}  // namespace

KFbxGlobalLightSettings::KFbxGlobalLightSettings()
    : mError(KFbxErrorTables::GlobalLightSettings.mTexts,
             KFbxErrorTables::GlobalLightSettings.mSize) {
    RestoreDefaultSettings();
}

KFbxGlobalLightSettings::~KFbxGlobalLightSettings() { RemoveAllShadowPlanes(); }

KFbxGlobalLightSettings& KFbxGlobalLightSettings::operator=(const KFbxGlobalLightSettings& other) {
    // Without this exit, self-assignment would delete the planes below before copying them.
    if (&other == this) return *this;
    mAmbientColor = other.mAmbientColor;
    mFogEnable = other.mFogEnable;
    mFogColor = other.mFogColor;
    mFogMode = other.mFogMode;
    mFogStart = other.mFogStart;
    mFogEnd = other.mFogEnd;
    mFogDensity = other.mFogDensity;
    mShadowEnable = other.mShadowEnable;
    mShadowIntensity = other.mShadowIntensity;
    RemoveAllShadowPlanes();
    for (int i = 0; i < other.GetShadowPlaneCount(); ++i) AddShadowPlane(*other.mShadowPlanes[i]);
    return *this;
}

void KFbxGlobalLightSettings::SetFogStart(double start) {
    // With an end of 1000, a start of 1500 becomes 1000 and -5 becomes 0. To move the range to
    // 2000..3000, set the end first, or the start stops at 1000.
    if (start > mFogEnd)
        mFogStart = mFogEnd;
    else if (start < 0.0)
        mFogStart = 0.0;
    else
        mFogStart = start;
}

void KFbxGlobalLightSettings::SetFogEnd(double end) { mFogEnd = end > mFogStart ? end : mFogStart; }

void KFbxGlobalLightSettings::SetShadowIntensity(double intensity) {
    if (intensity < 0.0) intensity = 0.0;
    if (intensity > MAXIMUM_SHADOW_INTENSITY) intensity = MAXIMUM_SHADOW_INTENSITY;
    mShadowIntensity = intensity;
}

void KFbxGlobalLightSettings::AddShadowPlane(const KFbxShadowPlane& plane) {
    KFbxShadowPlane* copy = KFbxNew<KFbxShadowPlane>(plane);
    // A negative index means the list did not take the copy, which then has no owner and is
    // deleted here.
    if (copy && mShadowPlanes.Add(copy) < 0) KFbxDelete(copy);
}

KFbxShadowPlane* KFbxGlobalLightSettings::GetShadowPlane(int index) {
    if (index < 0 || index >= GetShadowPlaneCount()) {
        mError.SetCode(eINDEX_OUT_OF_RANGE);
        return nullptr;
    }
    // The list keeps ownership; the pointer is good until the planes are removed, which assignment
    // and a restore also do.
    return mShadowPlanes[index];
}

void KFbxGlobalLightSettings::RemoveAllShadowPlanes() {
    // The array holds plain pointers, so the planes are deleted before it is cleared.
    for (int i = 0; i < mShadowPlanes.GetCount(); ++i) KFbxDelete(mShadowPlanes[i]);
    mShadowPlanes.Clear();
}

void KFbxGlobalLightSettings::RestoreDefaultSettings() {
    mAmbientColor.Set(0.4, 0.4, 0.4, 0.0);
    mFogEnable = false;
    mFogColor.Set(1.0, 1.0, 1.0, 0.0);
    mFogMode = 0;
    // Written directly, since SetFogStart would clamp against the old end: with an end of 0.1 the
    // start would become 0.1.
    mFogStart = 0.3;
    mFogEnd = 1000.0;
    mFogDensity = 0.002;
    mShadowEnable = false;
    mShadowIntensity = 0.0;
    RemoveAllShadowPlanes();
}

}  // namespace QOR::Fbx
