// Light: one light source: its kind (ambient, directional, point or spot), ambient, diffuse
// and specular colours each with an intensity of its own, an overall intensity, distance
// attenuation, the spot cone with an optional soft edge and a two-sided mode, an on/off
// switch, and a position with a frame of three axes. A light does nothing by itself: scene
// objects and lighting effects hold it, and the renderers and the generated lighting
// programs read its fields. Directional and spot lights shine along -DVector.
//
// Record (after the Object record, little-endian): Position, DVector, UVector, RVector
// (3 floats each), Ambient, Diffuse, Specular (3 floats each), Intensity; from 4.28 on
// AmbientIntensity, DiffuseIntensity, SpecularIntensity; Constant, Linear, Quadratic; Angle,
// CosAngle, SinAngle, Exponent; from 4.10 on Type (int32), AngleDegrees, SoftRange,
// InnerAngle, CosInnerAngle, DoubleSpot and On (one byte each). Fields an older record lacks
// keep the defaults of an LT_AMBIENT light, and a type outside the four kinds is refused.
//
// Script class QOR.Light (LightScript.cpp): the fields as properties, SetAngle,
// SetSoftRange and SetDirection, the LT_ constants, and QOR.Light([type]) to make one.
#pragma once

#include <cstdint>

#include "math/ColorRGB.h"
#include "math/Vector3.h"
#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Light : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Light)

public:
    enum LightType : int32_t {
        LT_AMBIENT = 0,
        LT_DIRECTIONAL = 1,
        LT_POINT = 2,
        LT_SPOT = 3,
        LT_QUANTITY = 4
    };
    // The names of the types in the property dump, indexed by type.
    static constexpr const char* TYPE_NAMES[LT_QUANTITY] = {"AMBIENT", "DIRECTIONAL", "POINT",
                                                            "SPOT"};
    static bool IsValidType(int32_t type) { return type >= 0 && type < LT_QUANTITY; }

    explicit Light(int32_t type = LT_AMBIENT);
    ~Light() override;

    // Angle, and what follows it: AngleDegrees, CosAngle, SinAngle, and while SoftRange is
    // above 0 InnerAngle = max(angle - SoftRange, 0) and CosInnerAngle.
    void SetAngle(float angle);
    // Stores SoftRange, then SetAngle(Angle).
    void SetSoftRange(float softRange);
    // DVector = the normalised direction; UVector and RVector rebuilt around it with
    // RVector = DVector x UVector.
    void SetDirection(const Vector3f& direction);
    // Intensity above 0 and one colour that is not black with an intensity above 0.
    bool IsContributing() const;
    // (colour x its intensity) x Intensity.
    ColorRGB GetEffectiveAmbient() const;
    ColorRGB GetEffectiveDiffuse() const;
    ColorRGB GetEffectiveSpecular() const;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int32_t Type;
    ColorRGB Ambient;
    float AmbientIntensity = 1.0f;
    ColorRGB Diffuse;
    float DiffuseIntensity = 1.0f;
    ColorRGB Specular;
    float SpecularIntensity = 1.0f;
    float Constant = 1.0f;
    float Linear = 0.0f;
    float Quadratic = 0.0f;
    float Intensity = 1.0f;
    float Angle;
    float CosAngle;
    float SinAngle;
    float Exponent = 1.0f;
    float AngleDegrees;
    float SoftRange = 0.0f;
    // Meaningful only while SoftRange is above 0; 0 and 1 until first computed.
    float InnerAngle = 0.0f;
    float CosInnerAngle = 1.0f;
    bool DoubleSpot = false;
    bool On = true;
    Vector3f Position{0.0f, 0.0f, 0.0f};
    Vector3f DVector{0.0f, 0.0f, 1.0f};
    Vector3f UVector{0.0f, 1.0f, 0.0f};
    Vector3f RVector{1.0f, 0.0f, 0.0f};
};

}  // namespace QOR
