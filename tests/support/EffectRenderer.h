// EffectRenderer: the recording renderer with the drawing state that effects read and
// write through EffectServices: the current alpha and material states and light slot 0.
// StateScope installs services over it (and the previous ones come back afterwards); each
// light-slot change is logged as "SetLight <name or none>".
#pragma once

#include <string>

#include "graphics/AlphaState.h"
#include "graphics/EffectServices.h"
#include "graphics/MaterialState.h"
#include "object/ObjectPointer.h"
#include "scene/Light.h"
#include "support/RecordingRenderer.h"

namespace QOR::Test {

class EffectRenderer : public RecordingRenderer {
public:
    EffectRenderer(int maxColors = 4, int maxTCoords = 8, int maxVImages = 4, int maxPImages = 16) {
        m_maxColors = maxColors;
        m_maxTCoords = maxTCoords;
        m_maxVShaderImages = maxVImages;
        m_maxPShaderImages = maxPImages;
    }

    void SetAlphaState(AlphaState* state) override {
        RecordingRenderer::SetAlphaState(state);
        Alpha = state;
    }

    ObjectPointer<AlphaState> Alpha;
    ObjectPointer<MaterialState> Material;
    ObjectPointer<Light> LightSlot;
};

class StateScope {
public:
    StateScope() : m_previous(EffectServices::Get()) {
        EffectServices services = m_previous;
        services.GetAlphaState = [](Renderer* r) -> AlphaState* {
            return static_cast<EffectRenderer*>(r)->Alpha.Get();
        };
        services.GetMaterialState = [](Renderer* r) -> MaterialState* {
            return static_cast<EffectRenderer*>(r)->Material.Get();
        };
        services.SetLight = [](Renderer* r, int slot, Light* light) {
            auto* renderer = static_cast<EffectRenderer*>(r);
            if (slot == 0) renderer->LightSlot = light;
            renderer->Log.push_back("SetLight " + (light ? light->GetName() : std::string("none")));
        };
        EffectServices::Install(services);
    }
    ~StateScope() { EffectServices::Install(m_previous); }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    EffectServices m_previous;
};

}  // namespace QOR::Test
