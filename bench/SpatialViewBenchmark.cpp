// One frame of a 1,000,000-triangle scene (100 lit grids of 10,000 triangles) in a 3D view,
// culled anew and drawn, against OpenSceneGraph's viewer frame (update, cull and draw) of the
// same meshes, both on one surfaceless Mesa context and both finished with glFinish.
//
// Each row also counts "cpu_ms": the processor time per frame of the whole process, its own
// thread with the driver's rasterising threads, which a loaded machine swings less than the
// frame's wall time. The timed frames are a function of their own for callgrind
// (--toggle-collect='*TimedFrame*QorScene*' or '*TimedFrame*OsgScene*'), which leaves out
// each row's first frame with its shader compilations. QOR_FRAME_DUMP=<prefix>
// writes each row's last frame, read back, as <prefix><row>.ppm, to compare pictures between
// builds.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include "OpenGLBenchSupport.h"
#include "OsgBenchSupport.h"
#include "WindowBenchSupport.h"
#include "graphics/MaterialState.h"
#include "navigation/SpatialView.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/LightingAtom.h"
#include "ui/RenderWindow.h"

namespace {

constexpr int SIZE = 256;
constexpr int GRIDS = 100;
constexpr int SAMPLES_X = 101, SAMPLES_Y = 51;  // 100 x 50 quads: 10,000 triangles

using QOR::ObjectPointer;
using QOR::Vector3f;

// The grids side by side in a 10 x 10 block, each tilted towards the camera.
struct Meshes {
    std::vector<ObjectPointer<QOR::TriMesh>> meshes;
    Meshes() {
        QOR::Attributes layout;
        layout.SetPChannels(3);
        layout.SetNChannels(3);
        QOR::StandardMesh shapes(layout);
        for (int i = 0; i < GRIDS; ++i) {
            ObjectPointer<QOR::TriMesh> mesh = shapes.Rectangle(SAMPLES_X, SAMPLES_Y, 0.45f, 0.45f);
            mesh->Local.SetTranslate(Vector3f(float(i % 10) - 4.5f, float(i / 10) - 4.5f, 0.0f));
            meshes.push_back(mesh);
        }
    }
};

struct QorScene {
    QOR::Bench::OffscreenRenderers& renderers = QOR::Bench::SharedRenderers(SIZE);
    ObjectPointer<QOR::RenderWindow> window;
    ObjectPointer<QOR::SpatialView> view;
    ObjectPointer<QOR::Navigator> navigator;

    explicit QorScene(const Meshes& meshes) {
        window = QOR::Bench::MakeOffscreenWindow(renderers, SIZE);
        view = new QOR::SpatialView(window.Get(), "view", QOR::Rectangle(0, 0, SIZE, SIZE),
                                    QOR::ColorRGBA(0.2f, 0.2f, 0.2f, 1));
        window->AddChild(view);
        view->Fit(QOR::Rectangle(0, 0, SIZE, SIZE));
        view->SetShowGrids(false);
        view->SetShowAxes(false);
        ObjectPointer<QOR::Node> root = new QOR::Node;
        ObjectPointer<QOR::MaterialState> material = new QOR::MaterialState;
        material->Diffuse = QOR::ColorRGB(0.8f, 0.6f, 0.2f);
        root->AttachGlobalState(material);
        for (const auto& mesh : meshes.meshes) root->AttachChild(mesh);
        ObjectPointer<QOR::Light> light = new QOR::Light(QOR::Light::LT_DIRECTIONAL);
        light->SetDirection(Vector3f(0.3f, 0.3f, 1.0f));
        // The peer's sun is lit as its light 0 is by default: both sides light every grid.
        light->Diffuse = QOR::ColorRGB(0.8f, 0.8f, 0.8f);
        root->AttachLight(light);
        root->AttachShadingAtom(new QOR::LightingAtom("sun", light));
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        navigator = new QOR::Navigator(nullptr, true, false, 0);
        view->AddNavigator(navigator);
        view->SetScene(root, true);
        // The viewer's camera below: 45 degrees, from (0, 0, 12) towards the origin.
        QOR::Camera* camera = navigator->GetCamera();
        camera->SetFrame(Vector3f(0, 0, 12), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                         Vector3f(1, 0, 0));
        camera->SetFrustum(45.0f, 1.0f, 1.0f, 100.0f);
    }

    void Frame() {
        window->GetRenderer()->MakeCurrent(true);
        view->RequestRender(true);
        window->Invalidate(nullptr, true);
        window->OnDisplay();
        glFinish();
    }
};

struct OsgScene {
    osgViewer::Viewer viewer;

    explicit OsgScene(const Meshes& meshes) {
        osg::ref_ptr<osg::Group> root = new osg::Group;
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.8f, 0.6f, 0.2f, 1));
        root->getOrCreateStateSet()->setAttributeAndModes(material);
        for (const auto& mesh : meshes.meshes) {
            osg::ref_ptr<osg::Geometry> geometry = QOR::Bench::OsgGeometry(*mesh);
            osg::ref_ptr<osg::Geode> geode = new osg::Geode;
            geode->addDrawable(geometry);
            const Vector3f at = mesh->Local.GetTranslate();
            osg::ref_ptr<osg::MatrixTransform> place =
                new osg::MatrixTransform(osg::Matrix::translate(at.x, at.y, at.z));
            place->addChild(geode);
            root->addChild(place);
        }
        osg::ref_ptr<osg::LightSource> sun = new osg::LightSource;
        sun->getLight()->setPosition(osg::Vec4(0.3f, 0.3f, 1.0f, 0.0f));
        root->addChild(sun);
        viewer.setUpViewerAsEmbeddedInWindow(0, 0, SIZE, SIZE);
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        viewer.setSceneData(root);
        viewer.getCamera()->setProjectionMatrixAsPerspective(45.0, 1.0, 1.0, 100.0);
        viewer.getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 12), osg::Vec3d(0, 0, 0),
                                                  osg::Vec3d(0, 1, 0));
        viewer.realize();
    }

    void Frame() {
        viewer.frame();
        glFinish();
    }
};

// The share of the frame's pixels that differ from its top-left corner (the background): both
// sides must show the meshes for the timings to compare.
std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> pixels(size_t(SIZE) * SIZE * 4);
    glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

double Covered() {
    const std::vector<uint8_t> pixels = ReadFrame();
    const size_t corner = (size_t(SIZE) * (SIZE - 1)) * 4;
    int covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (std::abs(int(pixels[i]) - int(pixels[corner])) > 8) ++covered;
    return double(covered) / double(SIZE * SIZE);
}

// The frame read back as a binary PPM (rows bottom up, as read), where QOR_FRAME_DUMP asks.
void DumpFrame(const char* row) {
    const char* prefix = std::getenv("QOR_FRAME_DUMP");
    if (!prefix || !*prefix) return;
    const std::vector<uint8_t> pixels = ReadFrame();
    FILE* file = std::fopen((std::string(prefix) + row + ".ppm").c_str(), "wb");
    if (!file) return;
    std::fprintf(file, "P6\n%d %d\n255\n", SIZE, SIZE);
    for (size_t i = 0; i < pixels.size(); i += 4) std::fwrite(&pixels[i], 1, 3, file);
    std::fclose(file);
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Scene> [[gnu::noinline]] void TimedFrame(Scene& scene) { scene.Frame(); }

// Times the row's frames; the processor time per frame in milliseconds as "cpu_ms".
template <class Scene> void TimeFrames(benchmark::State& state, Scene& scene, const char* row) {
    scene.Frame();
    state.counters["covered"] = Covered();
    const double start = ProcessSeconds();
    for (auto _ : state) TimedFrame(scene);
    state.counters["cpu_ms"] =
        benchmark::Counter((ProcessSeconds() - start) * 1e3, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * GRIDS * 10000);
    DumpFrame(row);
}

Meshes& SharedMeshes() {
    static Meshes meshes;
    return meshes;
}

// One view for the process: the meshes' effects keep the renderer that compiled them.
QorScene& SharedScene() {
    static QorScene scene(SharedMeshes());
    return scene;
}

void BM_SpatialViewCullAndDraw(benchmark::State& state) {
    TimeFrames(state, SharedScene(), "SpatialView");
}
BENCHMARK(BM_SpatialViewCullAndDraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The viewer draws with whatever context is current: the same surfaceless window context.
void BM_OsgViewerFrame(benchmark::State& state) {
    SharedScene().window->GetRenderer()->MakeCurrent(true);
    OsgScene scene(SharedMeshes());
    TimeFrames(state, scene, "Osg");
}
BENCHMARK(BM_OsgViewerFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
