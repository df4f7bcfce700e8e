// The core effect the renderer benchmarks give each mesh: one shared pair of program texts,
// a lighting and a texture atom, four computed vertex constants (the world-view-projection
// matrix in the given form at registers 0 to 3, the world matrix at 4 to 7, the material's
// diffuse colour at 8, light 0's direction at 9) and one fixed constant at 10.
#pragma once

#include <string>

#include "graphics/PixelShader.h"
#include "graphics/ProgramConstant.h"
#include "graphics/VertexShader.h"
#include "scene/TriMesh.h"
#include "shading/CoreEffect.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"

namespace QOR::Bench {

inline void AttachBenchCore(TriMesh* mesh, LightingAtom* lighting, TextureAtom* texture,
                            const std::string& vertexText, const std::string& pixelText,
                            int wvpForm, const Vector4f& fixed) {
    ObjectPointer<CoreEffect> core = new CoreEffect("Bench", mesh);
    core->SetVShader(0, new VertexShader(vertexText));
    core->SetPShader(0, new PixelShader(pixelText));
    core->AddAtom(lighting);
    core->AddAtom(texture);
    core->GetPShader(0)->SetTextureQuantity(core->GetTextureSlotQuantity());
    core->VRCs.emplace_back(ProgramConstant::MatrixType(5, wvpForm), 0, 4);
    core->VRCs.emplace_back(ProgramConstant::MatrixType(0, 0), 4, 4);
    core->VRCs.emplace_back(ProgramConstant::MATERIAL_DIFFUSE, 8, 1);
    core->VRCs.emplace_back(ProgramConstant::LightType(0, 3), 9, 1);
    core->VNCs.emplace_back(10, fixed);
    mesh->AttachEffect(core);
}

}  // namespace QOR::Bench
