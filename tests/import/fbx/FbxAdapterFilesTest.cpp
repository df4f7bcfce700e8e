// FBX 7 files made by other programs, as Debian's assimp-testmodels package installs them,
// open through scene I/O with the toolkit conversion: each gives a scene with meshes, whose
// count of proper triangles agrees with the Assimp library's import of the same file (whose
// post-processing drops triangles with repeated corners), and the damaged file fails with a
// logged error. Skipped when the package is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "animation/KeyframeController.h"
#include "animation/SkinController.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "media/AssimpAdapter.h"
#include "media/MediaTestSupport.h"
#include "media/SceneIO.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/TextureAtom.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

const char* const MODELS = "/usr/share/assimp/models/FBX";

struct Counts {
    int meshes = 0;
    int triangles = 0;
};

// Triangles whose three corners lie at three different positions.
int ProperTriangles(const TriMesh& mesh) {
    const VertexBuffer* vertices = mesh.GetVertices();
    const IndexBuffer* indices = mesh.GetIndices();
    int proper = 0;
    for (int t = 0; t < indices->GetIndexQuantity() / 3; ++t) {
        const int32_t* corner = indices->GetIndices() + 3 * t;
        const Vector3f a = vertices->GetPosition(corner[0]);
        const Vector3f b = vertices->GetPosition(corner[1]);
        const Vector3f c = vertices->GetPosition(corner[2]);
        if (a != b && b != c && a != c) ++proper;
    }
    return proper;
}

void Count(Spatial* spatial, Counts& counts) {
    if (TriMesh* mesh = dynamic_cast<TriMesh*>(spatial)) {
        ++counts.meshes;
        counts.triangles += ProperTriangles(*mesh);
    }
    if (Node* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (node->GetChild(i)) Count(node->GetChild(i), counts);
}

// The media a packaged model embeds go to a folder of the test's own while it runs, never
// into the package's folder beside the model.
class MediaOutsideThePackage {
public:
    MediaOutsideThePackage() : m_saved(SceneIO::EmbeddedMediaFolder) {
        SceneIO::EmbeddedMediaFolder = m_folder.Path();
    }
    ~MediaOutsideThePackage() { SceneIO::EmbeddedMediaFolder = m_saved; }

private:
    QOR::Test::TempDir m_folder;
    std::string m_saved;
};

TEST(FbxAdapterFiles, OpenThroughSceneIOWithTheLibrarysTriangleCounts) {
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    QOR::Test::EnsureMediaStarted();
    const MediaOutsideThePackage media;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(MODELS)) {
        const std::string path = entry.path().string();
        if (!FbxAdapter::IsSupportedFileType(path) || !entry.is_regular_file()) continue;
        SCOPED_TRACE(path);
        ++files;
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
        if (entry.path().filename() == "transparentTest.fbx") {
            EXPECT_EQ(scene, nullptr);
            continue;
        }
        ASSERT_NE(scene, nullptr);
        Counts ours;
        Count(scene, ours);
        EXPECT_GT(ours.meshes, 0);
        EXPECT_GT(ours.triangles, 0);
        // The library's scene, where its conversion is built, has as many triangles.
        ObjectPointer<Spatial> reference = AssimpAdapter(path, false).Import();
        if (!reference) continue;
        Counts theirs;
        Count(reference, theirs);
        EXPECT_EQ(ours.triangles, theirs.triangles);
    }
    EXPECT_EQ(files, 19);  // 18 readable and the damaged one
}

// The image names of the texture atoms below the spatial.
void CollectImages(Spatial* spatial, std::vector<std::string>& images) {
    for (int i = 0; i < spatial->GetShadingAtomQuantity(); ++i)
        if (auto* atom = dynamic_cast<TextureAtom*>(spatial->GetShadingAtom(i)))
            images.push_back(atom->ImageName);
    if (Node* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (node->GetChild(i)) CollectImages(node->GetChild(i), images);
}

// The model names its texture by the drive path of the machine it was made on and embeds the
// image: the image extracted into the media folder is shown, even where the working folder
// holds a file at that drive path read as a relative one.
TEST(FbxAdapterFiles, EmbeddedImagesWinOverDrivePathsOfAnotherMachine) {
    const std::string model = std::string(MODELS) + "/box_orphant_embedded_texture.fbx";
    if (!std::filesystem::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
    QOR::Test::EnsureMediaStarted();
    const MediaOutsideThePackage media;
    QOR::Test::TempDir working;
    std::filesystem::create_directories(working / "U:/Some/Absolute/Primitives");
    working.Write("U:/Some/Absolute/Primitives/GridGrey.tga", "not the embedded image");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(working.Path());
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(model, camera, nullptr, false);
    std::filesystem::current_path(saved);
    ASSERT_NE(scene, nullptr);
    std::vector<std::string> images;
    CollectImages(scene, images);
    ASSERT_FALSE(images.empty());
    for (const std::string& image : images) {
        EXPECT_EQ(image.find("U:"), std::string::npos) << image;
        EXPECT_NE(image.find("box_orphant_embedded_texture.fbm/GridGrey.tga"), std::string::npos)
            << image;
    }
}

// Each import extracts the embedded media into the media folder set at the time: a folder
// changed between imports is the next one's.
TEST(FbxAdapterFiles, EachImportUsesTheMediaFolderSetBeforeIt) {
    const std::string model = std::string(MODELS) + "/box_orphant_embedded_texture.fbx";
    if (!std::filesystem::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
    QOR::Test::EnsureMediaStarted();
    const MediaOutsideThePackage media;
    QOR::Test::TempDir first, second;
    for (const QOR::Test::TempDir* folder : {&first, &second, &first}) {
        SceneIO::EmbeddedMediaFolder = folder->Path();
        SCOPED_TRACE(folder->Path());
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(model, camera, nullptr, false);
        ASSERT_NE(scene, nullptr);
        std::vector<std::string> images;
        CollectImages(scene, images);
        ASSERT_FALSE(images.empty());
        for (const std::string& image : images)
            EXPECT_EQ(image.rfind(folder->Path(), 0), 0u) << image;
        EXPECT_STREQ(SceneIO::GetFbxManager()
                         ->GetIOSettings()
                         ->GetStringProp("Import|IncludeGrp|EmbedTexture|EmbededMediaFolder", "")
                         .GetBuffer(),
                     folder->Path().c_str());
    }
}

// The objects below the spatial that the named take's keyframe controller moves.
void CollectAnimated(Spatial* spatial, std::vector<std::pair<Spatial*, KeyframeController*>>& out,
                     int& skins) {
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
        Object* controller = spatial->GetController(i);
        if (auto* keys = dynamic_cast<KeyframeController*>(controller); keys && keys->Active)
            out.emplace_back(spatial, keys);
        if (auto* skin = dynamic_cast<SkinController*>(controller); skin && skin->Active) {
            ++skins;
            for (const SkinBone& bone : skin->GetSkinBones()) EXPECT_NE(bone.BoneNode, nullptr);
        }
    }
    if (Node* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (node->GetChild(i)) CollectAnimated(node->GetChild(i), out, skins);
}

TEST(FbxAdapterFiles, SkinnedAndAnimatedFilesPlayAsTheToolkitEvaluatesThem) {
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    QOR::Test::EnsureMediaStarted();
    const MediaOutsideThePackage media;
    for (const char* file : {"animation_with_skeleton.fbx", "huesitos.fbx"}) {
        const std::string path = std::string(MODELS) + "/" + file;
        SCOPED_TRACE(path);
        FbxAdapter adapter(path, false);
        adapter.SetKeepToolkitScene(true);
        ObjectPointer<Spatial> scene = adapter.Import();
        ASSERT_NE(scene, nullptr);
        std::vector<std::pair<Spatial*, KeyframeController*>> animated;
        int skins = 0;
        CollectAnimated(scene, animated, skins);
        ASSERT_FALSE(animated.empty());
        EXPECT_GT(skins, 0);
        Fbx::KFbxScene* toolkit = adapter.GetScene();
        const std::string take = animated.front().second->GetName();
        auto* stack = static_cast<Fbx::KFbxAnimStack*>(
            toolkit->RootProperty.FindSrcObject(Fbx::KFbxAnimStack::ClassId, take.c_str()));
        ASSERT_NE(stack, nullptr);
        Fbx::KFbxAnimEvaluator* evaluator = toolkit->GetEvaluator();
        evaluator->SetContext(stack);
        // At key times inside each controller's interval, every animated object's world is its
        // toolkit node's global transform (translation and rotation; a Node's scale is one
        // number).
        int samples = 0;
        for (const auto& [spatial, keys] : animated) {
            Fbx::KFbxNode* node = toolkit->GetRootNode()->FindChild(spatial->GetName().c_str());
            if (!node || keys->GetName() != take) continue;
            int taken = 0;
            for (const auto& [time, key] : keys->GetKeys()) {
                if (!(time < keys->MaxTime) || taken++ >= 4) continue;
                scene->UpdateGS(time, true);
                Fbx::KTime at;
                at.SetSecondDouble(time);
                const Transformation expected = FbxAdapter::MatrixToTransformation(
                    Fbx::KFbxMatrix(evaluator->GetNodeGlobalTransform(node, at)));
                const float size = 1.0f + expected.GetTranslate().Length();
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(spatial->World.GetTranslate()[i], expected.GetTranslate()[i],
                                2e-3f * size)
                        << spatial->GetName() << " at " << time;
                for (int i = 0; i < 9; ++i)
                    EXPECT_NEAR(spatial->World.GetRotate()[i / 3][i % 3],
                                expected.GetRotate()[i / 3][i % 3], 5e-3f)
                        << spatial->GetName() << " at " << time;
                ++samples;
            }
        }
        EXPECT_GT(samples, 0);
    }
}

}  // namespace
}  // namespace QOR
