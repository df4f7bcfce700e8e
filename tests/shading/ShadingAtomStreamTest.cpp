// The records of the shading atoms: every atom kind saves, sizes and loads back, empty and
// with its settings filled in.
#include <gtest/gtest.h>

#include "scene/Camera.h"
#include "scene/Light.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/DefaultAtom.h"
#include "shading/LightingAtom.h"
#include "shading/ReflectionAtom.h"
#include "shading/RefractionAtom.h"
#include "shading/TextureAtom.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

void FillTextureAtom(TextureAtom& object) {
    object.SetName("stone");
    object.ImageName = "stone.png";
    object.BlendMode = TextureAtom::BM_ADD;
    object.CubemapProfile = TextureAtom::CP_NORMAL;
    object.Filter = 3;
    object.Anisotropy = 2;
    object.Wrap[0] = 0;
    object.Wrap[2] = 3;
    object.Negate = true;
    object.BorderColor = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    object.CoordUnit = 2;
}

QOR_STREAM_SAMPLE(TextureAtom) { FillTextureAtom(object); }

QOR_STREAM_SAMPLE(BumpAtom) {
    FillTextureAtom(object);
    object.ParallaxRatio = 0.04f;
    object.BumpStrength = 1.5f;
}

QOR_STREAM_SAMPLE(AlterMaterialAtom) {
    FillTextureAtom(object);
    object.SetAlterSource(AlterMaterialAtom::AS_RGB, AlterMaterialAtom::AT_SPECULAR);
    object.SetAlterSource(AlterMaterialAtom::AS_A, AlterMaterialAtom::AT_SHININESS);
}

// A plain environment atom's record is its texture record: the image it samples by name.
QOR_STREAM_SAMPLE(ReflectionAtom) { FillTextureAtom(object); }
QOR_STREAM_SAMPLE(RefractionAtom) { FillTextureAtom(object); }

QOR_STREAM_SAMPLE(DefaultAtom) {
    object.SetName("fixed");
    object.VertexProgramText = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    object.PixelProgramText = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    object.VNCs.emplace_back(3, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    object.PNCs.emplace_back(0, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    object.AddVertexConstant(ProgramConstant(ProgramConstant::MatrixType(0, 0), 0, 4));
    object.AddPixelConstant(ProgramConstant(ProgramConstant::LightType(0, 0), 2, 1));
}

// A projector: the light, the projected atom and the projection camera travel as links.
ObjectPointer<LightingAtom> DefaultLightingAtom() { return new LightingAtom; }
ObjectPointer<LightingAtom> Projector() {
    ObjectPointer<LightingAtom> atom = new LightingAtom("projector", new Light(Light::LT_SPOT));
    atom->SetProjection(new Camera(true), "slide.png");
    atom->RemoveBackProjection = true;
    atom->SaveDiffuse = 0.25f;
    return atom;
}
[[maybe_unused]] const bool g_lightingAtomSample =
    Test::RegisterStreamSample<LightingAtom>(&DefaultLightingAtom, &Projector);

}  // namespace
}  // namespace QOR
