// The COLLADA files of Debian's assimp-testmodels package read by the toolkit's COLLADA reader
// and by the Assimp library: the counts of nodes, of nodes with meshes, of polygons (three
// corners or more, counted per instancing node), of materials, of cameras and of lights agree.
// Assimp splits a mesh by material and keeps materials no polygon uses; the counts are taken so
// that both describe the same scene. The duck opens through scene I/O with its texture.
// Skipped when the package is not installed.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/VertexBuffer.h"
#include "media/MediaTestSupport.h"
#include "media/SceneIO.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/TextureAtom.h"

namespace QOR {
namespace {

const char* const MODELS = "/usr/share/assimp/models/Collada";

struct Counts {
    int nodes = 0;
    int meshNodes = 0;
    int polygons = 0;
    int materials = 0;
    int cameras = 0;
    int lights = 0;
    bool operator==(const Counts&) const = default;
};

// The test compares these texts rather than the structs, so a failure prints all six numbers of
// both sides. The words take 61 characters and six ints at most 66, which fits the array.
std::string Text(const Counts& c) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "nodes %d, mesh nodes %d, polygons %d, materials %d, cameras %d, lights %d",
                  c.nodes, c.meshNodes, c.polygons, c.materials, c.cameras, c.lights);
    return text;
}

// Counts the nodes below the given one, not that node itself, so the root is left out on both
// sides. Materials go into a set of pointers, so one shared by several nodes counts once;
// counts.materials is left for the caller to fill from the set's size.
void CountToolkit(Fbx::KFbxNode* node, Counts& counts, std::set<const void*>& materials) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        Fbx::KFbxNode* child = node->GetChild(i);
        ++counts.nodes;
        if (Fbx::KFbxMesh* mesh = child->GetMesh()) {
            ++counts.meshNodes;
            // Added per node, so a mesh used by two nodes counts twice, as in CountAssimp.
            counts.polygons += mesh->GetPolygonCount();
            for (int m = 0; m < child->GetMaterialCount(); ++m)
                materials.insert(child->GetMaterial(m));
        }
        if (dynamic_cast<Fbx::KFbxCamera*>(child->GetNodeAttribute())) ++counts.cameras;
        if (dynamic_cast<Fbx::KFbxLight*>(child->GetNodeAttribute())) ++counts.lights;
        CountToolkit(child, counts, materials);
    }
}

// Walks the tree as CountToolkit does, so the two results can be compared. Cameras, lights and the
// number of materials are left to the caller, which takes them from the scene's lists.
void CountAssimp(const aiScene& scene, const aiNode* node, Counts& counts,
                 std::set<unsigned>& materials) {
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        const aiNode* child = node->mChildren[i];
        ++counts.nodes;
        // One node counts once however many parts its mesh was split into; the polygons of the
        // parts are added up below.
        if (child->mNumMeshes > 0) ++counts.meshNodes;
        for (unsigned m = 0; m < child->mNumMeshes; ++m) {
            // Nodes hold indices into the scene's mesh list, not meshes, and meshes likewise refer
            // to materials by index.
            const aiMesh* mesh = scene.mMeshes[child->mMeshes[m]];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
                if (mesh->mFaces[f].mNumIndices >= 3) ++counts.polygons;
            materials.insert(mesh->mMaterialIndex);
        }
        CountAssimp(scene, child, counts, materials);
    }
}

TEST(ColladaPackagedFiles, CountsAgreeWithTheAssimpLibrary) {
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "no test models installed";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(MODELS)) {
        std::string extension = entry.path().extension().string();
        // Lower-cased so that files ending in .DAE are found too.
        for (char& c : extension) c = char(std::tolower(c));
        if (extension == ".dae") files.push_back(entry.path());
    }
    // A directory iterator gives no fixed order; sorting makes the run and its messages
    // repeatable.
    std::sort(files.begin(), files.end());
    // Guards against a loop that passes because it found few files or none. It does not stop the
    // test, so the files that are there are still compared.
    EXPECT_EQ(files.size(), 25u);
    Fbx::KFbxSdkManager* manager = Fbx::KFbxSdkManager::Create();
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        Counts ours;
        {
            Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "");
            Fbx::KFbxImporter* importer = Fbx::KFbxImporter::Create(manager, "");
            ASSERT_TRUE(importer->Initialize(path.c_str())) << name;
            ASSERT_TRUE(importer->Import(scene)) << name;
            importer->Destroy();
            std::set<const void*> materials;
            CountToolkit(scene->GetRootNode(), ours, materials);
            ours.materials = int(materials.size());
            // Destroyed only after the counting, since the set holds pointers to the scene's
            // materials. Just the number is kept.
            scene->Destroy(true);
        }
        Counts theirs;
        {
            Assimp::Importer importer;
            // With no post-processing flags the polygons are not triangulated, so their number can
            // be compared with the toolkit's. The importer owns the scene, so all reading of it
            // stays inside this block.
            const aiScene* scene = importer.ReadFile(path.string(), 0);
            if (!scene) {
                // Assimp reads no UTF-16 document; the toolkit has read it above.
                EXPECT_GT(ours.polygons, 0) << name;
                // Without an Assimp scene there is nothing to compare, so the file passes on the
                // toolkit's polygons alone.
                continue;
            }
            std::set<unsigned> materials;
            CountAssimp(*scene, scene->mRootNode, theirs, materials);
            // Assimp gives meshes without a material one of its own.
            for (unsigned m : materials)
                if (m < scene->mNumMaterials &&
                    scene->mMaterials[m]->GetName() != aiString(AI_DEFAULT_MATERIAL_NAME))
                    ++theirs.materials;
            // Cameras come from the scene's list, whereas the toolkit's are counted at the nodes
            // that carry them.
            theirs.cameras = int(scene->mNumCameras);
            // Ambient lights are left out so that the number matches the lights CountToolkit finds
            // on nodes.
            for (unsigned l = 0; l < scene->mNumLights; ++l)
                if (scene->mLights[l]->mType != aiLightSource_AMBIENT) ++theirs.lights;
        }
        EXPECT_EQ(Text(ours), Text(theirs)) << name;
    }
    manager->Destroy();
}

// The meshes below the spatial.
void CollectMeshes(Spatial* spatial, std::vector<TriMesh*>& meshes) {
    // The casts also act as the null check: a null spatial fails both and adds nothing. The list
    // holds plain pointers, valid only while the scene lives.
    if (auto* mesh = dynamic_cast<TriMesh*>(spatial)) meshes.push_back(mesh);
    if (auto* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i) CollectMeshes(node->GetChild(i), meshes);
}

TEST(ColladaPackagedFiles, TheDuckOpensTextured) {
    const std::string path = std::string(MODELS) + "/duck.dae";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no test models installed";
    // Comes before the import, which goes through SceneIO here and not through the reader
    // directly.
    QOR::Test::EnsureMediaStarted();
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
    ASSERT_NE(scene, nullptr);
    std::vector<TriMesh*> meshes;
    CollectMeshes(scene.Get(), meshes);
    // Exactly one mesh is expected, and the next line relies on it.
    ASSERT_EQ(meshes.size(), 1u);
    TriMesh* duck = meshes[0];
    EXPECT_TRUE(duck->GetVertices()->GetAttributes().HasTCoord(0)) << "texture coordinates";
    bool textured = false;
    // One matching atom is enough. The search is for part of the image name, so a folder in front
    // or an extension behind does not matter.
    for (int i = 0; i < duck->GetShadingAtomQuantity(); ++i)
        if (auto* atom = dynamic_cast<TextureAtom*>(duck->GetShadingAtom(i)))
            textured = textured || atom->ImageName.find("duckCM") != std::string::npos;
    EXPECT_TRUE(textured);
}

}  // namespace
}  // namespace QOR
