// MaterialState: the surface material of a subtree (type number 2, MATERIAL): the four
// classic material colours with opacity and shininess, and the parameters of reflection and
// refraction (index, dispersion, reflectance, Fresnel term, wobble, falloff and tint of the
// refracted and of the reflected image). Scripts reach the first six fields only.
//
// Record after Object's: Emissive, Ambient, Diffuse, Specular (3 floats each), Alpha,
// Shininess (4 each) in every version (56 bytes); from version 4.10 on also Refraction,
// Dispersion, Reflectance, Fresnel, RefractWobble, RefractFalloff, RefractColor (3 floats),
// ReflectWobble, ReflectFalloff, ReflectColor (3 floats) (56 bytes more). Older files leave
// those at their defaults.
#pragma once

#include "graphics/GlobalState.h"
#include "math/ColorRGB.h"
#include "object/StreamVersion.h"

namespace QOR {

class MaterialState : public GlobalState {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_STATE_DEFAULT
    QOR_DECLARE_SCRIPT_CLASS(MaterialState)

public:
    MaterialState();
    ~MaterialState() override;

    int32_t GetStateType() const override { return MATERIAL; }
    bool IsEqual(const GlobalState* other) const override;
    void SetDefaults() override;
    // Copies the sixteen material fields of another state (not its name, ID or controllers).
    void CopyFields(const MaterialState& other);

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    ColorRGB Emissive;
    ColorRGB Ambient;
    ColorRGB Diffuse;
    ColorRGB Specular;
    float Alpha;
    float Shininess;
    float Refraction;  // index of refraction
    float Dispersion;
    float Reflectance;
    float Fresnel;
    float RefractWobble;
    float RefractFalloff;
    ColorRGB RefractColor;  // tint of the refracted image
    float ReflectWobble;
    float ReflectFalloff;
    ColorRGB ReflectColor;  // tint of the reflected image

    // The first version whose records carry the reflection and refraction fields.
    static constexpr StreamVersion REFLECTION_VERSION{4, 10};
};

}  // namespace QOR
