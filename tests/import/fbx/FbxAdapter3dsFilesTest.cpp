// The 3DS files of Debian's assimp-testmodels package read through the toolkit's 3DS reader
// give the nodes, meshes, faces, materials and textures of the Assimp library's import of the
// same file (without post-processing); RotatingCube.3DS opens through scene I/O while
// ASSIMP_HANDLE_RAZUZORO is clear and turns: frames drawn off screen at two times differ.
// Skipped when the package is not installed.
#include <gtest/gtest.h>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "animation/KeyframeController.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/FileRecord3ds.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/formats/3ds/Records3ds.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/CullState.h"
#include "media/MediaManager.h"
#include "media/MediaTestSupport.h"
#include "media/SceneIO.h"
#include "scene/BoundingVolume.h"
#include "scene/Culler.h"
#include "scene/Node.h"
#include "support/ForeignLeaks.h"
#include "support/OpenGLTestSupport.h"
#include "support/PackageModels3ds.h"

namespace QOR {
namespace {

using namespace Fbx;
using Test::MODELS_3DS;
using Test::PACKAGE_FILES_3DS;

// What a file holds as the library counts it: its nodes with meshes, its meshes split by
// material (the library makes one mesh per material of a 3DS mesh), their faces, the names of
// the materials that faces use ("default" for the material a mesh without one is given) and the
// file names of those materials' diffuse textures.
struct Counts {
    int meshNodes = 0, meshParts = 0, faces = 0;
    std::set<std::string> materials, textures;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    out << "mesh nodes " << c.meshNodes << ", mesh parts " << c.meshParts << ", faces " << c.faces
        << ", materials";
    for (const std::string& name : c.materials) out << " '" << name << "'";
    out << ", textures";
    for (const std::string& name : c.textures) out << " '" << name << "'";
    return out;
}

void Walk(KFbxNode* node, const std::function<void(KFbxNode*)>& visit) {
    visit(node);
    for (int i = 0; i < node->GetChildCount(); ++i) Walk(node->GetChild(i), visit);
}

// The part after the last separator, '/' or '\\'.
std::string FileName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The names of the file's material entries, read through the chunk toolkit.
std::set<std::string> FileMaterials(const std::string& path) {
    std::set<std::string> names;
    FileRecord3ds* file = OpenFile3ds(path.c_str(), "rb");
    Database3ds* database = nullptr;
    InitDatabase3ds(&database);
    if (file) ReadDatabase3ds(file, database);
    for (size_t i = 0; i < GetMaterialCount3ds(database); ++i) {
        Material3ds material;
        GetMaterialByIndex3ds(database, i, material);
        names.insert(material.name);
    }
    ReleaseDatabase3ds(&database);
    CloseAllFiles3ds();
    return names;
}

Counts Ours(const std::string& path) {
    const std::set<std::string> fileMaterials = FileMaterials(path);
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    Counts counts;
    {
        KFbxReader3DS reader(manager, 0);
        EXPECT_TRUE(reader.FileOpen(path.c_str()) && reader.Read(scene)) << path;
        reader.FileClose();
    }
    std::set<KFbxMesh*> meshes;
    Walk(scene->GetRootNode(), [&](KFbxNode* node) {
        KFbxMesh* mesh = node->GetMesh();
        if (!mesh || mesh->GetPolygonCount() == 0) return;
        ++counts.meshNodes;
        if (!meshes.insert(mesh).second) return;
        counts.faces += mesh->GetPolygonCount();
        std::set<int> used;
        const KFbxLayerElementMaterial* element =
            mesh->GetLayer(0) ? mesh->GetLayer(0)->GetMaterials() : nullptr;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            used.insert(element && element->GetIndexArray().GetCount() > p
                            ? element->GetIndexArray().GetAt(p)
                            : 0);
        counts.meshParts += int(used.size());
        for (int m : used) {
            KFbxSurfaceMaterial* material =
                m < node->GetMaterialCount() ? node->GetMaterial(m) : nullptr;
            if (!material) continue;
            const std::string name = material->GetName();
            counts.materials.insert(fileMaterials.count(name) ? name : "default");
            const KFbxProperty diffuse = material->FindProperty(KFbxSurfaceMaterial::sDiffuse);
            for (int t = 0; t < diffuse.GetSrcObjectCount(KFbxTexture::ClassId); ++t)
                if (auto* texture =
                        static_cast<KFbxTexture*>(diffuse.GetSrcObject(KFbxTexture::ClassId, t)))
                    counts.textures.insert(FileName(texture->GetFileName()));
        }
    });
    manager->Destroy();
    return counts;
}

Counts Library(const std::string& path) {
    Test::ForeignLeaksIgnored ignored;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    Counts counts;
    if (!scene) return counts;
    std::function<void(const aiNode*)> walk = [&](const aiNode* node) {
        if (node->mNumMeshes > 0) ++counts.meshNodes;
        for (unsigned i = 0; i < node->mNumChildren; ++i) walk(node->mChildren[i]);
    };
    walk(scene->mRootNode);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        counts.faces += int(mesh->mNumFaces);
        const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
        const std::string name = material->GetName().C_Str();
        // The library's 3DS import names the material it gives meshes without one "%%%DEFAULT".
        const bool fallback = name == AI_DEFAULT_MATERIAL_NAME || name == "%%%DEFAULT";
        counts.materials.insert(fallback ? "default" : name);
        aiString file;
        if (material->GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS)
            counts.textures.insert(FileName(file.C_Str()));
    }
    counts.meshParts = int(scene->mNumMeshes);
    return counts;
}

}  // namespace

TEST(FbxAdapter3dsFiles, CountsAgreeWithTheLibrarysImport) {
    if (!std::filesystem::exists(MODELS_3DS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (const char* file : PACKAGE_FILES_3DS) {
        const std::string path = std::string(MODELS_3DS) + "/" + file;
        const Counts ours = Ours(path), library = Library(path);
        EXPECT_EQ(ours, library) << file;
    }
}

// Every keyframe controller in the subtree.
int KeyframeControllers(Spatial* spatial) {
    int count = 0;
    for (int i = 0; spatial && i < spatial->GetControllerQuantity(); ++i)
        if (dynamic_cast<KeyframeController*>(spatial->GetController(i))) ++count;
    if (auto* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            count += KeyframeControllers(node->GetChild(i));
    return count;
}

class RotatingCube3ds : public Test::GLFixture {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(MODELS_3DS))
            GTEST_SKIP() << "assimp-testmodels is not installed";
        GLFixture::SetUp();
        if (HasFatalFailure()) return;
        QOR::Test::EnsureMediaStarted();
        m_assimpHandled = MediaManager::GetBoolPref("ASSIMP_HANDLE_RAZUZORO");
        MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", false);
        window->SetCullState(new CullState);
    }
    void TearDown() override {
        if (std::filesystem::exists(MODELS_3DS))
            MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", m_assimpHandled);
        GLFixture::TearDown();
    }

    // The scene at a time, drawn as the 3D view draws it.
    std::vector<uint8_t> FrameAt(Spatial* root, double seconds) {
        root->UpdateGS(seconds, true);
        Culler culler(0, 0, camera, true);
        culler.ComputeVisibleSet(root);
        window->ClearBuffers();
        window->DrawBuckets(culler.Buckets.get(), false, true, false);
        glFinish();
        return ReadAll();
    }

private:
    bool m_assimpHandled = true;
};

TEST_F(RotatingCube3ds, TurnsBetweenTwoFrames) {
    ObjectPointer<Spatial> viewpoint;
    ObjectPointer<Spatial> root = SceneIO::ImportFromFile(
        std::string(MODELS_3DS) + "/RotatingCube.3DS", viewpoint, nullptr, false);
    ASSERT_NE(root, nullptr);
    EXPECT_GT(KeyframeControllers(root), 0);
    root->UpdateGS(0.0, true);
    root->UpdateRS();
    ASSERT_NE(root->WorldBound, nullptr);
    const Vector3f centre = root->WorldBound->GetCenter();
    const float radius = std::max(root->WorldBound->GetRadius(), 1e-3f);
    camera->SetFrame(centre + Vector3f(0, 0, 3 * radius), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                     Vector3f(1, 0, 0));
    camera->SetFrustum(45.0f, 1.0f, 0.5f * radius, 10.0f * radius);
    window->SetCamera(camera, true);

    const std::vector<uint8_t> first = FrameAt(root, 0.3);
    const std::vector<uint8_t> second = FrameAt(root, 0.9);
    const std::vector<uint8_t> again = FrameAt(root, 0.3);
    const auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int pixels = 0;
        for (size_t p = 0; p + 3 < a.size(); p += 4)
            if (!std::equal(a.begin() + std::ptrdiff_t(p), a.begin() + std::ptrdiff_t(p + 3),
                            b.begin() + std::ptrdiff_t(p)))
                ++pixels;
        return pixels;
    };
    const auto drawn = [&](const std::vector<uint8_t>& frame) {
        const std::vector<uint8_t> empty = FrameAt(new Node, 0.0);
        return differing(frame, empty);
    };
    // The cube is in the picture, turns between the two times, and the first time shows the
    // same picture again.
    EXPECT_GT(drawn(first), 100);
    EXPECT_GT(differing(first, second), 20);
    EXPECT_EQ(differing(first, again), 0);
}

}  // namespace QOR
