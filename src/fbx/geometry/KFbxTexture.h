// KFbxTexture: one image applied to surfaces: which file (absolute and relative name, and the
// name of its media clip), how it is projected (mapping type, planar axis, UV set), how it
// repeats (wrap modes), how its UVs move, turn and scale, how it is cropped, where its alpha
// comes from, how it blends and what it is used for. Part of its state is in properties, which
// FBX 6 and 7 files store generically, part in fields that the readers and writers store under
// their own names. A texture whose source is a video (a KFbxVideo source) keeps its file names
// in step with it.
//
// Textures are referenced from the texture elements of a geometry's layers and from material
// properties.
#pragma once

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxTexture : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxTexture];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum ETextureUse {
        eSTANDARD = 0,
        eSHADOW_MAP = 1,
        eLIGHT_MAP = 2,
        eSPHERICAL_REFLEXION_MAP = 3,
        eSPHERE_REFLEXION_MAP = 4,
        eBUMP_NORMAL_MAP = 5
    };
    enum EMappingType {
        eNULL = 0,
        ePLANAR = 1,
        eSPHERICAL = 2,
        eCYLINDRICAL = 3,
        eBOX = 4,
        eFACE = 5,
        eUV = 6,
        eENVIRONMENT = 7
    };
    enum EPlanarMappingNormal {
        ePLANAR_NORMAL_X = 0,
        ePLANAR_NORMAL_Y = 1,
        ePLANAR_NORMAL_Z = 2
    };
    enum EAlphaSource {
        eNONE = 0,
        eRGB_INTENSITY = 1,
        eBLACK = 2
    };
    enum EWrapMode {
        eREPEAT = 0,
        eCLAMP = 1
    };
    enum EBlendMode {
        eTRANSLUCENT = 0,
        eADDITIVE = 1,
        eMODULATE = 2,
        eMODULATE2 = 3
    };
    // The names under which the FBX files store the enumerations of the fields.
    static const char* const TEXTURE_USE_NAMES[];
    static const char* const MAPPING_TYPE_NAMES[];
    static const char* const PLANAR_NORMAL_NAMES[];
    static const char* const ALPHA_SOURCE_NAMES[];

    static KFbxTexture* Create(KFbxSdkManager* manager, const char* name);
    KFbxTexture(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1 makes a texture from this one (its fields reset), type 2 a texture into which
    // this one is copied.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxTexture* CloneTexture(KFbxObject* container, int cloneType) const;
    // The object's copy and the fields, except the cropping.
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    // The object's construction, then Reset.
    bool ConstructFrom(const KFbxObject* source) override;

    // The fields to their defaults; the file and media names stay.
    void Reset();
    // Names (without trailing digits and blanks), transform, alpha, fields, use, UV swap,
    // file and media names, and UV scaling and translation; not the relative name, wrap and
    // blend modes, mipmap use, pivots, current mapping or UV set.
    bool IsEqual(const KFbxTexture& other) const;
    // "TextureVideoClip", the type the FBX writers write.
    KString GetTextureType() const { return KString("TextureVideoClip"); }

    const char* GetFileName() const { return mFileName.GetBuffer(); }
    // False for NULL or "" (the name is kept); a video source takes a different name on.
    bool SetFileName(const char* name);
    const char* GetRelativeFileName() const { return mRelativeFileName.GetBuffer(); }
    bool SetRelativeFileName(const char* name);
    KString GetMediaName() const { return mMediaName; }
    void SetMediaName(const char* name) { mMediaName = name; }

    void SetAlphaSource(int source) { mAlphaSource = source; }
    int GetAlphaSource() const { return mAlphaSource; }
    // Stores a as the first value, b as the third, c as the second and d as the fourth.
    void SetCropping(int a, int b, int c, int d);
    int GetCropping1() const { return mCropping[0]; }
    int GetCropping2() const { return mCropping[1]; }
    int GetCropping3() const { return mCropping[2]; }
    int GetCropping4() const { return mCropping[3]; }
    // Also writes "CurrentMappingType" (its own numbering).
    void SetMappingType(int type);
    int GetMappingType() const { return mMappingType; }
    // Also writes "CurrentMappingType" while the mapping is planar.
    void SetPlanarMappingNormal(int axis);
    int GetPlanarMappingNormal() const { return mPlanarMappingNormal; }
    void SetUVTranslation(const KFbxVector2& translation) { mUVTranslation = translation; }
    KFbxVector2 GetUVTranslation() const { return mUVTranslation; }
    void SetUVScaling(const KFbxVector2& scaling) { mUVScaling = scaling; }
    KFbxVector2 GetUVScaling() const { return mUVScaling; }

    // "TextureTypeUse" in its own order of items.
    void SetTextureUse(int use);
    int GetTextureUse() const;
    void SetDefaultAlpha(double alpha);
    double GetDefaultAlpha() const { return Alpha.GetDoubleValue(); }
    void SetSwapUV(bool swap);
    bool GetSwapUV() const { return UVSwap.GetBoolValue(); }
    // Mode 0 sets "UseMaterial".
    void SetMaterialUse(int mode);
    int GetMaterialUse() const { return UseMaterial.GetBoolValue() ? 0 : 1; }
    void SetWrapMode(int u, int v);
    int GetWrapModeU() const { return WrapModeU.GetIntValue(); }
    int GetWrapModeV() const { return WrapModeV.GetIntValue(); }
    void SetBlendMode(int mode);
    int GetBlendMode() const { return CurrentTextureBlendMode.GetIntValue(); }
    void SetTranslation(double u, double v);
    double GetTranslationU() const { return Translation.GetDouble3().mData[0]; }
    double GetTranslationV() const { return Translation.GetDouble3().mData[1]; }
    void SetRotation(double u, double v, double w = 0.0);
    void SetRotation(const KFbxVector4& rotation);
    double GetRotationU() const { return Rotation.GetDouble3().mData[0]; }
    double GetRotationV() const { return Rotation.GetDouble3().mData[1]; }
    double GetRotationW() const { return Rotation.GetDouble3().mData[2]; }
    void SetScale(double u, double v);
    void SetScale(const KFbxVector4& scale);
    double GetScaleU() const { return Scaling.GetDouble3().mData[0]; }
    double GetScaleV() const { return Scaling.GetDouble3().mData[1]; }
    // The property's three components, the fourth 1.
    void GetTranslation(KFbxVector4& out) const;
    void GetRotation(KFbxVector4& out) const;
    void GetScale(KFbxVector4& out) const;

    KFbxProperty TextureTypeUse;
    KFbxProperty Alpha;
    KFbxProperty CurrentMappingType;
    KFbxProperty WrapModeU;
    KFbxProperty WrapModeV;
    KFbxProperty UVSwap;
    KFbxProperty Translation;
    KFbxProperty Rotation;
    KFbxProperty Scaling;
    KFbxProperty RotationPivot;
    KFbxProperty ScalingPivot;
    KFbxProperty UseMaterial;
    KFbxProperty UseMipMap;
    KFbxProperty CurrentTextureBlendMode;
    KFbxProperty UVSet;

private:
    void WriteCurrentMapping(int value);
    void SetVector(KFbxProperty& property, double x, double y, double z);

    // Two words that files carry and copies keep; nothing else reads them.
    int mCarried[2] = {1, 1};
    int mCropping[4] = {0, 0, 0, 0};
    int mAlphaSource = eNONE;
    int mMappingType = eUV;
    int mPlanarMappingNormal = ePLANAR_NORMAL_X;
    KString mFileName;
    KString mRelativeFileName;
    KString mMediaName;
    KFbxVector2 mUVScaling{1.0, 1.0};
    KFbxVector2 mUVTranslation{0.0, 0.0};
};

}  // namespace QOR::Fbx
