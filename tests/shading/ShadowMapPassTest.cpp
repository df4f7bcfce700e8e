// The shadow-map pass: the map bound as the render target, the scene drawn depth-only through
// the shadow camera (or six cube faces into the atlas), and every renderer state the pass
// touches as it was before; a static map drawn once; an atom whose scene died draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Texture.h"
#include "graphics/WireframeState.h"
#include "math/Math.h"
#include "object/StringTree.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "shading/ShadowLightingAtom.h"
#include "support/PassTestSupport.h"

namespace QOR {
namespace {

using Lines = std::vector<std::string>;

// The fixture supplies a complete small pass: a one-triangle scene, a shadow camera and an atom
// waiting to draw. The member initialisers below run before the constructor body, so the body
// finds the objects made and merely connects them.
class ShadowMapPass : public QOR::Test::PassFixture {
protected:
    ShadowMapPass() {
        // The raw pointer comes from a temporary. The member takes its own reference before the
        // temporary goes at the end of the statement.
        caster = QOR::Test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "caster").Get();
        scene->AttachChild(caster);
        scene->UpdateGS(0.0, true);
        camera->SetFrame(Vector3f(0.2f, 0.2f, -5), Vector3f(0, 0, -1), Vector3f(0, 1, 0),
                         Vector3f(-1, 0, 0));
        camera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        atom->SetScene(scene);
        atom->SetShadowCamera(camera);
        // The texture's name is what the log prints for the frame buffer, as in "FrameBuffer
        // Enable shadow".
        texture = new Texture("shadow", atom->GetShadowImage());
        atom->SetShadowTexture(texture);
        // A dynamic map may be redrawn and keeps its frame buffer between passes; tests of the
        // static case switch this off.
        atom->Dynamic = true;
        // This is the request to draw. With the flag set, RenderShadowMap returns without touching
        // the renderer.
        atom->UpToDate = false;
    }
    ObjectPointer<Node> scene = new Node;
    ObjectPointer<Geometry> caster;
    ObjectPointer<Camera> camera = new Camera(true);
    ObjectPointer<Light> light = new Light(Light::LT_POINT);
    ObjectPointer<Texture> texture;
    // Declared after the light because its initialiser uses it, and members are initialised in the
    // order of declaration.
    ObjectPointer<ShadowLightingAtom> atom = new ShadowLightingAtom("sun", light);
};

TEST_F(ShadowMapPass, DrawsTheSceneDepthOnlyIntoTheMapAndRestoresTheRenderer) {
    // Real states are bound beforehand so that there is something to put back; a pass that merely
    // reset them to nothing would otherwise look correct.
    ObjectPointer<WireframeState> wireframe = new WireframeState;
    wireframe->Enabled = true;
    renderer.SetWireframeState(wireframe);
    ObjectPointer<PolygonOffsetState> offset = new PolygonOffsetState;
    renderer.SetPolygonOffsetState(offset);
    atom->POScale = 2.0f;
    atom->POBias = 4.0f;
    // The setup calls above are logged as well, so the log is emptied before the pass. The
    // snapshot is taken after the states are bound, since those are what must return.
    renderer.Clear();
    const QOR::Test::RendererSnapshot before(renderer);

    atom->RenderShadowMap(&renderer);
    EXPECT_EQ(renderer.Drawn, (Lines{"caster"}));
    // The offset the pass draws with is a named state of the renderer, separate from the one bound
    // above. It takes its scale and bias from the atom.
    const auto* preset = static_cast<PolygonOffsetState*>(renderer.FindNamedState("PolygonOffset"));
    EXPECT_EQ(preset->Scale, 2.0f);
    EXPECT_EQ(preset->Bias, 4.0f);
    // Bound, cleared, drawn colourless through the offset, then everything put back.
    EXPECT_EQ(Trace({"FrameBuffer", "ClearZBuffer", "SetColorMask", "SetWireframeState",
                     "SetPolygonOffsetState", "DrawElements"}),
              (Lines{"FrameBuffer Enable shadow", "ClearZBuffer", "SetWireframeState",
                     "SetPolygonOffsetState PolygonOffset", "SetColorMask 0000", "DrawElements",
                     "SetColorMask 1111", "SetPolygonOffsetState", "SetWireframeState",
                     "FrameBuffer Disable"}));
    // The pass swaps which state is bound. Switching off the caller's own object instead would
    // change it for whoever shares it.
    EXPECT_TRUE(wireframe->Enabled);
    EXPECT_EQ(QOR::Test::RendererSnapshot(renderer).Differences(before), "");
    EXPECT_TRUE(atom->UpToDate);
    EXPECT_TRUE(atom->GetUpdateDone());
    EXPECT_EQ(atom->GetRenderer(), &renderer);
    EXPECT_NE(atom->GetFrameBuffer(), nullptr);  // a dynamic map keeps its target

    // Up to date: nothing happens until the flag is cleared again.
    renderer.Clear();
    atom->RenderShadowMap(&renderer);
    EXPECT_TRUE(renderer.Log.empty());
}

TEST_F(ShadowMapPass, AStaticMapIsDrawnOnceAndFreesItsTarget) {
    atom->Dynamic = false;
    atom->RenderShadowMap(&renderer);
    EXPECT_EQ(renderer.Drawn, (Lines{"caster"}));
    EXPECT_EQ(atom->GetFrameBuffer(), nullptr);
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Destroyed(), 1);

    // Clearing the flag alone does not bring a static map back: the finished-update mark still
    // stands, so the pass draws nothing and sets the flag again.
    renderer.Clear();
    atom->UpToDate = false;
    atom->RenderShadowMap(&renderer);
    EXPECT_TRUE(renderer.Drawn.empty());
    EXPECT_TRUE(atom->UpToDate);

    // Dropping the mark as well allows one more drawing. Two buffers were made in total, one for
    // each real drawing; the skipped pass made none.
    atom->ResetUpdateDone();
    atom->UpToDate = false;
    atom->RenderShadowMap(&renderer);
    EXPECT_EQ(renderer.Drawn, (Lines{"caster"}));
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Created(), 2);
}

TEST_F(ShadowMapPass, CubeFacesDrawMirroredFirstAndReverseCullingOnlyWhereItChanges) {
    atom->SetCubic(true);
    atom->UpToDate = false;
    const QOR::Test::RendererSnapshot before(renderer);
    atom->RenderShadowMap(&renderer);
    // Faces 1, 2, 5 (mirrored) draw as they are, faces 0, 3, 4 reversed; one clear of the
    // whole atlas.
    EXPECT_EQ(Trace({"ClearZBuffer", "SetViewport", "SetCullState", "FrameBuffer"}),
              (Lines{"FrameBuffer Enable shadow", "ClearZBuffer", "SetViewport", "SetViewport",
                     "SetViewport", "SetViewport", "SetCullState", "SetViewport", "SetViewport",
                     "SetCullState", "FrameBuffer Disable"}));
    EXPECT_EQ(QOR::Test::RendererSnapshot(renderer).Differences(before), "");
    // Reversal for single faces must not leak into the atom's own setting, or the next pass would
    // start the wrong way round.
    EXPECT_FALSE(atom->Reverse);
    // The last face drawn is POSITIVE_Z; the faces are widened by one texel.
    Camera* cube = atom->GetCubeCamera();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDVector(), Vector3f(0, 0, -1));
    EXPECT_EQ(cube->GetLocation(), camera->GetLocation());
    float fov = 0, aspect = 0, dMin = 0, dMax = 0;
    ASSERT_TRUE(cube->GetFrustum(fov, aspect, dMin, dMax));
    // A plain face spans 90 degrees, a half-angle tangent of 1. With 64/63 the 64 texels are 2/63
    // wide each, so 63 of them cover the 90 degrees and one is spare; the angle comes to about
    // 90.9 degrees.
    EXPECT_NEAR(fov, 2.0f * std::atan(64.0f / 63.0f) * Math<float>::RAD_TO_DEG, 1e-3f);
    EXPECT_NEAR(aspect, 1.0f, 1e-6f);

    // Two faces only: each cleared in its cell, no whole clear, both with one culling.
    atom->UpdateMask = ShadowLightingAtom::POSITIVE_Y | ShadowLightingAtom::NEGATIVE_Z;
    atom->UpToDate = false;
    renderer.Clear();
    atom->RenderShadowMap(&renderer);
    // Clearing goes cell by cell because the atlas still holds the four faces left out of the
    // mask, and a whole clear would wipe their depths.
    EXPECT_EQ(Trace({"ClearZBuffer", "SetViewport", "SetCullState"}),
              (Lines{"SetViewport", "ClearZBufferRect", "SetViewport", "ClearZBufferRect"}));
    EXPECT_EQ(cube->GetDVector(), Vector3f(0, 0, 1));  // NEGATIVE_Z was drawn last
}

TEST_F(ShadowMapPass, AnAtomWhoseSceneDiedDrawsNothing) {
    // The fixture holds the last references to the node and the mesh. The atom's scene link adds
    // none, so both are gone after these lines and the link has to read as null.
    scene = nullptr;
    caster = nullptr;
    EXPECT_EQ(atom->GetScene(), nullptr);
    EXPECT_FALSE(atom->HasShadow());
    const QOR::Test::RendererSnapshot before(renderer);
    atom->RenderShadowMap(&renderer);
    // The request counts as served although nothing was drawn, so later frames do not try again.
    EXPECT_TRUE(atom->UpToDate);
    EXPECT_TRUE(renderer.Log.empty());
    EXPECT_EQ(QOR::Test::RendererSnapshot(renderer).Differences(before), "");
}

TEST_F(ShadowMapPass, WithoutADepthTargetNothingIsDrawnAndNothingChanges) {
    // With null entries for this renderer type no frame buffer can be created, which stands for
    // hardware without a depth target.
    FrameBuffer::SetFunctions(RT_OPENGL, nullptr, nullptr, nullptr);
    const QOR::Test::RendererSnapshot before(renderer);
    atom->RenderShadowMap(&renderer);
    EXPECT_TRUE(renderer.Drawn.empty());
    EXPECT_EQ(atom->GetFrameBuffer(), nullptr);
    EXPECT_EQ(QOR::Test::RendererSnapshot(renderer).Differences(before), "");
}

TEST_F(ShadowMapPass, ASizeChangeFreesTheTargetAndAsksForANewMap) {
    atom->RenderShadowMap(&renderer);
    ASSERT_NE(atom->GetFrameBuffer(), nullptr);
    // One value differing is a change; a repeated pair is not.
    struct Case {
        int width, height;
        bool changes;
    };
    // The rows depend on their order, as each starts from the size the previous one left. 64 to 32
    // changes the width alone, the repeated pair changes nothing, and a width of 0 is refused, so
    // 32 x 128 is still in force after the loop.
    for (const Case& c :
         {Case{64, 128, true}, Case{32, 128, true}, Case{32, 128, false}, Case{0, 16, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Two passes with the flag cleared between them leave a finished map and a live buffer,
        // whatever the previous row did. Without that start the checks after SetBounds would prove
        // nothing.
        atom->RenderShadowMap(&renderer);
        atom->UpToDate = false;
        atom->RenderShadowMap(&renderer);
        ASSERT_TRUE(atom->GetUpdateDone());
        atom->SetBounds(c.width, c.height);
        EXPECT_EQ(!atom->GetUpdateDone(), c.changes);
        EXPECT_EQ(atom->GetFrameBuffer() == nullptr, c.changes);
    }
    EXPECT_EQ(atom->Width, 32);
    EXPECT_EQ(atom->Height, 128);
    EXPECT_EQ(atom->GetShadowImage()->GetWidth(), 32);
    EXPECT_EQ(atom->GetShadowImage()->GetHeight(), 128);
}

TEST_F(ShadowMapPass, TheMapIsNamedAfterTheAtomsIdentifier) {
    EXPECT_EQ(atom->GetShadowImage()->GetName(), "SHDW_" + std::to_string(atom->GetID()));
    EXPECT_EQ(atom->GetShadow()->ImageName, atom->GetShadowImage()->GetName());
    // The searches reach the shadow texture atom, the camera and the texture.
    EXPECT_EQ(atom->GetObjectByName(atom->GetShadow()->GetName()), atom->GetShadow());
    EXPECT_EQ(atom->GetObjectByID(camera->GetID()), camera.Get());
    std::vector<Object*> found;
    atom->GetAllObjectsByName("shadow", found);
    EXPECT_EQ(found, std::vector<Object*>{texture.Get()});
}

TEST_F(ShadowMapPass, AClonedSceneCastsIntoTheClonesMapAndTheTreeListsTheSettings) {
    // Cloned with its scene, the atom draws the copy through the copied camera.
    scene->AttachShadingAtom(atom);
    ObjectPointer<Object> copy;
    Object::Clone(scene, copy);
    auto* root = DynamicCast<Node>(copy.Get());
    ASSERT_NE(root, nullptr);
    auto* clone = DynamicCast<ShadowLightingAtom>(root->GetShadingAtom(0));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, atom.Get());
    EXPECT_EQ(clone->GetScene(), root);
    // The name uses the clone's own ID; sharing the original's name would mix up the two maps.
    EXPECT_EQ(clone->GetShadowImage()->GetName(), "SHDW_" + std::to_string(clone->GetID()));

    atom->POBias = 2.0f;
    const std::unique_ptr<StringTree> tree = atom->SaveStrings();
    EXPECT_EQ(tree->GetLine(0), "QOR.ShadowLightingAtom <sun>");
    EXPECT_EQ(tree->GetLine(1), "updateMask = 63");
    // A search from position 0 that must return 0 is a test for a prefix, so the digits printed
    // after the 2 are left open.
    EXPECT_EQ(tree->GetLine(4).rfind("POBias = 2", 0), 0u) << tree->GetLine(4);
    EXPECT_EQ(tree->GetLine(tree->GetLineQuantity() - 1),
              "sceneID = " + std::to_string(scene->GetID()));
    ASSERT_EQ(tree->GetChildQuantity(), 3);
    EXPECT_EQ(tree->GetChild(1)->GetLine(0), "shadowTexAtom");
    EXPECT_EQ(tree->GetChild(2)->GetLine(0), "shadowCamera");
}

}  // namespace
}  // namespace QOR
