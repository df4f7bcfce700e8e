// KFbxGlobalLightSettings: a scene's ambient light, fog and shadow planes (not a toolkit
// object: a handle over a record that the scene owns). Assignment copies the contents.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KError.h"
#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

struct KFbxShadowPlane {
    bool mEnable = true;
    KFbxVector4 mOrigin = KFbxVector4(0.0, 0.0, 0.0, 0.0);
    KFbxVector4 mNormal = KFbxVector4(0.0, 1.0, 0.0, 0.0);
};

class KFbxGlobalLightSettings {
public:
    enum EError {
        eINDEX_OUT_OF_RANGE = 0
    };

    KFbxGlobalLightSettings();
    ~KFbxGlobalLightSettings();
    KFbxGlobalLightSettings(const KFbxGlobalLightSettings&) = delete;
    KFbxGlobalLightSettings& operator=(const KFbxGlobalLightSettings& other);

    void SetAmbientColor(const KFbxColor& color) { mAmbientColor = color; }
    KFbxColor GetAmbientColor() const { return mAmbientColor; }
    void SetFogEnable(bool enable) { mFogEnable = enable; }
    bool GetFogEnable() const { return mFogEnable; }
    void SetFogColor(const KFbxColor& color) { mFogColor = color; }
    KFbxColor GetFogColor() const { return mFogColor; }
    void SetFogMode(int mode) { mFogMode = mode; }
    int GetFogMode() const { return mFogMode; }
    void SetFogDensity(double density) { mFogDensity = density; }
    double GetFogDensity() const { return mFogDensity; }
    // Kept between 0 and the fog end.
    void SetFogStart(double start);
    double GetFogStart() const { return mFogStart; }
    // Kept at least the fog start.
    void SetFogEnd(double end);
    double GetFogEnd() const { return mFogEnd; }
    void SetShadowEnable(bool enable) { mShadowEnable = enable; }
    bool GetShadowEnable() const { return mShadowEnable; }
    // Kept between 0 and 300.
    void SetShadowIntensity(double intensity);
    double GetShadowIntensity() const { return mShadowIntensity; }
    // Appends a copy; a plane that cannot be stored is not added.
    void AddShadowPlane(const KFbxShadowPlane& plane);
    int GetShadowPlaneCount() const { return mShadowPlanes.GetCount(); }
    // NULL and error 0 outside the list.
    KFbxShadowPlane* GetShadowPlane(int index);
    void RemoveAllShadowPlanes();
    void RestoreDefaultSettings();
    const KError& GetError() const { return mError; }

private:
    KFbxColor mAmbientColor;
    bool mFogEnable = false;
    KFbxColor mFogColor;
    int mFogMode = 0;
    double mFogStart = 0.0;
    double mFogEnd = 0.0;
    double mFogDensity = 0.0;
    bool mShadowEnable = false;
    double mShadowIntensity = 0.0;
    KBaseArray<KFbxShadowPlane*> mShadowPlanes;
    KError mError;
};

}  // namespace QOR::Fbx
