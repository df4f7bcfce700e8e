// Frame time of the OpenGL back end under Mesa's software rasteriser without a display, for
// a scene with one shadow-casting light, one planar mirror and one dynamic cube map, against
// the same scene lit by a plain light with neither mirror nor cube map; and the cost of each
// extra pass.
//
// The scene: a 16 x 16 floor, a 5 x 5 grid of spheres (480 triangles each) and a chrome
// sphere in the middle, drawn into a 256 x 256 window renderer. With the extra passes the
// light is a ShadowLightingAtom (a 512 x 512 map of the whole scene, redrawn every frame),
// the floor a planar mirror (256 x 256, half reflective) and the chrome sphere holds a
// dynamic cube map (128 per face, six faces every frame).
//
// BM_Frame/0 is the plain scene; BM_Frame/N draws the scene with the extra atoms where the
// bits of N choose the passes redrawn each frame (1 shadow map, 2 mirror, 4 cube map), so
// that N = 7 is the whole cost and N = 8 the atoms sampled without any pass redrawn.
// BM_Pass/k runs one pass alone (0 shadow map, 1 mirror, 2 cube map).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "OpenGLBenchSupport.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/ShadowLightingAtom.h"

namespace {

using QOR::ObjectPointer;
using QOR::Vector3f;

constexpr int kSize = 256;

// The floor y = 0, facing up.
ObjectPointer<QOR::TriMesh> MakeFloor(float half) {
    QOR::Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    auto* vertices = new QOR::VertexBuffer(layout, 4);
    const float corners[4][2] = {{-half, half}, {half, half}, {half, -half}, {-half, -half}};
    for (int i = 0; i < 4; ++i) {
        float* p = vertices->Position3(i);
        p[0] = corners[i][0], p[1] = 0.0f, p[2] = corners[i][1];
        float* n = vertices->Normal3(i);
        n[0] = 0.0f, n[1] = 1.0f, n[2] = 0.0f;
    }
    auto* indices = new QOR::IndexBuffer(6);
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) indices->GetIndices()[i] = order[i];
    return new QOR::TriMesh(vertices, indices);
}

void Aim(QOR::Camera& camera, const Vector3f& location, Vector3f view, Vector3f up) {
    view.Normalize();
    up = up - view * up.Dot(view);
    up.Normalize();
    const Vector3f d = -view;
    camera.SetFrame(location, d, up, up.Cross(d), true);
}

// One scene, with or without the extra atoms.
struct Scene {
    ObjectPointer<QOR::Node> root = new QOR::Node;
    ObjectPointer<QOR::Light> light = new QOR::Light(QOR::Light::LT_DIRECTIONAL);
    ObjectPointer<QOR::Camera> lightView = new QOR::Camera(true);
    ObjectPointer<QOR::ShadowLightingAtom> sun;
    ObjectPointer<QOR::PlanarReflectionAtom> mirror;
    ObjectPointer<QOR::CubicReflectionAtom> chrome;

    explicit Scene(bool extra) {
        light->Diffuse = QOR::ColorRGB(1, 1, 1);
        light->SetDirection(Vector3f(0.3f, 1.0f, 0.2f));  // towards the light
        Aim(*lightView, Vector3f(3, 10, 2), Vector3f(-3, -10, -2), Vector3f(0, 0, -1));
        lightView->SetFrustum(70.0f, 1.0f, 2.0f, 30.0f);
        if (extra) {
            sun = new QOR::ShadowLightingAtom("sun", light);
            sun->SetScene(root);
            sun->SetShadowCamera(lightView);
            sun->SetBounds(512, 512);
            sun->SetDynamic(true);
            sun->POScale = 2.0f;  // against self-shadowing
            sun->POBias = 4.0f;
            root->AttachShadingAtom(sun);
        } else {
            root->AttachShadingAtom(new QOR::LightingAtom("sun", light));
        }

        ObjectPointer<QOR::TriMesh> floor = MakeFloor(8.0f);
        ObjectPointer<QOR::MaterialState> floorMaterial = new QOR::MaterialState;
        floorMaterial->Diffuse = QOR::ColorRGB(0.6f, 0.6f, 0.6f);
        floorMaterial->Reflectance = 0.5f;
        floor->AttachGlobalState(floorMaterial);
        root->AttachChild(floor);

        QOR::Attributes layout;
        layout.SetPChannels(3);
        layout.SetNChannels(3);
        QOR::StandardMesh shapes(layout);
        ObjectPointer<QOR::MaterialState> ballMaterial = new QOR::MaterialState;
        ballMaterial->Diffuse = QOR::ColorRGB(0.8f, 0.3f, 0.2f);
        for (int i = 0; i < 25; ++i) {
            if (i == 12) continue;  // the middle is the chrome sphere's
            ObjectPointer<QOR::TriMesh> ball = shapes.Sphere(16, 16, 0.6f);
            ball->Local.SetTranslate(
                Vector3f(float(i % 5) * 2.5f - 5.0f, 0.6f, float(i / 5) * 2.5f - 5.0f));
            ball->AttachGlobalState(ballMaterial);
            root->AttachChild(ball);
        }
        ObjectPointer<QOR::TriMesh> ball = shapes.Sphere(24, 24, 1.0f);
        ball->Local.SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
        ObjectPointer<QOR::MaterialState> chromeMaterial = new QOR::MaterialState;
        chromeMaterial->Diffuse = QOR::ColorRGB(0.2f, 0.2f, 0.2f);
        chromeMaterial->Reflectance = extra ? 1.0f : 0.0f;
        ball->AttachGlobalState(chromeMaterial);
        root->AttachChild(ball);

        if (extra) {
            mirror = new QOR::PlanarReflectionAtom("mirror", kSize, kSize);
            mirror->Scene = root.Get();
            mirror->SetPlane(floor);
            floor->AttachShadingAtom(mirror);
            chrome = new QOR::CubicReflectionAtom("chrome", 128);
            chrome->Scene = root.Get();
            chrome->Origin = ball.Get();
            ball->AttachShadingAtom(chrome);
        }
        root->UpdateGS(0.0, true);
        root->UpdateRS();
    }

    // What the 3D view does before a frame: the passes of the mask are to be redrawn.
    void MarkForRedraw(int mask) {
        if (sun) sun->UpToDate = !(mask & 1);
        if (mirror) mirror->UpToDate = !(mask & 2);
        if (chrome) chrome->UpToDate = !(mask & 4);
    }
};

Scene& SharedScene(bool extra) {
    static Scene plain(false);
    static Scene withPasses(true);
    return extra ? withPasses : plain;
}

QOR::Camera& ViewCamera() {
    static ObjectPointer<QOR::Camera> camera = [] {
        ObjectPointer<QOR::Camera> c = new QOR::Camera(true);
        Aim(*c, Vector3f(0, 6, 12), Vector3f(0, -6, -12), Vector3f(0, 1, 0));
        c->SetFrustum(60.0f, 1.0f, 0.5f, 60.0f);
        return c;
    }();
    return *camera;
}

void DrawFrame(QOR::OpenGLRenderer& renderer, Scene& scene, QOR::Culler& culler) {
    culler.ComputeVisibleSet(scene.root);
    renderer.ClearBuffers();
    renderer.DrawBuckets(culler.Buckets.get(), false, true, false);
    glFinish();
}

void BM_Frame(benchmark::State& state) {
    QOR::OpenGLRenderer& renderer = *QOR::Bench::SharedRenderers(kSize).window;
    const int mask = int(state.range(0));
    Scene& scene = SharedScene(mask != 0);
    renderer.MakeCurrent(true);
    renderer.SetCamera(&ViewCamera(), true);
    QOR::Culler culler(0, 0, &ViewCamera(), true);
    scene.MarkForRedraw(7);
    DrawFrame(renderer, scene, culler);  // programs compiled, targets made
    for (auto _ : state) {
        scene.MarkForRedraw(mask & 7);
        DrawFrame(renderer, scene, culler);
    }
    renderer.SetCamera(nullptr, false);
}
// Wall-clock time: the rasteriser draws on threads of its own.
BENCHMARK(BM_Frame)->Arg(0)->Arg(8)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->UseRealTime()->Unit(
    benchmark::kMillisecond);

void BM_Pass(benchmark::State& state) {
    QOR::OpenGLRenderer& renderer = *QOR::Bench::SharedRenderers(kSize).window;
    Scene& scene = SharedScene(true);
    renderer.MakeCurrent(true);
    renderer.SetCamera(&ViewCamera(), true);
    QOR::Culler culler(0, 0, &ViewCamera(), true);
    scene.MarkForRedraw(7);
    DrawFrame(renderer, scene, culler);
    const int pass = int(state.range(0));
    for (auto _ : state) {
        switch (pass) {
            case 0:
                scene.sun->UpToDate = false;
                scene.sun->RenderShadowMap(&renderer);
                break;
            case 1:
                scene.mirror->UpToDate = false;
                scene.mirror->RenderReflection(&renderer);
                break;
            default:
                scene.chrome->UpToDate = false;
                scene.chrome->RenderCubeMap(&renderer);
                break;
        }
        glFinish();
    }
    renderer.SetCamera(nullptr, false);
}
BENCHMARK(BM_Pass)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
