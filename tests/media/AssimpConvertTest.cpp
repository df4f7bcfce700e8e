// The conversion of a library scene into engine objects, on scenes built in the test: the
// post-processing flags and properties, KML links, node names and bones, materials, textures
// and embedded images, meshes and their texture units, instances, cameras, lights, the scale
// correction, animations and skins, and the indices of a scene that point nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "MediaTestSupport.h"
#include "animation/KeyframeController.h"
#include "animation/SkinController.h"
#include "graphics/AlphaState.h"
#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "graphics/VertexBuffer.h"
#include "media/AssimpAdapter.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "scene/Bone.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/Polyline.h"
#include "scene/SceneTraversal.h"
#include "scene/TriMesh.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

// Builds one face over three corners in the z = 0 plane. The arrays are made with new[] because
// aiMesh owns them and frees them with delete[] in its destructor. The material index is stored
// unchecked, which lets a test pass one that the scene doesn't have.
aiMesh* Triangle(const std::string& name, unsigned int material = 0) {
    auto* mesh = new aiMesh;
    mesh->mName = aiString(name);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned int[3]{0, 1, 2};
    mesh->mMaterialIndex = material;
    return mesh;
}

// The edges of a unit square as lines over its four shared corners, each face one edge.
aiMesh* SquareOutline(const std::string& name) {
    auto* mesh = new aiMesh;
    mesh->mName = aiString(name);
    mesh->mPrimitiveTypes = aiPrimitiveType_LINE;
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->mNumFaces = 4;
    mesh->mFaces = new aiFace[4];
    for (unsigned int f = 0; f < 4; ++f) {
        // Each face is the edge from corner f to the next one. The remainder closes the outline:
        // face 2 joins corners 2 and 3, and face 3 joins corner 3 back to corner 0, so four
        // vertices carry four lines.
        mesh->mFaces[f].mNumIndices = 2;
        mesh->mFaces[f].mIndices = new unsigned int[2]{f, (f + 1) % 4};
    }
    return mesh;
}

// The numbers index the mesh array of the scene the node will belong to and are not checked here.
// With no meshes the node keeps its null array and a count of 0. The node belongs to its parent
// or, as a root, to its scene.
aiNode* MakeNode(const std::string& name, std::vector<unsigned int> meshes = {}) {
    auto* node = new aiNode(name);
    node->mNumMeshes = unsigned(meshes.size());
    if (!meshes.empty()) {
        node->mMeshes = new unsigned int[meshes.size()];
        std::copy(meshes.begin(), meshes.end(), node->mMeshes);
    }
    return node;
}

// Links both ways: the parent owns the children through its array, and each child points back
// through mParent. Call it once per parent with all its children, since it sets a new array
// instead of adding to the one already there.
void AddChildren(aiNode* parent, std::vector<aiNode*> children) {
    parent->mNumChildren = unsigned(children.size());
    parent->mChildren = new aiNode*[children.size()];
    for (size_t i = 0; i < children.size(); ++i) {
        parent->mChildren[i] = children[i];
        children[i]->mParent = parent;
    }
}

// Copies a list into a new[] array of pointers, the form the library's structures own and free,
// and writes its length to count. A braced list gives the compiler nothing to deduce T from, so
// those calls spell out the type, as in Array<aiMaterial>({material}, n); a vector variable needs
// no such help.
template <class T> T** Array(std::vector<T*> items, unsigned int& count) {
    count = unsigned(items.size());
    auto** array = new T*[items.size()];
    std::copy(items.begin(), items.end(), array);
    return array;
}

// A scene of one material (named "paint"), the given meshes and the root.
std::unique_ptr<aiScene> MakeScene(std::vector<aiMesh*> meshes, aiNode* root,
                                   aiMaterial* material = nullptr) {
    // From here the scene owns whatever is put into it: destroying it deletes the meshes, the
    // material and the node tree. Callers must not delete these themselves or put the same mesh
    // into two scenes.
    auto scene = std::make_unique<aiScene>();
    // The default material holds a name and nothing else, so tests that use it see what the
    // conversion does when shininess, opacity, textures and the like are absent.
    if (!material) {
        material = new aiMaterial;
        const aiString name("paint");
        material->AddProperty(&name, AI_MATKEY_NAME);
    }
    scene->mMaterials = Array<aiMaterial>({material}, scene->mNumMaterials);
    // Without meshes the array stays null and the count 0, which the light tests use for scenes
    // made of nodes alone.
    if (!meshes.empty()) scene->mMeshes = Array(meshes, scene->mNumMeshes);
    scene->mRootNode = root;
    return scene;
}

// The scene converted by an adapter named "model.dae"; the file-name node's child.
Node* Converted(AssimpAdapter& adapter, const aiScene& scene, ObjectPointer<Node>& holder) {
    // The holder keeps the converted tree alive, while the returned pointer does not. Tests that
    // convert in a loop pass the same holder each time, so pointers into the previous tree must
    // not be used after the next call.
    holder = adapter.ConvertScene(&scene);
    if (!holder) return nullptr;
    // An EXPECT and not an ASSERT: the fatal form returns from the function without a value, which
    // GoogleTest allows only in functions returning void. A failed conversion therefore comes back
    // as null and the calling test asserts on that.
    EXPECT_EQ(holder->GetName(), "model.dae");
    return DynamicCast<Node>(holder->GetChild(0));
}

// A node of the right name but another type gives null, just like a missing name. Tests rely on
// this to ask whether a node became a Bone, a CameraNode or a LightNode.
template <class T> T* Find(Node* root, const std::string& name) {
    return DynamicCast<T>(root->FindByName(name, false, true));
}

class AssimpConvertTest : public testing::Test {
protected:
    // Preferences are set through static calls and outlast a single test. Registering them before
    // and after each test keeps the values that one test changes from deciding the post-processing
    // of the next.
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        AssimpAdapter::RegisterPrefs();
    }
    void TearDown() override { AssimpAdapter::RegisterPrefs(); }

    // The path supplies the name given to the converted tree; the tests that use this adapter hand
    // it a finished scene instead of having it import that file. Tests that convert more than once
    // make an adapter for each conversion.
    AssimpAdapter m_adapter{"/m/model.dae", false};
    ObjectPointer<Node> m_holder;
};

TEST_F(AssimpConvertTest, FlagsAndSmoothingAngleFollowThePreferences) {
    // The whole mask is compared, so a step added to or dropped from the defaults fails here, even
    // one that no preference controls.
    EXPECT_EQ(AssimpAdapter::PostProcessFlags(), 0x3F96DAu);
    MediaManager::SetBoolPref("ASSIMP_SMOOTH_NORMALS", false);
    // The library rejects a request for both flat and smooth generated normals, so turning
    // smoothing off has to swap one flag for the other. Masking with both bits shows that exactly
    // one of them is set.
    EXPECT_EQ(
        AssimpAdapter::PostProcessFlags() & (aiProcess_GenNormals | aiProcess_GenSmoothNormals),
        unsigned(aiProcess_GenNormals));
    for (const char* key :
         {"ASSIMP_VALIDATE_DATA", "ASSIMP_FIND_DEGENERATES", "ASSIMP_OPTIMIZE_MESHES"})
        MediaManager::SetBoolPref(key, false);
    // Against the default mask this differs in 0x230460. Of that, 0x60 is the swap between the two
    // kinds of normals and 0x230400 is what went away with the other preferences turned off above.
    EXPECT_EQ(AssimpAdapter::PostProcessFlags(), 0x1C92BAu);

    // Pairs of the preference as set and the angle in use. The value is held between 5 and 175
    // degrees: 2 is raised to 5, 200 is lowered to 175, and 30 passes through.
    const std::pair<double, float> angles[] = {{2, 5}, {200, 175}, {30, 30}};
    for (const auto& [preference, angle] : angles) {
        MediaManager::SetNumberPref("ASSIMP_SMOOTHING_ANGLE", preference);
        EXPECT_EQ(AssimpAdapter::SmoothingAngle(), angle) << preference;
    }
}

TEST_F(AssimpConvertTest, KmlLinksNameTheModel) {
    QOR::Test::TempDir dir;
    struct Case {
        const char* text;
        std::string link;  // empty: no link
    };
    // The expected links below are made by appending to this string directly, so it has to end
    // with a separator, and it has to be normalized in the same way as the links the adapter
    // returns.
    const std::string folder = System::NormalizePath(dir.Path(), true);
    std::filesystem::create_directories(dir.Path() + "/models");
    // An empty file is enough, because resolving a link looks only at whether the target exists.
    // It sits where the tail of the foreign path C:\maps\models\tri.dae points when taken from the
    // KML file's folder.
    dir.Write("models/tri.dae", "");
    // A relative link is joined to the KML file's folder, while a rooted path or a web address is
    // kept. A path from another machine is matched by its tail: models/tri.dae exists beside the
    // KML file and is used, but nothing matches gone.dae, so its bare name is put in the folder.
    // The href has to follow the opening Link tag and be closed; the closing Link tag itself is
    // not required.
    const Case cases[] = {
        {"<kml><Link><href>models/house.dae</href></Link></kml>", folder + "models/house.dae"},
        {"<Link><href>/srv/house.dae</href>", "/srv/house.dae"},
        {"<Link><href>http://example.org/a.dae</href>", "http://example.org/a.dae"},
        {"<Link><href>C:\\maps\\models\\tri.dae</href>", folder + "models/tri.dae"},
        {"<Link><href>C:\\maps\\other\\gone.dae</href>", folder + "gone.dae"},
        {"<href>models/house.dae</href><Link>", ""},
        {"<Link><href>models/house.dae", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.Write("doc.kml", c.text);
        AssimpAdapter adapter(path, false);
        // A fresh string for each case, so the comparison below also shows that a failed
        // resolution leaves nothing in it.
        std::string link;
        EXPECT_EQ(adapter.ResolveKmlLink(link), !c.link.empty());
        EXPECT_EQ(link, c.link);
    }
    std::string link;
    // The text holds a complete link, so the extension alone makes the adapter refuse it. The next
    // check covers a path with the right extension and no file behind it.
    EXPECT_FALSE(
        AssimpAdapter(dir.Write("doc.obj", "<Link><href>a</href>"), false).ResolveKmlLink(link));
    EXPECT_FALSE(AssimpAdapter(dir.Path() + "/none.kml", false).ResolveKmlLink(link));
}

TEST_F(AssimpConvertTest, AKmlFileImportsTheModelItLinks) {
    QOR::Test::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "/models");
    // A real model this time, since the import goes on to read the linked file through the
    // library. The single triangle is enough for a scene to come back.
    dir.Write("models/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string kml = dir.Write("doc.kml", "<Link><href>models/tri.obj</href></Link>");
    ObjectPointer<Spatial> scene = AssimpAdapter(kml, false).Import();
    ASSERT_NE(scene, nullptr);
    // The result is named after the linked model and not after doc.kml, so the adapter has taken
    // over the linked path as its own.
    EXPECT_EQ(scene->GetName(), "tri.obj");
    EXPECT_EQ(AssimpAdapter::GetImporter(), nullptr);  // released after the import
}

TEST_F(AssimpConvertTest, AMemoryBlockIsReadByItsNamesExtension) {
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    ObjectPointer<Spatial> camera;
    // No file stands behind the name. Its extension alone tells the library which reader to use
    // for the bytes, and the name also becomes the name of the result.
    ObjectPointer<Spatial> scene = SceneIO::ImportFromMemory(
        "block.obj", obj.data(), int32_t(obj.size()), camera, nullptr, false);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetName(), "block.obj");

    QOR::Test::LogCapture log;
    // The same bytes under another extension go to a reader that expects XML and fails. The caller
    // gets null and at least one report in the log; the number and wording of the library's
    // messages are left open.
    EXPECT_EQ(SceneIO::ImportFromMemory("block.dae", obj.data(), int32_t(obj.size()), camera,
                                        nullptr, false),
              nullptr);
    EXPECT_GE(log.Count("Assimp: "), 1);
}

TEST_F(AssimpConvertTest, NodesAreNamedAndBecomeBonesOfSkins) {
    aiMesh* body = Triangle("Body");
    body->mNumBones = 1;
    body->mBones = new aiBone* [1] { new aiBone };
    // The bone carries the node's full name, prefix included, since a bone finds its node by
    // comparing names. The node named Leg is listed by no bone and has to stay an ordinary node.
    body->mBones[0]->mName = aiString("$1A2B$_Arm");
    aiNode* root = MakeNode("", {0});
    AddChildren(root, {MakeNode(""), MakeNode("$1A2B$_Arm"), MakeNode("Leg")});
    auto scene = MakeScene({body}, root);

    for (int run = 0; run < 2; ++run) {  // a second conversion numbers from 1 again
        AssimpAdapter adapter("/m/model.dae", false);
        Node* converted = Converted(adapter, *scene, m_holder);
        ASSERT_NE(converted, nullptr);
        // The root and its first child have no names and are numbered in the order they are met,
        // parent before child. The count belongs to one conversion: if it ran on, the second pass
        // would find untitled_3 here.
        EXPECT_EQ(converted->GetName(), "untitled_1");
        EXPECT_NE(Find<Node>(converted, "untitled_2"), nullptr);
        Bone* arm = Find<Bone>(converted, "$1A2B$_Arm");
        ASSERT_NE(arm, nullptr);  // keeps its full name
        EXPECT_EQ(Find<Bone>(converted, "Leg"), nullptr);
        auto* mesh = Find<TriMesh>(converted, "Body");
        ASSERT_NE(mesh, nullptr);
        auto* skin = mesh->FindController<SkinController>();
        ASSERT_NE(skin, nullptr);
        // With no animation in the scene, the skin controller takes its mesh's name with _SC
        // added. When the skin's bone is animated the name comes from the animation instead, as
        // the keyframe test at the end shows.
        EXPECT_EQ(skin->GetName(), "Body_SC");
        EXPECT_EQ(skin->GetSkinBones()[0].BoneNode, arm);
        // The link to the node uses the full name, but the name stored for the bone is the
        // stripped one. Code that looks bones up in the tree must go through BoneNode or the full
        // name, since this one matches no node here.
        EXPECT_EQ(skin->GetSkinBones()[0].NodeName, "Arm");
    }
    // The prefix is a dollar sign, one or more hexadecimal digits of either case, then a dollar
    // sign and an underscore. What follows the first blank in the rest is cut off as well. With no
    // digits between the signs, or with a G among them, the text is not a prefix and the name
    // stays whole.
    EXPECT_EQ(AssimpAdapter::StripBoneName("$ff$_Hand  left"), "Hand");
    EXPECT_EQ(AssimpAdapter::StripBoneName("$$_Hand"), "$$_Hand");
    EXPECT_EQ(AssimpAdapter::StripBoneName("$1G$_Hand"), "$1G$_Hand");
}

TEST_F(AssimpConvertTest, MaterialsGiveSharedStates) {
    struct Case {
        float shininess;  // < 0: absent
        float opacity;    // < 0: absent
        float expectedShininess;
        bool alphaState;
        float expectedAlpha;
    };
    // A wholly transparent material would hide its meshes: it is shown opaque.
    const Case cases[] = {{-1, -1, 8, false, 1},
                          {500, 1, 128, false, 1},
                          {0.5f, 0.5f, 1, true, 0.5f},
                          {20, -1, 20, false, 1},
                          {30, 0, 30, false, 1}};
    // Absent shininess gives 8, and present values are held between 1 and 128: 500 becomes 128 and
    // 0.5 becomes 1. An alpha state appears only for the opacity of 0.5; absent, 1 and 0 all leave
    // the material opaque with an alpha of 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedShininess);
        auto* material = new aiMaterial;
        const aiString name("paint");
        material->AddProperty(&name, AI_MATKEY_NAME);
        // A negative number in the table means that the property is not added at all. This is
        // different from adding 0, which the last row does for opacity.
        if (c.shininess >= 0) material->AddProperty(&c.shininess, 1, AI_MATKEY_SHININESS);
        if (c.opacity >= 0) material->AddProperty(&c.opacity, 1, AI_MATKEY_OPACITY);
        const int twoSided = 1;
        material->AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);
        // Two meshes use the one material, so the test can compare the pointers of their states.
        // The state must be a single shared object, not two equal ones, or a change to the
        // material would reach only one mesh.
        auto scene = MakeScene({Triangle("a"), Triangle("b")}, MakeNode("root", {0, 1}), material);
        AssimpAdapter adapter("/m/model.dae", false);
        Node* root = Converted(adapter, *scene, m_holder);
        ASSERT_NE(root, nullptr);
        auto* a = Find<TriMesh>(root, "a");
        auto* b = Find<TriMesh>(root, "b");
        ASSERT_TRUE(a && b);
        auto* state = DynamicCast<MaterialState>(a->GetGlobalState(GlobalState::MATERIAL));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state, b->GetGlobalState(GlobalState::MATERIAL));
        EXPECT_EQ(state->GetName(), "paint_MS");
        EXPECT_EQ(state->Shininess, c.expectedShininess);
        EXPECT_EQ(state->Alpha, c.expectedAlpha);
        GlobalState* alpha = a->GetGlobalState(GlobalState::ALPHA);
        EXPECT_EQ(alpha != nullptr, c.alphaState);
        if (alpha) EXPECT_EQ(alpha->GetName(), "paint_AS");
        // The material is two-sided in every row, so the cull state has to be there whatever the
        // opacity and shininess are.
        ASSERT_NE(a->GetGlobalState(GlobalState::CULL), nullptr);
        EXPECT_EQ(a->GetGlobalState(GlobalState::CULL)->GetName(), "paint_CS");
    }
}

TEST_F(AssimpConvertTest, EmbeddedTexturesBecomeCatalogImages) {
    auto* material = new aiMaterial;
    // An asterisk and a number is the library's way of naming the embedded texture at that index,
    // here the first.
    const aiString texture("*0");
    material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    aiMesh* mesh = Triangle("a");
    mesh->mTextureCoords[0] = new aiVector3D[3];
    mesh->mNumUVComponents[0] = 2;
    auto scene = MakeScene({mesh}, MakeNode("root", {0}), material);
    auto* raw = new aiTexture;
    // A height other than 0 means plain texels, width times height of them. Nothing has to be
    // decoded, and the image's name gets no extension.
    raw->mWidth = 1;
    raw->mHeight = 2;
    raw->pcData = new aiTexel[2];
    raw->pcData[0] = aiTexel{1, 2, 3, 4};
    raw->pcData[1] = aiTexel{5, 6, 7, 8};
    scene->mTextures = Array<aiTexture>({raw}, scene->mNumTextures);

    Node* root = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(root, nullptr);
    Image* image = ImageCatalog::GetActive()->Find("embedded_tex_0", true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 1);
    EXPECT_EQ(image->GetHeight(), 2);
    // The image is one pixel wide with four bytes to a pixel, so byte 0 starts the first row and
    // byte 4 the second. The texel starting with 5 came last in the scene and now comes first.
    EXPECT_EQ(image->GetData()[0], 5);  // rows reversed, texel bytes as they are
    EXPECT_EQ(image->GetData()[4], 1);
    auto* atom = DynamicCast<TextureAtom>(Find<TriMesh>(root, "a")->GetShadingAtom(0));
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->GetImageName(), "embedded_tex_0");

    // A compressed texture that decodes to nothing fails the conversion with a report.
    auto* broken = new aiTexture;
    // With a height of 0 the width counts the bytes of a compressed file. The four letters copied
    // in below fill exactly one four-byte aiTexel, and they are no PNG.
    broken->mWidth = 4;
    broken->mHeight = 0;
    std::strcpy(broken->achFormatHint, "png");
    broken->pcData = new aiTexel[1];
    std::memcpy(broken->pcData, "nope", 4);
    auto second = MakeScene({Triangle("a")}, MakeNode("root", {0}));
    second->mTextures = Array<aiTexture>({broken}, second->mNumTextures);
    QOR::Test::LogCapture log;
    AssimpAdapter adapter("/m/model.dae", false);
    // No material of this scene refers to the texture. The embedded images are converted
    // regardless, and one that fails takes the whole scene with it instead of leaving a gap.
    EXPECT_EQ(adapter.ConvertScene(second.get()), nullptr);
    EXPECT_EQ(log.Count("Assimp: Cannot import embedded image!"), 1);
}

// Formats that pack images name them by the file they were packed from ("Skin.bmp"), not by
// their index: the material finds the packed image all the same.
TEST_F(AssimpConvertTest, EmbeddedTexturesAreFoundByTheirFileNames) {
    auto* material = new aiMaterial;
    const aiString texture("Skin.bmp");
    material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    aiMesh* mesh = Triangle("a");
    mesh->mTextureCoords[0] = new aiVector3D[3];
    mesh->mNumUVComponents[0] = 2;
    auto scene = MakeScene({mesh}, MakeNode("root", {0}), material);
    std::vector<aiTexture*> textures;
    // The wanted texture comes second on purpose: a lookup that ignored the names and took the
    // first one would still find an image, but the wrong one.
    for (const char* name : {"Other.bmp", "Skin.bmp"}) {
        auto* raw = new aiTexture;
        raw->mWidth = 1;
        raw->mHeight = 1;
        raw->pcData = new aiTexel[1]{aiTexel{1, 2, 3, 4}};
        raw->mFilename = aiString(name);
        textures.push_back(raw);
    }
    scene->mTextures = Array<aiTexture>(textures, scene->mNumTextures);
    Node* root = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(root, nullptr);
    auto* atom = DynamicCast<TextureAtom>(Find<TriMesh>(root, "a")->GetShadingAtom(0));
    ASSERT_NE(atom, nullptr);
    // The file name serves only to find the texture. The image itself is named by its index, so
    // the atom must carry that name for the catalog to know it.
    EXPECT_EQ(atom->GetImageName(), "embedded_tex_1");
    EXPECT_NE(ImageCatalog::GetActive()->Find(atom->GetImageName(), true), nullptr);
}

// Textures packed twice over (same bytes, same format hint) give images of their own whose
// pixels and settings are those that decoding each texture alone gives; a texture whose
// bytes differ, or whose hint does, is decoded as it is.
TEST_F(AssimpConvertTest, EmbeddedTexturesOfTheSameBytesGiveTheImagesEachDecodesTo) {
    const auto sample = [](const char* file) {
        return QOR::Test::TempDir::Read(std::string(QOR_TEST_SOURCE_DIR) + "/data/media/" + file);
    };
    struct Packed {
        std::string bytes;
        const char* hint;
    };
    // Entries 0 and 2 are equal with a different picture between them, 3 and 4 are equal
    // neighbours, and 5 and 6 hold the same bytes under hints that differ only in case.
    const std::vector<Packed> packed = {
        {sample("rgba.png"), "png"},  {sample("rgb.png"), "png"},   {sample("rgba.png"), "png"},
        {sample("cross.png"), "png"}, {sample("cross.png"), "png"}, {sample("rgb.tga"), "tga"},
        {sample("rgb.tga"), "TGA"},
    };
    std::vector<aiTexture*> textures;
    for (const Packed& p : packed) {
        auto* raw = new aiTexture;
        // For compressed data the width is the length in bytes, and the height of 0 marks it as
        // compressed.
        raw->mWidth = unsigned(p.bytes.size());
        raw->mHeight = 0;
        std::strcpy(raw->achFormatHint, p.hint);
        // Storage is counted in aiTexel, so the byte count is rounded up to whole texels: 10 bytes
        // take (10 + 3) / 4 = 3 texels of four bytes. Rounding down would make the copy below run
        // past the end.
        raw->pcData = new aiTexel[(p.bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
        std::memcpy(raw->pcData, p.bytes.data(), p.bytes.size());
        textures.push_back(raw);
    }
    auto scene = MakeScene({Triangle("a")}, MakeNode("root", {0}));
    scene->mTextures = Array<aiTexture>(textures, scene->mNumTextures);
    ASSERT_NE(Converted(m_adapter, *scene, m_holder), nullptr);

    std::vector<Image*> converted;
    for (size_t i = 0; i < packed.size(); ++i) {
        // The hint becomes the extension exactly as written, so entry 5 ends in .tga and entry 6
        // in .TGA.
        const std::string name = "embedded_tex_" + std::to_string(i) + "." + packed[i].hint;
        Image* image = ImageCatalog::GetActive()->Find(name, true);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->GetName(), name);
        // The reference is the same bytes decoded by themselves. Its prefix keeps its name apart
        // from that of the converted image, so the two don't compete for one name in the catalog.
        const ObjectPointer<Image> alone = ImageIO::ImportFromMemory(
            packed[i].bytes.data(), uint32_t(packed[i].bytes.size()), "alone." + name, true);
        ASSERT_NE(alone, nullptr) << name;
        EXPECT_EQ(image->GetFormat(), alone->GetFormat()) << name;
        EXPECT_EQ(image->GetDimension(), alone->GetDimension()) << name;
        EXPECT_EQ(image->GetWidth(), alone->GetWidth()) << name;
        EXPECT_EQ(image->GetHeight(), alone->GetHeight()) << name;
        EXPECT_EQ(image->AllowsNPOT(), alone->AllowsNPOT()) << name;
        EXPECT_EQ(image->GetMipmaps(), alone->GetMipmaps()) << name;
        EXPECT_EQ(image->IsCatalogImage(), alone->IsCatalogImage()) << name;
        // This must be fatal: the comparison of the pixels below reads as many bytes from both
        // buffers, which is valid only when the sizes agree.
        ASSERT_EQ(image->GetRawSize(), alone->GetRawSize()) << name;
        EXPECT_EQ(std::memcmp(image->GetData(), alone->GetData(), size_t(image->GetRawSize())), 0)
            << name;
        // Equal textures may share the work of decoding but not the result. Each image needs its
        // own object and its own pixel buffer, so that changing or freeing one leaves its twin
        // alone.
        for (const Image* other : converted) {
            EXPECT_NE(other, image) << name;
            EXPECT_NE(other->GetData(), image->GetData()) << name;
        }
        converted.push_back(image);
    }
    // Entry 3 is the picture of a cross, which decodes to a cube image. This makes sure that the
    // comparisons above covered such an image and not just flat ones.
    EXPECT_TRUE(converted[3]->IsCubeImage());
}

// Decoding that starts before the conversion (as it does when the library begins its
// post-processing) copies the bytes it decodes: a texture whose bytes change afterwards is
// converted from the bytes it holds then, its twin still from the bytes both held.
TEST_F(AssimpConvertTest, TexturesDecodedAheadAreThoseTheSceneHoldsAtTheConversion) {
    const auto sample = [](const char* file) {
        return QOR::Test::TempDir::Read(std::string(QOR_TEST_SOURCE_DIR) + "/data/media/" + file);
    };
    // Two different pictures, so the test can tell from the pixels which bytes each image was made
    // from.
    const std::string rgba = sample("rgba.png"), rgb = sample("rgb.png");
    const auto packed = [](const std::string& bytes) {
        auto* texture = new aiTexture;
        texture->mWidth = unsigned(bytes.size());
        texture->mHeight = 0;
        std::strcpy(texture->achFormatHint, "png");
        texture->pcData = new aiTexel[(bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
        std::memcpy(texture->pcData, bytes.data(), bytes.size());
        return texture;
    };
    auto scene = MakeScene({Triangle("a")}, MakeNode("root", {0}));
    scene->mTextures = Array<aiTexture>({packed(rgba), packed(rgba)}, scene->mNumTextures);
    // Both textures hold the same bytes at this moment, so one decoding could serve the two of
    // them.
    m_adapter.StartTextureDecoding(*scene);
    // The replacement may land at the very address just freed, so a decoded result can't be
    // matched to its texture by pointer. The conversion has to compare the bytes, and the bytes
    // decoded earlier must not be read out of the deleted texture.
    delete scene->mTextures[1];
    scene->mTextures[1] = packed(rgb);
    ASSERT_NE(Converted(m_adapter, *scene, m_holder), nullptr);

    // Texture 0 was left alone and must show the first picture; texture 1 was replaced and must
    // show the second.
    const std::string* bytes[] = {&rgba, &rgb};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "embedded_tex_" + std::to_string(i) + ".png";
        Image* image = ImageCatalog::GetActive()->Find(name, true);
        ASSERT_NE(image, nullptr) << name;
        const ObjectPointer<Image> alone = ImageIO::ImportFromMemory(
            bytes[i]->data(), uint32_t(bytes[i]->size()), "alone." + name, true);
        ASSERT_NE(alone, nullptr);
        EXPECT_EQ(image->GetFormat(), alone->GetFormat()) << name;
        ASSERT_EQ(image->GetRawSize(), alone->GetRawSize()) << name;
        EXPECT_EQ(std::memcmp(image->GetData(), alone->GetData(), size_t(image->GetRawSize())), 0)
            << name;
    }
}

// Embedded textures of every import share their names: an earlier import's image that
// nothing holds is hidden by the new one and goes; one that something holds stays.
TEST_F(AssimpConvertTest, EarlierEmbeddedImagesThatNothingHoldsGiveWayToNewOnes) {
    // Scene, adapter and converted tree all end with the call, so nothing but the catalog knows
    // the image afterwards. The plain pointer returned is good only until the next conversion
    // unless the caller takes hold of it.
    const auto convert = [] {
        auto scene = MakeScene({Triangle("a")}, MakeNode("root", {0}));
        auto* raw = new aiTexture;
        raw->mWidth = 1;
        raw->mHeight = 1;
        raw->pcData = new aiTexel[1]{aiTexel{1, 2, 3, 4}};
        scene->mTextures = Array<aiTexture>({raw}, scene->mNumTextures);
        AssimpAdapter adapter("/m/model.dae", false);
        ObjectPointer<Node> holder = adapter.ConvertScene(scene.get());
        EXPECT_NE(holder, nullptr);
        return ImageCatalog::GetActive()->Find("embedded_tex_0", true);
    };
    ImageCatalog& catalog = *ImageCatalog::GetActive();
    convert();
    convert();
    // The second conversion removed the image of the first, so there is one image of this name and
    // not two.
    EXPECT_EQ(catalog.GetQuantity("embedded_tex_0"), 1);
    // Taking hold of the third image changes what the next conversion may remove. The fourth then
    // stands beside it, which makes two, and the pixels of the held one are untouched.
    const ObjectPointer<Image> held = convert();
    Image* newest = convert();
    EXPECT_NE(newest, held.Get());
    EXPECT_EQ(catalog.GetQuantity("embedded_tex_0"), 2);
    EXPECT_EQ(held->GetData()[0], 1);
    // This fifth conversion drops the fourth image, which nothing holds, and keeps the held one.
    // The count stays at 2, so images don't pile up behind one that is held.
    convert();
    EXPECT_EQ(catalog.GetQuantity("embedded_tex_0"), 2);
}

// A texture made over an earlier import's embedded image (and still held, as a shader holds
// the last texture it bound) is not what a later scene's atom finds under the same name.
TEST_F(AssimpConvertTest, ALaterSceneFindsATextureOverItsOwnEmbeddedImage) {
    // The argument tells the conversions apart. It goes into the third byte of the texel, which is
    // why the checks below read byte 2 of the image.
    const auto convert = [](unsigned char red) {
        auto scene = MakeScene({Triangle("a")}, MakeNode("root", {0}));
        auto* raw = new aiTexture;
        raw->mWidth = 1;
        raw->mHeight = 1;
        raw->pcData = new aiTexel[1]{aiTexel{1, 2, red, 4}};
        scene->mTextures = Array<aiTexture>({raw}, scene->mNumTextures);
        AssimpAdapter adapter("/m/model.dae", false);
        EXPECT_NE(adapter.ConvertScene(scene.get()), nullptr);
    };
    TextureCatalog& textures = *TextureCatalog::GetActive();
    convert(10);
    // Holding this texture also keeps its image alive, so both are still around when the next
    // scene brings an image of the same name.
    const ObjectPointer<Texture> first = textures.Find("embedded_tex_0");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetImage()->GetData()[2], 10);
    convert(20);
    Texture* second = textures.Find("embedded_tex_0");
    // Looked up again after the second conversion, the name must lead to a new texture over the
    // new image. A catalog that simply returned the texture it already had would show 10 here.
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.Get());
    EXPECT_EQ(second->GetImage()->GetData()[2], 20);
    EXPECT_EQ(first->GetImage()->GetData()[2], 10);  // the holder's texture is left as it was
    // Now one texture of this name is held and a later one is not. The name has to lead past both
    // to the newest image. The pointer named second is not used from here on, since nothing holds
    // its texture.
    convert(30);
    EXPECT_EQ(textures.Find("embedded_tex_0")->GetImage()->GetData()[2], 30);
}

TEST_F(AssimpConvertTest, TextureTypesGiveTheirAtoms) {
    auto* material = new aiMaterial;
    const aiString diffuse("maps/wood.png"), normals("bumps.png"), specular("gloss.png"),
        shininess("shine.png");
    material->AddProperty(&diffuse, AI_MATKEY_TEXTURE_DIFFUSE(0));
    material->AddProperty(&normals, AI_MATKEY_TEXTURE_NORMALS(0));
    material->AddProperty(&specular, AI_MATKEY_TEXTURE_SPECULAR(0));
    material->AddProperty(&shininess, AI_MATKEY_TEXTURE_SHININESS(0));
    // Only the mapping mode for V is set and the one for U is left out, so the two wrap directions
    // checked below have to come from separate properties.
    const int op = aiTextureOp_Add, mode = aiTextureMapMode_Mirror;
    material->AddProperty(&op, 1, AI_MATKEY_TEXOP_DIFFUSE(0));
    material->AddProperty(&mode, 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(0));
    auto scene = MakeScene({Triangle("a")}, MakeNode("root", {0}), material);
    Node* root = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(root, nullptr);
    TriMesh* mesh = Find<TriMesh>(root, "a");
    // One atom for each texture, in the order diffuse, normals, specular, shininess. The checks
    // below depend on these positions.
    ASSERT_EQ(mesh->GetShadingAtomQuantity(), 4);
    auto* texture = DynamicCast<TextureAtom>(mesh->GetShadingAtom(0));
    // The cast would accept a derived type as well; the exact check makes sure that a diffuse
    // texture gives the plain atom.
    ASSERT_TRUE(texture && texture->IsExactly(TextureAtom::TYPE));
    EXPECT_EQ(texture->GetName(), "wood");
    EXPECT_EQ(texture->GetImageName(), "wood.png");  // no image folder: the bare file name
    EXPECT_EQ(texture->BlendMode, TextureAtom::BM_ADD);
    EXPECT_EQ(texture->Wrap[0], Texture::REPEAT);
    EXPECT_EQ(texture->Wrap[1], Texture::MIRRORED_REPEAT);
    EXPECT_EQ(texture->Filter, Texture::LINEAR_NEAREST);
    EXPECT_NE(DynamicCast<BumpAtom>(mesh->GetShadingAtom(1)), nullptr);
    auto* gloss = DynamicCast<AlterMaterialAtom>(mesh->GetShadingAtom(2));
    auto* shine = DynamicCast<AlterMaterialAtom>(mesh->GetShadingAtom(3));
    ASSERT_TRUE(gloss && shine);
    // Specular and shininess textures use the same atom type and differ in what they alter. The
    // gloss map feeds all three channels to the specular colour and leaves shininess alone, while
    // the shine map feeds its red channel to shininess.
    EXPECT_EQ(gloss->GetAlterSource(AlterMaterialAtom::AT_SPECULAR), AlterMaterialAtom::AS_RGB);
    EXPECT_EQ(gloss->GetAlterSource(AlterMaterialAtom::AT_SHININESS), AlterMaterialAtom::AS_NONE);
    EXPECT_EQ(shine->GetAlterSource(AlterMaterialAtom::AT_SHININESS), AlterMaterialAtom::AS_R);
}

// Scenes made where file names ignore case name their textures in any case, and may give a
// folder from the root of the current drive ("\..\maps\"): both still find their images.
TEST_F(AssimpConvertTest, TexturesNamedInAnotherCaseOrFromTheDriveRootAreFound) {
    QOR::Test::TempDir dir;
    std::filesystem::create_directories(dir / "scene");
    std::filesystem::create_directories(dir / "maps");
    // The buffer holds 4 x 2 pixels of three bytes, 24 in all, set to zero. The content doesn't
    // matter; the width of 4 is what the check at the end recognizes.
    ObjectPointer<Image> pixels =
        new Image(Image::IT_RGB888, 4, 2, new unsigned char[24](), "case_pixels", true);
    // On disk the names are all lower case and the two files lie in different folders, one beside
    // the model and one in a neighbouring folder.
    for (const char* file : {"scene/planetskin.png", "maps/globemap.png"}) {
        ImageIO::PrepareExporter(dir / file, false, pixels.Get());
        ASSERT_TRUE(ImageIO::ExportToFile(pixels.Get(), dir / file, true));
    }
    // Both names differ from the files in case. The second starts with a backslash and steps up
    // one folder; it is found only when read from the model's folder, where it leads from scene to
    // maps.
    dir.Write("scene/model.mtl",
              "newmtl a\nmap_Kd PlanetSkin.png\n"
              "newmtl b\nmap_Kd \\..\\maps\\GlobeMap.png\n");
    const std::string obj = dir.Write("scene/model.obj",
                                      "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                      "vt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n"
                                      "usemtl b\nf 1/1 3/3 2/2\n");
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(obj, camera, nullptr, false);
    ASSERT_NE(scene, nullptr);
    std::vector<std::string> names;
    const SceneTraversal traversal(scene.Get(), SceneTraversal::TO_SHADINGATOMS);
    for (ShadingAtom* atom : traversal.GetShadingAtoms()) {
        auto* texture = DynamicCast<TextureAtom>(atom);
        // The traversal returns atoms of all kinds, so those that are no texture atoms are passed
        // over.
        if (!texture) continue;
        names.push_back(texture->GetImageName());
        Image* image = ImageCatalog::GetActive()->Find(texture->GetImageName());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), 4) << texture->GetImageName() << " shows the fallback";
    }
    // The order in which the traversal meets the atoms is not under test, so the names are sorted
    // first. They keep the spelling of the material file, not that on disk.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GlobeMap.png", "PlanetSkin.png"}));
}

TEST_F(AssimpConvertTest, LargeTexturesAreScaledDown) {
    struct Case {
        int width, height, scaledWidth, scaledHeight;
    };
    // The longer side is brought down to 4096 and the other follows in proportion. For 8192 x 2048
    // the factor is 0.5, giving 4096 x 1024; for 1000 x 6000 the width is 1000 * 4096 / 6000 =
    // 682.67, cut to 682. A size already within the bound has 0 here and must not be scaled.
    const Case cases[] = {{8192, 2048, 4096, 1024},
                          {8192, 8192, 4096, 4096},
                          {4096, 4096, 0, 0},
                          {1000, 6000, 682, 4096}};
    // Static so that the lambda below can reach it without a capture. It keeps its content between
    // cases, which is why each case clears it first.
    static std::vector<std::pair<int, int>> calls;
    const ImageHooks::ScaleFunction saved = ImageHooks::ScaleImage;
    ImageHooks::ScaleImage = [](Image& image, int w, int h, bool) -> Image* {
        calls.emplace_back(w, h);
        return &image;
    };
    for (const Case& c : cases) {
        calls.clear();
        // Each case has a name of its own, so the material's texture leads to the image made for
        // this case and not to one of an earlier case.
        const std::string name = "big" + std::to_string(c.width) + "x" + std::to_string(c.height);
        // A one-byte buffer stands for the pixels: only the bounds matter here.
        ObjectPointer<Image> image =
            new Image(Image::IT_RGB888, c.width, c.height, new unsigned char[1], name, true);
        auto* material = new aiMaterial;
        const aiString texture(name);
        material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
        auto scene = MakeScene({Triangle("a")}, MakeNode("root", {0}), material);
        AssimpAdapter adapter("/m/model.dae", false);
        ASSERT_NE(Converted(adapter, *scene, m_holder), nullptr);
        if (c.scaledWidth == 0) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], std::make_pair(c.scaledWidth, c.scaledHeight));
        }
    }
    // The hook is shared by the whole program, so the real function has to be put back for
    // whatever scales images next.
    ImageHooks::ScaleImage = saved;
}

TEST_F(AssimpConvertTest, TextureUnitsFollowTheCoordinateSetsFromSetZero) {
    struct Case {
        std::vector<unsigned int> sets;
        int units;
    };
    // Units are filled without gaps: sets 0 and 2 become units 0 and 1. Set 1 alone gives no unit
    // at all, because set 0 has to be present. All four sets give four units.
    const Case cases[] = {{{0, 2}, 2}, {{1}, 0}, {{0, 1, 2, 3}, 4}};
    for (const Case& c : cases) {
        aiMesh* mesh = Triangle("a");
        for (unsigned int s : c.sets) {
            // The second vertex carries the number of its set as its first coordinate, so a value
            // read back from a unit tells which set it came from.
            mesh->mTextureCoords[s] =
                new aiVector3D[3]{{0.f, 0.f, 0.f}, {float(s), 0.5f, 0.f}, {0.f, 1.f, 0.f}};
            mesh->mNumUVComponents[s] = 2;
        }
        auto scene = MakeScene({mesh}, MakeNode("root", {0}));
        AssimpAdapter adapter("/m/model.dae", false);
        Node* root = Converted(adapter, *scene, m_holder);
        ASSERT_NE(root, nullptr);
        VertexBuffer* vertices = Find<TriMesh>(root, "a")->GetVertices();
        int units = 0;
        while (vertices->GetAttributes().HasTCoord(units)) ++units;
        EXPECT_EQ(units, c.units);
        if (c.units == 2) EXPECT_EQ(vertices->TCoord(1, 1)[0], 2.0f);  // set 2 in unit 1
    }
}

// The second instance gets its own material states even when scripts turned the
// clone-attributes switch off; the switches are left off afterwards.
TEST_F(AssimpConvertTest, AMeshOfTwoNodesIsClonedForTheSecond) {
    // The switch applies to every object, so its value is kept here and put back below.
    const bool attributes = Object::GetCloneAttributes();
    Object::SetCloneAttributes(false);
    aiNode* root = MakeNode("root");
    // Both nodes name mesh 0. A geometry can hang under only one parent, so the second node needs
    // a copy.
    AddChildren(root, {MakeNode("first", {0}), MakeNode("second", {0})});
    auto scene = MakeScene({Triangle("a")}, root);
    Node* converted = Converted(m_adapter, *scene, m_holder);
    // Restored straight after the conversion and before the assertions, which may leave the test
    // early.
    Object::SetCloneAttributes(attributes);
    ASSERT_NE(converted, nullptr);
    auto* first = DynamicCast<TriMesh>(Find<Node>(converted, "first")->GetChild(0));
    auto* second = DynamicCast<TriMesh>(Find<Node>(converted, "second")->GetChild(0));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetVertices(), second->GetVertices());  // unskinned: buffers shared
    GlobalState* material = first->GetGlobalState(GlobalState::MATERIAL);
    GlobalState* copy = second->GetGlobalState(GlobalState::MATERIAL);
    ASSERT_TRUE(material && copy);
    // The copy keeps the name of the state but is a separate object, so changing the material of
    // one instance doesn't change the other.
    EXPECT_NE(material, copy);
    EXPECT_EQ(copy->GetName(), "paint_MS");
    EXPECT_FALSE(Spatial::DeepCloneStates);
    EXPECT_FALSE(Geometry::DeepCloneBuffers);
}

TEST_F(AssimpConvertTest, LinesJoinTheVerticesTheirFacesName) {
    auto scene = MakeScene({SquareOutline("outline")}, MakeNode("root", {0}));
    Node* converted = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(converted, nullptr);
    // The lines become a child of the node that names their mesh, just as triangles do.
    auto* line = DynamicCast<Polyline>(converted->GetChild(0));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetSegmentQuantity(), 4);
    // Segment k must run from corner k to the next, and segment 3 back to corner 0. A conversion
    // that ignored the faces and took the vertices two by two would give just the edges 0-1 and
    // 2-3.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        Vector3f a, b;
        ASSERT_TRUE(line->GetSegment(k, a, b));
        const aiVector3D& p = scene->mMeshes[0]->mVertices[k];
        const aiVector3D& q = scene->mMeshes[0]->mVertices[(k + 1) % 4];
        EXPECT_EQ(a, Vector3f(p.x, p.y, p.z));
        EXPECT_EQ(b, Vector3f(q.x, q.y, q.z));
    }
}

TEST_F(AssimpConvertTest, CamerasAndLightsTakeTheirNodesPlaces) {
    aiNode* root = MakeNode("root");
    aiNode* eye = MakeNode("eye", {0});
    // Translation writes into its second argument and returns a reference to it, so the node's own
    // matrix is both the target and the result.
    eye->mTransformation = aiMatrix4x4::Translation(aiVector3D(1, 2, 3), eye->mTransformation);
    AddChildren(eye, {MakeNode("child")});
    AddChildren(root, {eye});
    auto scene = MakeScene({Triangle("a")}, root);
    struct CameraCase {
        const char* name;
        // The stored angle is horizontal and in radians, and the expected one is vertical and in
        // degrees. For a quarter turn at aspect 2 it is 2 * atan(tan(45) / 2) = 53.13 degrees. An
        // aspect of 0 means not given and counts as 1, which leaves 90.
        float fov, aspect, expected;
        float near, far;  // as stored, and the near distance the camera gets
        // A near distance that is 0 or lies beyond the far one is replaced by a thousandth of the
        // far distance: 2000 gives 2, and 10 gives 0.01. Others are kept, even 0.1 against 1000.
        float expectedNear;
    };
    // A stored near distance of 0 (common in 3DS files) would give no frustum at all.
    const CameraCase cameras[] = {{"eye", float(M_PI / 2), 1, 90, 0.5f, 100, 0.5f},
                                  {"free", float(M_PI / 2), 0, 90, 0.1f, 1000, 0.1f},
                                  {"flat", float(M_PI / 2), 2, 53.130102f, 0.1f, 1000, 0.1f},
                                  {"lens", float(M_PI / 3), 1, 60, 0, 2000, 2},
                                  {"inverted", float(M_PI / 3), 1, 60, 50, 10, 0.01f}};
    std::vector<aiCamera*> list;
    for (const CameraCase& c : cameras) {
        auto* camera = new aiCamera;
        camera->mName = aiString(c.name);
        camera->mHorizontalFOV = c.fov;
        camera->mAspect = c.aspect;
        camera->mClipPlaneNear = c.near;
        camera->mClipPlaneFar = c.far;
        list.push_back(camera);
    }
    scene->mCameras = Array(list, scene->mNumCameras);
    struct LightCase {
        const char* name;
        float outer;
        float angle;
    };
    // The cone's angle is held within limits: 0 is raised to the smallest step of a float, and 2
    // radians is cut to a quarter turn.
    const LightCase lights[] = {{"zero", 0, FLT_EPSILON}, {"wide", 2, float(M_PI / 2)}};
    std::vector<aiLight*> lightList;
    for (const LightCase& c : lights) {
        auto* light = new aiLight;
        light->mName = aiString(c.name);
        light->mType = aiLightSource_SPOT;
        light->mAngleOuterCone = c.outer;
        // The length is 2 on purpose. The unit vector expected below shows that the direction is
        // normalized.
        light->mDirection = aiVector3D(0, 0, -2);
        lightList.push_back(light);
    }
    scene->mLights = Array(lightList, scene->mNumLights);

    Node* converted = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(converted, nullptr);
    auto* eyeNode = Find<CameraNode>(converted, "eye");
    ASSERT_NE(eyeNode, nullptr);
    // The camera node replaces the plain node of the same name, so it must take over the parent,
    // the transformation, the child nodes and the mesh. Anything left behind would vanish from the
    // scene.
    EXPECT_EQ(eyeNode->GetParent(), converted);
    EXPECT_EQ(eyeNode->Local.GetTranslate(), Vector3f(1, 2, 3));
    EXPECT_NE(Find<Node>(eyeNode, "child"), nullptr);
    // The meshes of a node come before its child nodes, so the triangle is child 0 even though the
    // node has a child as well.
    EXPECT_NE(DynamicCast<TriMesh>(eyeNode->GetChild(0)), nullptr);
    for (const CameraCase& c : cameras) {
        auto* node = Find<CameraNode>(converted, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->GetParent(), converted);  // those without a node join the root
        float fov = 0, aspect = 0, dMin = 0, dMax = 0;
        node->GetCamera()->GetFrustum(fov, aspect, dMin, dMax);
        EXPECT_NEAR(fov, c.expected, 1e-3f) << c.name;
        EXPECT_FLOAT_EQ(dMin, c.expectedNear) << c.name;
    }
    for (const LightCase& c : lights) {
        auto* node = Find<LightNode>(converted, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->GetLight()->Angle, c.angle);
        // Shining along (0, 0, -1): the light's D points back at it.
        EXPECT_EQ(node->GetLight()->DVector, Vector3f(0, 0, 1));
    }
    int lightingAtoms = 0;
    // The atoms are read until the first missing one. Each light must have added exactly one
    // lighting atom to the root, named after the light, and atoms of other kinds are skipped.
    for (int i = 0; converted->GetShadingAtom(i); ++i) {
        auto* atom = DynamicCast<LightingAtom>(converted->GetShadingAtom(i));
        if (atom) {
            ++lightingAtoms;
            EXPECT_EQ(atom->GetName(), atom->GetLight()->GetName() + "_LA");
        }
    }
    EXPECT_EQ(lightingAtoms, 2);
}

// A light that takes a node's place keeps its own position and direction inside the node's
// frame, and shines the way the library says; an area light lights the half space before it.
TEST_F(AssimpConvertTest, LightsShineFromTheirPlaceInTheirNodesFrame) {
    aiNode* root = MakeNode("root");
    aiNode* lamp = MakeNode("lamp");
    // Turned a quarter about y: the node's -z is the world's -x.
    aiMatrix4x4::RotationY(float(M_PI / 2), lamp->mTransformation);
    aiNode* bulb = MakeNode("bulb");
    bulb->mTransformation = aiMatrix4x4::Translation(aiVector3D(0, 5, 0), bulb->mTransformation);
    AddChildren(root, {lamp, bulb, MakeNode("panel")});
    auto scene = MakeScene({}, root);
    // The position and direction are in the frame of the node with the light's name. The bulb's
    // (1, 0, 0) in a node at (0, 5, 0) gives (1, 5, 0). The lamp's -z is turned to -x, so its D
    // vector, which points against the light, is +x.
    const struct {
        const char* name;
        aiLightSourceType type;
        aiVector3D position, direction;
    } sources[] = {{"lamp", aiLightSource_DIRECTIONAL, {0, 0, 0}, {0, 0, -1}},
                   {"bulb", aiLightSource_POINT, {1, 0, 0}, {0, 0, 0}},
                   {"panel", aiLightSource_AREA, {0, 0, 2}, {0, -1, 0}}};
    std::vector<aiLight*> lights;
    for (const auto& source : sources) {
        auto* light = new aiLight;
        light->mName = aiString(source.name);
        light->mType = source.type;
        light->mPosition = source.position;
        light->mDirection = source.direction;
        lights.push_back(light);
    }
    scene->mLights = Array(lights, scene->mNumLights);
    Node* converted = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(converted, nullptr);
    // Comparison with a tolerance: the sine and cosine of a float quarter turn are not exactly 1
    // and 0, so exact equality would fail.
    const auto near = [](const Vector3f& a, const Vector3f& b) { return (a - b).Length() < 1e-5f; };

    auto* directional = Find<LightNode>(converted, "lamp");
    ASSERT_NE(directional, nullptr);
    EXPECT_EQ(directional->GetLight()->Type, int32_t(Light::LT_DIRECTIONAL));
    EXPECT_TRUE(near(directional->GetLight()->DVector, Vector3f(1, 0, 0)));
    auto* point = Find<LightNode>(converted, "bulb");
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(near(point->GetLight()->Position, Vector3f(1, 5, 0)));
    auto* area = Find<LightNode>(converted, "panel");
    ASSERT_NE(area, nullptr);
    // The area light becomes a spot with an angle of a quarter turn to each side of its axis,
    // which opens the cone to a half space.
    EXPECT_EQ(area->GetLight()->Type, int32_t(Light::LT_SPOT));
    EXPECT_FLOAT_EQ(area->GetLight()->Angle, float(M_PI / 2));
    EXPECT_TRUE(near(area->GetLight()->Position, Vector3f(0, 0, 2)));
    EXPECT_TRUE(near(area->GetLight()->DVector, Vector3f(0, 1, 0)));
}

// Under a root turned from z up to y up (as the library turns a file whose up axis is z), a
// light keeps its place and direction in the root's frame: turned once, with the scene.
TEST_F(AssimpConvertTest, LightsUnderATurnedRootTurnWithIt) {
    aiNode* root = MakeNode("root");
    // x stays, y becomes -z, z becomes y.
    root->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    aiNode* bulb = MakeNode("bulb");
    // The root maps (x, y, z) to (x, z, -y), so this place (0, 1, 1) becomes (0, 1, -1). Applying
    // the turn twice would give (0, -1, -1), which the check below would catch.
    bulb->mTransformation = aiMatrix4x4::Translation(aiVector3D(0, 1, 1), bulb->mTransformation);
    aiNode* sun = MakeNode("sun");
    // The same rule takes (7, -5, 5) to (7, 5, 5). A directional light needs no position to shine,
    // but its node keeps the place all the same.
    sun->mTransformation = aiMatrix4x4::Translation(aiVector3D(7, -5, 5), sun->mTransformation);
    AddChildren(root, {bulb, sun});
    auto scene = MakeScene({}, root);
    std::vector<aiLight*> lights;
    for (const auto& [name, type] :
         {std::pair{"bulb", aiLightSource_POINT}, std::pair{"sun", aiLightSource_DIRECTIONAL}}) {
        auto* light = new aiLight;
        light->mName = aiString(name);
        light->mType = type;
        light->mDirection = aiVector3D(0, 0, -1);
        lights.push_back(light);
    }
    scene->mLights = Array(lights, scene->mNumLights);
    Node* converted = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(converted, nullptr);
    const auto near = [](const Vector3f& a, const Vector3f& b) { return (a - b).Length() < 1e-5f; };
    auto* bulbNode = Find<LightNode>(converted, "bulb");
    ASSERT_NE(bulbNode, nullptr);
    EXPECT_TRUE(near(bulbNode->GetLight()->Position, Vector3f(0, 1, -1)))
        << bulbNode->GetLight()->Position.x << " " << bulbNode->GetLight()->Position.y << " "
        << bulbNode->GetLight()->Position.z;
    auto* sunNode = Find<LightNode>(converted, "sun");
    ASSERT_NE(sunNode, nullptr);
    EXPECT_TRUE(near(sunNode->GetLight()->Position, Vector3f(7, 5, 5)));
    // Shining down the root's -z, the world's -y: D points up.
    EXPECT_TRUE(near(sunNode->GetLight()->DVector, Vector3f(0, 1, 0)))
        << sunNode->GetLight()->DVector.x << " " << sunNode->GetLight()->DVector.y << " "
        << sunNode->GetLight()->DVector.z;
}

TEST_F(AssimpConvertTest, NonUniformScaleMovesToTheGeometries) {
    aiNode* root = MakeNode("root");
    aiNode* stretched = MakeNode("stretched", {0});
    // A node can hold only a uniform scale, so this one can't stay on it whole.
    aiMatrix4x4::Scaling(aiVector3D(1, 2, 1), stretched->mTransformation);
    AddChildren(root, {stretched, MakeNode("plain", {1})});
    auto scene = MakeScene({Triangle("a"), Triangle("b")}, root);
    Node* converted = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(converted, nullptr);
    Node* node = Find<Node>(converted, "stretched");
    // The node keeps the mean of the three factors, (1 + 2 + 1) / 3 = 4/3, and the geometry takes
    // the rest: 1 / (4/3) = 0.75 and 2 / (4/3) = 1.5. Multiplied together they give the original
    // (1, 2, 1) again.
    EXPECT_FLOAT_EQ(node->Local.GetUniformScale(), 4.0f / 3.0f);
    const Vector3f correction = Find<TriMesh>(converted, "a")->Local.GetScale();
    EXPECT_FLOAT_EQ(correction.x, 0.75f);
    EXPECT_FLOAT_EQ(correction.y, 1.5f);
    EXPECT_FLOAT_EQ(correction.z, 0.75f);
    // The neighbour without a scale must not pick up a correction from the stretched node.
    EXPECT_EQ(Find<TriMesh>(converted, "b")->Local.GetScale(), Vector3f(1, 1, 1));
}

TEST_F(AssimpConvertTest, IndicesThatPointNowhereFailWithAReport) {
    struct Case {
        const char* name;
        // A function and not a finished scene, so each scene is built when its case runs and is
        // destroyed at the end of it.
        std::function<std::unique_ptr<aiScene>()> make;
        const char* message;
    };
    const Case cases[] = {
        {"material", [] { return MakeScene({Triangle("a", 3)}, MakeNode("root", {0})); },
         "Assimp: Mesh a names material 3 of 1!"},
        {"mesh",
         [] {
             // Mesh 0 exists and mesh 5 does not, so one valid index before the bad one isn't
             // enough to let the node pass.
             return MakeScene({Triangle("a")}, MakeNode("root", {0, 5}));
         },
         "Assimp: Node root names mesh 5 of 1!"},
        {"vertex",
         [] {
             aiMesh* mesh = Triangle("a");
             mesh->mFaces[0].mIndices[2] = 7;
             return MakeScene({mesh}, MakeNode("root", {0}));
         },
         "Assimp: Mesh a names vertex 7 of 3!"},
        {"line vertex",
         [] {
             // Lines are converted by other code than triangles, so the range of their indices
             // needs a case of its own.
             aiMesh* mesh = SquareOutline("a");
             mesh->mFaces[3].mIndices[1] = 9;
             return MakeScene({mesh}, MakeNode("root", {0}));
         },
         "Assimp: Mesh a names vertex 9 of 4!"},
        {"weight",
         [] {
             aiMesh* mesh = Triangle("a");
             mesh->mNumBones = 1;
             // The bone names a node that isn't in the scene. The report must still be about the
             // vertex it weighs.
             mesh->mBones = new aiBone* [1] { new aiBone };
             mesh->mBones[0]->mName = aiString("arm");
             mesh->mBones[0]->mNumWeights = 1;
             mesh->mBones[0]->mWeights = new aiVertexWeight[1]{aiVertexWeight(9, 1.0f)};
             return MakeScene({mesh}, MakeNode("root", {0}));
         },
         "Assimp: Bone arm weighs vertex 9 of 3!"},
        {"coordinate set",
         [] {
             auto* material = new aiMaterial;
             const aiString texture("wood.png");
             material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
             // A mesh of the library has room for eight coordinate sets, so 12 would index past
             // the end of its arrays. The material was given no name, which is why the message
             // calls it untitled.
             const int set = 12;
             material->AddProperty(&set, 1, AI_MATKEY_UVWSRC_DIFFUSE(0));
             return MakeScene({Triangle("a")}, MakeNode("root", {0}), material);
         },
         "Assimp: Texture coordinate set 12 of material untitled is out of range!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = c.make();
        QOR::Test::LogCapture log;
        AssimpAdapter adapter("/m/model.dae", false);
        // Each bad index must end the conversion with null and exactly one report naming the index
        // and the number of items there are.
        EXPECT_EQ(adapter.ConvertScene(scene.get()), nullptr);
        EXPECT_EQ(log.Count(c.message), 1) << log.Last();
    }
}

// ---- Animations and skins ----------------------------------------------------------------

aiNodeAnim* Channel(const std::string& node) {
    // The channel starts without keys, and the tests add the kinds they need. Left as it is, it
    // names a node and moves nothing.
    auto* channel = new aiNodeAnim;
    channel->mNodeName = aiString(node);
    return channel;
}

// The duration and the times of the keys are in ticks. A rate of 0 is how the library says that
// the file gave none.
aiAnimation* Animation(const std::string& name, double ticks, double duration,
                       std::vector<aiNodeAnim*> channels) {
    auto* animation = new aiAnimation;
    animation->mName = aiString(name);
    animation->mTicksPerSecond = ticks;
    animation->mDuration = duration;
    animation->mChannels = Array(channels, animation->mNumChannels);
    return animation;
}

TEST_F(AssimpConvertTest, ChannelsBecomeKeyframeControllersOfTheirNodes) {
    aiNodeAnim* walk = Channel("Arm");
    walk->mNumPositionKeys = 1;
    // The position has one key and the rotation three, and they meet only at tick 50. This leaves
    // three distinct times for the controller, not four.
    walk->mPositionKeys = new aiVectorKey[1]{aiVectorKey(50, aiVector3D(1, 2, 3))};
    walk->mNumRotationKeys = 3;
    const aiQuaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    // A quaternion and its negative are the same rotation, but blending from one to the other
    // would swing the long way round. Here the sign flips in the middle key and has to be turned
    // back.
    const aiQuaternion minusQ(-0.5f, -0.5f, -0.5f, -0.5f);
    walk->mRotationKeys =
        new aiQuatKey[3]{aiQuatKey(50, q), aiQuatKey(75, minusQ), aiQuatKey(100, q)};
    // A second animation of the same node must give that node a second controller, not add keys to
    // the first.
    aiNodeAnim* wave = Channel("Arm");
    wave->mNumScalingKeys = 1;
    wave->mScalingKeys = new aiVectorKey[1]{aiVectorKey(1, aiVector3D(2, 2, 2))};
    aiNodeAnim* slow = Channel("Leg");
    slow->mNumScalingKeys = 1;
    slow->mScalingKeys = new aiVectorKey[1]{aiVectorKey(1, aiVector3D(2, 2, 2))};

    aiMesh* body = Triangle("Body");
    body->mNumBones = 1;
    body->mBones = new aiBone* [1] { new aiBone };
    body->mBones[0]->mName = aiString("Arm");
    aiNode* root = MakeNode("root", {0});
    AddChildren(root, {MakeNode("Arm"), MakeNode("Leg")});
    auto scene = MakeScene({body}, root);
    // The first animation has neither a name nor a rate. The last one moves a node that doesn't
    // exist, which must be passed over without failing the conversion.
    scene->mAnimations = Array<aiAnimation>(
        {Animation("", 0, 100, {walk}), Animation("wave", 10, 10, {wave}),
         Animation("slow", 0.5, 4, {slow}), Animation("ghost", 10, 1, {Channel("Nobody")})},
        scene->mNumAnimations);

    Node* converted = Converted(m_adapter, *scene, m_holder);
    ASSERT_NE(converted, nullptr);
    Bone* arm = Find<Bone>(converted, "Arm");
    ASSERT_NE(arm, nullptr);
    ASSERT_EQ(arm->GetControllerQuantity(), 2);
    auto* first = DynamicCast<KeyframeController>(arm->GetController(0));
    auto* second = DynamicCast<KeyframeController>(arm->GetController(1));
    ASSERT_TRUE(first && second);
    // An animation without a name is called Default, and the controllers follow the order of the
    // animations in the scene.
    EXPECT_EQ(first->GetName(), "Default");
    EXPECT_EQ(second->GetName(), "wave");
    EXPECT_DOUBLE_EQ(first->MaxTime, 4.0);  // 100 ticks at 25 per second
    EXPECT_EQ(first->Repeat, Controller::RT_WRAP);
    const auto& keys = first->GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    // The keys are ordered by time, so the first is the one at 50 / 25 = 2 seconds. It combines
    // the position and the rotation of that tick and marks the scale as missing, because this
    // channel has no scaling keys.
    const KeyframeKey& atTwo = keys.begin()->second;  // tick 50: position and rotation
    EXPECT_FLOAT_EQ(atTwo.Time, 2.0f);
    EXPECT_TRUE(atTwo.HasTranslation && atTwo.HasRotation && !atTwo.HasScale);
    for (const auto& [time, key] : keys) EXPECT_EQ(key.Rotation.w, 0.5f) << time;  // one side

    Node* leg = Find<Node>(converted, "Leg");
    auto* inactive = leg->FindController<KeyframeController>();
    ASSERT_NE(inactive, nullptr);
    EXPECT_FALSE(inactive->Active);  // 0.5 ticks per second read no keys

    auto* skin = Find<TriMesh>(converted, "Body")->FindController<SkinController>();
    ASSERT_NE(skin, nullptr);
    // The bone has two animations, Default and wave; the skin takes the name of the first instead
    // of Body_SC, the name it would have without them.
    EXPECT_EQ(skin->GetName(), "Default");  // the name of its bone's animation
}

}  // namespace
}  // namespace QOR
