// MeshSceneBenchSupport: the scene the renderer frame benchmarks of both back ends draw: 1,000
// meshes of 1,000 triangles each (1,000,000 triangles) in front of the camera, each with its
// own vertex and index buffers and core effect (one shared pair of lit, textured ARB programs,
// four computed vertex constants and one fixed one), a material per group of 100 and one
// texture, sorted into a bucket manager.
#pragma once

#include <string>
#include <vector>

#include "BenchCoreEffect.h"
#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "renderer/Renderer.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"

namespace QOR::Bench {

constexpr int kMeshes = 1000;
constexpr int kColumns = 25, kRows = 20;  // quads per mesh: 1,000 triangles
constexpr int kGroup = 100;
constexpr int kSize = 256;

// Constants are read as program.local[n] directly (no PARAM arrays), the form the generated
// programs take and both back ends load.
inline const std::string kVertexText =
    "!!ARBvp1.0\n"
    "TEMP d;\n"
    "DP4 result.position.x, program.local[0], vertex.position;\n"
    "DP4 result.position.y, program.local[1], vertex.position;\n"
    "DP4 result.position.z, program.local[2], vertex.position;\n"
    "DP4 result.position.w, program.local[3], vertex.position;\n"
    "DP3 d.x, vertex.normal, program.local[9];\n"
    "MAX d.x, d.x, program.local[10].w;\n"
    "MAD result.color, program.local[8], d.x, program.local[10];\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";
inline const std::string kPixelText =
    "!!ARBfp1.0\n"
    "TEMP t;\n"
    "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL result.color, fragment.color, t;\n"
    "END\n";

inline ObjectPointer<QOR::TriMesh> MakeGrid(float x, float y) {
    QOR::Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    attributes.SetTChannels(0, 2);
    auto* vertices = new QOR::VertexBuffer(attributes, (kColumns + 1) * (kRows + 1));
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            const int i = r * (kColumns + 1) + c;
            const float u = float(c) / kColumns, v = float(r) / kRows;
            float* p = vertices->Position3(i);
            p[0] = u * 0.9f - 0.45f, p[1] = v * 0.9f - 0.45f, p[2] = 0.1f * u * v;
            float* n = vertices->Normal3(i);
            n[0] = 0, n[1] = 0, n[2] = 1;
            float* t = vertices->TCoord(0, i);
            t[0] = u, t[1] = v;
        }
    }
    auto* indices = new QOR::IndexBuffer(kColumns * kRows * 6);
    int* out = indices->GetIndices();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int a = r * (kColumns + 1) + c, b = a + 1, d = a + kColumns + 1, e = d + 1;
            for (int index : {a, b, e, a, e, d}) *out++ = index;
        }
    }
    ObjectPointer<QOR::TriMesh> mesh = new QOR::TriMesh(vertices, indices);
    mesh->Local.SetTranslate(Vector3f(x, y, 0.0f));
    return mesh;
}

// The frame's scene: 40 x 25 meshes in front of the camera.
struct Frame {
    ObjectPointer<QOR::Node> root = new QOR::Node;
    std::vector<ObjectPointer<QOR::TriMesh>> meshes;
    std::vector<ObjectPointer<QOR::MaterialState>> materials;
    ObjectPointer<QOR::Light> light = new QOR::Light(QOR::Light::LT_DIRECTIONAL);
    ObjectPointer<QOR::LightingAtom> lighting = new QOR::LightingAtom("sun", light);
    ObjectPointer<QOR::Image> image;
    ObjectPointer<QOR::TextureAtom> texture;
    ObjectPointer<QOR::Texture> skin;
    ObjectPointer<QOR::Camera> camera = new QOR::Camera(true);
    QOR::BucketManager buckets;

    Frame() {
        auto* pixels = new unsigned char[64 * 64 * 4];
        for (int i = 0; i < 64 * 64 * 4; ++i) pixels[i] = uint8_t((i * 37) & 0xFF);
        image = new QOR::Image(QOR::Image::IT_RGBA8888, 64, 64, pixels, "bench_skin", true);
        texture = new QOR::TextureAtom("skin", "bench_skin", 0);
        skin = new QOR::Texture("bench_skin", image);
        light->Diffuse = QOR::ColorRGB(1, 1, 1);
        light->SetDirection(Vector3f(0, 0, -1));
        camera->SetFrame(Vector3f(0, 0, 30), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                         Vector3f(1, 0, 0));
        camera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        for (int i = 0; i < kMeshes; ++i) {
            if (i % kGroup == 0) {
                materials.push_back(new QOR::MaterialState);
                materials.back()->Diffuse = QOR::ColorRGB(float(i % 7) / 7.0f, 0.5f, 0.5f);
            }
            ObjectPointer<QOR::TriMesh> mesh =
                MakeGrid(float(i % 40) - 19.5f, float(i / 40) - 12.0f);
            mesh->AttachGlobalState(materials.back());
            mesh->AddTCoordChannel(0, 0);
            root->AttachChild(mesh);
            meshes.push_back(mesh);
        }
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        for (const ObjectPointer<QOR::TriMesh>& mesh : meshes) {
            QOR::Bench::AttachBenchCore(mesh, lighting, texture, kVertexText, kPixelText, 1,
                                        QOR::Vector4f(0.1f, 0.1f, 0.1f, 0.0f));
            // The skin on the pixel program's texture 0 (the effect is made by hand, not
            // compiled, so nothing looks the atom's image up).
            auto* core = static_cast<QOR::CoreEffect*>(mesh->GetEffect(0));
            core->GetPShader(0)->SetTexture(0, skin);
        }
        buckets.Clear();
        for (const ObjectPointer<QOR::TriMesh>& mesh : meshes) buckets.Insert(mesh);
    }
};

// The pixels of the renderer's kSize x kSize frame that differ from its first one (the clear
// colour in a corner): a frame that draws nothing has none.
inline double DrawnPixels(QOR::Renderer& renderer, double* firstRgb = nullptr) {
    ObjectPointer<QOR::Image> whole(new QOR::Image(
        QOR::Image::IT_RGBA8888, kSize, kSize, new unsigned char[kSize * kSize * 4](), "", false));
    renderer.ReadPixels(0, 0, kSize, kSize, whole);
    const unsigned char* data = whole->GetData();
    if (firstRgb) *firstRgb = data[0] * 65536.0 + data[1] * 256.0 + data[2];
    double drawn = 0.0;
    for (int i = 1; i < kSize * kSize; ++i)
        drawn += data[i * 4] != data[0] || data[i * 4 + 1] != data[1] || data[i * 4 + 2] != data[2];
    return drawn;
}

}  // namespace QOR::Bench
