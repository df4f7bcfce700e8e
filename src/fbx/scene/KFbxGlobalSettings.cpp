/*
 * Keeps a scene's axis system, unit, ambient colour, default camera, time mode and time span in
 * properties, with typed setters and getters over them. A table declares the properties and their
 * first values; construction without a source then writes the working defaults over these, through
 * a preset where the object allows it. The axis system also lives in a member, which setters write
 * out to the properties and GetAxisSystem reads back.
 */
#include "fbx/scene/KFbxGlobalSettings.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

constexpr int DEFAULT_AXIS_SYSTEM = 3;
constexpr const char* DEFAULT_CAMERA = "Producer Perspective";
// An item's position is its mode number, with "Default" at 0, so the order must stay; the null
// pointer ends the list.
const char* const TIME_MODES[] = {
    "Default",    "Frames120",     "Frames100",      "Frames60",       "Frames50", "Frames48",
    "Frames30",   "Frames30_Drop", "NTSC_DropFrame", "NTSC_FullFrame", "PAL",      "Cinema",
    "Frames1000", "Cinema_ND",     "Custom",         "TimeModeCount",  nullptr};

using G = KFbxGlobalSettings;
// These are the values a property is declared with, not always those of new settings: TimeSpanStop
// is 0 here, but RestoreDefaultSettings sets it to one second.
const KFbxPropertyRow<KFbxGlobalSettings> PROPERTIES[] = {
    {&G::UpAxis, "UpAxis", &DTInteger, DefaultInt(1)},
    {&G::UpAxisSign, "UpAxisSign", &DTInteger, DefaultInt(1)},
    {&G::FrontAxis, "FrontAxis", &DTInteger, DefaultInt(2)},
    {&G::FrontAxisSign, "FrontAxisSign", &DTInteger, DefaultInt(1)},
    {&G::CoordAxis, "CoordAxis", &DTInteger, DefaultInt(0)},
    {&G::CoordAxisSign, "CoordAxisSign", &DTInteger, DefaultInt(1)},
    {&G::OriginalUpAxis, "OriginalUpAxis", &DTInteger, DefaultInt(-1)},
    {&G::OriginalUpAxisSign, "OriginalUpAxisSign", &DTInteger, DefaultInt(1)},
    {&G::UnitScaleFactor, "UnitScaleFactor", &DTNumber, DefaultNumber(1.0)},
    {&G::OriginalUnitScaleFactor, "OriginalUnitScaleFactor", &DTNumber, DefaultNumber(1.0)},
    {&G::AmbientColor, "AmbientColor", &DTColor, DefaultDouble3(0.0, 0.0, 0.0)},
    {&G::DefaultCamera, "DefaultCamera", &DTString, DefaultString(DEFAULT_CAMERA)},
    // The default is written as an integer; the items follow.
    {&G::TimeMode, "TimeMode", &DTEnum, DefaultEnum(0, TIME_MODES)},
    {&G::TimeSpanStart, "TimeSpanStart", &DTTime, DefaultTime(0)},
    {&G::TimeSpanStop, "TimeSpanStop", &DTTime, DefaultTime(0)},
};

// The key of the settings that a new object of the class is given.
const char NEW_SETTINGS = 0;

// Set takes an address and a type tag, so the value is first put in a 32-bit word that matches the
// tag.
void WriteInt(KFbxProperty& property, int value) {
    const int32_t word = value;
    property.Set(&word, eFbxInteger);
}

}  // namespace

KFbxGlobalSettings* KFbxGlobalSettings::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxGlobalSettings>(manager, name);
}

KFbxGlobalSettings* KFbxGlobalSettings::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxGlobalSettings>(container, name);
}

// The axis system must have its value from the start, because RestoreDefaultSettings writes the
// axis properties from this member, and ConstructFrom compares it with the default before it uses
// the preset.
KFbxGlobalSettings::KFbxGlobalSettings(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name), mAxisSystem(DEFAULT_AXIS_SYSTEM) {}

KFbxObject* KFbxGlobalSettings::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxObject& KFbxGlobalSettings::Copy(const KFbxObject& source) {
    // Leaves before the cast below when the source is of another class; this object then stays as
    // it was.
    if (!IsSameClassAs(&source)) return *this;
    KFbxObject::Copy(source);
    const auto& other = static_cast<const KFbxGlobalSettings&>(source);
    mAxisSystem = other.mAxisSystem;
    SetAmbientColor(other.GetAmbientColor());
    const KString camera = other.GetDefaultCamera();
    SetDefaultCamera(camera.GetBuffer());
    // GetTimeMode resolves the default mode, so the copy receives a concrete one. If the source
    // holds 0 and the global mode is 0 too, the copy holds eFRAMES30 and no longer follows later
    // changes of the global mode.
    SetTimeMode(other.GetTimeMode());
    SetTimelineDefaultTimeSpan(other.GetTimelineDefaultTimeSpan());
    return *this;
}

bool KFbxGlobalSettings::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    // There are three cases: a settings source hands over its axis system, no source brings the
    // defaults, and a source of another class changes nothing in this step. The base's result is
    // returned in all three.
    if (const auto* settings = KFbxCast<KFbxGlobalSettings>(source)) {
        mAxisSystem = settings->mAxisSystem;
    } else if (!source) {
        // Every scene makes its settings from the same defaults and the constructor's axis
        // system: an object of the class itself takes what the last new one ended with. The
        // class's property events are the base's.
        if (GetClassId() == ClassId && mAxisSystem == KFbxAxisSystem(DEFAULT_AXIS_SYSTEM))
            ApplyPreset(&NEW_SETTINGS, [this] { RestoreDefaultSettings(); });
        else
            RestoreDefaultSettings();
    }
    return result;
}

bool KFbxGlobalSettings::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    // The table ties each property member to its name, type and default, so a new property needs a
    // row there as well as a member.
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

// Writes the six current axis properties from the member. OriginalUpAxis and OriginalUpAxisSign
// are left alone, so they do not follow a change of axis system.
void KFbxGlobalSettings::WriteAxisProperties() {
    WriteInt(UpAxis, mAxisSystem.mUpAxis);
    WriteInt(UpAxisSign, mAxisSystem.mUpSign);
    WriteInt(FrontAxis, mAxisSystem.mFrontAxis);
    WriteInt(FrontAxisSign, mAxisSystem.mFrontSign);
    WriteInt(CoordAxis, mAxisSystem.mCoordAxis);
    WriteInt(CoordAxisSign, mAxisSystem.mCoordSign);
}

void KFbxGlobalSettings::SetAxisSystem(const KFbxAxisSystem& axisSystem) {
    // The member is set first, since WriteAxisProperties takes its values from there.
    mAxisSystem = axisSystem;
    WriteAxisProperties();
}

// Not const, because it refreshes the member. A value set directly on an axis property reaches the
// member only through this call; until then WriteAxisProperties would write the member's older
// value over it.
KFbxAxisSystem KFbxGlobalSettings::GetAxisSystem() {
    mAxisSystem.mUpAxis = UpAxis.GetIntValue();
    mAxisSystem.mUpSign = UpAxisSign.GetIntValue();
    mAxisSystem.mFrontAxis = FrontAxis.GetIntValue();
    mAxisSystem.mFrontSign = FrontAxisSign.GetIntValue();
    mAxisSystem.mCoordAxis = CoordAxis.GetIntValue();
    mAxisSystem.mCoordSign = CoordAxisSign.GetIntValue();
    return mAxisSystem;
}

void KFbxGlobalSettings::SetSystemUnit(const KFbxSystemUnit& unit) {
    const double factor = unit.GetScaleFactor();
    UnitScaleFactor.Set(&factor, eFbxNumber);
}

KFbxSystemUnit KFbxGlobalSettings::GetSystemUnit() const {
    // The multiplier is fixed at 1: a unit set with factor 2.54 and multiplier 12 comes back as
    // 2.54 and 1.
    return KFbxSystemUnit(UnitScaleFactor.GetDoubleValue(), 1.0);
}

void KFbxGlobalSettings::SetAmbientColor(const KFbxColor& color) {
    // Alpha is dropped here, as the property is written with three components.
    const double rgb[3] = {color.mRed, color.mGreen, color.mBlue};
    AmbientColor.Set(rgb, eFbxVector);
}

KFbxColor KFbxGlobalSettings::GetAmbientColor() const {
    // A component that Get does not write comes back as 1.
    double rgba[4] = {1.0, 1.0, 1.0, 1.0};
    AmbientColor.Get(rgba, eFbxVector4);
    return KFbxColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

bool KFbxGlobalSettings::SetDefaultCamera(const char* name) {
    if (!name) return false;
    const KString text(name);
    DefaultCamera.Set(&text, eFbxKString);
    return true;
}

KString KFbxGlobalSettings::GetDefaultCamera() const { return DefaultCamera.GetKString(); }

void KFbxGlobalSettings::SetTimeMode(int mode) { WriteInt(TimeMode, mode); }

int KFbxGlobalSettings::GetTimeMode() const {
    // The stored mode wins unless it is the default, then the global mode, then 30 frames. With 0
    // stored and a global mode of eCINEMA the answer is eCINEMA; the property itself keeps its 0.
    const int mode = TimeMode.GetIntValue();
    if (mode != KTime::eDEFAULT_MODE) return mode;
    const int global = KTime::GetGlobalTimeMode();
    return global != KTime::eDEFAULT_MODE ? global : int(KTime::eFRAMES30);
}

void KFbxGlobalSettings::SetTimelineDefaultTimeSpan(const KTimeSpan& span) {
    // Start and stop are stored as given, without comparing them.
    const KTime start = span.GetStart(), stop = span.GetStop();
    TimeSpanStart.Set(&start, eFbxTime);
    TimeSpanStop.Set(&stop, eFbxTime);
}

KTimeSpan KFbxGlobalSettings::GetTimelineDefaultTimeSpan() const {
    return KTimeSpan(TimeSpanStart.GetTimeValue(), TimeSpanStop.GetTimeValue());
}

void KFbxGlobalSettings::RestoreDefaultSettings() {
    // The axis system is not reset: whatever the member holds is written out again, so settings
    // given another axis system keep it through a restore.
    WriteAxisProperties();
    const double unit = 1.0;
    UnitScaleFactor.Set(&unit, eFbxNumber);
    OriginalUnitScaleFactor.Set(&unit, eFbxNumber);
    SetAmbientColor(KFbxColor(0.0, 0.0, 0.0, 1.0));
    SetDefaultCamera(DEFAULT_CAMERA);
    SetTimeMode(KTime::eDEFAULT_MODE);
    // The span runs from 0 to one second, replacing the empty span that the table declares.
    SetTimelineDefaultTimeSpan(KTimeSpan(KTime(0), KTime(KTime::ONE_SECOND)));
}

}  // namespace QOR::Fbx
