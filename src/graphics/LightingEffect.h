// LightingEffect: lights a geometry with the lights in force on it, one pass per light, the
// passes after the first added on top of each other. The scene's render-state update owns
// one per lit geometry: it attaches the lights in force and calls Configure. The passes are
// built from shader names only ("L1a", "L1d", "L1p", "L1s" by light type, "PassThrough4",
// "Material" without lights); the program catalogs resolve them like every shader effect's.
//
// Configure orders the passes by light type (ambient, directional, point, spot; attach
// order within a type) and remembers which light each pass was built for, so that drawing
// binds every pass to its own light. A light whose type is none of the four gets no pass.
//
// Streams as a ShaderEffect; the lights are neither saved nor searched, so a loaded
// lighting effect has none until they are attached again.
#pragma once

#include <vector>

#include "graphics/ShaderEffect.h"
#include "math/ColorRGB.h"
#include "scene/Light.h"

namespace QOR {

class LightingEffect : public ShaderEffect {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // One pass (empty shaders, default blending), no lights.
    LightingEffect();
    ~LightingEffect() override;

    // Appends the light (counted) unless it is listed already or null.
    void AttachLight(Light* light);
    // Removes the light's entry; false when it is not listed.
    bool DetachLight(Light* light);
    void DetachAllLights();
    int GetLightQuantity() const { return int(m_lights.size()); }
    Light* GetLight(int i) const;
    // The light that pass `pass` was configured for, or null.
    Light* GetPassLight(int pass) const;

    // Rebuilds every pass from the light list: without lights one pass of "Material" and
    // "PassThrough4"; otherwise one pass per light, the passes after the first adding
    // (SBF_ONE, DBF_ONE), each with the vertex shader of its light's type and
    // "PassThrough4".
    void Configure();

    // The pass's blending; then on the renderer's current material pass 0 remembers the
    // emissive colour and later passes set it to black; the renderer's light slot 0 takes
    // the pass's light.
    void SetGlobalState(int pass, Renderer* renderer, bool primaryEffect) override;
    // The blending back; light slot 0 emptied; after the last pass the remembered emissive
    // colour returns.
    void RestoreGlobalState(int pass, Renderer* renderer, bool primaryEffect) override;

    // The type line of "De4.LightingEffect"; the ShaderEffect tree as the only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    // ShaderEffect's; a lighting clone shares this effect's lights and is configured.
    void CloneData(Object* clone, CloneMap* map) const override;
    // Lights cloned in the same operation replace the originals (then Configure again).
    void RelinkClone(CloneMap* map) override;

    const ColorRGB& GetSavedEmissive() const { return m_savedEmissive; }

    // The vertex-shader names by light type, and the names of the pass without lights.
    static constexpr const char* LIGHT_SHADER_NAMES[Light::LT_QUANTITY] = {"L1a", "L1d", "L1p",
                                                                           "L1s"};
    static constexpr const char* MATERIAL_SHADER_NAME = "Material";
    static constexpr const char* PASS_THROUGH_SHADER_NAME = "PassThrough4";

private:
    ColorRGB m_savedEmissive;
    bool m_emissiveSaved = false;
    std::vector<ObjectPointer<Light>> m_lights;
    // Per pass, the light Configure built it for (none without lights).
    std::vector<ObjectPointer<Light>> m_passLights;
};

}  // namespace QOR
