// The message tables of the toolkit classes that keep a KError, in code order, and the
// display names of the curve filters. An owner builds its KError from its table:
// KError(table.mTexts, table.mSize).
#pragma once

namespace QOR::Fbx {

struct KFbxErrorTable {
    const char* const* mTexts;
    int mSize;
};

struct KFbxCurveFilterTable {
    const char* mDisplayName;
    KFbxErrorTable mErrors;
};

namespace KFbxErrorTables {

extern const KFbxErrorTable SdkManager;
extern const KFbxErrorTable Node;
extern const KFbxErrorTable Geometry;
extern const KFbxErrorTable Document;
extern const KFbxErrorTable Pose;
// Constraints, deformers, sub-deformers, geometry weighted maps, generic nodes and
// control-set plugs share this one.
extern const KFbxErrorTable GenericError;
extern const KFbxErrorTable Character;
extern const KFbxErrorTable IO;
extern const KFbxErrorTable Reader;
extern const KFbxErrorTable Writer;
extern const KFbxErrorTable FieldFile;
extern const KFbxErrorTable Cache;
extern const KFbxErrorTable GlobalLightSettings;
extern const KFbxErrorTable GlobalCameraSettings;
extern const KFbxErrorTable GlobalTimeSettings;

extern const KFbxCurveFilterTable MatrixConverter;
extern const KFbxCurveFilterTable KeyReducer;
extern const KFbxCurveFilterTable ConstantKeyReducer;
extern const KFbxCurveFilterTable Resample;
extern const KFbxCurveFilterTable Unroll;
extern const KFbxCurveFilterTable GimbleKiller;
extern const KFbxCurveFilterTable Scale;
extern const KFbxCurveFilterTable TimeShiftAndScale;
extern const KFbxCurveFilterTable KeySync;

}  // namespace KFbxErrorTables

}  // namespace QOR::Fbx
