// CoreEffect::Compile: the outline of a compilation. The effect adopts the compiling
// renderer, collects the enabled atoms in force on its geometry, sizes the pixel shader's
// texture list to the texture slots, and is named so that the renderer does not compile it
// again. The program texts are written by the program generator; until it runs the shaders
// keep their placeholder names, which name no program.
#include <cstdio>

#include "graphics/GlobalState.h"
#include "graphics/MaterialState.h"
#include "renderer/Renderer.h"
#include "scene/Geometry.h"
#include "shading/CoreEffect.h"
#include "shading/ShadingAtom.h"

namespace QOR {

bool CoreEffect::Compile(Renderer* renderer) {
    if (!Configured) OwnerRenderer = renderer;
    if (m_geometry) {
        Reset();
        if (!PerPixelLocked) PerPixel = m_geometry->CorePerPixel;
        PerPixelHalfPrecision = m_geometry->CorePerPixelHalfPrecision;
        SpecularClamp = m_geometry->CoreSpecularClamp;
        PlanarLODTexture = m_geometry->CorePlanarLODTexture;
        for (int i = 0; i < m_geometry->GetShadingAtomQuantity(true); ++i) {
            ShadingAtom* atom = m_geometry->GetShadingAtom(i, true);
            if (atom && atom->Enabled) AddAtom(atom);
        }
    }
    Material = m_geometry ? DynamicCast<MaterialState>(m_geometry->GetState(GlobalState::MATERIAL))
                          : nullptr;
    if (!Material && renderer) Material = renderer->GetMaterialState();
    if (PixelShader* pixel = GetPShader(0)) pixel->SetTextureQuantity(int(TextureIndices.size()));
    Configured = true;
    if (Atoms.empty()) return true;

    char name[512];
    if (m_geometry) {
        std::snprintf(name, sizeof name, "CoreFX_%s_%d", m_geometry->GetName().c_str(),
                      int(m_geometry->GetID()));
    } else {
        std::snprintf(name, sizeof name, "CoreFX_UBER_%d", int(GetID()));
    }
    SetName(name);
    return true;
}

}  // namespace QOR
