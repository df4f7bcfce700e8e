// The renderer's auxiliary effects: core effects without a geometry that the draw pipeline
// and the extra passes look up by name: "AuxEmpty" (effects without atoms), "AuxChecker"
// (effects that cannot be drawn), "AuxZOnly" (depth-only passes) and the four programs of
// each planar falloff pass. Only a renderer that owns its capability profile builds them;
// sharing renderers use its effects.
//
// The effects are made in their fixed order, compiled once and revalidated. The default
// atoms that carry their program texts are not built yet: until they are, the effects
// compile without atoms and name no programs.
#include "renderer/Renderer.h"
#include "shading/CoreEffect.h"

namespace QOR {

namespace {

constexpr const char* AUXILIARY_NAMES[] = {
    "AuxEmpty",
    "AuxChecker",
    "AuxZOnly",
    "AuxPlanarRefractionDistanceVertex",
    "AuxPlanarRefractionDistancePixel",
    "AuxPlanarRefractionIntersectionVertex",
    "AuxPlanarRefractionIntersectionPixel",
    "AuxPlanarReflectionDistanceVertex",
    "AuxPlanarReflectionDistancePixel",
    "AuxPlanarReflectionIntersectionVertex",
    "AuxPlanarReflectionIntersectionPixel",
};

}  // namespace

void Renderer::LoadAuxiliaryPrograms() {
    if (!m_ownsCaps) return;
    for (const char* name : AUXILIARY_NAMES) {
        // A second load without a release keeps the effects it made first.
        if (m_auxiliaryEffects.count(name)) continue;
        ObjectPointer<CoreEffect> effect = new CoreEffect(name, nullptr);
        m_auxiliaryEffects[name] = effect;
        effect->Compile(this);
    }
    for (auto& [name, effect] : m_auxiliaryEffects) effect->Revalidate();
}

void Renderer::ReleaseAuxiliaryPrograms() {
    if (!m_ownsCaps) return;
    m_auxiliaryEffects.clear();
}

}  // namespace QOR
