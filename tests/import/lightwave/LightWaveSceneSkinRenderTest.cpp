// A skinned LightWave fixture scene drawn with Mesa's software rasteriser on a surfaceless
// EGL context: a square facing the viewer follows a bone that turns it about the vertical
// axis, so that it covers the window's middle at the start and is seen edge-on (almost no
// pixels) once the bone has turned by a quarter turn.
#include <gtest/gtest.h>

#include <cmath>

#include "LightWaveSceneTestSupport.h"
#include "graphics/CullState.h"
#include "graphics/VertexBuffer.h"
#include "scene/Culler.h"
#include "support/OpenGLTestSupport.h"

namespace QOR {
namespace {

using namespace Test;

constexpr float PI = 3.14159265f;

class LightWaveSceneSkinRender : public GLFixture {
protected:
    void SetUp() override {
        EnsureMediaStarted();
        LightWaveObjectImporter::RegisterPrefs();
        LightWaveSceneImporter::RegisterPrefs();
        MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
        GLFixture::SetUp();
        if (HasFatalFailure()) return;
        ObjectPointer<CullState> cull = new CullState;
        cull->Enabled = false;
        window->SetCullState(cull);
    }
    void TearDown() override {
        GLFixture::TearDown();
        LightWaveObjectImporter::RegisterPrefs();
        LightWaveSceneImporter::RegisterPrefs();
        SceneIO::CurrentFolder.clear();
    }

    // Pixels that differ from the background after drawing the scene at a time.
    int CoveredAt(Node* scene, double time) {
        scene->UpdateGS(time);
        Culler culler(0, 0, camera, true);
        culler.ComputeVisibleSet(scene);
        window->ClearBuffers();
        window->DrawBuckets(culler.Buckets.get(), false, true, false);
        glFinish();
        const std::vector<uint8_t> all = ReadAll();
        int covered = 0;
        for (size_t i = 0; i < all.size(); i += 4)
            if (std::abs(all[i] - 51) > 3 || std::abs(all[i + 1] - 51) > 3 ||
                std::abs(all[i + 2] - 51) > 3)
                ++covered;
        return covered;
    }

    TempDir folder;
};

TEST_F(LightWaveSceneSkinRender, SquareFollowsItsBone) {
    std::filesystem::create_directories(folder / "Objects");
    std::filesystem::create_directories(folder / "scenes");
    folder.Write("Objects/square.lwo",
                 Form("LWO2", Tags({"skin"}) + Layer(0, "square") +
                                  Points({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}) +
                                  Polygons("FACE", {{0, 1, 2, 3}}) + PolygonTags("SURF", {{0, 0}}) +
                                  Surface("skin")));
    const std::string scene =
        "LWSC\n3\nPreviewLastFrame 60\nFramesPerSecond 30\n"
        "LoadObjectLayer 1 Objects/square.lwo\nBoneFalloffType 1\n"
        "AddBone\nBoneName Turn\nBoneRestPosition 0 0 0\nBoneRestLength 1\nBoneMotion\n" +
        MotionBlock({{}, {}, {}, {{0.0f, 0.0f}, {-PI / 2, 1.0f}}}) + "ParentItem 10000000\n";
    ObjectPointer<Node> root =
        LightWaveSceneImporter(folder.Write("scenes/skin.lws", scene), false).Load();
    ASSERT_TRUE(root);
    Geometry* square = GeometriesOf(root).at(0);
    ASSERT_EQ(square->GetControllerQuantity(), 1);

    // The skin puts the corner (1, 1, 0) at (0, 1, -1) after the quarter turn about y.
    root->UpdateGS(1.0);
    bool turned = false;
    for (int v = 0; v < square->GetVertices()->GetVertexQuantity(); ++v) {
        const float* p = square->GetVertices()->Position3(v);
        if (std::abs(p[1] - 1.0f) < 1e-3f && std::abs(p[0]) < 1e-3f &&
            std::abs(std::abs(p[2]) - 1.0f) < 1e-3f)
            turned = true;
    }
    EXPECT_TRUE(turned);

    const int start = CoveredAt(root, 0.0);
    SavePng("lightwave_scene_skin_start");
    const int quarter = CoveredAt(root, 1.0);
    SavePng("lightwave_scene_skin_quarter");
    EXPECT_GT(start, SIZE * SIZE / 8);
    EXPECT_LT(quarter, start / 10);
}

}  // namespace
}  // namespace QOR
