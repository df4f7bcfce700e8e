/*
 * Keeps the state of a texture in two places, properties that are bound through a row table and
 * plain fields, and holds the two together where they overlap. The setters for mapping and use
 * translate between the class's enumerations and the item numbers of the matching properties,
 * which run in a different order. Setting a file name also passes it to the texture's source
 * video, if there is one. Construction resets the fields, Copy transfers them from another
 * texture, and IsEqual compares a chosen part of both kinds of state.
 */
#include "fbx/geometry/KFbxTexture.h"

#include <cstring>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

// The positions in these four name arrays are the values of the header's enumerations, so
// eLIGHT_MAP (2) is "LightMap". They have no closing nullptr, unlike the item lists below, so a
// loop over them needs its own bound.
const char* const KFbxTexture::TEXTURE_USE_NAMES[] = {"Standard",           "ShadowMap",
                                                      "LightMap",           "SphericalReflexionMap",
                                                      "SphereReflexionMap", "BumpNormalMap"};
const char* const KFbxTexture::MAPPING_TYPE_NAMES[] = {
    "None", "Planar", "Spherical", "Cylindrical", "Box", "Face", "UV", "Environment"};
const char* const KFbxTexture::PLANAR_NORMAL_NAMES[] = {"X", "Y", "Z"};
const char* const KFbxTexture::ALPHA_SOURCE_NAMES[] = {"None", "RGB_Intensity", "Alpha_Black"};

namespace {

// Item lists for the enum properties, ended by nullptr. Their order is not that of ETextureUse:
// "Shadow Map" is item 3 here, while eSHADOW_MAP is 1, which is why SwapUse exists.
const char* const TEXTURE_USES[] = {
    "Color",     "Spherical Reflection Map", "Sphere Map", "Shadow Map",
    "Light Map", "Bump Map (NormalMap)",     nullptr};
const char* const MAPPINGS[] = {"None",       "UV",        "Z",           "X",
                                "Y",          "Spherical", "Cylindrical", "Environment",
                                "Projection", "Box",       "Face",        nullptr};
const char* const WRAP_MODES[] = {"Repeat", "Clamp", nullptr};
const char* const BLEND_MODES[] = {"Translucent", "Additive", "Modulate", "Modulate2", nullptr};

constexpr uint32_t ANIMATED = PropertyFlag::Animatable | PropertyFlag::Animated;

using T = KFbxTexture;
// The defaults of enum rows are item numbers. eADDITIVE can serve as one directly because
// BLEND_MODES follows the order of EBlendMode, with "Additive" at 1.
const KFbxPropertyRow<KFbxTexture> PROPERTIES[] = {
    {&T::TextureTypeUse, "TextureTypeUse", &DTEnum, DefaultEnum(0, TEXTURE_USES)},
    {&T::Alpha, "Texture alpha", &DTNumber, DefaultNumber(1.0), ANIMATED},
    {&T::CurrentMappingType, "CurrentMappingType", &DTEnum, DefaultEnum(0, MAPPINGS)},
    {&T::WrapModeU, "WrapModeU", &DTEnum, DefaultEnum(0, WRAP_MODES)},
    {&T::WrapModeV, "WrapModeV", &DTEnum, DefaultEnum(0, WRAP_MODES)},
    {&T::UVSwap, "UVSwap", &DTBool, DefaultBool(false)},
    {&T::Translation, "Translation", &DTVector, DefaultDouble3(0, 0, 0), ANIMATED},
    {&T::Rotation, "Rotation", &DTVector, DefaultDouble3(0, 0, 0), ANIMATED},
    {&T::Scaling, "Scaling", &DTVector, DefaultDouble3(1, 1, 1), ANIMATED},
    {&T::RotationPivot, "TextureRotationPivot", &DTVector, DefaultDouble3(0, 0, 0)},
    {&T::ScalingPivot, "TextureScalingPivot", &DTVector, DefaultDouble3(0, 0, 0)},
    {&T::UseMaterial, "UseMaterial", &DTBool, DefaultBool(false)},
    {&T::UseMipMap, "UseMipMap", &DTBool, DefaultBool(false)},
    {&T::CurrentTextureBlendMode, "CurrentTextureBlendMode", &DTEnum,
     DefaultEnum(T::eADDITIVE, BLEND_MODES)},
    {&T::UVSet, "UVSet", &DTString, DefaultString("default")},
};

// "TextureTypeUse" items by use, and back: 1 and 3, 2 and 4 trade places.
int SwapUse(int use) {
    // The mapping is its own inverse, so one function serves both the setter and the getter:
    // eLIGHT_MAP (2) is stored as item 4, "Light Map", and 4 reads back as 2. Values outside 1 to
    // 5 become 0.
    switch (use) {
        case 1:
            return 3;
        case 2:
            return 4;
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 5;
        default:
            return 0;
    }
}

// The name without its trailing digits and blanks ("wood 12" reads "wood").
KString StripNumber(const char* name) {
    // Only the end is trimmed, so digits inside a name stay. A name made up of digits alone, such
    // as "12", shrinks to an empty string.
    size_t length = std::strlen(name);
    while (length > 0 && (std::strchr("0123456789 \t\r\n", name[length - 1]) != nullptr)) --length;
    return KString(name, length);
}

void SetInt(KFbxProperty& property, int value) {
    const int32_t word = value;
    // The type code follows the property's own type, so an enum property is written as an enum and
    // another type as a plain integer.
    property.Set(&word, property.GetTypeCode() == eFbxEnum ? eFbxEnum : eFbxInteger);
}

void SetBool(KFbxProperty& property, bool value) {
    const uint8_t byte = value ? 1 : 0;
    property.Set(&byte, eFbxBool);
}

// The first video the texture uses.
KFbxVideo* SourceVideo(const KFbxTexture& texture) {
    // The result may be null when no video is connected, so callers test it before use.
    return KFbxCast<KFbxVideo>(texture.RootProperty.GetSrcObject(KFbxVideo::ClassId, 0));
}

}  // namespace

KFbxTexture* KFbxTexture::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxTexture>(manager, name);
}

KFbxObject* KFbxTexture::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxTexture* KFbxTexture::CloneTexture(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxTexture>(this, container, cloneType);
}

KFbxObject& KFbxTexture::Copy(const KFbxObject& source) {
    // A source of another class leaves this texture unchanged. The static_cast below relies on
    // this check.
    if (!IsSameClassAs(&source)) return *this;
    KFbxObject::Copy(source);
    const auto& other = static_cast<const KFbxTexture&>(source);
    mAlphaSource = other.mAlphaSource;
    mMappingType = other.mMappingType;
    mPlanarMappingNormal = other.mPlanarMappingNormal;
    // The names are assigned directly and not through SetFileName, so copying does not rename a
    // connected video.
    mFileName = other.mFileName;
    mRelativeFileName = other.mRelativeFileName;
    mMediaName = other.mMediaName;
    mCarried[0] = other.mCarried[0];
    mCarried[1] = other.mCarried[1];
    mUVScaling = other.mUVScaling;
    mUVTranslation = other.mUVTranslation;
    return *this;
}

bool KFbxTexture::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

bool KFbxTexture::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    // The fields start from their defaults even when a source is given; taking over the source's
    // values is the job of Copy.
    Reset();
    return result;
}

void KFbxTexture::Reset() {
    mCarried[0] = mCarried[1] = 1;
    for (int& value : mCropping) value = 0;
    mAlphaSource = eNONE;
    // Only the field is set here. It agrees with the default of "CurrentMappingType", which is 0,
    // the same value that SetMappingType writes for eUV.
    mMappingType = eUV;
    mPlanarMappingNormal = ePLANAR_NORMAL_X;
    mUVScaling = KFbxVector2(1.0, 1.0);
    mUVTranslation = KFbxVector2(0.0, 0.0);
}

bool KFbxTexture::IsEqual(const KFbxTexture& other) const {
    // Trailing numbers are ignored, so "wood 1" and "wood 27" can still be equal. The numeric
    // comparisons that follow are exact, without a tolerance.
    if (StripNumber(GetName()) != StripNumber(other.GetName())) return false;
    const KFbxDouble3 t = Translation.GetDouble3(), ot = other.Translation.GetDouble3();
    const KFbxDouble3 r = Rotation.GetDouble3(), orr = other.Rotation.GetDouble3();
    const KFbxDouble3 s = Scaling.GetDouble3(), os = other.Scaling.GetDouble3();
    // Translation and scaling are compared in u and v only; a different third component does not
    // make textures unequal. Rotation is compared in all three.
    if (t.mData[0] != ot.mData[0] || t.mData[1] != ot.mData[1]) return false;
    for (int i = 0; i < 3; ++i)
        if (r.mData[i] != orr.mData[i]) return false;
    if (s.mData[0] != os.mData[0] || s.mData[1] != os.mData[1]) return false;
    if (GetDefaultAlpha() != other.GetDefaultAlpha()) return false;
    if (mCarried[0] != other.mCarried[0] || mCarried[1] != other.mCarried[1]) return false;
    for (int i = 0; i < 4; ++i)
        if (mCropping[i] != other.mCropping[i]) return false;
    if (mAlphaSource != other.mAlphaSource || mMappingType != other.mMappingType ||
        mPlanarMappingNormal != other.mPlanarMappingNormal)
        return false;
    if (UseMaterial.GetBoolValue() != other.UseMaterial.GetBoolValue() ||
        TextureTypeUse.GetIntValue() != other.TextureTypeUse.GetIntValue() ||
        GetSwapUV() != other.GetSwapUV())
        return false;
    return mFileName == other.mFileName && mMediaName == other.mMediaName &&
           mUVScaling == other.mUVScaling && mUVTranslation == other.mUVTranslation;
}

bool KFbxTexture::SetFileName(const char* name) {
    if (!name || !*name) return false;
    mFileName = name;
    KFbxVideo* video = SourceVideo(*this);
    // The video is written only when its name differs, so setting the same name again leaves it
    // untouched.
    if (video && video->GetFileName() != name) video->SetFileName(name);
    return true;
}

bool KFbxTexture::SetRelativeFileName(const char* name) {
    if (!name || !*name) return false;
    mRelativeFileName = name;
    KFbxVideo* video = SourceVideo(*this);
    // strcmp compares the text and not the pointers; name was checked for null above.
    if (video && std::strcmp(video->GetRelativeFileName(), name) != 0)
        video->SetRelativeFileName(name);
    return true;
}

// The middle two arguments change places: SetCropping(1, 2, 3, 4) stores 1, 3, 2, 4, so
// GetCropping2 returns 3 and GetCropping3 returns 2.
void KFbxTexture::SetCropping(int a, int b, int c, int d) {
    mCropping[0] = a;
    mCropping[2] = b;
    mCropping[1] = c;
    mCropping[3] = d;
}

void KFbxTexture::WriteCurrentMapping(int value) { SetInt(CurrentMappingType, value); }

// The field keeps the EMappingType value while the property gets a number of its own, so eUV is 6
// in the field and 0 in the property. Code that reads one must not interpret it as the other.
void KFbxTexture::SetMappingType(int type) {
    mMappingType = type;
    switch (type) {
        case ePLANAR: {
            // Each value is one item before the item of the mapping's own name.
            constexpr int BY_AXIS[] = {2, 3, 1};
            // The check keeps an axis outside 0 to 2 from indexing past the table; the property
            // then keeps its previous value.
            if (mPlanarMappingNormal >= 0 && mPlanarMappingNormal <= 2)
                WriteCurrentMapping(BY_AXIS[mPlanarMappingNormal]);
            break;
        }
        case eSPHERICAL:
            WriteCurrentMapping(4);
            break;
        case eCYLINDRICAL:
            WriteCurrentMapping(5);
            break;
        case eBOX:
            WriteCurrentMapping(8);
            break;
        case eFACE:
            WriteCurrentMapping(9);
            break;
        case eUV:
            WriteCurrentMapping(0);
            break;
        case eENVIRONMENT:
            WriteCurrentMapping(6);
            break;
        default:
            WriteCurrentMapping(10);
            break;
    }
}

void KFbxTexture::SetPlanarMappingNormal(int axis) {
    mPlanarMappingNormal = axis;
    // Running SetMappingType again rewrites the property for the new axis. Under another mapping
    // the axis is just remembered, and it takes effect once the mapping becomes planar.
    if (mMappingType == ePLANAR) SetMappingType(ePLANAR);
}

void KFbxTexture::SetTextureUse(int use) { SetInt(TextureTypeUse, SwapUse(use)); }

int KFbxTexture::GetTextureUse() const { return SwapUse(TextureTypeUse.GetIntValue()); }

void KFbxTexture::SetDefaultAlpha(double alpha) { Alpha.Set(&alpha, eFbxNumber); }

void KFbxTexture::SetSwapUV(bool swap) { SetBool(UVSwap, swap); }

// The sense is inverted: 0 stores true and any other mode stores false. GetMaterialUse therefore
// returns 1 after a mode of 7.
void KFbxTexture::SetMaterialUse(int mode) { SetBool(UseMaterial, mode == 0); }

// EWrapMode has the same order as WRAP_MODES, so the values go in without translation. They are
// not range-checked.
void KFbxTexture::SetWrapMode(int u, int v) {
    SetInt(WrapModeU, u);
    SetInt(WrapModeV, v);
}

void KFbxTexture::SetBlendMode(int mode) { SetInt(CurrentTextureBlendMode, mode); }

// The property reads three doubles from the address it is given, so the array must hold all three
// even for the setters that take only u and v.
void KFbxTexture::SetVector(KFbxProperty& property, double x, double y, double z) {
    const double value[3] = {x, y, z};
    property.Set(value, eFbxVector);
}

void KFbxTexture::SetTranslation(double u, double v) { SetVector(Translation, u, v, 0.0); }

void KFbxTexture::SetRotation(double u, double v, double w) { SetVector(Rotation, u, v, w); }

void KFbxTexture::SetRotation(const KFbxVector4& rotation) {
    SetVector(Rotation, rotation[0], rotation[1], rotation[2]);
}

// The unused third factor is 1, the neutral value for a scale, where SetTranslation fills in 0.
void KFbxTexture::SetScale(double u, double v) { SetVector(Scaling, u, v, 1.0); }

// The fourth component of the vector is dropped, and GetScale returns 1 in its place.
void KFbxTexture::SetScale(const KFbxVector4& scale) {
    SetVector(Scaling, scale[0], scale[1], scale[2]);
}

namespace {

void ReadVector(const KFbxProperty& property, KFbxVector4& out) {
    const KFbxDouble3 value = property.GetDouble3();
    out.Set(value.mData[0], value.mData[1], value.mData[2], 1.0);
}

}  // namespace

void KFbxTexture::GetTranslation(KFbxVector4& out) const { ReadVector(Translation, out); }

void KFbxTexture::GetRotation(KFbxVector4& out) const { ReadVector(Rotation, out); }

void KFbxTexture::GetScale(KFbxVector4& out) const { ReadVector(Scaling, out); }

}  // namespace QOR::Fbx
