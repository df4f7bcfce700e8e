// LightWaveObjectImporter: surfaces into a builder's material, alpha, wireframe and cull
// states and its reflection and refraction atoms.
#include <algorithm>
#include <cmath>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/WireframeState.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "media/MediaManager.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"

namespace QOR {

namespace {

constexpr float MIN_MAP_SIDE = 16.0f;
// Blur values run from 0 to 1 (sides up to 128); a file that sets one absurdly high gets
// maps of at most this side instead of an allocation of its choosing.
constexpr float MAX_MAP_SIDE = 1024.0f;

// The side of an environment map for a blur value: 128 x blur (blur 0 counts as 1), at
// least 16.
float MapSide(float blur) {
    // A blur of 0.5 gives 64, and 0.1 gives 12.8, which the next line raises to 16.
    const float side = 128.0f * (blur == 0.0f ? 1.0f : blur);
    // Written as a negation so that a blur that is not a number, which fails any comparison, ends
    // at the smallest side as well.
    if (!(side >= MIN_MAP_SIDE)) return MIN_MAP_SIDE;
    return std::min(side, MAX_MAP_SIDE);
}

// 38 becomes 64, while 64 stays 64. The caller passes sides from 16 to 1024, far below the range
// where the shift would overflow.
int32_t PowerOfTwoAtLeast(int32_t value) {
    int32_t side = 1;
    while (side < value) side <<= 1;
    return side;
}

// The atom of a reflection or refraction: planar (options 3), cube map (options 0 and 1:
// over the clip's image when the clip map has it, else rendered), none for other options.
template <class Planar, class Cubic>
ObjectPointer<TextureAtom> MakeEnvironmentAtom(const std::string& name, const char* planarSuffix,
                                               const char* cubicSuffix, int32_t options,
                                               int32_t image, float blur,
                                               const LightWaveObjectImporter::ClipMap& clips) {
    if (options == 3) {
        const auto side = int32_t(MapSide(blur));
        return new Planar(name + planarSuffix, side, side);
    }
    // Callers must be ready for null, which means that the surface gets no environment atom.
    if (options != 0 && options != 1) return nullptr;
    const auto found = clips.find(image);
    if (found != clips.end() && found->second)
        return new Cubic(name + cubicSuffix, found->second->GetImageName());
    const auto side = int32_t(MapSide(blur));
    // The cube map's side is rounded up to a power of two, unlike the planar one: blur 0.3 gives
    // 38.4, cut to 38, and so a cube of side 64.
    return new Cubic(name + cubicSuffix, PowerOfTwoAtLeast(side));
}

}  // namespace

// Fills the importer's own four state objects from the surface and registers those that are
// needed. The builder keeps what RegisterState returns. Geometry is added later, layer by layer.
std::unique_ptr<SurfaceMeshBuilder> LightWaveObjectImporter::ConvertSurface(
    const LightWaveSurface& surface, const ClipMap& clips) {
    auto builder = std::make_unique<SurfaceMeshBuilder>(surface.name);
    // The builder points at the surface and does not own it, so the surface must outlive the
    // builder.
    builder->Surface = &surface;
    const std::string& name = surface.name;

    MaterialState& material = *m_materialState;
    AlphaState& alpha = *m_alphaState;
    WireframeState& wireframe = *m_wireframeState;
    CullState& cull = *m_cullState;
    // The state objects are used again for each surface, so everything the last one set has to be
    // reset before this one is read.
    material.SetDefaults();
    alpha.SetDefaults();
    wireframe.SetDefaults();
    cull.SetDefaults();

    const ColorRGB color(surface.color[0], surface.color[1], surface.color[2]);
    material.SetName(name + "_MS");
    material.Emissive = color * surface.luminosity.value;
    material.Diffuse = color * surface.diffuse.value;
    material.Ambient = material.Diffuse;
    // Nonzero highlights tint the specular colour with the surface's and also scale it: red with
    // specularity 0.5 and highlights 0.5 gives (0.25, 0, 0). At zero the highlight is white at the
    // strength of the specularity.
    if (surface.colorHighlights.value != 0.0f)
        material.Specular = color * (surface.specularity.value * surface.colorHighlights.value);
    else
        material.Specular = ColorRGB(1.0f, 1.0f, 1.0f) * surface.specularity.value;
    // Maps glossiness 0 to 1 onto exponents 1 to 128, so 0.4 gives 51.8; values outside that range
    // are clamped by the next two lines.
    material.Shininess = surface.glossiness.value * 127.0f + 1.0f;
    if (material.Shininess < 1.0f) material.Shininess = 1.0f;
    if (material.Shininess > 128.0f) material.Shininess = 128.0f;
    if (surface.alphaMode != 0) material.Alpha = surface.alpha;
    material.Reflectance = surface.reflection.value;
    if (surface.reflectionSeamAngle.value != 0.0f)
        material.Fresnel = surface.reflectionSeamAngle.value;
    material.Refraction = surface.refractiveIndex.value;

    const float transparency = surface.transparency.value;
    bool alphaUsed = false, wireframeUsed = false, cullUsed = false;
    // Plain blending applies when the refractive index is exactly 1. Any other index leaves
    // transparency to the refraction branch below, so the two do not both act on one surface.
    if (transparency != 0.0f && material.Refraction == 1.0f) {
        alpha.SetName(name + "_AS");
        alpha.BlendEnabled = true;
        alphaUsed = true;
        material.Alpha = 1.0f - transparency;
    }
    if (surface.lineEnabled != 0) {
        wireframe.SetName(name + "_WS");
        wireframe.Enabled = true;
        wireframeUsed = true;
    }
    if (surface.sides == 3 && MediaManager::GetBoolPref("LW_USE_DOUBLESIDED")) {
        cull.SetName(name + "_CS");
        cull.Enabled = false;
        cullUsed = true;
    }

    if (material.Reflectance > 0.0f && MediaManager::GetBoolPref("LW_USE_REFLECTIONS")) {
        ObjectPointer<TextureAtom> atom =
            MakeEnvironmentAtom<PlanarReflectionAtom, CubicReflectionAtom>(
                name, "_PRefl", "_CRefl", surface.reflectionOptions, surface.reflectionImage,
                surface.reflectionBlur.value, clips);
        if (atom) builder->EnvironmentAtoms.push_back(atom);
    }
    if (material.Refraction != 1.0f && transparency > 0.0f &&
        MediaManager::GetBoolPref("LW_USE_REFRACTIONS")) {
        ObjectPointer<TextureAtom> atom =
            MakeEnvironmentAtom<PlanarRefractionAtom, CubicRefractionAtom>(
                name, "_PRefr", "_CRefr", surface.transparencyOptions, surface.transparencyImage,
                surface.refractionBlur.value, clips);
        // The material turns transparent only together with a refraction atom. With refractions
        // switched off or an unsupported option, its alpha stays as it was set above.
        if (atom) {
            material.Alpha = 1.0f - transparency;
            builder->EnvironmentAtoms.push_back(atom);
        }
    }

    // Registration waits until here because the refraction branch can still change the material's
    // alpha. The material is registered for any surface, the other states only when something
    // above used them.
    builder->GlobalStates.push_back(RegisterState(name + "_MS", &material));
    if (alphaUsed) builder->GlobalStates.push_back(RegisterState(name + "_AS", &alpha));
    if (wireframeUsed) builder->GlobalStates.push_back(RegisterState(name + "_WS", &wireframe));
    if (cullUsed) builder->GlobalStates.push_back(RegisterState(name + "_CS", &cull));
    return builder;
}

}  // namespace QOR
