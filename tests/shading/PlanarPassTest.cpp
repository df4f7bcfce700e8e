// The planar reflection and refraction pass: the target bound, cleared and drawn with the
// plane hidden, the camera mirrored (culling reversed) for a reflection only and put back
// exactly, nothing drawn from behind the plane or once the scene or plane died, and every
// renderer state as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/IndexBuffer.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "support/PassTestSupport.h"

namespace QOR {
namespace {

using Lines = std::vector<std::string>;

// The floor y = 0 (its normal points up), one triangle.
ObjectPointer<TriMesh> MakeFloor() {
    Attributes attributes;
    attributes.SetPChannels(3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, 3);
    // The order of the corners sets the normal: (0,0,1) x (1,0,0) = (0,1,0), upwards. With two
    // corners swapped the fixture's camera at height 2 would be behind the plane, and the side
    // check would stop the passes.
    const float corners[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) vertices->Position3(i)[k] = corners[i][k];
    }
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(3);
    for (int i = 0; i < 3; ++i) indices->GetIndices()[i] = i;
    ObjectPointer<TriMesh> floor = new TriMesh(vertices, indices);
    floor->SetName("floor");
    return floor;
}

// One scene shared by a reflection and a refraction atom. The member initialisers run before the
// constructor body, so floor, texture and both atoms exist when the body links them; each test
// then triggers the passes itself and reads the recording renderer.
class PlanarPass : public QOR::Test::PassFixture {
protected:
    PlanarPass() {
        // The temporary mesh pointer lives until the end of this statement, so ball holds its own
        // reference before the temporary lets go.
        ball = QOR::Test::MakeMesh({{0, 1, 4}, {1, 1, 4}, {0, 2, 4}}, "ball").Get();
        scene->AttachChild(floor);
        scene->AttachChild(ball);
        scene->UpdateGS(0.0, true);
        // The eye stands at height 2 on the side the floor's normal points to; the ball at z = 4
        // is nine units further along z.
        view->SetFrame(Vector3f(0.5f, 2, -5), Vector3f(0, 0, -1), Vector3f(0, 1, 0),
                       Vector3f(-1, 0, 0));
        // The casts give both pointers the common base type; a braced list of two different
        // pointer types would not deduce in a range-for.
        for (PlanarTargets* atom : {static_cast<PlanarTargets*>(mirror.Get()),
                                    static_cast<PlanarTargets*>(glass.Get())}) {
            // Neither the scene nor the plane is kept alive by this link: once the fixture drops
            // them, the atom reads null.
            atom->Scene = scene.Get();
            atom->SetPlane(floor);
            atom->SetTexture(texture);
            // A pass returns at once while this flag is set, so it has to be cleared before each
            // pass a test wants drawn.
            atom->UpToDate = false;
        }
    }
    // Reduces the log to the calls that frame a pass, in the order they were made, so that the
    // expected lists need not name every other renderer call.
    Lines PassTrace() const {
        return Trace({"FrameBuffer", "ClearZBuffer", "ClearBackBuffer", "SetColorMask",
                      "SetCullState", "DrawElements"});
    }

    ObjectPointer<Node> scene = new Node;
    ObjectPointer<TriMesh> floor = MakeFloor();
    ObjectPointer<Geometry> ball;
    ObjectPointer<Texture> texture = new Texture("target");
    // A width of 100 is not a power of two while 64 is, so this one atom covers both the rounded
    // side (128) and the untouched one (64).
    ObjectPointer<PlanarReflectionAtom> mirror = new PlanarReflectionAtom("mirror", 100, 64);
    ObjectPointer<PlanarRefractionAtom> glass = new PlanarRefractionAtom("glass", 64, 64);
};

// The trace also fixes the order of the clears and the colour mask: both clears come before mask
// 1110, which would otherwise keep the fourth channel from being cleared, and mask 1111 is back
// before the target is released.
TEST_F(PlanarPass, AMirrorDrawsTheSceneWithoutItsPlaneThroughTheMirroredCamera) {
    // Taken before the pass; the comparison below gives an empty text when no renderer state
    // differs.
    const QOR::Test::RendererSnapshot before(renderer);
    const Vector3f location = view->GetLocation();
    const Vector3f d = view->GetDVector(), u = view->GetUVector(), r = view->GetRVector();

    mirror->RenderReflection(&renderer);
    EXPECT_EQ(renderer.Drawn, (Lines{"ball"}));
    // Culling reversed around the mirrored draw only.
    EXPECT_EQ(PassTrace(), (Lines{"FrameBuffer Enable target", "ClearZBuffer", "ClearBackBuffer",
                                  "SetColorMask 1110", "SetCullState", "DrawElements",
                                  "SetColorMask 1111", "FrameBuffer Disable", "SetCullState"}));
    EXPECT_EQ(QOR::Test::RendererSnapshot(renderer).Differences(before), "");
    // Compared with ==, without a tolerance: a camera restored by mirroring it a second time could
    // fail here through rounding.
    EXPECT_EQ(view->GetLocation(), location);
    EXPECT_EQ(view->GetDVector(), d);
    EXPECT_EQ(view->GetUVector(), u);
    EXPECT_EQ(view->GetRVector(), r);
    // The floor is hidden during the pass. Whichever of the two settings does it, a value left
    // behind would make the floor vanish from later draws.
    EXPECT_EQ(floor->Culling, Spatial::CULL_DYNAMIC);
    EXPECT_EQ(floor->Visibility, Spatial::VM_VISIBLE);
    EXPECT_TRUE(mirror->UpToDate);
    EXPECT_EQ(mirror->Target.GetRenderer(), &renderer);
    // The clip plane is the floor in view space: a unit normal.
    const Vector3f normal(mirror->ClipPlane[0], mirror->ClipPlane[1], mirror->ClipPlane[2]);
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);

    // Drawn at most once until the flag is cleared.
    renderer.Clear();
    mirror->RenderReflection(&renderer);
    // An empty log means that even the target was not bound or cleared.
    EXPECT_TRUE(renderer.Log.empty());
}

TEST_F(PlanarPass, ARefractionKeepsTheCameraAndTheCulling) {
    const QOR::Test::RendererSnapshot before(renderer);
    glass->RenderRefraction(&renderer);
    EXPECT_EQ(renderer.Drawn, (Lines{"ball"}));
    // Not one cull state call is accepted, not even a change that is undone later.
    EXPECT_EQ(renderer.Lines("SetCullState"), Lines{});
    EXPECT_EQ(QOR::Test::RendererSnapshot(renderer).Differences(before), "");
}

TEST_F(PlanarPass, NothingIsDrawnFromBehindThePlaneUnlessTheSideIsNotChecked) {
    struct Case {
        float height;
        bool sideCheck;
        bool draws;
    };
    // Three eyes: below the floor with the check, exactly on it (height 0 counts as in front), and
    // below it with the check off.
    for (const Case& c :
         {Case{-0.5f, true, false}, Case{0.0f, true, true}, Case{-0.5f, false, true}}) {
        SCOPED_TRACE(std::to_string(c.height) + (c.sideCheck ? " checked" : ""));
        view->SetLocation(Vector3f(0.5f, c.height, -5));
        mirror->PlaneSideCheck = c.sideCheck;
        // The previous case left the flag set; without this line the later cases would draw
        // nothing whatever their side.
        mirror->UpToDate = false;
        renderer.Clear();
        mirror->RenderReflection(&renderer);
        // A pass refused by the side check also counts as done, so it is not tried again until the
        // flag is cleared.
        EXPECT_TRUE(mirror->UpToDate);
        EXPECT_EQ(renderer.Count("FrameBuffer Enable target"), c.draws ? 1 : 0);
    }
}

TEST_F(PlanarPass, AnAtomWhoseSceneOrPlaneDiedDrawsNothing) {
    // A mesh without triangles is refused; the plane stays.
    ObjectPointer<TriMesh> bare = new TriMesh;
    EXPECT_FALSE(mirror->SetPlane(bare.Get()));
    EXPECT_EQ(mirror->GetPlane(), floor.Get());

    // The scene and the fixture each hold the floor. Both references must go before the mesh dies
    // and GetPlane turns null.
    scene->DetachChild(floor);
    floor = nullptr;
    EXPECT_EQ(mirror->GetPlane(), nullptr);
    EXPECT_FALSE(mirror->IsReady());
    mirror->RenderReflection(&renderer);
    EXPECT_TRUE(renderer.Log.empty());

    scene = nullptr;
    ball = nullptr;
    EXPECT_EQ(glass->Scene.Get(), nullptr);
    glass->RenderRefraction(&renderer);
    EXPECT_TRUE(renderer.Log.empty());
    // The flag is set although there was nothing left to draw.
    EXPECT_TRUE(glass->UpToDate);
}

TEST_F(PlanarPass, TheTargetIsNamedAfterTheAtomAndRoundedToPowersOfTwo) {
    // The target image exists from construction, before any pass has run.
    ASSERT_NE(mirror->TargetImage, nullptr);
    EXPECT_EQ(mirror->ImageName, "PRFL_" + std::to_string(mirror->GetID()));
    EXPECT_EQ(glass->ImageName, "PRFR_" + std::to_string(glass->GetID()));
    EXPECT_EQ(mirror->ActualWidth, 128);
    EXPECT_EQ(mirror->ActualHeight, 64);
    EXPECT_EQ(mirror->TargetImage->GetWidth(), 128);
    // A target's pixels live in the frame buffer; a target made anew leaves the one it
    // replaces with its memory copy current.
    ObjectPointer<Image> first = mirror->TargetImage;
    EXPECT_FALSE(first->HasCpuData());
    ASSERT_TRUE(mirror->CreateTargetImage(*mirror, "PRFL_", false));
    EXPECT_NE(mirror->TargetImage, first);
    EXPECT_TRUE(first->HasCpuData());
    EXPECT_FALSE(mirror->TargetImage->HasCpuData());
    // The searches reach the texture the atom renders into.
    EXPECT_EQ(mirror->GetObjectByName("target"), texture.Get());
    EXPECT_EQ(glass->GetObjectByID(texture->GetID()), texture.Get());
}

TEST_F(PlanarPass, AClonesRenderTargetIsItsOwnAndItsLinksFollowTheClonedScene) {
    // Values chosen to tell copied settings from reset ones: the clone below keeps Carve and
    // PlaneSideCheck but has InheritSky back at true.
    mirror->Carve = true;
    mirror->InheritSky = false;
    mirror->PlaneSideCheck = false;
    ObjectPointer<Object> copy;
    Object::Clone(mirror, copy);
    auto* clone = DynamicCast<PlanarReflectionAtom>(copy.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->ImageName, "PRFL_" + std::to_string(clone->GetID()));
    ASSERT_NE(clone->TargetImage, nullptr);
    EXPECT_NE(clone->TargetImage, mirror->TargetImage);
    EXPECT_EQ(clone->ActualWidth, 128);
    EXPECT_EQ(clone->TargetTexture, nullptr);
    EXPECT_TRUE(clone->Carve);
    EXPECT_FALSE(clone->PlaneSideCheck);
    EXPECT_TRUE(clone->InheritSky);
    // Cloned alone, the atom still points at the original scene and floor, as neither was copied
    // with it.
    EXPECT_EQ(clone->Scene.Get(), scene.Get());
    EXPECT_EQ(clone->GetPlane(), floor.Get());

    // Cloned with its scene, the atom points into the copy.
    floor->AttachShadingAtom(mirror);
    // Reusing copy drops its hold on the first clone, so the raw pointer clone must not be used
    // from here on.
    Object::Clone(scene, copy);
    auto* root = DynamicCast<Node>(copy.Get());
    ASSERT_NE(root, nullptr);
    // The floor was attached before the ball, so it is child 0 in the copy too.
    Spatial* floorCopy = root->GetChild(0);
    ASSERT_NE(floorCopy, floor.Get());
    auto* atom = DynamicCast<PlanarReflectionAtom>(floorCopy->GetShadingAtom(0));
    ASSERT_NE(atom, nullptr);
    EXPECT_NE(atom, mirror.Get());
    EXPECT_EQ(atom->Scene.Get(), root);
    EXPECT_EQ(atom->GetPlane(), floorCopy);
}

TEST_F(PlanarPass, AnHdrWishRemakesTheTargetAtTheNextPass) {
    mirror->RenderReflection(&renderer);
    ASSERT_NE(mirror->Target.GetFrameBuffer(), nullptr);
    mirror->SetHDR(true);
    EXPECT_EQ(mirror->TargetImage->GetFormat(), Image::IT_RGBA8888) << "only a wish";

    // A render target's pixels live in the frame buffer, not in memory; the format changes
    // in place.
    ObjectPointer<Image> first = mirror->TargetImage;
    EXPECT_FALSE(first->HasCpuData());
    // Counts are taken as a baseline because the first pass has already made a frame buffer.
    const int made = QOR::Test::RecordingFrameBuffers::Created();
    const int destroyed = QOR::Test::RecordingFrameBuffers::Destroyed();
    renderer.Clear();
    mirror->UpToDate = false;
    mirror->RenderReflection(&renderer);
    EXPECT_EQ(mirror->TargetImage, first);
    EXPECT_FALSE(first->HasCpuData());
    EXPECT_EQ(mirror->TargetImage->GetFormat(), Image::IT_RGBA16);
    EXPECT_EQ(mirror->TargetImage->GetWidth(), 128);
    EXPECT_EQ(mirror->ImageName, "PRFL_" + std::to_string(mirror->GetID()));
    // The image object stays but its format changes, so the frame buffer around it is replaced:
    // exactly one destroyed and one made.
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Destroyed(), destroyed + 1);
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Created(), made + 1);
    EXPECT_EQ(renderer.Count("FrameBuffer Enable target"), 1);
    EXPECT_EQ(mirror->Target.GetRenderer(), &renderer);

    // The class defaults: each twin its own; a clone takes its class's, not the atom's.
    ReflectionAtom::DefaultHDR = true;
    ObjectPointer<PlanarReflectionAtom> bright = new PlanarReflectionAtom("bright", 8, 8);
    ObjectPointer<PlanarRefractionAtom> plain = new PlanarRefractionAtom("plain", 8, 8);
    // The default is static. It is put back before the first check, so a failing check cannot
    // leave it set for other tests, and the clone below is made while it is false.
    ReflectionAtom::DefaultHDR = false;
    EXPECT_EQ(bright->TargetImage->GetFormat(), Image::IT_RGBA16);
    EXPECT_EQ(plain->TargetImage->GetFormat(), Image::IT_RGBA8888);
    ObjectPointer<Object> copy;
    Object::Clone(bright, copy);
    auto* clone = DynamicCast<PlanarReflectionAtom>(copy.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->HDR);
    EXPECT_EQ(clone->TargetImage->GetFormat(), Image::IT_RGBA8888);
}

TEST_F(PlanarPass, TheRenderersTeardownFreesTheTarget) {
    mirror->RenderReflection(&renderer);
    ASSERT_NE(mirror->Target.GetFrameBuffer(), nullptr);
    renderer.ReleaseAll();
    EXPECT_EQ(mirror->Target.GetFrameBuffer(), nullptr);
    EXPECT_EQ(mirror->Target.GetRenderer(), nullptr);
    // An absolute count: it relies on the counter starting at zero for this test.
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Destroyed(), 1);
}

}  // namespace
}  // namespace QOR
