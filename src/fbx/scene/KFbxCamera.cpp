/*
 * Builds a camera's properties and keeps the linked ones consistent when they are changed through
 * the setters. Static row tables supply names, types and defaults; CreateProperties works through
 * them in an order that lets the film aspect ratio and the focal length be computed from values
 * already made. The setters for picture format, aspect, pixel ratio, film size and clip planes
 * write their own property and then adjust those that depend on it, mostly by calling one another.
 * State shared between them lives in the properties, so each step reads back what an earlier one
 * wrote. The lens functions at the end convert between angle and focal length from the current
 * aperture and store nothing.
 */
#include "fbx/scene/KFbxCamera.h"

#include <cmath>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

// Angles are held in degrees while std::tan and std::atan work in radians, so the two lens
// functions convert on the way in and on the way out.
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;
// Film sizes are kept in inches and focal lengths in millimetres; ApertureSize makes the change of
// unit, so a height of 0.612 counts as 15.5448.
constexpr double MILLIMETRES_PER_INCH = 25.4;
// Floor for film width, film height and squeeze ratio in ChangeFilmValue. It keeps the setters
// from storing a zero height, which the aspect ratio divides by.
constexpr double MINIMUM_FILM_VALUE = 0.0001;
// The defaults that the first build of the class writes over the table's.
constexpr double FORCED_FIELD_OF_VIEW = 25.114999771118164;
constexpr double FORCED_FIELD_OF_VIEW_XY = 40.0;
// The angle behind the forced focal length. The forced field of view is the same angle rounded to
// single precision, so the two constants differ from about the seventh decimal on.
constexpr double FORCED_FOCAL_ANGLE = 25.115;
// Equals the default of "FieldOfView" in the film rows, so that the computed default focal length
// and the default angle describe the same lens. Change both together.
constexpr double DEFAULT_FOCAL_ANGLE = 40.0;

// The label lists here each end with a null pointer, which must stay last. A row's default is an
// index into its list, so the order of the labels matters: the default 2 with PLANE_MODES selects
// "When Media", and 1 with SAFE_AREA_STYLES selects "Square".
const char* const ASPECT_RATIO_MODES[] = {"Window Size", "Fixed Ratio",  "Fixed Resolution",
                                          "Fixed Width", "Fixed Height", nullptr};
// Index 0 is the custom film format. The eleven labels after it run parallel to FILM_FORMAT_SIZES,
// so an entry added or moved here must be added or moved there too.
const char* const FILM_FORMATS[] = {"Aperture Format",
                                    "16mm Theatrical",
                                    "Super 16mm",
                                    "35mm Academy",
                                    "35mm TV Projection",
                                    "35mm Full Aperture",
                                    "35mm 185 Projection",
                                    "35mm Anamorphic",
                                    "70mm Projection",
                                    "VistaVision",
                                    "DynaVision",
                                    "IMax",
                                    nullptr};
const char* const FILM_ROLL_ORDERS[] = {"Rotate-Translate", "Translate-Rotate", nullptr};
const char* const APERTURE_MODES[] = {"Horizontal And Vertical", "Horizontal", "Vertical",
                                      "Focal Length", nullptr};
const char* const GATE_FITS[] = {"No Fit",       "Vertical Fit", "Horizontal Fit", "Fill Fit",
                                 "Overscan Fit", "Stretch Fit",  nullptr};
const char* const CAMERA_FORMATS[] = {"Custom Format", "D1 NTSC",   "NTSC",        "PAL",
                                      "D1 PAL",        "HD",        "640 x 480",   "320 x 200",
                                      "320 x 240",     "128 x 128", "Full Screen", nullptr};
const char* const PLANE_MODES[] = {"Disabled", "Always", "When Media", nullptr};
const char* const DISTANCE_MODES[] = {"Relative To Interest", "Absolute From Camera", nullptr};
const char* const SAFE_AREA_STYLES[] = {"Round", "Square", nullptr};
const char* const PROJECTION_TYPES[] = {"Perspective", "Orthogonal", nullptr};
const char* const FOCUS_SOURCES[] = {"Camera Interest", "Specific Distance", nullptr};
const char* const SAMPLING_TYPES[] = {"Uniform", "Stochastic", nullptr};

// Flag bits for the properties that carry them in their row. InitDerived hands the same value to
// ModifyFlag for the focal length, while the film aspect ratio has 0 and gets no flags.
constexpr uint32_t ANIMATED = 9;

using Row = KFbxPropertyRow<KFbxCamera>;

// The properties up to the film size; "FilmAspectRatio" follows, read back from them.
const Row VIEW_PROPERTIES[] = {
    {&KFbxCamera::Position, "Position", &DTVector, DefaultDouble3(0.0, 0.0, -50.0), ANIMATED},
    {&KFbxCamera::UpVector, "UpVector", &DTVector, DefaultDouble3(0.0, 1.0, 0.0), ANIMATED},
    {&KFbxCamera::InterestPosition, "InterestPosition", &DTVector, DefaultDouble3(0, 0, 0),
     ANIMATED},
    {&KFbxCamera::Roll, "Roll", &DTRoll, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::OpticalCenterX, "OpticalCenterX", &DTOpticalCenterX, DefaultNumber(0.0),
     ANIMATED},
    {&KFbxCamera::OpticalCenterY, "OpticalCenterY", &DTOpticalCenterY, DefaultNumber(0.0),
     ANIMATED},
    {&KFbxCamera::BackgroundColor, "BackgroundColor", &DTColor, DefaultDouble3(0.63, 0.63, 0.63),
     ANIMATED},
    {&KFbxCamera::TurnTable, "TurnTable", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::DisplayTurnTableIcon, "DisplayTurnTableIcon", &DTBool, DefaultBool(false)},
    {&KFbxCamera::UseMotionBlur, "UseMotionBlur", &DTBool, DefaultBool(false)},
    {&KFbxCamera::UseRealTimeMotionBlur, "UseRealTimeMotionBlur", &DTBool, DefaultBool(true)},
    {&KFbxCamera::MotionBlurIntensity, "Motion Blur Intensity", &DTNumber, DefaultNumber(1.0),
     ANIMATED},
    {&KFbxCamera::AspectRatioMode, "AspectRatioMode", &DTEnum,
     DefaultEnum(KFbxCamera::eWINDOW_SIZE, ASPECT_RATIO_MODES)},
    {&KFbxCamera::AspectWidth, "AspectWidth", &DTNumber, DefaultNumber(320.0)},
    {&KFbxCamera::AspectHeight, "AspectHeight", &DTNumber, DefaultNumber(200.0)},
    {&KFbxCamera::PixelAspectRatio, "PixelAspectRatio", &DTNumber, DefaultNumber(1.0)},
    {&KFbxCamera::FilmOffsetX, "FilmOffsetX", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FilmOffsetY, "FilmOffsetY", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FilmWidth, "FilmWidth", &DTNumber, DefaultNumber(0.816)},
    {&KFbxCamera::FilmHeight, "FilmHeight", &DTNumber, DefaultNumber(0.612)},
};

// From the squeeze ratio to the fields of view; "FocalLength" follows, computed from them.
const Row FILM_PROPERTIES[] = {
    {&KFbxCamera::FilmSqueezeRatio, "FilmSqueezeRatio", &DTNumber, DefaultNumber(1.0)},
    {&KFbxCamera::FilmFormatIndex, "FilmFormatIndex", &DTEnum, DefaultEnum(0, FILM_FORMATS)},
    {&KFbxCamera::PreScale, "PreScale", &DTNumber, DefaultNumber(1.0), ANIMATED},
    {&KFbxCamera::FilmTranslateX, "FilmTranslateX", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FilmTranslateY, "FilmTranslateY", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FilmRollPivotX, "FilmRollPivotX", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FilmRollPivotY, "FilmRollPivotY", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FilmRollValue, "FilmRollValue", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FilmRollOrder, "FilmRollOrder", &DTEnum, DefaultEnum(0, FILM_ROLL_ORDERS)},
    {&KFbxCamera::ApertureMode, "ApertureMode", &DTEnum,
     DefaultEnum(KFbxCamera::eVERTICAL, APERTURE_MODES)},
    {&KFbxCamera::GateFit, "GateFit", &DTEnum, DefaultEnum(0, GATE_FITS)},
    {&KFbxCamera::FieldOfView, "FieldOfView", &DTFieldOfView, DefaultNumber(40.0), ANIMATED},
    {&KFbxCamera::FieldOfViewX, "FieldOfViewX", &DTFieldOfViewX, DefaultNumber(1.0), ANIMATED},
    {&KFbxCamera::FieldOfViewY, "FieldOfViewY", &DTFieldOfViewY, DefaultNumber(1.0), ANIMATED},
};

// No computed default depends on these rows, so they can come last. Several property names differ
// from their members, for example "2D Magnifier Zoom" for Magnifier2DZoom and
// "CameraProjectionType" for ProjectionType; code that looks a property up by name must use the
// string. The two texture rows carry no value.
const Row DISPLAY_PROPERTIES[] = {
    {&KFbxCamera::CameraFormat, "CameraFormat", &DTEnum, DefaultEnum(0, CAMERA_FORMATS)},
    {&KFbxCamera::UseFrameColor, "UseFrameColor", &DTBool, DefaultBool(false)},
    {&KFbxCamera::FrameColor, "FrameColor", &DTColor, DefaultDouble3(0.3, 0.3, 0.3)},
    {&KFbxCamera::ShowName, "ShowName", &DTBool, DefaultBool(true)},
    {&KFbxCamera::ShowInfoOnMoving, "ShowInfoOnMoving", &DTBool, DefaultBool(true)},
    {&KFbxCamera::ShowGrid, "ShowGrid", &DTBool, DefaultBool(true)},
    {&KFbxCamera::ShowOpticalCenter, "ShowOpticalCenter", &DTBool, DefaultBool(false)},
    {&KFbxCamera::ShowAzimut, "ShowAzimut", &DTBool, DefaultBool(true)},
    {&KFbxCamera::ShowTimeCode, "ShowTimeCode", &DTBool, DefaultBool(false)},
    {&KFbxCamera::ShowAudio, "ShowAudio", &DTBool, DefaultBool(false)},
    {&KFbxCamera::AudioColor, "AudioColor", &DTVector3D, DefaultDouble3(0.0, 1.0, 0.0)},
    {&KFbxCamera::NearPlane, "NearPlane", &DTNumber, DefaultNumber(10.0)},
    {&KFbxCamera::FarPlane, "FarPlane", &DTNumber, DefaultNumber(4000.0)},
    {&KFbxCamera::AutoComputeClipPanes, "AutoComputeClipPanes", &DTBool, DefaultBool(false)},
    {&KFbxCamera::ViewCameraToLookAt, "ViewCameraToLookAt", &DTBool, DefaultBool(true)},
    {&KFbxCamera::ViewFrustumNearFarPlane, "ViewFrustumNearFarPlane", &DTBool, DefaultBool(false)},
    {&KFbxCamera::ViewFrustumBackPlaneMode, "ViewFrustumBackPlaneMode", &DTEnum,
     DefaultEnum(2, PLANE_MODES)},
    {&KFbxCamera::BackPlaneDistance, "BackPlaneDistance", &DTNumber, DefaultNumber(4000.0),
     ANIMATED},
    {&KFbxCamera::BackPlaneDistanceMode, "BackPlaneDistanceMode", &DTEnum,
     DefaultEnum(1, DISTANCE_MODES)},
    {&KFbxCamera::ViewFrustumFrontPlaneMode, "ViewFrustumFrontPlaneMode", &DTEnum,
     DefaultEnum(2, PLANE_MODES)},
    {&KFbxCamera::FrontPlaneDistance, "FrontPlaneDistance", &DTNumber, DefaultNumber(10.0),
     ANIMATED},
    {&KFbxCamera::FrontPlaneDistanceMode, "FrontPlaneDistanceMode", &DTEnum,
     DefaultEnum(1, DISTANCE_MODES)},
    {&KFbxCamera::LockMode, "LockMode", &DTBool, DefaultBool(false)},
    {&KFbxCamera::LockInterestNavigation, "LockInterestNavigation", &DTBool, DefaultBool(false)},
    {&KFbxCamera::FitImage, "FitImage", &DTBool, DefaultBool(false)},
    {&KFbxCamera::Crop, "Crop", &DTBool, DefaultBool(false)},
    {&KFbxCamera::Center, "Center", &DTBool, DefaultBool(true)},
    {&KFbxCamera::KeepRatio, "KeepRatio", &DTBool, DefaultBool(true)},
    {&KFbxCamera::BackgroundAlphaTreshold, "BackgroundAlphaTreshold", &DTNumber,
     DefaultNumber(0.5)},
    {&KFbxCamera::ShowBackplate, "ShowBackplate", &DTBool, DefaultBool(true)},
    {&KFbxCamera::BackPlaneOffsetX, "BackPlaneOffsetX", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::BackPlaneOffsetY, "BackPlaneOffsetY", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::BackPlaneRotation, "BackPlaneRotation", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::BackPlaneScaleX, "BackPlaneScaleX", &DTNumber, DefaultNumber(1.0), ANIMATED},
    {&KFbxCamera::BackPlaneScaleY, "BackPlaneScaleY", &DTNumber, DefaultNumber(1.0), ANIMATED},
    {&KFbxCamera::BackgroundTexture, "Background Texture", &DTObject, NoValue()},
    {&KFbxCamera::FrontPlateFitImage, "FrontPlateFitImage", &DTBool, DefaultBool(true)},
    {&KFbxCamera::FrontPlateCrop, "FrontPlateCrop", &DTBool, DefaultBool(false)},
    {&KFbxCamera::FrontPlateCenter, "FrontPlateCenter", &DTBool, DefaultBool(true)},
    {&KFbxCamera::FrontPlateKeepRatio, "FrontPlateKeepRatio", &DTBool, DefaultBool(true)},
    {&KFbxCamera::ForegroundOpacity, "Foreground Opacity", &DTNumber, DefaultNumber(1.0)},
    {&KFbxCamera::ShowFrontplate, "ShowFrontplate", &DTBool, DefaultBool(true)},
    {&KFbxCamera::FrontPlaneOffsetX, "FrontPlaneOffsetX", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FrontPlaneOffsetY, "FrontPlaneOffsetY", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&KFbxCamera::FrontPlaneRotation, "FrontPlaneRotation", &DTNumber, DefaultNumber(0.0),
     ANIMATED},
    {&KFbxCamera::FrontPlaneScaleX, "FrontPlaneScaleX", &DTNumber, DefaultNumber(1.0), ANIMATED},
    {&KFbxCamera::FrontPlaneScaleY, "FrontPlaneScaleY", &DTNumber, DefaultNumber(1.0), ANIMATED},
    {&KFbxCamera::ForegroundTexture, "Foreground Texture", &DTObject, NoValue()},
    {&KFbxCamera::DisplaySafeArea, "DisplaySafeArea", &DTBool, DefaultBool(false)},
    {&KFbxCamera::DisplaySafeAreaOnRender, "DisplaySafeAreaOnRender", &DTBool, DefaultBool(false)},
    {&KFbxCamera::SafeAreaDisplayStyle, "SafeAreaDisplayStyle", &DTEnum,
     DefaultEnum(1, SAFE_AREA_STYLES)},
    {&KFbxCamera::SafeAreaAspectRatio, "SafeAreaAspectRatio", &DTNumber,
     DefaultNumber(1.33333333333333)},
    {&KFbxCamera::Use2DMagnifierZoom, "Use2DMagnifierZoom", &DTBool, DefaultBool(false)},
    {&KFbxCamera::Magnifier2DZoom, "2D Magnifier Zoom", &DTNumber, DefaultNumber(100.0), ANIMATED},
    {&KFbxCamera::Magnifier2DX, "2D Magnifier X", &DTNumber, DefaultNumber(50.0), ANIMATED},
    {&KFbxCamera::Magnifier2DY, "2D Magnifier Y", &DTNumber, DefaultNumber(50.0), ANIMATED},
    {&KFbxCamera::ProjectionType, "CameraProjectionType", &DTEnum,
     DefaultEnum(KFbxCamera::ePERSPECTIVE, PROJECTION_TYPES)},
    {&KFbxCamera::OrthoZoom, "OrthoZoom", &DTNumber, DefaultNumber(1.0)},
    {&KFbxCamera::UseRealTimeDOFAndAA, "UseRealTimeDOFAndAA", &DTBool, DefaultBool(false)},
    {&KFbxCamera::UseDepthOfField, "UseDepthOfField", &DTBool, DefaultBool(false)},
    {&KFbxCamera::FocusSource, "FocusSource", &DTEnum, DefaultEnum(0, FOCUS_SOURCES)},
    {&KFbxCamera::FocusAngle, "FocusAngle", &DTNumber, DefaultNumber(3.5)},
    {&KFbxCamera::FocusDistance, "FocusDistance", &DTNumber, DefaultNumber(200.0)},
    {&KFbxCamera::UseAntialiasing, "UseAntialiasing", &DTBool, DefaultBool(false)},
    {&KFbxCamera::AntialiasingIntensity, "AntialiasingIntensity", &DTNumber,
     DefaultNumber(0.77777)},
    {&KFbxCamera::AntialiasingMethod, "AntialiasingMethod", &DTEnum, DefaultEnum(0, FOCUS_SOURCES)},
    {&KFbxCamera::UseAccumulationBuffer, "UseAccumulationBuffer", &DTBool, DefaultBool(false)},
    {&KFbxCamera::FrameSamplingCount, "FrameSamplingCount", &DTInteger, DefaultInt(7)},
    {&KFbxCamera::FrameSamplingType, "FrameSamplingType", &DTEnum, DefaultEnum(1, SAMPLING_TYPES)},
};

// The two properties whose defaults are computed from others: found like the rows of a table
// (their ids kept on the class by the second camera, taken by the later ones), written by the
// caller when made or forced.
struct DerivedRow {
    // Member of the camera that receives the property handle, whether the property is newly made
    // or found on the class.
    KFbxProperty KFbxCamera::*mHandle;
    const char* mName;
    // Set only when the property is made or forced; 0 leaves the flags untouched.
    uint32_t mFlags;
};
// Needs "FilmWidth" and "FilmHeight" to exist, so it is initialised between the view rows and the
// film rows.
constexpr DerivedRow FILM_ASPECT_RATIO = {&KFbxCamera::FilmAspectRatio, "FilmAspectRatio", 0};
// Needs the film size, the squeeze ratio and the aperture mode, because ApertureSize reads them;
// it therefore follows the film rows.
constexpr DerivedRow FOCAL_LENGTH = {&KFbxCamera::FocalLength, "FocalLength", ANIMATED};

// True when the caller is to compute and write the default.
bool InitDerived(KFbxCamera& camera, const DerivedRow& row, bool forceSet) {
    KFbxProperty& handle = camera.*row.mHandle;
    // The quick path: once the id is kept on the class, the handle is built from this camera's own
    // property page and that id, with no search by name. A forced build skips it, since the
    // default has to be written again.
    if (!forceSet)
        if (const int* ids = KFbxFindRowIds(&camera, &row, 1)) {
            handle = KFbxProperty(camera.RootProperty.GetPage(), ids[0]);
            return false;
        }
    // What KFbxProperty::InitDouble does before its write.
    bool found = false;
    handle = KFbxProperty::Create(&camera, DTNumber, row.mName, "", true, &found);
    // The property was found on the class, so its id is stored there and later cameras can take
    // the quick path above.
    if (!forceSet && KFbxRowFoundOnClass(&camera, handle, KFbxPropertyDefault{})) {
        const int id = handle.GetId();
        KFbxKeepRowIds(&camera, &row, &id, 1);
    }
    // A property that already existed keeps its value unless the build is forced, and an invalid
    // handle must not be written to. Past this line the property is new or is being reset, so its
    // flags are set and the caller computes the default.
    if (!handle.IsValid() || (found && !forceSet)) return false;
    if (row.mFlags) handle.ModifyFlag(row.mFlags, true);
    return true;
}

// A range for one property. CreateProperties attaches it to the property itself, and ClampToLimits
// later reads it from there rather than from this table.
struct Limits {
    KFbxProperty KFbxCamera::*mHandle;
    double mMinimum;
    double mMaximum;
};
// The near and far planes share one range on purpose of the setters: SetNearPlane and SetFarPlane
// copy one plane's value into the other without clamping again, which holds only while both ranges
// are equal.
constexpr Limits LIMITS[] = {
    {&KFbxCamera::PixelAspectRatio, 0.05, 20.0}, {&KFbxCamera::FieldOfView, 1.0, 179.0},
    {&KFbxCamera::FieldOfViewX, 1.0, 179.0},     {&KFbxCamera::FieldOfViewY, 1.0, 179.0},
    {&KFbxCamera::NearPlane, 0.001, 600000.0},   {&KFbxCamera::FarPlane, 0.001, 600000.0},
};

// Width and height in inches, and the factor by which ApertureSize widens the film horizontally.
// The anamorphic format has a squeeze of 2, so its width of 0.864 counts as 1.728 inches.
struct FilmFormat {
    double mWidth;
    double mHeight;
    double mSqueeze;
};
// Formats 1 to 11.
constexpr FilmFormat FILM_FORMAT_SIZES[] = {
    {0.404, 0.295, 1.0}, {0.493, 0.292, 1.0}, {0.864, 0.630, 1.0}, {0.816, 0.612, 1.0},
    {0.980, 0.735, 1.0}, {0.825, 0.446, 1.0}, {0.864, 0.732, 2.0}, {2.066, 0.906, 1.0},
    {1.485, 0.991, 1.0}, {2.080, 1.480, 1.0}, {2.772, 2.072, 1.0},
};

// Picture size in pixels with the width-to-height ratio of one pixel. The shape of the picture is
// width / height * pixel ratio: for D1 NTSC 720 / 486 * 0.9 gives about 1.333. Rows are found by
// mFormat, so their order is free, and a format without a row is treated as custom by SetFormat.
struct CameraFormatSize {
    int mFormat;
    double mWidth;
    double mHeight;
    double mPixelRatio;
};
// The pixel ratios are these exact values, each slightly below the round ratio.
constexpr CameraFormatSize CAMERA_FORMAT_SIZES[] = {
    {KFbxCamera::eD1_NTSC, 720, 486, 0.8999999999775},
    {KFbxCamera::eNTSC, 640, 480, 0.999999999975},
    {KFbxCamera::ePAL, 570, 486, 1.1368421052347366},
    {KFbxCamera::eD1_PAL, 720, 576, 1.06666666664},
    {KFbxCamera::eHD, 1920, 1080, 0.99999999995625},
    {KFbxCamera::e640x480, 640, 480, 0.999999999975},
    {KFbxCamera::e320x200, 320, 200, 0.8333333333124999},
    {KFbxCamera::e320x240, 320, 240, 0.999999999975},
    {KFbxCamera::eFULL_SCREEN, 1280, 1024, 1.06666666664},
};

// A NaN fails the comparison and so also yields the floor.
double AtLeast(double value, double floor) { return value > floor ? value : floor; }

// Each bound applies only if the property has it. The limits are those set in CreateProperties, so
// a pixel ratio of 25 comes back as 20 and one of 0.01 as 0.05.
double ClampToLimits(const KFbxProperty& property, double value) {
    if (property.HasMinLimit() && value < property.GetMinLimit()) value = property.GetMinLimit();
    if (property.HasMaxLimit() && value > property.GetMaxLimit()) value = property.GetMaxLimit();
    return value;
}

}  // namespace

KFbxCamera* KFbxCamera::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCamera>(manager, name);
}

KFbxObject* KFbxCamera::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxCamera* KFbxCamera::CloneCamera(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxCamera>(this, container, cloneType);
}

// A source of another class leaves this camera unchanged, and that test is also what makes the
// cast below valid. The background media and file names are plain members outside the property
// tables, so they are copied here by hand; a new member of that kind must be added too.
KFbxObject& KFbxCamera::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    KFbxNodeAttribute::Copy(source);
    const auto& camera = static_cast<const KFbxCamera&>(source);
    mBackgroundMediaName = camera.mBackgroundMediaName;
    mBackgroundFileName = camera.mBackgroundFileName;
    return *this;
}

bool KFbxCamera::CreateProperties(bool forceSet) {
    // The two defaults computed from other properties are read only when they are written:
    // an object that finds both on its class (every camera but the first) keeps the class's.
    KFbxInitProperties(this, VIEW_PROPERTIES, forceSet);
    // Runs after the view rows because it divides their film width by their film height: 0.816 /
    // 0.612 gives 1.333 with the defaults.
    if (InitDerived(*this, FILM_ASPECT_RATIO, forceSet)) {
        const double filmHeight = FilmHeight.GetDoubleValue();
        const double ratio = FilmWidth.GetDoubleValue() / filmHeight;
        FilmAspectRatio.Set(&ratio, eFbxNumber, false);
    }
    KFbxInitProperties(this, FILM_PROPERTIES, forceSet);
    // With the default vertical aperture the size is 15.5448 mm, and 40 degrees gives 15.5448 /
    // tan(20) / 2, about 21.35 mm.
    if (InitDerived(*this, FOCAL_LENGTH, forceSet)) {
        const double focalLength = ComputeFocalLength(DEFAULT_FOCAL_ANGLE);
        FocalLength.Set(&focalLength, eFbxNumber, false);
    }
    KFbxInitProperties(this, DISPLAY_PROPERTIES, forceSet);
    // Limits are attached on every build, also when the properties were found on the class, and
    // before the forced values are written. The handles must be valid by now, so this loop has to
    // stay below the three tables that make them.
    for (const Limits& limits : LIMITS)
        (this->*limits.mHandle).SetLimits(limits.mMinimum, limits.mMaximum);
    // A forced build replaces the defaults just written. The focal length is computed again for
    // 25.115 degrees, about 34.89 mm with the default film, so that it agrees with the forced
    // field of view instead of the 40 degrees used above.
    if (forceSet) {
        FieldOfView.Set(&FORCED_FIELD_OF_VIEW, eFbxNumber);
        FieldOfViewX.Set(&FORCED_FIELD_OF_VIEW_XY, eFbxNumber);
        FieldOfViewY.Set(&FORCED_FIELD_OF_VIEW_XY, eFbxNumber);
        const double focalLength = ComputeFocalLength(FORCED_FOCAL_ANGLE);
        FocalLength.Set(&focalLength, eFbxNumber);
    }
    // The base class adds its properties after the camera's own, so the camera's rows are created
    // first.
    KFbxNodeAttribute::CreateProperties(forceSet);
    return true;
}

KStringList KFbxCamera::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Camera");
    return flags;
}

void KFbxCamera::Reset() { ResetProperties(); }

// Set takes an address together with a type code, so the by-value parameter serves as the storage
// that is pointed to.
void KFbxCamera::WriteNumber(KFbxProperty& property, double value) {
    property.Set(&value, eFbxNumber);
}

// Applies a named picture format while keeping the caller's aspect mode where that mode can
// express it. The size is first written as a fixed resolution and then rewritten in the units of
// the old mode. A format without a size row, such as eCUSTOM_FORMAT, changes only the format
// property; SetAspect and SetPixelRatio rely on that short path, which also ends the mutual calls
// between the three methods.
void KFbxCamera::SetFormat(int format) {
    // Read first, because SetAspect below overwrites the mode with eFIXED_RESOLUTION.
    const int mode = AspectRatioMode.GetIntValue();
    const CameraFormatSize* entry = nullptr;
    for (const CameraFormatSize& candidate : CAMERA_FORMAT_SIZES)
        if (candidate.mFormat == format) entry = &candidate;
    // Enum properties are written through an address with the eFbxEnum code, so the value goes
    // into a 32-bit local first.
    const int32_t custom = eCUSTOM_FORMAT;
    if (!entry) {
        CameraFormat.Set(&custom, eFbxEnum);
        return;
    }
    SetAspect(eFIXED_RESOLUTION, entry->mWidth, entry->mHeight);
    SetPixelRatio(entry->mPixelRatio);
    const int32_t chosen = format;
    // Must follow SetAspect and SetPixelRatio, since both set the format back to custom.
    CameraFormat.Set(&chosen, eFbxEnum);
    const double width = AspectWidth.GetDoubleValue();
    const double height = AspectHeight.GetDoubleValue();
    int32_t restored = mode;
    switch (mode) {
        case eFIXED_RATIO:
            // A fixed ratio is stored as a width against a height of 1, with the pixel shape
            // included. D1 PAL gives 720 / 576 * 1.0667, about 1.333.
            WriteNumber(AspectWidth, width / height * PixelAspectRatio.GetDoubleValue());
            WriteNumber(AspectHeight, 1.0);
            break;
        case eFIXED_WIDTH:
            // The width stays in pixels and the height becomes a fraction of it: 576 / 720 = 0.8
            // for D1 PAL.
            WriteNumber(AspectHeight, height / width);
            break;
        case eFIXED_HEIGHT:
            // The reverse case: the height stays in pixels and the width becomes a multiple of it,
            // 720 / 576 = 1.25 for D1 PAL.
            WriteNumber(AspectWidth, width / height);
            break;
        default:
            // A window-size camera has no fixed size to return to, so choosing a named format
            // moves it to fixed resolution, with the pixel sizes written above left as they are.
            restored = eFIXED_RESOLUTION;
            break;
    }
    AspectRatioMode.Set(&restored, eFbxEnum);
}

// The meaning of width and height depends on the mode, and so do their floors: a size in pixels is
// at least 1, a ratio at least 0.001. The window size is stored as given.
void KFbxCamera::SetAspect(int mode, double width, double height) {
    switch (mode) {
        case eWINDOW_SIZE:
            WriteNumber(AspectWidth, width);
            WriteNumber(AspectHeight, height);
            break;
        case eFIXED_RATIO:
            WriteNumber(AspectWidth, AtLeast(width, 0.001));
            // In this mode the width alone is the ratio, so the height argument is ignored.
            WriteNumber(AspectHeight, 1.0);
            break;
        case eFIXED_RESOLUTION:
            WriteNumber(AspectWidth, AtLeast(width, 1.0));
            WriteNumber(AspectHeight, AtLeast(height, 1.0));
            break;
        case eFIXED_WIDTH:
            WriteNumber(AspectWidth, AtLeast(width, 1.0));
            WriteNumber(AspectHeight, AtLeast(height, 0.001));
            break;
        case eFIXED_HEIGHT:
            WriteNumber(AspectWidth, AtLeast(width, 0.001));
            WriteNumber(AspectHeight, AtLeast(height, 1.0));
            break;
        default:
            break;
    }
    // A size set by hand no longer matches a named format. SetFormat, when it wants a named one,
    // calls this method first and writes the format afterwards.
    SetFormat(eCUSTOM_FORMAT);
    const int32_t written = mode;
    AspectRatioMode.Set(&written, eFbxEnum);
}

void KFbxCamera::SetPixelRatio(double ratio) {
    // An unchanged ratio returns early and so leaves a named format in place. The comparison uses
    // the value before clamping.
    if (ratio == PixelAspectRatio.GetDoubleValue()) return;
    WriteNumber(PixelAspectRatio, ClampToLimits(PixelAspectRatio, ratio));
    SetFormat(eCUSTOM_FORMAT);
}

void KFbxCamera::SetNearPlane(double distance) {
    WriteNumber(NearPlane, ClampToLimits(NearPlane, distance));
    // The stored near plane is read back after clamping, and the far plane is pushed out if it
    // would lie in front of it. With the far plane at 4000, a near plane of 5000 moves both to
    // 5000.
    const double nearPlane = NearPlane.GetDoubleValue();
    const double farPlane = FarPlane.GetDoubleValue();
    WriteNumber(FarPlane, nearPlane > farPlane ? nearPlane : farPlane);
}

void KFbxCamera::SetFarPlane(double distance) {
    WriteNumber(FarPlane, ClampToLimits(FarPlane, distance));
    // Mirror of SetNearPlane: the near plane is pulled in when needed. With the near plane at 10,
    // a far plane of 5 moves both to 5.
    const double farPlane = FarPlane.GetDoubleValue();
    const double nearPlane = NearPlane.GetDoubleValue();
    WriteNumber(NearPlane, farPlane < nearPlane ? farPlane : nearPlane);
}

void KFbxCamera::WriteFilmAspectRatio() {
    const double height = FilmHeight.GetDoubleValue();
    // A zero height (written directly) has no ratio: the old one stays rather than infinity.
    if (height != 0.0) WriteNumber(FilmAspectRatio, FilmWidth.GetDoubleValue() / height);
}

// Formats 1 to eIMAX load their film size and squeeze ratio from the table; any other number
// becomes the custom format and keeps the current film values. Format 7 gives a width of 0.864, a
// height of 0.732 and a squeeze of 2.
void KFbxCamera::SetApertureFormat(int format) {
    int32_t index = format;
    if (format >= 1 && format <= eIMAX) {
        // The table has no row for the custom format 0, hence the shift by one.
        const FilmFormat& film = FILM_FORMAT_SIZES[format - 1];
        FilmFormatIndex.Set(&index, eFbxEnum);
        WriteNumber(FilmWidth, film.mWidth);
        WriteNumber(FilmHeight, film.mHeight);
        WriteNumber(FilmSqueezeRatio, film.mSqueeze);
    } else {
        index = eCUSTOM_APERTURE_FORMAT;
        FilmFormatIndex.Set(&index, eFbxEnum);
    }
    // Done in both branches, because the setters below write a film size first and then call this
    // method with the custom format to bring the ratio up to date. The squeeze is not part of the
    // ratio: format 7 stores 0.864 / 0.732, about 1.18.
    WriteFilmAspectRatio();
}

namespace {

// Writes a film value that changed, raised to the floor, and makes the film format custom.
bool ChangeFilmValue(KFbxProperty& property, double value) {
    // Equal values return false, so the caller leaves a named film format alone. The test comes
    // before the floor: a request for 0 stores 0.0001, and a repeated request for 0 counts as a
    // change again.
    if (value == property.GetDoubleValue()) return false;
    value = AtLeast(value, MINIMUM_FILM_VALUE);
    property.Set(&value, eFbxNumber);
    return true;
}

}  // namespace

// The new width must be stored before SetApertureFormat runs, since that call recomputes the film
// aspect ratio from it. The focal length and field of view properties are not touched here.
void KFbxCamera::SetApertureWidth(double inches) {
    if (ChangeFilmValue(FilmWidth, inches)) SetApertureFormat(eCUSTOM_APERTURE_FORMAT);
}

void KFbxCamera::SetApertureHeight(double inches) {
    if (ChangeFilmValue(FilmHeight, inches)) SetApertureFormat(eCUSTOM_APERTURE_FORMAT);
}

void KFbxCamera::SetSqueezeRatio(double ratio) {
    if (ChangeFilmValue(FilmSqueezeRatio, ratio)) SetApertureFormat(eCUSTOM_APERTURE_FORMAT);
}

// Selects which film dimension ApertureSize uses from now on. The stored focal length and angles
// are not recomputed.
void KFbxCamera::SetApertureMode(int mode) {
    const int32_t written = mode;
    ApertureMode.Set(&written, eFbxEnum);
}

// The film dimension, in millimetres, that the angle of view spans. Only the vertical mode takes
// the height; the other modes take the width multiplied by the squeeze ratio. The default film
// gives 15.5448 vertically and 0.816 * 25.4 = 20.7264 otherwise.
double KFbxCamera::ApertureSize() const {
    if (ApertureMode.GetIntValue() == eVERTICAL)
        return FilmHeight.GetDoubleValue() * MILLIMETRES_PER_INCH;
    return FilmWidth.GetDoubleValue() * MILLIMETRES_PER_INCH * FilmSqueezeRatio.GetDoubleValue();
}

double KFbxCamera::ComputeFieldOfView(double focalLength) const {
    if (focalLength == 0.0) return 0.0;
    return 2.0 * std::atan(ApertureSize() / focalLength * 0.5) * RADIANS_TO_DEGREES;
}

// Inverse of ComputeFieldOfView under the same aperture mode and film size; the angle is the full
// one, in degrees. A zero angle answers 0, because its tangent would be a zero divisor.
double KFbxCamera::ComputeFocalLength(double angle) const {
    if (angle == 0.0) return 0.0;
    return ApertureSize() / std::tan(angle * DEGREES_TO_RADIANS * 0.5) * 0.5;
}

}  // namespace QOR::Fbx
