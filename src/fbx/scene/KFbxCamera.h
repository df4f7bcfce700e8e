// KFbxCamera: the node attribute of a camera: position and interest point, the film back
// (aperture) that with the focal length gives the field of view, the output resolution and
// pixel ratio, the clipping planes, and the display and rendering settings that FBX files
// carry, all in properties of fixed names. The setters keep related properties consistent: a
// film format fills the film size, a camera format the resolution and pixel ratio, the near
// and far planes stay ordered, and focal length and field of view convert into each other.
// Film sizes are in inches, focal lengths in millimetres, angles in degrees.
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxCamera : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCamera];
    KFbxClassId GetClassId() const override { return ClassId; }

    // "CameraFormat" items.
    enum ECameraFormat {
        eCUSTOM_FORMAT = 0,
        eD1_NTSC = 1,
        eNTSC = 2,
        ePAL = 3,
        eD1_PAL = 4,
        eHD = 5,
        e640x480 = 6,
        e320x200 = 7,
        e320x240 = 8,
        e128x128 = 9,
        eFULL_SCREEN = 10
    };
    // "AspectRatioMode" items.
    enum EAspectRatioMode {
        eWINDOW_SIZE = 0,
        eFIXED_RATIO = 1,
        eFIXED_RESOLUTION = 2,
        eFIXED_WIDTH = 3,
        eFIXED_HEIGHT = 4
    };
    // "FilmFormatIndex" items: 0 is the free "Aperture Format", 1 to 11 the film formats.
    enum EApertureFormat {
        eCUSTOM_APERTURE_FORMAT = 0,
        eIMAX = 11
    };
    // "ApertureMode" items.
    enum EApertureMode {
        eHORIZONTAL_AND_VERTICAL = 0,
        eHORIZONTAL = 1,
        eVERTICAL = 2,
        eFOCAL_LENGTH = 3
    };
    // "CameraProjectionType" items.
    enum EProjectionType {
        ePERSPECTIVE = 0,
        eORTHOGONAL = 1
    };

    static KFbxCamera* Create(KFbxSdkManager* manager, const char* name);
    KFbxCamera(KFbxSdkManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxCamera* CloneCamera(KFbxObject* container, int cloneType) const;
    // Names and property values, and the background media and file names.
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("Camera"); }
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eCAMERA; }
    // Writes every default again.
    void Reset();

    // NULL when empty.
    void SetBackgroundFileName(const char* name) { mBackgroundFileName = name; }
    const char* GetBackgroundFileName() const { return TextOrNull(mBackgroundFileName); }
    void SetBackgroundMediaName(const char* name) { mBackgroundMediaName = name; }
    const char* GetBackgroundMediaName() const { return TextOrNull(mBackgroundMediaName); }
    void SetForegroundFileName(const char* name) { mForegroundFileName = name; }
    const char* GetForegroundMediaName() const { return TextOrNull(mForegroundMediaName); }

    int GetFormat() const { return CameraFormat.GetIntValue(); }
    double GetPixelAspectRatio() const { return PixelAspectRatio.GetDoubleValue(); }
    double GetNearPlane() const { return NearPlane.GetDoubleValue(); }
    double GetFarPlane() const { return FarPlane.GetDoubleValue(); }
    int GetApertureFormat() const { return FilmFormatIndex.GetIntValue(); }
    int GetApertureMode() const { return ApertureMode.GetIntValue(); }
    double GetApertureWidth() const { return FilmWidth.GetDoubleValue(); }
    double GetApertureHeight() const { return FilmHeight.GetDoubleValue(); }
    double GetSqueezeRatio() const { return FilmSqueezeRatio.GetDoubleValue(); }

    // A format of the table sets the resolution and the pixel ratio and keeps the aspect
    // ratio mode; any other sets "CameraFormat" to 0 only.
    void SetFormat(int format);
    // Writes the width and height as the mode asks (each raised to its floor), then the
    // format to 0 and the mode.
    void SetAspect(int mode, double width, double height);
    // Clamped to the property's limits; a change sets the format to 0.
    void SetPixelRatio(double ratio);
    // Clamped to the plane's limits; the other plane follows so that near <= far.
    void SetNearPlane(double distance);
    void SetFarPlane(double distance);
    // A film format (1 to 11) fills the film size and squeeze; any other index is 0. Both
    // recompute "FilmAspectRatio".
    void SetApertureFormat(int format);
    // A change (raised to 0.0001) makes the film format 0.
    void SetApertureWidth(double inches);
    void SetApertureHeight(double inches);
    void SetSqueezeRatio(double ratio);
    void SetApertureMode(int mode);

    // Degrees of the focal length in millimetres over the film size the aperture mode uses
    // (the height for "Vertical", else the width times the squeeze); 0 for 0.
    double ComputeFieldOfView(double focalLength) const;
    // Millimetres of the angle in degrees; 0 for 0.
    double ComputeFocalLength(double angle) const;

    KFbxProperty Position;
    KFbxProperty UpVector;
    KFbxProperty InterestPosition;
    KFbxProperty Roll;
    KFbxProperty OpticalCenterX;
    KFbxProperty OpticalCenterY;
    KFbxProperty BackgroundColor;
    KFbxProperty TurnTable;
    KFbxProperty DisplayTurnTableIcon;
    KFbxProperty UseMotionBlur;
    KFbxProperty UseRealTimeMotionBlur;
    KFbxProperty MotionBlurIntensity;
    KFbxProperty AspectRatioMode;
    KFbxProperty AspectWidth;
    KFbxProperty AspectHeight;
    KFbxProperty PixelAspectRatio;
    KFbxProperty FilmOffsetX;
    KFbxProperty FilmOffsetY;
    KFbxProperty FilmWidth;
    KFbxProperty FilmHeight;
    KFbxProperty FilmAspectRatio;
    KFbxProperty FilmSqueezeRatio;
    KFbxProperty FilmFormatIndex;
    KFbxProperty PreScale;
    KFbxProperty FilmTranslateX;
    KFbxProperty FilmTranslateY;
    KFbxProperty FilmRollPivotX;
    KFbxProperty FilmRollPivotY;
    KFbxProperty FilmRollValue;
    KFbxProperty FilmRollOrder;
    KFbxProperty ApertureMode;
    KFbxProperty GateFit;
    KFbxProperty FieldOfView;
    KFbxProperty FieldOfViewX;
    KFbxProperty FieldOfViewY;
    KFbxProperty FocalLength;
    KFbxProperty CameraFormat;
    KFbxProperty UseFrameColor;
    KFbxProperty FrameColor;
    KFbxProperty ShowName;
    KFbxProperty ShowInfoOnMoving;
    KFbxProperty ShowGrid;
    KFbxProperty ShowOpticalCenter;
    KFbxProperty ShowAzimut;
    KFbxProperty ShowTimeCode;
    KFbxProperty ShowAudio;
    KFbxProperty AudioColor;
    KFbxProperty NearPlane;
    KFbxProperty FarPlane;
    KFbxProperty AutoComputeClipPanes;
    KFbxProperty ViewCameraToLookAt;
    KFbxProperty ViewFrustumNearFarPlane;
    KFbxProperty ViewFrustumBackPlaneMode;
    KFbxProperty BackPlaneDistance;
    KFbxProperty BackPlaneDistanceMode;
    KFbxProperty ViewFrustumFrontPlaneMode;
    KFbxProperty FrontPlaneDistance;
    KFbxProperty FrontPlaneDistanceMode;
    KFbxProperty LockMode;
    KFbxProperty LockInterestNavigation;
    KFbxProperty FitImage;
    KFbxProperty Crop;
    KFbxProperty Center;
    KFbxProperty KeepRatio;
    KFbxProperty BackgroundAlphaTreshold;
    KFbxProperty ShowBackplate;
    KFbxProperty BackPlaneOffsetX;
    KFbxProperty BackPlaneOffsetY;
    KFbxProperty BackPlaneRotation;
    KFbxProperty BackPlaneScaleX;
    KFbxProperty BackPlaneScaleY;
    KFbxProperty BackgroundTexture;
    KFbxProperty FrontPlateFitImage;
    KFbxProperty FrontPlateCrop;
    KFbxProperty FrontPlateCenter;
    KFbxProperty FrontPlateKeepRatio;
    KFbxProperty ForegroundOpacity;
    KFbxProperty ShowFrontplate;
    KFbxProperty FrontPlaneOffsetX;
    KFbxProperty FrontPlaneOffsetY;
    KFbxProperty FrontPlaneRotation;
    KFbxProperty FrontPlaneScaleX;
    KFbxProperty FrontPlaneScaleY;
    KFbxProperty ForegroundTexture;
    KFbxProperty DisplaySafeArea;
    KFbxProperty DisplaySafeAreaOnRender;
    KFbxProperty SafeAreaDisplayStyle;
    KFbxProperty SafeAreaAspectRatio;
    KFbxProperty Use2DMagnifierZoom;
    KFbxProperty Magnifier2DZoom;
    KFbxProperty Magnifier2DX;
    KFbxProperty Magnifier2DY;
    KFbxProperty ProjectionType;
    KFbxProperty OrthoZoom;
    KFbxProperty UseRealTimeDOFAndAA;
    KFbxProperty UseDepthOfField;
    KFbxProperty FocusSource;
    KFbxProperty FocusAngle;
    KFbxProperty FocusDistance;
    KFbxProperty UseAntialiasing;
    KFbxProperty AntialiasingIntensity;
    KFbxProperty AntialiasingMethod;
    KFbxProperty UseAccumulationBuffer;
    KFbxProperty FrameSamplingCount;
    KFbxProperty FrameSamplingType;

private:
    static const char* TextOrNull(const KString& text) {
        return text.IsEmpty() ? nullptr : text.GetBuffer();
    }
    // The film size in millimetres that the aperture mode measures the field of view on.
    double ApertureSize() const;
    void WriteFilmAspectRatio();
    void WriteNumber(KFbxProperty& property, double value);

    KString mBackgroundMediaName;
    KString mBackgroundFileName;
    KString mForegroundMediaName;
    KString mForegroundFileName;
};

}  // namespace QOR::Fbx
