// The Assimp library's test models (Debian's assimp-testmodels) through the adapter: for a
// table of files the converted scene holds as many nodes, geometries, materials, cameras,
// lights and controllers as the library's own scene read with the same flags says it
// should; every other model of the formats that go to the library converts or fails with a
// logged report; a skinned and an animated model play their keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "MediaTestSupport.h"
#include "animation/KeyframeController.h"
#include "animation/SkinController.h"
#include "graphics/GlobalState.h"
#include "media/AssimpAdapter.h"
#include "media/MediaManager.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Geometry.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "support/ForeignLeaks.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

const std::string MODELS = "/usr/share/assimp/models/";

// The library leaks a few allocations on these files (its readers of the older LightWave
// objects, and a post-processing step on a scene without nodes); they are not ours to
// report.
const char* const LEAKING_FILES[] = {"/LWOB/", "/LXOB", "/SceneWithoutNodes.gltf"};

struct Counts {
    int nodes = 0, geometries = 0, materials = 0, cameras = 0, lights = 0, keyframes = 0, skins = 0;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "nodes " << c.nodes << ", geometries " << c.geometries << ", materials "
               << c.materials << ", cameras " << c.cameras << ", lights " << c.lights
               << ", keyframes " << c.keyframes << ", skins " << c.skins;
}
bool operator==(const Counts& a, const Counts& b) {
    return a.nodes == b.nodes && a.geometries == b.geometries && a.materials == b.materials &&
           a.cameras == b.cameras && a.lights == b.lights && a.keyframes == b.keyframes &&
           a.skins == b.skins;
}

// Materials by name: the clones of instanced meshes carry copies of the states.
void CountEngine(Spatial* spatial, Counts& counts, std::set<std::string>& materials) {
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
        if (DynamicCast<KeyframeController>(spatial->GetController(i))) ++counts.keyframes;
        if (DynamicCast<SkinController>(spatial->GetController(i))) ++counts.skins;
    }
    if (auto* geometry = DynamicCast<Geometry>(spatial)) {
        ++counts.geometries;
        if (GlobalState* state = geometry->GetGlobalState(GlobalState::MATERIAL))
            materials.insert(state->GetName());
        return;
    }
    auto* node = DynamicCast<Node>(spatial);
    if (!node) return;
    ++counts.nodes;
    if (DynamicCast<CameraNode>(node)) ++counts.cameras;
    if (DynamicCast<LightNode>(node)) ++counts.lights;
    for (int i = 0; i < node->GetQuantity(); ++i)
        if (Spatial* child = node->GetChild(i)) CountEngine(child, counts, materials);
}

void CollectCameras(Spatial* spatial, std::vector<CameraNode*>& cameras) {
    if (auto* camera = DynamicCast<CameraNode>(spatial)) cameras.push_back(camera);
    if (auto* node = DynamicCast<Node>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (Spatial* child = node->GetChild(i)) CollectCameras(child, cameras);
}

// What the conversion makes of the library's scene.
void CountLibrary(const aiScene& scene, const aiNode* node, Counts& counts,
                  std::set<std::string>& materials, std::set<std::string>& names) {
    ++counts.nodes;
    names.insert(node->mName.C_Str());
    for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = scene.mMeshes[node->mMeshes[i]];
        ++counts.geometries;
        aiString name;
        const bool named =
            scene.mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS;
        materials.insert(std::string(named ? name.C_Str() : "untitled") + "_MS");
        if (mesh->HasBones()) ++counts.skins;
    }
    for (unsigned int i = 0; i < node->mNumChildren; ++i)
        CountLibrary(scene, node->mChildren[i], counts, materials, names);
}

Counts Expected(const aiScene& scene) {
    Counts counts;
    std::set<std::string> materials;
    std::set<std::string> names;
    CountLibrary(scene, scene.mRootNode, counts, materials, names);
    counts.materials = int(materials.size());
    counts.cameras = int(scene.mNumCameras);
    counts.lights = int(scene.mNumLights);
    for (unsigned int i = 0; i < scene.mNumCameras; ++i)
        if (!names.count(scene.mCameras[i]->mName.C_Str())) ++counts.nodes;
    for (unsigned int i = 0; i < scene.mNumLights; ++i)
        if (!names.count(scene.mLights[i]->mName.C_Str())) ++counts.nodes;
    for (unsigned int a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation* animation = scene.mAnimations[a];
        for (unsigned int c = 0; c < animation->mNumChannels; ++c)
            if (names.count(animation->mChannels[c]->mNodeName.C_Str())) ++counts.keyframes;
    }
    return counts;
}

// The library's scene of a file, read as the adapter reads it.
const aiScene* ReadWithLibrary(Assimp::Importer& importer, const std::string& path) {
    AssimpAdapter::SetImporterProperties(importer);
    return importer.ReadFile(path, AssimpAdapter::PostProcessFlags());
}

class AssimpSampleFilesTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        AssimpAdapter::RegisterPrefs();
        MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", true);
    }
    void TearDown() override { AssimpAdapter::RegisterPrefs(); }
};

TEST_F(AssimpSampleFilesTest, CountsMatchTheLibrarysScene) {
    const char* const files[] = {
        "OBJ/spider.obj",
        "OBJ/testmixed.obj",
        "3DS/fels.3ds",
        "3DS/CameraRollAnim.3ds",
        "DXF/wuson.dxf",
        "Collada/duck.dae",
        "Collada/cameras.dae",
        "Collada/lights.dae",
        "Collada/teapot_instancenodes.DAE",
        "glTF2/simple_skin/simple_skin.gltf",
        "glTF2/cameras/Cameras.gltf",
        "LWO/LWO2/hierarchy.lwo",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string path = MODELS + file;
        Assimp::Importer importer;
        const aiScene* scene = ReadWithLibrary(importer, path);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        const Counts expected = Expected(*scene);

        ObjectPointer<Spatial> converted = AssimpAdapter(path, false).Import();
        ASSERT_NE(converted, nullptr);
        auto* wrapper = DynamicCast<Node>(converted.Get());
        ASSERT_NE(wrapper, nullptr);
        Counts counts;
        std::set<std::string> materials;
        CountEngine(wrapper->GetChild(0), counts, materials);
        counts.materials = int(materials.size());
        EXPECT_EQ(counts, expected);
        EXPECT_GT(counts.geometries, 0);
    }
}

TEST_F(AssimpSampleFilesTest, EveryModelConvertsOrFailsWithAReport) {
    const std::set<std::string> folders = {"OBJ", "3DS",   "DXF", "Collada", "glTF",
                                           "OFF", "glTF2", "LWO", "invalid"};
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(MODELS + folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file()) continue;
            std::string extension = it->path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (extension == ".kml" || extension == ".kmz" || extension == ".zip") continue;
            if (AssimpAdapter::IsSupportedFileType(it->path().string()))
                files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 100u);
    int converted = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        QOR::Test::LogCapture log;
        const bool foreignLeaks =
            std::any_of(std::begin(LEAKING_FILES), std::end(LEAKING_FILES),
                        [&](const char* part) { return file.find(part) != std::string::npos; });
        std::optional<QOR::Test::ForeignLeaksIgnored> ignored;
        if (foreignLeaks) ignored.emplace();
        ObjectPointer<Spatial> scene = AssimpAdapter(file, false).Import();
        ignored.reset();
        if (scene) {
            ++converted;
            scene->UpdateGS(0.5);
        } else {
            EXPECT_GE(log.Count("Assimp: "), 1);
        }
    }
    EXPECT_GT(converted, int(files.size()) / 2);
}

// The local transformation of the channel's node at the key times equals the library's key.
void ExpectChannelsPlay(const std::string& file) {
    SCOPED_TRACE(file);
    const std::string path = MODELS + file;
    Assimp::Importer importer;
    const aiScene* scene = ReadWithLibrary(importer, path);
    ASSERT_NE(scene, nullptr);
    ASSERT_GT(scene->mNumAnimations, 0u);
    ObjectPointer<Spatial> converted = AssimpAdapter(path, false).Import();
    ASSERT_NE(converted, nullptr);
    auto* root = DynamicCast<Node>(converted.Get());
    const aiAnimation* animation = scene->mAnimations[0];
    const double ticks = animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : 25.0;
    int checked = 0;
    for (unsigned int c = 0; c < animation->mNumChannels; ++c) {
        const aiNodeAnim* channel = animation->mChannels[c];
        auto* node = DynamicCast<Node>(root->FindByName(channel->mNodeName.C_Str(), false, true));
        ASSERT_NE(node, nullptr) << channel->mNodeName.C_Str();
        auto* controller = node->FindController<KeyframeController>();
        ASSERT_NE(controller, nullptr);
        for (unsigned int k = 0; k < channel->mNumPositionKeys; ++k) {
            const double time = channel->mPositionKeys[k].mTime / ticks;
            if (time >= controller->MaxTime) continue;  // wraps to the start
            const Vector3f t = controller->GetTransformation(time).GetTranslate();
            const aiVector3D& v = channel->mPositionKeys[k].mValue;
            EXPECT_NEAR(t.x, v.x, 1e-3f);
            EXPECT_NEAR(t.y, v.y, 1e-3f);
            EXPECT_NEAR(t.z, v.z, 1e-3f);
            ++checked;
        }
        for (unsigned int k = 0; k < channel->mNumRotationKeys; ++k) {
            const double time = channel->mRotationKeys[k].mTime / ticks;
            if (time >= controller->MaxTime) continue;
            const Matrix3f r = controller->GetTransformation(time).GetRotate();
            const aiMatrix3x3 m = channel->mRotationKeys[k].mValue.GetMatrix();
            const float expected[9] = {m.a1, m.a2, m.a3, m.b1, m.b2, m.b3, m.c1, m.c2, m.c3};
            for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i / 3][i % 3], expected[i], 5e-3f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// The library hands the full horizontal angle: the vertical field of view of a camera with
// a known angle comes out whole.
TEST_F(AssimpSampleFilesTest, CamerasKeepTheirFieldOfView) {
    struct Case {
        const char* file;
        const char* camera;
        float verticalDegrees;
    };
    const Case cases[] = {
        // xfov 49.13434 degrees at aspect 1.777778
        {"Collada/cameras.dae", "Camera", 28.8415f},
        // yfov 0.7 radians at aspect 1
        {"glTF2/cameras/Cameras.gltf", nullptr, 40.107f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ObjectPointer<Spatial> scene = AssimpAdapter(MODELS + c.file, false).Import();
        ASSERT_NE(scene, nullptr);
        std::vector<CameraNode*> cameras;
        CollectCameras(scene, cameras);
        ASSERT_FALSE(cameras.empty());
        CameraNode* node = cameras[0];
        for (CameraNode* candidate : cameras)
            if (c.camera && candidate->GetName() == c.camera) node = candidate;
        float fov = 0, aspect = 0, dMin = 0, dMax = 0;
        node->GetCamera()->GetFrustum(fov, aspect, dMin, dMax);
        EXPECT_NEAR(fov, c.verticalDegrees, 0.01f) << node->GetName();
    }
}

TEST_F(AssimpSampleFilesTest, SkinnedAndAnimatedModelsPlayTheirKeys) {
    ExpectChannelsPlay("glTF2/simple_skin/simple_skin.gltf");
    ExpectChannelsPlay("Collada/box_nested_animation.dae");
}

// An OFF header that declares more vertices and faces than its file holds is refused before
// the library reserves room for them (which ends the program); one that fits imports.
TEST_F(AssimpSampleFilesTest, OffHeadersThatOverstateTheirCountsAreRefused) {
    const std::string cube = "3 0 0 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const struct {
        const char* name;
        std::string text;
        bool refused;
    } cases[] = {
        {"small.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false},
        {"huge.off", "OFF\n3535352353 6 0\n" + cube, true},
        {"faces.off", "OFF\n# comment\n3 900000000 0\n" + cube, true},
        {"bare.off", "3535352353 6 0\n" + cube, true},
        {"dimension.off", "nOFF 3\n3535352353 6 0\n" + cube, true},
        {"huge", "COFF\n3535352353 6 0\n" + cube, true},
        {"digits.off", "OFF\n99999999999999999999999999 1 0\n" + cube, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QOR::Test::LogCapture log;
        ObjectPointer<Spatial> scene =
            AssimpAdapter(c.name, c.text.data(), uint32_t(c.text.size()), false).Import();
        EXPECT_EQ(log.Count("declares more vertices and faces than the file holds"),
                  c.refused ? 1 : 0);
        if (c.refused) EXPECT_EQ(scene, nullptr);
        if (!c.refused) EXPECT_NE(scene, nullptr);
    }
    const std::string path = MODELS + "invalid/OutOfMemory.off";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "the test models are not installed";
    QOR::Test::LogCapture log;
    EXPECT_EQ(AssimpAdapter(path, false).Import(), nullptr);
    EXPECT_EQ(log.Count("declares more vertices and faces than the file holds"), 1);
}

// A material library that sets a texture (or opens a line with "a") before its first "newmtl"
// makes the library's OBJ reader write through a material that does not exist; such a file
// is refused with a message naming the library, whichever road leads the reader to it: a
// named library beside the file, the file's own ".mtl" standing in for a missing one, or,
// from memory, the data itself (an OBJ text under another extension reaches the reader by
// its content).
TEST_F(AssimpSampleFilesTest, MaterialLibrariesThatSetAPropertyBeforeAMaterialAreRefused) {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string refusal = "sets a property before it names a material";
    const struct {
        const char* name;
        std::string text;
        bool refused;
    } fromMemory[] = {
        {"fuzz.glb", "mtllib tl\nbumpib", true},
        {"texture.obj", "mtllib tl\n map_Kd t.png\n" + triangle, true},
        {"joined.obj", "mtl\\\nlib tl\nBUMP t.png\n" + triangle, true},
        {"zeros.glb", std::string("\0\0a1\nmtllib sin_", 16), true},
        {"returns.obj", "v 0 0 0\rmtllib tl\rbump t.png\r" + triangle, true},
        {"feed.obj", "v 0 0 0\fmtllib tl\nbump t.png\n" + triangle, true},
        {"midline.obj", "v 0 0 0 # mtllib tl\nbump t.png\n" + triangle, false},
        {"named.obj", "mtllib tl\nnewmtl a\nmap_Kd t.png\n" + triangle, false},
        {"comment.obj", "mtllib tl\n# map_Kd t.png\n" + triangle, false},
        {"nolibrary.obj", "map_Kd t.png\n" + triangle, false},
    };
    for (const auto& c : fromMemory) {
        SCOPED_TRACE(c.name);
        QOR::Test::LogCapture log;
        ObjectPointer<Spatial> scene =
            AssimpAdapter(c.name, c.text.data(), uint32_t(c.text.size()), false).Import();
        EXPECT_EQ(log.Count(refusal), c.refused ? 1 : 0);
        EXPECT_EQ(scene == nullptr, c.refused);
    }

    QOR::Test::TempDir dir;
    const struct {
        const char* name;
        const char* library;
        const char* libraryText;
        bool refused;
    } onDisk[] = {
        {"beside.obj", "beside.lib", "map_Ka t.png\nnewmtl a\n", true},
        {"missing.obj", "missing.mtl", "\tdisp t.png\nnewmtl a\n", true},
        {"fine.obj", "fine.lib", "Kd 1 1 1\nnewmtl a\nmap_Kd t.png\n", false},
    };
    for (const auto& c : onDisk) {
        SCOPED_TRACE(c.name);
        const bool named = std::string(c.library) != "missing.mtl";
        dir.Write(c.library, c.libraryText);
        const std::string path = dir.Write(
            c.name, "mtllib " + std::string(named ? c.library : "gone.mtl") + "\n" + triangle);
        QOR::Test::LogCapture log;
        ObjectPointer<Spatial> scene = AssimpAdapter(path, false).Import();
        EXPECT_EQ(log.Count(refusal), c.refused ? 1 : 0);
        if (c.refused) EXPECT_EQ(log.Count(std::string("library ") + (dir / c.library)), 1);
        EXPECT_EQ(scene == nullptr, c.refused);
    }

    // A large file is read in pieces: a statement past the first megabyte, continued across
    // lines, still counts.
    std::string large;
    while (large.size() < (3u << 20) / 2) large += "v 0.125 0.25 0.5\n";
    const std::string path = dir.Write("large.obj", large + "mtl\\\r\nlib beside.lib\n" + triangle);
    QOR::Test::LogCapture log;
    EXPECT_EQ(AssimpAdapter(path, false).Import(), nullptr);
    EXPECT_EQ(log.Count(refusal), 1);
}

}  // namespace
}  // namespace QOR
