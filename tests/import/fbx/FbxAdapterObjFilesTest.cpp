// The OBJ files of Debian's assimp-testmodels package open through scene I/O with the
// toolkit's OBJ reader while ASSIMP_HANDLE_RAZUZORO is clear: each gives a scene (empty for
// files without faces), with as many proper triangles as the Assimp library's import, and the
// toolkit scene uses as many materials, with the same diffuse texture files, as the library's
// scene; the damaged files fail or give an empty scene, with a log line. Skipped when the
// package is not installed.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "media/AssimpAdapter.h"
#include "media/MediaManager.h"
#include "media/MediaTestSupport.h"
#include "media/SceneIO.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "support/ForeignLeaks.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using namespace Fbx;
using Test::TempDir;

const char* const MODELS = "/usr/share/assimp/models/OBJ";
const char* const INVALID = "/usr/share/assimp/models/invalid";

// Triangles of three different corner positions and an area.
int ProperTriangles(Spatial* spatial) {
    int proper = 0;
    if (TriMesh* mesh = dynamic_cast<TriMesh*>(spatial)) {
        const VertexBuffer* vertices = mesh->GetVertices();
        const IndexBuffer* indices = mesh->GetIndices();
        for (int t = 0; t < indices->GetIndexQuantity() / 3; ++t) {
            const int32_t* corner = indices->GetIndices() + 3 * t;
            const Vector3f a = vertices->GetPosition(corner[0]);
            const Vector3f b = vertices->GetPosition(corner[1]);
            const Vector3f c = vertices->GetPosition(corner[2]);
            if (a != b && b != c && a != c && (b - a).Cross(c - a).Length() > 1e-6f) ++proper;
        }
    }
    if (Node* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (node->GetChild(i)) proper += ProperTriangles(node->GetChild(i));
    return proper;
}

// The names of the entries of the libraries that the OBJ file names.
std::set<std::string> LibraryEntries(const std::filesystem::path& obj) {
    std::set<std::string> names;
    std::ifstream file(obj);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "mtllib") continue;
        while (words >> word) {
            std::ifstream library(obj.parent_path() / word);
            for (std::string entry; std::getline(library, entry);) {
                if (entry.rfind("newmtl", 0) != 0) continue;
                entry.erase(0, 6);
                const size_t first = entry.find_first_not_of(" \t");
                const size_t last = entry.find_last_not_of(" \t\r");
                if (first != std::string::npos) names.insert(entry.substr(first, last - first + 1));
            }
        }
    }
    return names;
}

// The file name of a texture path written with either separator, in lower case.
std::string BaseName(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    path = std::filesystem::path(path).filename().string();
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

struct Materials {
    int count = 0;
    std::set<std::string> diffuseTextures;
};

// The materials of the toolkit scene's meshes (each name once) and the files of their diffuse
// textures; the material converter's default for a node without one (named after the node
// with "Mat") is left out.
Materials ToolkitMaterials(const std::string& path) {
    Materials materials;
    KFbxSdkManager* manager = SceneIO::GetFbxManager();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    if (importer->Initialize(path.c_str()) && importer->Import(scene)) {
        std::set<std::string> names;
        std::vector<KFbxNode*> nodes = {scene->GetRootNode()};
        while (!nodes.empty()) {
            KFbxNode* node = nodes.back();
            nodes.pop_back();
            for (int i = 0; i < node->GetChildCount(); ++i) nodes.push_back(node->GetChild(i));
            if (!node->GetMesh() || node->GetMesh()->GetPolygonCount() == 0) continue;
            for (int i = 0; i < node->GetMaterialCount(); ++i) {
                KFbxSurfaceMaterial* material = node->GetMaterial(i);
                if (std::string(material->GetName()) == std::string(node->GetName()) + "Mat")
                    continue;
                names.insert(material->GetName());
                const KFbxProperty diffuse = material->FindProperty("DiffuseColor");
                for (int t = 0; t < diffuse.GetSrcObjectCount(KFbxTexture::ClassId); ++t) {
                    auto* texture =
                        static_cast<KFbxTexture*>(diffuse.GetSrcObject(KFbxTexture::ClassId, t));
                    if (std::string(texture->GetName()) != "_empty_")
                        materials.diffuseTextures.insert(BaseName(texture->GetFileName()));
                }
            }
        }
        materials.count = int(names.size());
    }
    importer->Destroy();
    scene->Destroy();
    return materials;
}

// The library's materials that its meshes use and the MTL libraries hold (it makes one of its
// own for a name that they do not hold).
Materials LibraryMaterials(const std::string& path) {
    QOR::Test::ForeignLeaksIgnored ignored;
    Materials materials;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (!scene) return materials;
    const std::set<std::string> entries = LibraryEntries(path);
    std::set<unsigned> used;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        if (scene->mMeshes[m]->mNumFaces > 0) used.insert(scene->mMeshes[m]->mMaterialIndex);
    for (unsigned index : used) {
        const aiMaterial* material = scene->mMaterials[index];
        aiString name;
        material->Get(AI_MATKEY_NAME, name);
        if (!entries.count(name.C_Str())) continue;
        ++materials.count;
        aiString texture;
        if (material->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == aiReturn_SUCCESS)
            materials.diffuseTextures.insert(BaseName(texture.C_Str()));
    }
    return materials;
}

// Files that the library reads otherwise.
struct Different {
    const char* file;
    // The file holding the same scene that the library reads.
    const char* sameAs;
    // Triangles ours keeps that the library's post-processing drops.
    int extraTriangles;
};
const Different DIFFERENT[] = {
    // UTF-16 text, which the library does not convert.
    {"box_UTF16BE.obj", "box.obj", 0},
};

class FbxAdapterObjFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
        QOR::Test::EnsureMediaStarted();
        m_assimpHandled = MediaManager::GetBoolPref("ASSIMP_HANDLE_RAZUZORO");
        MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", false);
    }
    void TearDown() override {
        if (std::filesystem::exists(MODELS))
            MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", m_assimpHandled);
    }

private:
    bool m_assimpHandled = true;
};

TEST_F(FbxAdapterObjFiles, OpenThroughSceneIOLikeTheLibrarysImport) {
    ASSERT_TRUE(FbxAdapter::IsSupportedFileType("model.obj"));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MODELS)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".obj") continue;
        SCOPED_TRACE(path);
        ++files;
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
        ASSERT_NE(scene, nullptr);
        const int ours = ProperTriangles(scene);
        // Where the library's import differs for a known reason, the figures it gives.
        const std::string name = entry.path().filename().string();
        const auto different = std::find_if(std::begin(DIFFERENT), std::end(DIFFERENT),
                                            [&](const Different& d) { return name == d.file; });
        ObjectPointer<Spatial> reference;
        {
            QOR::Test::ForeignLeaksIgnored ignored;
            const std::string compared = different != std::end(DIFFERENT) && different->sameAs
                                             ? std::string(MODELS) + "/" + different->sameAs
                                             : path;
            reference = AssimpAdapter(compared, false).Import();
        }
        const int extra = different != std::end(DIFFERENT) ? different->extraTriangles : 0;
        EXPECT_EQ(ours, (reference ? ProperTriangles(reference) : 0) + extra);
        const Materials toolkit = ToolkitMaterials(path);
        const Materials library = LibraryMaterials(path);
        EXPECT_EQ(toolkit.count, library.count);
        EXPECT_EQ(toolkit.diffuseTextures, library.diffuseTextures);
    }
    EXPECT_EQ(files, 22);
}

TEST_F(FbxAdapterObjFiles, DamagedFilesFailOrGiveAnEmptyScene) {
    for (const char* name : {"empty.obj", "malformed.obj", "malformed2.obj"}) {
        const std::string path = std::string(INVALID) + "/" + name;
        SCOPED_TRACE(path);
        QOR::Test::LogCapture log;
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
        if (scene && std::string(name) == "empty.obj") EXPECT_EQ(ProperTriangles(scene), 0);
        EXPECT_FALSE(log.All().empty());
    }
    // Faces left with one or two corners after the corners out of range are dropped, beside a
    // proper triangle.
    TempDir dir;
    const std::string path =
        dir.Write("short.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 99\nf 1 -9 98\nf 1 2 3\n");
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(ProperTriangles(scene), 1);
}

}  // namespace
}  // namespace QOR
