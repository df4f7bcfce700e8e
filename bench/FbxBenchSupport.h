// FbxBenchSupport: what the FBX benchmarks share: the generated grid mesh they write and
// reading a file into a new scene with one of the toolkit's readers.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Bench {

// A copy of the FBX files of the test-model package in a folder of the benchmarks' own, made
// once per process: readers extract a file's embedded media beside it, which must not happen
// in the package's folder. Ends with a separator; empty files are not copied when the package
// is missing (the benchmarks then skip).
inline const std::string& FbxModelsFolder() {
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        const fs::path from = "/usr/share/assimp/models/FBX";
        std::error_code error;
        const fs::path to = fs::temp_directory_path(error) / "qor_bench_fbx_models";
        fs::create_directories(to, error);
        for (const auto& entry : fs::directory_iterator(from, error)) {
            if (entry.is_regular_file(error)) {
                fs::copy_file(entry.path(), to / entry.path().filename(),
                              fs::copy_options::overwrite_existing, error);
            }
        }
        return to.string() + "/";
    }();
    return folder;
}
inline const char* const FBX_FILES[] = {"animation_with_skeleton.fbx",
                                        "box.fbx",
                                        "boxWithCompressedCTypeArray.FBX",
                                        "boxWithUncompressedCTypeArray.FBX",
                                        "box_orphant_embedded_texture.fbx",
                                        "close_to_identity_transforms.fbx",
                                        "cubes_nonames.fbx",
                                        "cubes_with_mirroring_and_pivot.fbx",
                                        "cubes_with_names.fbx",
                                        "cubes_with_outofrange_float.fbx",
                                        "embedded_ascii/box.FBX",
                                        "embedded_ascii/box_embedded_texture_fragmented.fbx",
                                        "global_settings.fbx",
                                        "huesitos.fbx",
                                        "maxPbrMaterial_metalRough.fbx",
                                        "maxPbrMaterial_specGloss.fbx",
                                        "phong_cube.fbx",
                                        "spider.fbx"};

// A grid of grid x grid quads on a bumpy plane, with normals and UVs per corner.
inline Fbx::KFbxMesh* MakeGridMesh(Fbx::KFbxSdkManager* manager, int grid) {
    using namespace Fbx;
    using E = KFbxLayerElement;
    KFbxMesh* mesh = KFbxMesh::Create(manager, "GridMesh");
    const int side = grid + 1;
    mesh->InitControlPoints(side * side);
    KFbxVector4* points = mesh->GetControlPoints();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) points[y * side + x] = KFbxVector4(x, y, (x * y) % 7);
    mesh->CreateLayer();
    auto* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(E::MappingByPolygonVertex);
    auto* uvs = KFbxLayerElementUV::Create(mesh, "map1");
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) {
            mesh->BeginPolygon(-1, -1, -1, false);
            const int corners[4] = {y * side + x, y * side + x + 1, (y + 1) * side + x + 1,
                                    (y + 1) * side + x};
            for (int corner : corners) {
                mesh->AddPolygon(corner);
                normals->GetDirectArray().Add(KFbxVector4(0, 0, 1));
                uvs->GetDirectArray().Add(
                    KFbxVector2(double(corner % side) / grid, double(corner / side) / grid));
            }
        }
    mesh->GetLayer(0)->SetNormals(normals);
    mesh->GetLayer(0)->SetUVs(uvs);
    return mesh;
}

// A scene named "Grid" whose root has one node "Grid" holding MakeGridMesh's mesh.
inline Fbx::KFbxScene* MakeGridScene(Fbx::KFbxSdkManager* manager, int grid) {
    Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "Grid");
    Fbx::KFbxNode* node = Fbx::KFbxNode::Create(manager, "Grid");
    node->SetNodeAttribute(MakeGridMesh(manager, grid));
    scene->GetRootNode()->AddChild(node);
    return scene;
}

// Reads the file into a new scene of the manager with a reader of the given kind, then
// destroys the scene; whether the read succeeded.
template <typename Reader> bool ToolkitRead(Fbx::KFbxSdkManager* manager, const std::string& path) {
    Reader reader(manager, nullptr, 0);
    if (!reader.FileOpen(path.c_str())) return false;
    Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "");
    const bool read = reader.Read(scene);
    reader.FileClose();
    benchmark::DoNotOptimize(scene->GetRootNode()->GetChildCount());
    scene->Destroy(true);
    return read;
}

}  // namespace QOR::Bench
