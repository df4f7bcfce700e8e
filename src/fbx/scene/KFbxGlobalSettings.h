// KFbxGlobalSettings: the toolkit object, one per scene, that states how the scene is to be
// read: its axis system and system unit, and its ambient colour, default camera, time mode
// and default time span, all held in properties. The axis properties are authoritative: the
// member axis system is read back from them.
#pragma once

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KTimeSpan.h"
#include "fbx/scene/KFbxAxisSystem.h"

namespace QOR::Fbx {

class KFbxGlobalSettings : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxGlobalSettings];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxGlobalSettings* Create(KFbxSdkManager* manager, const char* name);
    static KFbxGlobalSettings* CreateInContainer(KFbxObject* container, const char* name);
    KFbxGlobalSettings(KFbxSdkManager* manager, const char* name);

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // Property values and the axis system; the ambient colour, default camera, time mode
    // (resolved) and time span written again through the setters.
    KFbxObject& Copy(const KFbxObject& source) override;
    // With a source, its axis system; without, the defaults.
    bool ConstructFrom(const KFbxObject* source) override;
    bool CreateProperties(bool forceSet) override;

    void SetAxisSystem(const KFbxAxisSystem& axisSystem);
    KFbxAxisSystem GetAxisSystem();
    // The scale factor only (the multiplier is not kept).
    void SetSystemUnit(const KFbxSystemUnit& unit);
    KFbxSystemUnit GetSystemUnit() const;
    // Red, green and blue.
    void SetAmbientColor(const KFbxColor& color);
    KFbxColor GetAmbientColor() const;
    // False for NULL; the name is not checked against the cameras.
    bool SetDefaultCamera(const char* name);
    KString GetDefaultCamera() const;
    void SetTimeMode(int mode);
    // The default mode (0) is the toolkit's, and 30 frames a second when that is 0 too.
    int GetTimeMode() const;
    void SetTimelineDefaultTimeSpan(const KTimeSpan& span);
    KTimeSpan GetTimelineDefaultTimeSpan() const;
    // Axis properties from the member, unit 1, no ambient light, "Producer Perspective",
    // default time mode, a time span of one second.
    void RestoreDefaultSettings();

    KFbxProperty UpAxis;
    KFbxProperty UpAxisSign;
    KFbxProperty FrontAxis;
    KFbxProperty FrontAxisSign;
    KFbxProperty CoordAxis;
    KFbxProperty CoordAxisSign;
    KFbxProperty OriginalUpAxis;
    KFbxProperty OriginalUpAxisSign;
    KFbxProperty UnitScaleFactor;
    KFbxProperty OriginalUnitScaleFactor;
    KFbxProperty AmbientColor;
    KFbxProperty DefaultCamera;
    KFbxProperty TimeMode;
    KFbxProperty TimeSpanStart;
    KFbxProperty TimeSpanStop;

private:
    void WriteAxisProperties();

    KFbxAxisSystem mAxisSystem;
};

}  // namespace QOR::Fbx
