// Every LightWave object file of the Assimp library's test models (Debian's
// assimp-testmodels) imports through SceneIO and draws: with Mesa's software rasteriser on a
// surfaceless EGL context, the scene framed by its bound covers pixels of the window with
// something other than the background. Each picture is also written as
// a PNG (in the working folder) for a look by eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "LightWaveImportFixtures.h"
#include "LightWaveReaderTestSupport.h"
#include "graphics/CullState.h"
#include "graphics/VertexBuffer.h"
#include "media/SceneIO.h"
#include "scene/BoundingVolume.h"
#include "scene/Culler.h"
#include "scene/Light.h"
#include "scene/Triangles.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "support/FontFilesReady.h"
#include "support/LogCapture.h"
#include "support/OpenGLTestSupport.h"

namespace QOR {
namespace {

class LightWaveSampleImport : public Test::GLFixture {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        LightWaveObjectImporter::RegisterPrefs();
        MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", false);
        GLFixture::SetUp();
        if (HasFatalFailure()) return;
        ObjectPointer<CullState> cull = new CullState;
        cull->Enabled = false;
        window->SetCullState(cull);
    }

    // Draws the scene framed by its world bound, seen along the axis in which the box of its
    // vertices is thinnest (so that a flat object shows its face), from the side of the
    // positive axis or the other one, lit from the viewer.
    void Draw(Spatial* scene, float side) {
        ObjectPointer<Node> root = new Node;
        root->AttachChild(scene);
        root->UpdateGS(0.0, true);
        Vector3f low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (Geometry* geometry : QOR::Test::GeometriesOf(scene)) {
            VertexBuffer* vertices = geometry->GetVertices();
            for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
                const float* p = vertices->Position3(i);
                const Vector3f w = geometry->World.ApplyForward(Vector3f(p[0], p[1], p[2]));
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], w[k]);
                    high[k] = std::max(high[k], w[k]);
                }
            }
        }
        int thin = 0;
        for (int k = 1; k < 3; ++k)
            if (high[k] - low[k] < high[thin] - low[thin]) thin = k;
        Vector3f view(0, 0, 0), up(0, 0, 0);
        view[thin] = -side;
        up[thin == 1 ? 2 : 1] = 1.0f;
        const Vector3f center = (low + high) * 0.5f;
        const float radius = std::max((high - low).Length() * 0.5f, 1e-3f);

        ObjectPointer<Light> light = new Light(Light::LT_DIRECTIONAL);
        light->Diffuse = ColorRGB(0.7f, 0.7f, 0.7f);
        light->Ambient = ColorRGB(0.3f, 0.3f, 0.3f);
        light->SetDirection(view);
        root->AttachLight(light);
        root->AttachShadingAtom(new LightingAtom("sun", light));
        root->UpdateRS();
        const Vector3f d = -view;
        camera->SetFrame(center - view * (3.0f * radius), d, up, up.Cross(d));
        camera->SetFrustum(45.0f, 1.0f, 0.5f * radius, 6.0f * radius);
        window->SetCamera(camera, true);
        Culler culler(0, 0, camera, true);
        culler.ComputeVisibleSet(root);
        window->ClearBuffers();
        window->DrawBuckets(culler.Buckets.get(), false, true, false);
        glFinish();
        root->DetachChild(scene);
    }

    // Pixels of the window that differ from the background (the bound fills the window).
    int Covered() {
        const std::vector<uint8_t> all = ReadAll();
        int covered = 0;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                const uint8_t* p = &all[(size_t(y) * SIZE + size_t(x)) * 4];
                if (std::abs(p[0] - 51) > 3 || std::abs(p[1] - 51) > 3 || std::abs(p[2] - 51) > 3)
                    ++covered;
            }
        return covered;
    }
};

TEST_F(LightWaveSampleImport, EveryObjectFileImportsThroughSceneIOAndDraws) {
    const std::vector<std::string> files = QOR::Test::SampleObjectFiles();
    ASSERT_GE(files.size(), 30u) << "assimp-testmodels is not installed";
    for (const std::string& file : files) {
        ObjectPointer<Spatial> camera;
        // The package's deliberately broken files fail with the reader's line.
        if (file.find("/invalid/") != std::string::npos) {
            QOR::Test::LogCapture log;
            EXPECT_EQ(SceneIO::ImportFromFile(file, camera, nullptr, false).Get(), nullptr);
            EXPECT_EQ(log.Count("Cannot load LightWave Object  " + file + "\n"), 1) << file;
            continue;
        }
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(file, camera, nullptr, false);
        ASSERT_TRUE(scene) << file;
        ASSERT_FALSE(QOR::Test::GeometriesOf(scene).empty()) << file;
        // A fortieth of the window at least, from one side or the other.
        int covered = 0;
        for (float side : {1.0f, -1.0f}) {
            Draw(scene, side);
            covered = Covered();
            if (covered > SIZE * SIZE / 40) break;
        }
        EXPECT_GT(covered, SIZE * SIZE / 40) << file;
        const std::filesystem::path path(file);
        SavePng("lightwave_" + path.parent_path().filename().string() + "_" + path.stem().string());
    }
}

}  // namespace
}  // namespace QOR
