// The dynamic cube pass: each face of the update mask bound, cleared and drawn from the
// origin's centre with the origin hidden, the borrowed scene camera put back exactly, and
// nothing drawn once the scene or origin died.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Texture.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "support/PassTestSupport.h"

namespace QOR {
namespace {

using Lines = std::vector<std::string>;

class CubicPass : public QOR::Test::PassFixture {
protected:
    // The members below are already built when this body runs, so scene, texture and cube can be
    // used here although they are declared later.
    CubicPass() {
        origin = QOR::Test::MakeMesh({{-1, -1, -1}, {1, -1, -1}, {0, 1, 1}}, "origin").Get();
        // One wall on each side of the origin.
        const float d = 5.0f;
        // The order is that of the cube faces: +x, -x, +y, -y, +z, -z. The tests rely on it when
        // they expect face k to draw wall k.
        const Vector3f walls[6] = {{d, 0, 0},  {-d, 0, 0}, {0, d, 0},
                                   {0, -d, 0}, {0, 0, d},  {0, 0, -d}};
        scene->AttachChild(origin);
        for (int i = 0; i < 6; ++i) {
            const Vector3f& c = walls[i];
            const Vector3f a = c + Vector3f(c.y != 0 || c.z != 0 ? 1.0f : 0.0f, 0, 0);
            const Vector3f b = c + Vector3f(0, 0, c.x != 0 || c.y != 0 ? 1.0f : 0.0f) +
                               Vector3f(0, c.z != 0 ? 1.0f : 0.0f, 0);
            scene->AttachChild(QOR::Test::MakeMesh({c, a, b}, "wall" + std::to_string(i)).Get());
        }
        // Comes after the last child is attached, so that one update covers the whole tree.
        scene->UpdateGS(0.0, true);
        // The view stands at z = -20, away from the origin's centre. If the pass left the camera
        // at the centre, the comparison of locations would show it.
        view->SetFrame(Vector3f(0, 0, -20), Vector3f(0, 0, -1), Vector3f(0, 1, 0),
                       Vector3f(-1, 0, 0));
        cube->Scene = scene.Get();
        cube->Origin = origin.Get();
        cube->SetTexture(texture);
        // Asks for a pass. RenderCubeMap sets the flag back to true, so a test that wants a second
        // pass must clear it again.
        cube->UpToDate = false;
    }
    ObjectPointer<Node> scene = new Node;
    ObjectPointer<Geometry> origin;
    ObjectPointer<Texture> texture = new Texture("cube");
    ObjectPointer<CubicReflectionAtom> cube = new CubicReflectionAtom("env", 32);
};

TEST_F(CubicPass, EveryFaceSeesItsOwnWallAndTheCameraIsPutBack) {
    const QOR::Test::RendererSnapshot before(renderer);
    const Vector3f location = view->GetLocation();
    const Vector3f d = view->GetDVector(), u = view->GetUVector(), r = view->GetRVector();
    float rMin, rMax, uMin, uMax, dMin, dMax;
    view->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);

    cube->RenderCubeMap(&renderer);
    // Faces in order, each cleared before it is drawn; the origin is never drawn.
    const Lines faces = Trace({"FrameBuffer", "ClearZBuffer", "SetCullState"});
    // Fourteen lines in all: one Enable, six pairs of face and clear, one Disable. SetCullState is
    // among the traced calls but not expected, so any such call would fail the comparison too.
    Lines expected{"FrameBuffer Enable cube"};
    for (int face = 0; face < 6; ++face) {
        expected.push_back("FrameBuffer SetCubeFace " + std::to_string(face));
        expected.push_back("ClearZBuffer");
    }
    expected.push_back("FrameBuffer Disable");
    EXPECT_EQ(faces, expected);
    // Face k looks along its axis (POSITIVE_X towards +x ...) and sees wall k only; the
    // origin is hidden.
    std::vector<Lines> seen(6);
    // Replays the log to sort draws by face. -1 means that no face has been bound yet, and drawn
    // walks through the names in step with the DrawElements lines.
    int face = -1;
    size_t drawn = 0;
    for (const std::string& line : renderer.Log) {
        // The prefix is 24 characters long, so substr(24) leaves just the face number.
        if (line.rfind("FrameBuffer SetCubeFace ", 0) == 0) face = std::stoi(line.substr(24));
        if (line == "DrawElements" && face >= 0 && drawn < renderer.Drawn.size())
            seen[size_t(face)].push_back(renderer.Drawn[drawn++]);
    }
    for (int k = 0; k < 6; ++k) EXPECT_EQ(seen[size_t(k)], Lines{"wall" + std::to_string(k)});
    // The pass hides the origin while it draws. Both values must be back afterwards, or the origin
    // would be missing from the normal view.
    EXPECT_EQ(origin->Culling, Spatial::CULL_DYNAMIC);
    EXPECT_EQ(origin->Visibility, Spatial::VM_VISIBLE);

    EXPECT_EQ(QOR::Test::RendererSnapshot(renderer).Differences(before), "");
    EXPECT_EQ(view->GetLocation(), location);
    EXPECT_EQ(view->GetDVector(), d);
    EXPECT_EQ(view->GetUVector(), u);
    EXPECT_EQ(view->GetRVector(), r);
    float extents[6];
    view->GetFrustumExtents(extents[0], extents[1], extents[2], extents[3], extents[4], extents[5]);
    EXPECT_EQ(extents[0], rMin);
    EXPECT_EQ(extents[3], uMax);
    EXPECT_EQ(extents[5], dMax);
    EXPECT_TRUE(cube->UpToDate);
}

TEST_F(CubicPass, OnlyTheFacesOfTheMaskAreDrawn) {
    // Bit k stands for face k. Clearing 1 and 8 drops faces 0 and 3 and leaves 1, 2, 4 and 5, the
    // ones expected below.
    cube->UpdateMask = CubicTargets::ALL_FACES & ~1 & ~8;  // all but POSITIVE_X, NEGATIVE_Y
    cube->RenderCubeMap(&renderer);
    EXPECT_EQ(renderer.Lines("FrameBuffer SetCubeFace"),
              (Lines{"FrameBuffer SetCubeFace 1", "FrameBuffer SetCubeFace 2",
                     "FrameBuffer SetCubeFace 4", "FrameBuffer SetCubeFace 5"}));
}

TEST_F(CubicPass, ACubeWhoseSceneOrOriginDiedDrawsNothing) {
    // The scene holds a reference to its child, so the origin dies only when it is detached as
    // well as released here. The cube's own Origin does not keep it alive.
    scene->DetachChild(origin);
    origin = nullptr;
    EXPECT_FALSE(cube->IsReady());
    cube->RenderCubeMap(&renderer);
    EXPECT_TRUE(renderer.Log.empty());
    // A pass that can't draw still counts as done.
    EXPECT_TRUE(cube->UpToDate);
}

TEST_F(CubicPass, ADynamicClonesCubeIsItsOwnAndAStaticCloneSharesTheFixedImage) {
    cube->UpdateMask = 5;
    cube->CustomNearFar = true;
    cube->Far = 30.0f;
    // Set against the value expected of the clone: this setting is not carried over, while the
    // mask and the near and far settings are.
    cube->InheritSky = false;
    ObjectPointer<Object> copy;
    Object::Clone(cube, copy);
    auto* clone = DynamicCast<CubicReflectionAtom>(copy.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsDynamic());
    // The name is made from the clone's own ID, so the two cubes do not share one image.
    EXPECT_EQ(clone->ImageName, "images/CRFL_" + std::to_string(clone->GetID()) + ".tga");
    EXPECT_NE(clone->TargetImage, cube->TargetImage);
    EXPECT_EQ(clone->ActualCubeSide, 32);
    EXPECT_EQ(clone->UpdateMask, 5);
    EXPECT_TRUE(clone->CustomNearFar);
    EXPECT_EQ(clone->Far, 30.0f);
    EXPECT_TRUE(clone->InheritSky);
    EXPECT_EQ(clone->Scene.Get(), scene.Get());
    EXPECT_EQ(clone->Origin.Get(), origin.Get());

    ObjectPointer<CubicRefractionAtom> sky = new CubicRefractionAtom("sky", "sky.dds");
    sky->Scene = scene.Get();
    // Reuses copy, which held the first clone. The raw pointer clone must not be used after this
    // call.
    Object::Clone(sky, copy);
    auto* fixed = DynamicCast<CubicRefractionAtom>(copy.Get());
    ASSERT_NE(fixed, nullptr);
    EXPECT_FALSE(fixed->IsDynamic());
    EXPECT_EQ(fixed->ImageName, "sky.dds");
    EXPECT_EQ(fixed->TargetImage, nullptr);
    // The static clone leaves the scene behind, unlike the dynamic one above.
    EXPECT_EQ(fixed->Scene.Get(), nullptr);
}

TEST_F(CubicPass, AnHdrWishRemakesTheCubeAtTheNextPass) {
    cube->RenderCubeMap(&renderer);
    cube->SetHDR(true);
    // SetHDR only records the wish: the image keeps its format until the next pass.
    EXPECT_EQ(cube->TargetImage->GetFormat(), Image::IT_CUBE_RGBA8888);
    cube->UpToDate = false;
    cube->RenderCubeMap(&renderer);
    EXPECT_EQ(cube->TargetImage->GetFormat(), Image::IT_CUBE_RGBA16);
    EXPECT_EQ(cube->TargetImage->GetWidth(), 32);
    // Totals over both passes: the first made one frame buffer, and the second destroyed it and
    // made another for the new format.
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Destroyed(), 1);
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Created(), 2);
}

TEST_F(CubicPass, TheCubeImageIsNamedAfterTheAtom) {
    ASSERT_NE(cube->TargetImage, nullptr);
    EXPECT_EQ(cube->ImageName, "images/CRFL_" + std::to_string(cube->GetID()) + ".tga");
    // The faces' pixels live in the frame buffer; a cube made anew leaves the one it
    // replaces with its memory copy current.
    ObjectPointer<Image> first = cube->TargetImage;
    EXPECT_FALSE(first->HasCpuData());
    // The local pointer first keeps the old image alive through the replacement, so that its state
    // can be checked below.
    ASSERT_TRUE(cube->CreateCubeImage(*cube, "CRFL_", false));
    EXPECT_NE(cube->TargetImage, first);
    EXPECT_TRUE(first->HasCpuData());
    EXPECT_FALSE(cube->TargetImage->HasCpuData());
    ObjectPointer<CubicRefractionAtom> glass = new CubicRefractionAtom("glass", 16);
    // Reflection and refraction cubes have different prefixes in front of the ID, and the side
    // comes from the number given to the constructor.
    EXPECT_EQ(glass->ImageName, "images/CRFR_" + std::to_string(glass->GetID()) + ".tga");
    EXPECT_EQ(glass->ActualCubeSide, 16);
}

}  // namespace
}  // namespace QOR
