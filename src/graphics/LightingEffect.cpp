/*
 * Draws one geometry in one pass per light, or in a single material pass when no light counts.
 * Attaching and detaching edit only the light list; Configure then turns that list into shaders,
 * blending and a parallel list of lights per pass, so it has to run before a change shows. While
 * drawing, SetGlobalState and RestoreGlobalState bracket a pass, and they share the remembered
 * emissive colour from the first pass to the last. Cloning copies the list and configures the
 * copy.
 */
#include "graphics/LightingEffect.h"

#include <algorithm>

#include "graphics/EffectServices.h"
#include "graphics/MaterialState.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(LightingEffect, "De4.LightingEffect", ShaderEffect)
QOR_IMPLEMENT_FACTORY(LightingEffect)
QOR_REGISTER_FACTORY(LightingEffect)

LightingEffect::LightingEffect() : ShaderEffect(1) {}

LightingEffect::~LightingEffect() = default;

// Keeping duplicates out matters because a light listed twice would get two passes and be added
// twice to the picture.
void LightingEffect::AttachLight(Light* light) {
    if (!light) return;
    for (const ObjectPointer<Light>& listed : m_lights) {
        if (listed.Get() == light) return;
    }
    m_lights.emplace_back(light);
}

// The pass list keeps its own pointer to the light, so GetPassLight still answers a detached light
// until Configure runs.
bool LightingEffect::DetachLight(Light* light) {
    auto found =
        std::find_if(m_lights.begin(), m_lights.end(),
                     [&](const ObjectPointer<Light>& listed) { return listed.Get() == light; });
    if (!light || found == m_lights.end()) return false;
    m_lights.erase(found);
    return true;
}

void LightingEffect::DetachAllLights() { m_lights.clear(); }

Light* LightingEffect::GetLight(int i) const {
    return i >= 0 && i < GetLightQuantity() ? m_lights[size_t(i)].Get() : nullptr;
}

Light* LightingEffect::GetPassLight(int pass) const {
    return pass >= 0 && pass < int(m_passLights.size()) ? m_passLights[size_t(pass)].Get()
                                                        : nullptr;
}

void LightingEffect::Configure() {
    // Lights grouped by type, attach order kept within a type.
    std::vector<Light*> ordered;
    // One sweep of the list per type gives the grouping without a sort. Lights attached as point
    // A, ambient B, point C come out as B, A, C.
    for (int type = 0; type < Light::LT_QUANTITY; ++type) {
        for (const ObjectPointer<Light>& light : m_lights) {
            if (light && light->Type == type) ordered.push_back(light.Get());
        }
    }
    // Cleared before the early return, so that the pass without lights gets null from GetPassLight
    // and not a light of the previous configuration.
    m_passLights.clear();
    if (ordered.empty()) {
        SetPassQuantity(1);
        SetVShader(0, new VertexShader(MATERIAL_SHADER_NAME));
        SetPShader(0, new PixelShader(PASS_THROUGH_SHADER_NAME));
        return;
    }
    SetPassQuantity(int(ordered.size()));
    // Starts at 1 because pass 0 lays down the colour that the later passes add to; with a single
    // light the loop does nothing.
    for (int pass = 1; pass < GetPassQuantity(); ++pass) {
        AlphaState* state = GetBlending(pass);
        state->BlendEnabled = true;
        state->SrcBlend = AlphaState::SBF_ONE;
        state->DstBlend = AlphaState::DBF_ONE;
    }
    for (int pass = 0; pass < GetPassQuantity(); ++pass) {
        Light* light = ordered[size_t(pass)];
        // The type can index the name table directly, since the sweep above admitted only types
        // from 0 to LT_QUANTITY - 1.
        SetVShader(pass, new VertexShader(LIGHT_SHADER_NAMES[light->Type]));
        SetPShader(pass, new PixelShader(PASS_THROUGH_SHADER_NAME));
        m_passLights.emplace_back(light);
    }
}

void LightingEffect::SetGlobalState(int pass, Renderer* renderer, bool primaryEffect) {
    ShaderEffect::SetGlobalState(pass, renderer, primaryEffect);
    const EffectServices& services = EffectServices::Get();
    if (MaterialState* material =
            services.GetMaterialState ? services.GetMaterialState(renderer) : nullptr) {
        // The passes have to run in ascending order: pass 0 must read the colour before a later
        // pass blackens it.
        if (pass == 0) {
            m_savedEmissive = material->Emissive;
            m_emissiveSaved = true;
        } else {
            // Only the first pass contributes emission.
            material->Emissive = ColorRGB::BLACK;
        }
    }
    if (services.SetLight) services.SetLight(renderer, 0, GetPassLight(pass));
}

void LightingEffect::RestoreGlobalState(int pass, Renderer* renderer, bool primaryEffect) {
    ShaderEffect::RestoreGlobalState(pass, renderer, primaryEffect);
    const EffectServices& services = EffectServices::Get();
    if (services.SetLight) services.SetLight(renderer, 0, nullptr);
    // With three passes the colour returns after pass 2. The flag stays false when pass 0 found no
    // material, and then no stale colour is written back.
    if (pass == GetPassQuantity() - 1 && m_emissiveSaved) {
        if (MaterialState* material =
                services.GetMaterialState ? services.GetMaterialState(renderer) : nullptr) {
            material->Emissive = m_savedEmissive;
        }
        m_emissiveSaved = false;
    }
}

std::unique_ptr<StringTree> LightingEffect::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ShaderEffect::SaveStrings(nullptr));
    return tree;
}

void LightingEffect::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<LightingEffect> copy = new LightingEffect;
    copy->SetPassQuantity(GetPassQuantity());
    CloneData(copy, map);
    clone = copy.Get();
}

// Configure comes last because it builds the passes from the lights just attached, replacing the
// shaders of whatever the base class set up.
void LightingEffect::CloneData(Object* clone, CloneMap* map) const {
    ShaderEffect::CloneData(clone, map);
    auto* copy = DynamicCast<LightingEffect>(clone);
    if (!copy) return;
    for (const ObjectPointer<Light>& light : m_lights) copy->AttachLight(light);
    copy->Configure();
}

void LightingEffect::RelinkClone(CloneMap* map) {
    ShaderEffect::RelinkClone(map);
    if (!map) return;
    bool replaced = false;
    // Walks a copy because the loop body changes m_lights. A replaced light moves to the end: with
    // A and B listed and only A cloned, as A2, the list becomes B, A2, which can change the pass
    // order within a type.
    const std::vector<ObjectPointer<Light>> lights = m_lights;
    for (const ObjectPointer<Light>& light : lights) {
        if (!light) continue;
        Object** found = map->Find(light.Get());
        Light* cloneLight = found ? DynamicCast<Light>(*found) : nullptr;
        if (!cloneLight || cloneLight == light.Get()) continue;
        DetachLight(light);
        AttachLight(cloneLight);
        replaced = true;
    }
    if (replaced) Configure();
}

}  // namespace QOR
