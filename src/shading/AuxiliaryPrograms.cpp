// The renderer's auxiliary effects: core effects without a geometry that the draw pipeline
// and the extra passes look up by name, each holding one default atom with a fixed program
// pair: "AuxEmpty" (effects without atoms: the neutral pair), "AuxChecker" (effects that
// cannot be drawn: every other 8 x 8 pixel cell killed, the rest magenta), "AuxZOnly"
// (depth-only passes) and the four programs of each planar falloff pass (the eye-space
// distance to the plane, or the length of the eye ray beyond it, per vertex or per pixel,
// scaled by the falloff: program.local[0] is the plane, program.local[1].w the reciprocal
// falloff, program.local[2] a point of the plane). Only a renderer that owns its capability
// profile builds them; sharing renderers use its effects.
#include "renderer/Renderer.h"
#include "shading/CoreEffect.h"
#include "shading/DefaultAtom.h"
#include "shading/ProgramSnippets.h"
#include "shading/RenderingCaps.h"

namespace QOR {

namespace {

// The constant ids of a planar falloff pass: the plane, the falloff and the plane's point.
struct PlanarIds {
    int plane;
    int falloff;
    int origin;
};

constexpr PlanarIds REFRACTION_IDS = {162, 161, 163};
constexpr PlanarIds REFLECTION_IDS = {169, 168, 170};

struct Auxiliary {
    const char* effect;
    const char* atom;
    const std::string& (*vertex)();
    const std::string& (*pixel)();
    // Constants of the vertex (or else the pixel) program: plane at 0, falloff at 1, and
    // with withOrigin the plane's point at 2.
    const PlanarIds* ids;
    bool vertexConstants;
    bool withOrigin;
};

using S = ProgramSnippets;

const Auxiliary PLANAR[] = {
    {"AuxPlanarRefractionDistanceVertex", "PlanarRefractionDistanceVertex",
     &S::PlanarDistanceVertexProgram, &S::PassColorFragmentProgram, &REFRACTION_IDS, true, true},
    {"AuxPlanarRefractionDistancePixel", "PlanarRefractionDistancePixel",
     &S::PlanarEyePositionVertexProgram, &S::PlanarDistanceFragmentProgram, &REFRACTION_IDS, false,
     true},
    {"AuxPlanarRefractionIntersectionVertex", "PlanarRefractionIntersectionVertex",
     &S::PlanarIntersectionVertexProgram, &S::PassColorFragmentProgram, &REFRACTION_IDS, true,
     false},
    {"AuxPlanarRefractionIntersectionPixel", "PlanarRefractionIntersectionPixel",
     &S::PlanarIntersectionEyeVertexProgram, &S::PlanarIntersectionFragmentProgram, &REFRACTION_IDS,
     false, false},
    {"AuxPlanarReflectionDistanceVertex", "PlanarReflectionDistanceVertex",
     &S::PlanarDistanceVertexProgram, &S::PassColorFragmentProgram, &REFLECTION_IDS, true, true},
    {"AuxPlanarReflectionDistancePixel", "PlanarReflectionDistancePixel",
     &S::PlanarEyePositionVertexProgram, &S::PlanarDistanceFragmentProgram, &REFLECTION_IDS, false,
     true},
    {"AuxPlanarReflectionIntersectionVertex", "PlanarReflectionIntersectionVertex",
     &S::PlanarIntersectionVertexProgram, &S::PassColorFragmentProgram, &REFLECTION_IDS, true,
     false},
    {"AuxPlanarReflectionIntersectionPixel", "PlanarReflectionIntersectionPixel",
     &S::PlanarIntersectionEyeVertexProgram, &S::PlanarIntersectionFragmentProgram, &REFLECTION_IDS,
     false, false},
};

}  // namespace

void Renderer::LoadAuxiliaryPrograms() {
    if (!m_ownsCaps) return;
    // Builds one effect around its default atom and compiles it; a second load without a
    // release keeps the effect it made first.
    const auto build = [this](const char* effectName, DefaultAtom* atom, bool fragmentPosition) {
        ObjectPointer<DefaultAtom> held = atom;
        if (m_auxiliaryEffects.count(effectName)) return;
        ObjectPointer<CoreEffect> effect = new CoreEffect(effectName, nullptr);
        m_auxiliaryEffects[effectName] = effect;
        effect->UsesFragmentPosition = effect->FenceDepthFromPosition = fragmentPosition;
        // The effect is this renderer's, whichever API is current while it loads: its
        // programs are told apart from the other API's by what this renderer translates.
        effect->IsDirect3D9 = m_apiKind == RA_D3D;
        effect->AddAtom(atom);
        effect->Compile(this);
    };

    build("AuxEmpty", new DefaultAtom("AuxEmpty"), false);

    auto* checker = new DefaultAtom("AuxChecker");
    checker->SetVertexProgramText(S::EmptyVertexProgram());
    checker->SetPixelProgramText(S::CheckerFragmentProgram());
    build("AuxChecker", checker, false);

    // Depth only: Direct3D 9 without depth textures writes depth into colour.
    auto* depth = new DefaultAtom("AuxZOnly");
    depth->SetVertexProgramText(S::EmptyVertexProgram());
    bool depthFromPosition = false;
    if (m_apiKind == RA_D3D) {
        depthFromPosition = m_caps->GetCapability(CT_TEXDEPTH) == 0;
        depth->SetPixelProgramText(depthFromPosition ? S::DepthToColorFragmentProgram()
                                                     : S::EmptyFragmentProgram());
    } else {
        depth->SetPixelProgramText(m_vendor == RV_NVIDIA ? S::EmptyFragmentProgram()
                                                         : S::BlackFragmentProgram());
    }
    build("AuxZOnly", depth, depthFromPosition);

    for (const Auxiliary& row : PLANAR) {
        auto* atom = new DefaultAtom(row.atom);
        atom->SetVertexProgramText(row.vertex());
        atom->SetPixelProgramText(row.pixel());
        const auto add = [&](int id, int reg) {
            const ProgramConstant constant(id, reg, 1);
            if (row.vertexConstants) {
                atom->AddVertexConstant(constant);
            } else {
                atom->AddPixelConstant(constant);
            }
        };
        add(row.ids->plane, 0);
        add(row.ids->falloff, 1);
        if (row.withOrigin) add(row.ids->origin, 2);
        build(row.effect, atom, false);
    }
    for (auto& [name, effect] : m_auxiliaryEffects) effect->Revalidate();
}

void Renderer::ReleaseAuxiliaryPrograms() {
    if (!m_ownsCaps) return;
    m_auxiliaryEffects.clear();
}

}  // namespace QOR
