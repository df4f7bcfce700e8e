// Building the icons of 100 palette items, each a lit scene of 10,000 triangles, in texture
// mode at 32 x 32 slots (renders of 96 x 96 read back into the icons' images), against
// OpenSceneGraph's viewer rendering the same 100 scenes into a 96 x 96 viewport, each read back
// into an image of that size; both on one surfaceless Mesa context, finished with glFinish.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/Material>
#include <osgViewer/Viewer>

#include "OpenGLBenchSupport.h"
#include "OsgBenchSupport.h"
#include "WindowBenchSupport.h"
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "navigation/Navigator.h"
#include "navigation/PaletteItem.h"
#include "navigation/SpatialView.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/LightingAtom.h"
#include "ui/DragItem.h"
#include "ui/Icon.h"
#include "ui/RenderWindow.h"

namespace {

constexpr int SIZE = 256;
constexpr int ITEMS = 100;
constexpr int SLOT = 32;
constexpr int PREVIEW = 3 * SLOT;
constexpr int SAMPLES_X = 101, SAMPLES_Y = 51;  // 100 x 50 quads: 10,000 triangles

using QOR::ObjectPointer;
using QOR::Vector3f;

// Each scene: one lit grid under a node, tilted a little differently.
struct Scenes {
    std::vector<ObjectPointer<QOR::Node>> roots;
    std::vector<ObjectPointer<QOR::TriMesh>> meshes;
    Scenes() {
        QOR::Attributes layout;
        layout.SetPChannels(3);
        layout.SetNChannels(3);
        QOR::StandardMesh shapes(layout);
        for (int i = 0; i < ITEMS; ++i) {
            ObjectPointer<QOR::TriMesh> mesh = shapes.Rectangle(SAMPLES_X, SAMPLES_Y, 1.0f, 0.5f);
            ObjectPointer<QOR::Node> root = new QOR::Node;
            ObjectPointer<QOR::MaterialState> material = new QOR::MaterialState;
            material->Diffuse = QOR::ColorRGB(0.8f, 0.6f, 0.2f);
            root->AttachGlobalState(material);
            root->AttachChild(mesh);
            ObjectPointer<QOR::Light> light = new QOR::Light(QOR::Light::LT_DIRECTIONAL);
            light->SetDirection(Vector3f(0.3f, 0.3f, 1.0f));
            root->AttachLight(light);
            root->AttachShadingAtom(new QOR::LightingAtom("sun", light));
            root->UpdateGS(0.0, true);
            root->UpdateRS();
            roots.push_back(root);
            meshes.push_back(mesh);
        }
    }
};

Scenes& SharedScenes() {
    static Scenes scenes;
    return scenes;
}

// The window both sides draw in: a render window on a renderer sharing the hidden master's
// context, which has drawn one frame (the viewer relies on the state that leaves).
struct DrawingWindow {
    QOR::Bench::OffscreenRenderers& renderers = QOR::Bench::SharedRenderers(SIZE);
    ObjectPointer<QOR::RenderWindow> window;
    ObjectPointer<QOR::SpatialView> view;
    ObjectPointer<QOR::Navigator> navigator;
    QOR::Renderer* renderer = nullptr;
    DrawingWindow() {
        window = QOR::Bench::MakeOffscreenWindow(renderers, SIZE);
        QOR::Renderer* own = window->GetRenderer();
        // A 3D view of the first scene.
        view = new QOR::SpatialView(window.Get(), "view", QOR::Rectangle(0, 0, SIZE, SIZE),
                                    QOR::ColorRGBA(0.2f, 0.2f, 0.2f, 1));
        window->AddChild(view);
        view->Fit(QOR::Rectangle(0, 0, SIZE, SIZE));
        navigator = new QOR::Navigator(nullptr, true, false, 0);
        view->AddNavigator(navigator);
        view->SetScene(SharedScenes().roots[0], true);
        // One frame of it: the viewer draws correctly only from the state this leaves, so
        // its benchmark runs first.
        view->RequestRender(true);
        window->Invalidate(nullptr, true);
        window->OnDisplay();
        glFinish();
        window->RemoveAllChildren(true);
        renderer = own;
    }
};

DrawingWindow& SharedWindow() {
    static DrawingWindow window;
    return window;
}

// The share of an RGBA image's pixels that differ from the grey of the preview's clear colour
// or OpenSceneGraph's clear colour: both sides must show the meshes.
double Covered(const uint8_t* pixels, int width, int height) {
    const uint8_t* corner = pixels;
    int covered = 0;
    for (int i = 0; i < width * height; ++i)
        if (std::abs(int(pixels[4 * i]) - int(corner[0])) > 8) ++covered;
    return double(covered) / double(width * height);
}

// The viewer draws with whatever context is current: the same surfaceless window context.
void BM_OsgOffscreenImages(benchmark::State& state) {
    SharedWindow().renderer->MakeCurrent(true);
    std::vector<osg::ref_ptr<osg::Group>> roots;
    for (const auto& mesh : SharedScenes().meshes) {
        osg::ref_ptr<osg::Geometry> geometry = QOR::Bench::OsgGeometry(*mesh);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(geometry);
        osg::ref_ptr<osg::Group> root = new osg::Group;
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.8f, 0.6f, 0.2f, 1));
        root->getOrCreateStateSet()->setAttributeAndModes(material);
        root->addChild(geode);
        osg::ref_ptr<osg::LightSource> sun = new osg::LightSource;
        sun->getLight()->setPosition(osg::Vec4(0.3f, 0.3f, 1.0f, 0.0f));
        root->addChild(sun);
        roots.push_back(root);
    }
    osgViewer::Viewer viewer;
    viewer.setUpViewerAsEmbeddedInWindow(0, 0, PREVIEW, PREVIEW);
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.getCamera()->setProjectionMatrixAsPerspective(45.0, 1.0, 0.5, 10.0);
    viewer.getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 2.414), osg::Vec3d(0, 0, 0),
                                              osg::Vec3d(0, 1, 0));
    viewer.setSceneData(roots[0]);
    viewer.realize();
    std::vector<std::vector<uint8_t>> images(ITEMS,
                                             std::vector<uint8_t>(size_t(PREVIEW) * PREVIEW * 4));
    const auto render = [&] {
        for (int i = 0; i < ITEMS; ++i) {
            viewer.setSceneData(roots[size_t(i)]);
            viewer.getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 2.414), osg::Vec3d(0, 0, 0),
                                                      osg::Vec3d(0, 1, 0));
            viewer.frame();
            glReadPixels(0, 0, PREVIEW, PREVIEW, GL_RGBA, GL_UNSIGNED_BYTE,
                         images[size_t(i)].data());
        }
        glFinish();
    };
    render();
    state.counters["covered"] = Covered(images[0].data(), PREVIEW, PREVIEW);
    for (auto _ : state) render();
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_OsgOffscreenImages)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_PaletteItemIcons(benchmark::State& state) {
    QOR::Renderer* renderer = SharedWindow().renderer;
    renderer->MakeCurrent(true);
    std::vector<ObjectPointer<QOR::PaletteItem>> items;
    for (const auto& root : SharedScenes().roots) {
        QOR::DragItem drag(QOR::DragItem::KIND_LIST_ITEMS, 0, 0);
        drag.SetObject(root.Get());
        ObjectPointer<QOR::PaletteItem> item(new QOR::PaletteItem(SLOT, SLOT));
        if (!item->SetFromDragItem(&drag)) {
            state.SkipWithError("an item refused its scene");
            return;
        }
        items.push_back(item);
    }
    const auto build = [&] {
        for (auto& item : items) {
            item->SetIcon(nullptr);
            item->BuildIcon(renderer, false, true);
        }
        glFinish();
    };
    build();
    const QOR::Image* image = items[0]->GetIcon()->GetTexture()->GetImage();
    state.counters["covered"] = Covered(image->GetData(), image->GetWidth(), image->GetHeight());
    for (auto _ : state) build();
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_PaletteItemIcons)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
