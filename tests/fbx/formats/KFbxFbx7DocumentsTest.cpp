// FBX 7 document trees, references and instances: sub-documents travel as "Document"
// records hung from their parents, instances name their models through "References", the
// models of outside documents are collapsed into "Externals" for the write only, and files
// of other writers show the older forms the reader still takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxEmitter.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxProgress.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxEventReferencedDocument.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;

class KFbxFbx7DocumentsTest : public FbxTest {
protected:
    TempDir dir;
};

class KFbxFbx7DocumentsRoundTripTest : public KFbxFbx7DocumentsTest,
                                       public ::testing::WithParamInterface<int> {};

KFbxTexture* Instance(KFbxTexture* model, const char* name) {
    auto* clone = static_cast<KFbxTexture*>(model->Clone(nullptr, KFbxObject::eReferenceClone));
    clone->SetInitialName(name);
    return clone;
}

// A scene with a sub-document that holds a material of the scene's node, and a texture that
// is an instance of another, met before its model.
KFbxScene* BuildDocumentsScene(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "built");
    KFbxNode* cube = KFbxNode::Create(manager, "Cube");
    scene->GetRootNode()->AddChild(cube);
    KFbxDocument* library = KFbxDocument::Create(manager, "Lib");
    library->GetDocumentInfo()->mTitle = "Shelf of shared materials";
    scene->AddMember(library);
    KFbxSurfacePhong* shared = KFbxSurfacePhong::Create(manager, "Shared");
    library->AddMember(shared);
    cube->AddMaterial(shared);
    KFbxTexture* base = KFbxTexture::Create(manager, "Base");
    base->SetScale(2.0, 2.0);
    base->SetRelativeFileName("base.png");
    KFbxTexture* copy = Instance(base, "Copy");
    copy->SetTranslation(0.5, 0.0);
    scene->AddMember(copy);
    scene->AddMember(base);
    shared->Specular.ConnectSrcObject(copy);
    shared->Diffuse.ConnectSrcObject(base);
    return scene;
}

template <typename T> T* Member(const KFbxDocument* document, const char* name) {
    return static_cast<T*>(document->RootProperty.FindSrcObject(T::ClassId, name, 0));
}

TEST_P(KFbxFbx7DocumentsRoundTripTest, SubDocumentsAndInstancesReadBackAndRewriteTheSameBytes) {
    const int mode = GetParam();
    KFbxScene* built = BuildDocumentsScene(manager);
    const std::string first = dir / "first.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, built, first, mode));

    KFbxScene* read = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, read, first));
    EXPECT_STREQ(read->GetName(), "built");
    auto* library = Member<KFbxDocument>(read, "Lib");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetDocument(), read);
    ASSERT_NE(library->GetDocumentInfo(), nullptr);
    EXPECT_STREQ(library->GetDocumentInfo()->mTitle.GetBuffer(), "Shelf of shared materials")
        << "a sub-document keeps its own information";
    auto* shared = Member<KFbxSurfacePhong>(library, "Shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetDocument(), library);
    ASSERT_EQ(read->GetRootNode()->GetChildCount(), 1);
    EXPECT_EQ(read->GetRootNode()->GetChild(0)->GetMaterial(0), shared);

    auto* base = Member<KFbxTexture>(read, "Base");
    auto* copy = Member<KFbxTexture>(read, "Copy");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetReferenceTo(), base);
    // The instance keeps its own value and takes the others from its model.
    EXPECT_DOUBLE_EQ(copy->GetTranslationU(), 0.5);
    EXPECT_DOUBLE_EQ(copy->GetScaleU(), 2.0);
    EXPECT_EQ(shared->Specular.GetSrcObject(KFbxTexture::ClassId), copy);

    const std::string second = dir / "second.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, read, second, mode));
    EXPECT_TRUE(TempDir::Read(second) == TempDir::Read(first));
    if (std::getenv("QOR_WRITE_FUZZ_SEEDS")) {
        const std::string corpus = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/fbx7_reader/";
        std::filesystem::copy_file(first,
                                   corpus + (mode ? "documents_binary.fbx" : "documents_ascii.fbx"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

INSTANTIATE_TEST_SUITE_P(Forms, KFbxFbx7DocumentsRoundTripTest,
                         ::testing::Values(int(KFbxWriter::eBinaryFile),
                                           int(KFbxWriter::eAsciiFile)),
                         [](const auto& info) { return info.param ? "Binary" : "Ascii"; });

// The ASCII form shows the records: two documents, the sub-document hung from the scene, its
// object with the "Doc" pair, the internal reference and the instance after its model.
TEST_F(KFbxFbx7DocumentsTest, AsciiFileShowsDocumentsReferencesAndInstances) {
    const std::string path = dir / "layout.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, BuildDocumentsScene(manager), path,
                                          KFbxWriter::eAsciiFile));
    const std::string text = TempDir::Read(path);
    for (const char* expected :
         {"    Count: 2\n    Document: 1, \"built\", \"Scene\" {",
          "    Document: 2, \"Lib\", \"Document\" {",
          "    Reference: \"Reference_1\", \"Internal\" {\n        Object: 3, \"Texture::Base\"\n"
          "        DocumentPath: \"built\"\n",
          "Material: 5, \"Material::Shared\", \"\", \"Doc\",2 {",
          "Texture: 6, \"Texture::Copy\", \"\", \"ReferenceTo\", \"Reference_1\" {",
          "C: \"OO\",2,1\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_LT(text.find("Texture: 3, \"Texture::Base\""),
              text.find("Texture: 6, \"Texture::Copy\""));
}

// A document outside the written tree whose object a written object instances: the model is
// written inside "Externals" for the write and is back in its own document afterwards.
TEST_F(KFbxFbx7DocumentsTest, OutsideModelsAreCollapsedIntoExternalsForTheWriteOnly) {
    KFbxDocument* outside = KFbxDocument::Create(manager, "Assets");
    KFbxTexture* model = KFbxTexture::Create(manager, "Stone");
    model->SetRelativeFileName("stone.png");
    outside->AddMember(model);
    KFbxScene* scene = KFbxScene::Create(manager, "built");
    KFbxTexture* copy = Instance(model, "StoneCopy");
    scene->AddMember(copy);

    const std::string path = dir / "collapsed.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, path, KFbxWriter::eAsciiFile));
    const std::string text = TempDir::Read(path);
    for (const char* expected :
         {"Document: 2, \"Externals\", \"Document\"", "Document: 3, \"Assets\", \"Document\"",
          "Reference: \"Reference_1\", \"Internal\"",
          "DocumentPath: \"built\", \"Externals\", \"Assets\"",
          "Texture: 4, \"Texture::Stone\", \"\", \"Doc\",3",
          "Texture: 5, \"Texture::StoneCopy\", \"\", \"ReferenceTo\", \"Reference_1\"",
          "C: \"OO\",3,2\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(model->GetDocument(), outside);
    EXPECT_EQ(scene->RootProperty.GetSrcObjectCount(KFbxDocument::ClassId), 0);

    KFbxScene* read = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, read, path));
    auto* externals = Member<KFbxDocument>(read, "Externals");
    ASSERT_NE(externals, nullptr);
    auto* mirror = Member<KFbxDocument>(externals, "Assets");
    ASSERT_NE(mirror, nullptr);
    auto* stone = Member<KFbxTexture>(mirror, "Stone");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(Member<KFbxTexture>(read, "StoneCopy")->GetReferenceTo(), stone);

    // Nothing to collapse: no "Externals".
    const std::string plain = dir / "plain.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, KFbxScene::Create(manager, "plain"), plain,
                                          KFbxWriter::eAsciiFile));
    EXPECT_EQ(TempDir::Read(plain).find("Externals"), std::string::npos);
}

// The implementation an outside model holds travels with it into the mirror of its document,
// for the write only; a destroyed implementation is no longer held.
TEST_F(KFbxFbx7DocumentsTest, AnOutsideModelsDefaultImplementationIsCollapsedWithIt) {
    KFbxDocument* outside = KFbxDocument::Create(manager, "Assets");
    KFbxTexture* model = KFbxTexture::Create(manager, "Stone");
    outside->AddMember(model);
    KFbxImplementation* shader = KFbxImplementation::Create(manager, "StoneShader");
    outside->AddMember(shader);
    EXPECT_FALSE(model->SetDefaultImplementation(KFbxTexture::Create(manager, "NotOne")));
    ASSERT_TRUE(model->SetDefaultImplementation(shader));
    EXPECT_EQ(model->GetDefaultImplementation(), shader);
    KFbxScene* scene = KFbxScene::Create(manager, "built");
    scene->AddMember(Instance(model, "StoneCopy"));

    const std::string path = dir / "implementation.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, path, KFbxWriter::eAsciiFile));
    const std::string text = TempDir::Read(path);
    const size_t mirror = text.find("Document: 3, \"Assets\", \"Document\"");
    ASSERT_NE(mirror, std::string::npos) << text;
    const size_t record = text.find("\"Implementation::StoneShader\"");
    ASSERT_NE(record, std::string::npos) << text;
    EXPECT_EQ(shader->GetDocument(), outside) << "back home after the write";

    KFbxScene* read = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, read, path));
    auto* externals = Member<KFbxDocument>(read, "Externals");
    ASSERT_NE(externals, nullptr);
    auto* assets = Member<KFbxDocument>(externals, "Assets");
    ASSERT_NE(assets, nullptr);
    EXPECT_NE(Member<KFbxImplementation>(assets, "StoneShader"), nullptr);

    shader->Destroy();
    EXPECT_EQ(model->GetDefaultImplementation(), nullptr);
    EXPECT_TRUE(model->SetDefaultImplementation(nullptr));
}

// Without the collapse the outside document stays outside: the file names it ("FilePathUrl",
// relative to the file) and its object ("External"), and reads back as an instance of that
// object while the document is loaded.
TEST_F(KFbxFbx7DocumentsTest, WithoutTheCollapseOutsideModelsAreExternalReferences) {
    KFbxDocument* outside = KFbxDocument::Create(manager, "Assets");
    const KString url((dir / "library/assets.fbx").c_str());
    outside->GetDocumentInfo()->SrcDocumentUrl.Set(&url, eFbxKString);
    KFbxTexture* model = KFbxTexture::Create(manager, "Stone");
    model->SetScale(3.0, 3.0);
    outside->AddMember(model);
    KFbxScene* scene = KFbxScene::Create(manager, "built");
    scene->AddMember(Instance(model, "StoneCopy"));
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "settings");
    manager->AddStandardOptions(settings, false);
    manager->FillWriterOptions(settings);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", false);

    const std::string path = dir / "external.fbx";
    {
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        writer.SetIOSettings(settings);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene));
        ASSERT_TRUE(writer.FileClose());
    }
    const std::string text = TempDir::Read(path);
    for (const char* expected :
         {"FilePathUrl: \"library/assets.fbx\" {\n        ObjectType: \"Document\"\n"
          "        DocumentPath: \"Assets\"\n",
          "Reference: \"Reference_1\", \"External\" {\n        Object: \"Texture::Stone\"\n",
          "Texture: 2, \"Texture::StoneCopy\", \"\", \"ReferenceTo\", \"Reference_1\" {"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Externals"), std::string::npos);

    KFbxScene* read = KFbxScene::Create(manager, "read");
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ASSERT_TRUE(reader.Read(read));
    EXPECT_EQ(reader.GetLastErrorID(), -1);
    reader.FileClose();
    auto* copy = Member<KFbxTexture>(read, "StoneCopy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetReferenceTo(), model);
    EXPECT_DOUBLE_EQ(copy->GetScaleU(), 3.0);
}

// An instance of an object that belongs to no document cannot be collapsed: the write fails
// after the header and says why.
TEST_F(KFbxFbx7DocumentsTest, AnInstanceOfAnObjectOutsideEveryDocumentFailsTheWrite) {
    KFbxTexture* model = KFbxTexture::Create(manager, "Loose");
    KFbxScene* scene = KFbxScene::Create(manager, "built");
    scene->AddMember(Instance(model, "LooseCopy"));
    const std::string path = dir / "loose.fbx";
    KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eUnidentifiedError);
    writer.FileClose();
    const std::string text = TempDir::Read(path);
    EXPECT_NE(text.find("FBXHeaderExtension"), std::string::npos);
    EXPECT_EQ(text.find("Documents:"), std::string::npos);
    EXPECT_EQ(scene->RootProperty.GetSrcObjectCount(KFbxDocument::ClassId), 0);
}

// Writes an ASCII FBX 7.1 file of the given sections after a minimal header. With
// QOR_WRITE_FUZZ_SEEDS=1 the file also becomes a seed of the reader's fuzz target.
std::string AsciiFile(const TempDir& dir, const char* name, const std::string& sections) {
    const std::string path = dir.Write(name,
                                       "; FBX 7.1.0 project file\n"
                                       "FBXHeaderExtension:  {\n    FBXHeaderVersion: 1003\n"
                                       "    FBXVersion: 7100\n}\n" +
                                           sections);
    if (std::getenv("QOR_WRITE_FUZZ_SEEDS"))
        std::filesystem::copy_file(path,
                                   std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/fbx7_reader/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    return path;
}

const char* const DEFINITIONS = R"(Definitions:  {
    Version: 100
    ObjectType: "Model" {
        Count: 1
    }
    ObjectType: "Texture" {
        Count: 1
    }
    ObjectType: "NodeAttribute" {
        Count: 1
    }
}
)";

// References of another writer: the older nested "Document" path, an external reference
// resolved by a document the manager holds, one that nothing resolves (error 8, the read
// goes on), and the outside document announced to the document's listeners.
TEST_F(KFbxFbx7DocumentsTest, ExternalReferencesResolveAgainstLoadedDocuments) {
    KFbxDocument* assets = KFbxDocument::Create(manager, "Assets");
    KFbxTexture* stone = KFbxTexture::Create(manager, "Stone");
    stone->SetScale(3.0, 3.0);
    assets->AddMember(stone);
    const std::string path = AsciiFile(dir, "references.fbx", std::string(R"(Documents:  {
    Count: 1
    Document: 10, "Scene", "Scene" {
        RootNode: 0
    }
}
References:  {
    FilePathUrl: "assets.fbx" {
        ObjectType: "Document"
        Document: "Assets" {
        }
    }
    FilePathUrl: "other.fbx" {
        ObjectType: "Document"
        DocumentPath: "Elsewhere"
    }
    Reference: "Reference_1", "External" {
        Object: "Texture::Stone"
        Document: "Assets" {
        }
    }
    Reference: "Reference_2", "External" {
        Object: "Texture::Missing"
        DocumentPath: "Nowhere"
    }
}
)") + DEFINITIONS + R"(Objects:  {
    Texture: 20, "Texture::Mine", "", "ReferenceTo", "Reference_1" {
    }
    Texture: 21, "Texture::Lost", "", "ReferenceTo", "Reference_2" {
    }
    Texture: 22, "Texture::Unknown", "", "ReferenceTo", "Reference_9" {
    }
}
)");
    KFbxScene* scene = KFbxScene::Create(manager, "read");
    std::vector<std::string> announced;
    scene->AddListener<KFbxEventReferencedDocument>([&announced](
                                                        const KFbxEventReferencedDocument& event) {
        announced.push_back(std::string(event.mFilePathUrl.GetBuffer()) + "|" +
                            event.mObjectType.GetBuffer() + "|" + event.mParentPath.GetBuffer() +
                            "|" + event.mDocumentName.GetBuffer());
    });
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    EXPECT_TRUE(reader.Read(scene));
    EXPECT_EQ(reader.GetLastErrorID(), KFbxReader::eDocumentNotSupported);
    reader.FileClose();
    // Only the document that an external reference needs is announced.
    EXPECT_EQ(announced, std::vector<std::string>{"assets.fbx|Document||Assets"});
    EXPECT_EQ(Member<KFbxTexture>(scene, "Mine")->GetReferenceTo(), stone);
    EXPECT_DOUBLE_EQ(Member<KFbxTexture>(scene, "Mine")->GetScaleU(), 3.0);
    EXPECT_EQ(Member<KFbxTexture>(scene, "Lost")->GetReferenceTo(), nullptr);
    EXPECT_EQ(Member<KFbxTexture>(scene, "Unknown")->GetReferenceTo(), nullptr);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("Texture::Missing"), std::string::npos) << log.lines.back();
}

// A file whose "Documents" counts no document is refused.
TEST_F(KFbxFbx7DocumentsTest, DocumentsWithoutACountAreRefused) {
    const std::string path = AsciiFile(dir, "nodocs.fbx", R"(Documents:  {
    Count: 0
}
)");
    KFbxScene* scene = KFbxScene::Create(manager, "read");
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_EQ(reader.GetLastErrorID(), KFbxReader::eFileCorrupted);
    reader.FileClose();
}

// A document that cannot be made refuses the file; the sub-documents read before it (a scene
// with its root node and settings, a document with its own root node) go with the refusal.
TEST_F(KFbxFbx7DocumentsTest, ARefusedDocumentTakesTheSubDocumentsBeforeItAlong) {
    const std::string path = AsciiFile(dir, "refused.fbx", R"(Documents:  {
    Count: 3
    Document: 10, "Main", "Scene" {
        RootNode: 0
    }
    Document: 11, "Inner", "Scene" {
        RootNode: 1
    }
    Document: 12, "Shelf", "Document" {
        RootNode: 2
    }
    Document: 13, "Odd", "NoSuchKind" {
    }
}
)");
    KFbxScene* scene = KFbxScene::Create(manager, "read");
    const int documents = KFbxSdkManager::GetDocumentCount(manager);
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    EXPECT_FALSE(reader.Read(scene));
    reader.FileClose();
    EXPECT_EQ(KFbxSdkManager::GetDocumentCount(manager), documents);
    for (int i = 0; i < manager->GetObjectCount(); ++i) {
        const std::string name = manager->GetObject(i)->GetName();
        EXPECT_TRUE(name != "Inner" && name != "Shelf") << name << " outlived the refusal";
    }
}

// Refused files of several kinds, read again and again into one scene: whatever the refused
// part made (sub-documents with their members and root nodes, their information with its
// thumbnail) goes with the refusal, so the manager holds as many objects after each read as
// before it.
TEST_F(KFbxFbx7DocumentsTest, RefusedFilesLeaveNoObjectsBehind) {
    const std::string info = R"(        SceneInfo: "GlobalInfo::SceneInfo", "UserData" {
            Type: "UserData"
            Version: 100
            Thumbnail:  {
                Version: 100
                Format: 0
                Size: 1
                ImageEncoding: 0
                ImageData: 1,2,3,4
            }
        }
)";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"no documents", "Documents:  {\n    Count: 0\n}\n"},
        {"an unknown kind after a scene and a document",
         "Documents:  {\n    Count: 3\n"
         "    Document: 10, \"Main\", \"Scene\" {\n        RootNode: 0\n    }\n"
         "    Document: 11, \"Inner\", \"Scene\" {\n        RootNode: 1\n    }\n"
         "    Document: 12, \"Shelf\", \"Document\" {\n        RootNode: 2\n    }\n"
         "    Document: 13, \"Odd\", \"NoSuchKind\" {\n    }\n}\n"},
        {"documents with information and thumbnails",
         "Documents:  {\n    Count: 4\n"
         "    Document: 10, \"Main\", \"Scene\" {\n        RootNode: 0\n" +
             info +
             "    }\n"
             "    Document: 11, \"Inner\", \"Scene\" {\n        RootNode: 1\n" +
             info +
             "    }\n"
             "    Document: 12, \"Shelf\", \"Document\" {\n        RootNode: 2\n" +
             info +
             "    }\n"
             "    Document: 13, \"Odd\", \"\" {\n    }\n}\n"},
    };
    KFbxScene* scene = KFbxScene::Create(manager, "read");
    // A first read sets the scene up for reading (its own objects stay with it).
    {
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        ASSERT_TRUE(reader.FileOpen(AsciiFile(dir, "first.fbx", cases[0].text).c_str()));
        EXPECT_FALSE(reader.Read(scene));
        reader.FileClose();
    }
    for (const Case& c : cases) {
        const std::string path = AsciiFile(dir, "refused.fbx", c.text);
        for (int round = 0; round < 3; ++round) {
            const int before = manager->GetObjectCount();
            KFbxReaderFbx7 reader(manager, nullptr, 0);
            ASSERT_TRUE(reader.FileOpen(path.c_str())) << c.name;
            EXPECT_FALSE(reader.Read(scene)) << c.name;
            reader.FileClose();
            EXPECT_EQ(manager->GetObjectCount(), before) << c.name << ", read " << round;
        }
    }
    ASSERT_TRUE(manager->IsObjectRegistered(scene));
    EXPECT_NE(scene->GetRootNode(), nullptr) << "the scene read into keeps what it holds";
}

// Files of older writers: producer cameras and the camera switcher kept as nodes move into
// the scene's camera settings (of two switchers the second stays), a skeleton read from an
// old model record under a non-skeleton inherits as such records meant, and objects of a
// sub-document lose the document's name in front of theirs.
TEST_F(KFbxFbx7DocumentsTest, OlderFilesAreSetRightAfterReading) {
    const std::string path = AsciiFile(dir, "older.fbx", std::string(R"(Documents:  {
    Count: 2
    Document: 10, "Scene", "Scene" {
        RootNode: 0
    }
    Document: 11, "Sub", "Document" {
    }
}
Definitions:  {
    ObjectType: "Model" {
    }
    ObjectType: "NodeAttribute" {
    }
}
Objects:  {
    NodeAttribute: 30, "NodeAttribute::", "Camera" {
        Properties70:  {
            P: "FieldOfView", "FieldOfView", "", "A",33
        }
    }
    NodeAttribute: 31, "NodeAttribute::", "CameraSwitcher" {
    }
    NodeAttribute: 32, "NodeAttribute::", "CameraSwitcher" {
    }
    NodeAttribute: 33, "NodeAttribute::", "LimbNode" {
    }
    NodeAttribute: 34, "NodeAttribute::", "LimbNode" {
    }
    Model: 40, "Model::Producer Top", "Camera" {
        Properties70:  {
            P: "DefaultAttributeIndex", "int", "Integer", "",0
        }
    }
    Model: 41, "Model::Camera Switcher", "CameraSwitcher" {
        Properties70:  {
            P: "DefaultAttributeIndex", "int", "Integer", "",0
        }
    }
    Model: 42, "Model::Camera Switcher", "CameraSwitcher" {
        Properties70:  {
            P: "DefaultAttributeIndex", "int", "Integer", "",0
        }
    }
    Model: 43, "Model::Old", "LimbNode" {
        Version: 100
        Properties70:  {
            P: "DefaultAttributeIndex", "int", "Integer", "",0
            P: "InheritType", "enum", "", "",2
        }
    }
    Model: 44, "Model::New", "LimbNode" {
        Version: 232
        Properties70:  {
            P: "DefaultAttributeIndex", "int", "Integer", "",0
            P: "InheritType", "enum", "", "",2
        }
    }
    Model: 45, "Model::Sub::Inner", "Null", "Doc", 11 {
    }
}
Connections:  {
    C: "OO",11,10
    C: "OO",30,40
    C: "OO",31,41
    C: "OO",32,42
    C: "OO",33,43
    C: "OO",34,44
    C: "OO",40,0
    C: "OO",41,0
    C: "OO",42,0
    C: "OO",43,0
    C: "OO",44,0
}
)"));
    KFbxScene* scene = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, scene, path));
    KFbxGlobalCameraSettings* cameras = scene->GetGlobalCameraSettings();
    EXPECT_DOUBLE_EQ(cameras->GetCameraProducerTop()->FieldOfView.GetDoubleValue(), 33.0);
    EXPECT_EQ(scene->FindNodeByName("Producer Top"), nullptr);
    ASSERT_NE(cameras->GetCameraSwitcher(), nullptr);
    EXPECT_EQ(cameras->GetCameraSwitcher()->GetNode()->GetUniqueId(),
              scene->FindNodeByName("Camera Switcher")->GetUniqueId());
    std::vector<std::string> children;
    for (int i = 0; i < scene->GetRootNode()->GetChildCount(); ++i)
        children.push_back(scene->GetRootNode()->GetChild(i)->GetName());
    EXPECT_EQ(children, (std::vector<std::string>{"Camera Switcher", "Old", "New"}));
    int inherit = -1;
    scene->FindNodeByName("Old")->GetInheritType(inherit);
    EXPECT_EQ(inherit, 1);
    scene->FindNodeByName("New")->GetInheritType(inherit);
    EXPECT_EQ(inherit, 2);
    auto* sub = Member<KFbxDocument>(scene, "Sub");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(Member<KFbxNode>(sub, "Inner"), nullptr);
}

// Connections that would put a document inside itself are skipped.
TEST_F(KFbxFbx7DocumentsTest, DocumentsConnectedIntoACycleKeepTheFirstLink) {
    const std::string path = AsciiFile(dir, "cycle.fbx", R"(Documents:  {
    Count: 3
    Document: 10, "Scene", "Scene" {
        RootNode: 0
    }
    Document: 11, "Outer", "Document" {
    }
    Document: 12, "Inner", "Document" {
    }
}
Connections:  {
    C: "OO",11,10
    C: "OO",12,11
    C: "OO",11,12
    C: "OO",10,12
}
)");
    KFbxScene* scene = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, scene, path));
    auto* outer = Member<KFbxDocument>(scene, "Outer");
    ASSERT_NE(outer, nullptr);
    auto* inner = Member<KFbxDocument>(outer, "Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(scene->GetDocument(), nullptr);
    EXPECT_EQ(outer->GetDocument(), scene);
}

TEST_F(KFbxFbx7DocumentsTest, DefaultCameraNamesLoseTheirModelPrefix) {
    const char* const CASES[][2] = {{"Model::Producer Perspective", "Producer Perspective"},
                                    {"Model::Camera Switcher", "Camera Switcher"},
                                    {"Model::Producer Bottom", "Producer Bottom"},
                                    {"Model::Cube", "Model::Cube"},
                                    {"Producer Top", "Producer Top"}};
    for (const auto& [name, expected] : CASES)
        EXPECT_STREQ(KFbxReaderFbx7Impl::NormalizeDefaultCameraName(KString(name)).GetBuffer(),
                     expected);
}

// Progress: the writer counts the objects it lists in "Definitions" and steps once per
// object record; the reader steps once per object of "Objects"; the writer's default options
// list the properties that embedded objects leave out.
TEST_F(KFbxFbx7DocumentsTest, ProgressStepsOncePerObjectAndDefaultOptionsAreSet) {
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "settings");
    manager->AddStandardOptions(settings, false);
    manager->FillWriterOptions(settings);
    KFbxScene* built = BuildDocumentsScene(manager);
    const std::string path = dir / "progress.fbx";
    KFbxProgress written;
    {
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eBinaryFile, 0);
        writer.SetIOSettings(settings);
        writer.GetWriteOptions();
        writer.SetProgress(&written);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(built));
        ASSERT_TRUE(writer.FileClose());
    }
    // The total is set to the four objects of "Definitions" (which resets what the global
    // settings and the documents stepped before): the cube, its material and two textures.
    EXPECT_FLOAT_EQ(written.GetPercent(), 100.0f);
    EXPECT_STREQ(written.GetStatus().GetBuffer(), "Copy");
    for (const auto& [option, value] :
         {std::pair{"#0", "thumbnail"}, std::pair{"#1", "DescAbsoluteURL"},
          std::pair{"#2", "DescRelativeURL"}})
        EXPECT_STREQ(
            settings
                ->GetStringProp(
                    (std::string("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties|") + option)
                        .c_str(),
                    "")
                .GetBuffer(),
            value);

    KFbxProgress read;
    read.SetTotal(8.0f);
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    reader.SetProgress(&read);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ASSERT_TRUE(reader.Read(KFbxScene::Create(manager, "read")));
    reader.FileClose();
    EXPECT_FLOAT_EQ(read.GetPercent(), 50.0f);
    EXPECT_STREQ(read.GetStatus().GetBuffer(), "Copy");
}

// The switcher stores the names of the cameras it selects; its "Camera Index" values, on the
// channel and on every key of every layer, come to count the scene's cameras instead. A value
// that names no stored name, or a name that no camera has, stays.
TEST_F(KFbxFbx7DocumentsTest, CameraSwitcherIndicesCountTheScenesCameras) {
    KFbxScene* scene = KFbxScene::Create(manager, "s");
    for (const char* name : {"Front", "Side"}) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        // The first camera has no name of its own: its node's counts.
        node->SetNodeAttribute(KFbxCamera::Create(manager, name[0] == 'F' ? "" : name));
        scene->GetRootNode()->AddChild(node);
    }
    KFbxNode* switcherNode = KFbxNode::Create(manager, "Camera Switcher");
    KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(manager, "");
    switcherNode->SetNodeAttribute(switcher);
    scene->GetRootNode()->AddChild(switcherNode);
    for (const char* name : {"Side", "Front", "Nobody"}) switcher->AddCameraName(name);
    scene->GetGlobalCameraSettings()->SetCameraSwitcher(switcher);
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "take");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "base");
    KFbxAnimCurve* curve = switcher->CameraIndex.GetCurve(layer, true);
    ASSERT_NE(curve, nullptr);
    const float values[] = {1, 2, 3, 7, 0};
    for (int k = 0; k < 5; ++k) curve->KeySetValue(curve->KeyAddDefault(KTime(k * 100)), values[k]);
    KFbxAnimCurveNode* channels = switcher->CameraIndex.GetCurveNode(layer);
    ASSERT_NE(channels, nullptr);
    channels->SetChannelValue(0, 2.0);

    KFbxReaderFbx7Impl::RemapCameraSwitcherIndices(*scene);
    const auto cameraName = [&](int position) {
        const auto* camera = static_cast<KFbxCamera*>(
            scene->RootProperty.GetSrcObject(KFbxCamera::ClassId, position - 1));
        return std::string(*camera->GetName() ? camera->GetName() : camera->GetNode()->GetName());
    };
    EXPECT_EQ(cameraName(int(curve->KeyGetValue(0))), "Side");
    EXPECT_EQ(cameraName(int(curve->KeyGetValue(1))), "Front");
    EXPECT_EQ(curve->KeyGetValue(2), 3.0f);
    EXPECT_EQ(curve->KeyGetValue(3), 7.0f);
    EXPECT_EQ(curve->KeyGetValue(4), 0.0f);
    EXPECT_EQ(cameraName(int(channels->GetChannelValue(0, 0.0))), "Front");
}

// A property fed by the document itself travels as "EP" and reads back with the document read
// as its source.
TEST_F(KFbxFbx7DocumentsTest, ADocumentSourceOfAPropertyTravelsAsEP) {
    for (const int mode : {int(KFbxWriter::eAsciiFile), int(KFbxWriter::eBinaryFile)}) {
        KFbxScene* built = KFbxScene::Create(manager, "built");
        KFbxNode* node = KFbxNode::Create(manager, "Holder");
        built->GetRootNode()->AddChild(node);
        QOR::Fbx::Test::UserProperty(node, DTObject, "Owner", false).ConnectSrcObject(built);
        const std::string path = dir / "ep.fbx";
        ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, built, path, mode));
        if (mode == KFbxWriter::eAsciiFile)
            EXPECT_NE(TempDir::Read(path).find("C: \"EP\",2, \"Owner\"\n"), std::string::npos)
                << TempDir::Read(path);
        KFbxScene* read = KFbxScene::Create(manager, "read");
        ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, read, path));
        KFbxNode* holder = read->GetRootNode()->GetChild(0);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->FindProperty("Owner").GetSrcObjectAny(0), read);
    }
}

// The FBX 6 reader's creators: an instance of a source of their class, an object of the class
// a definition names when it is of their class, else an object of their class with its
// template.
TEST_F(KFbxFbx7DocumentsTest, SharedCreatorsCloneSourcesAndApplyTemplates) {
    struct Templates : KFbxReaderObjectBookkeeping {
        bool ApplyTemplate(KFbxObject& object) override {
            applied.push_back(object.GetName());
            return true;
        }
        std::vector<std::string> applied;
    } templates;
    KFbxTexture* source = KFbxTexture::Create(manager, "Source");
    source->SetScale(4.0, 4.0);
    KFbxTexture* instance =
        KFbxReaderFbx6::CreateTexture(source, manager, "Instance", templates, "KFbxLight");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetReferenceTo(), source);
    EXPECT_STREQ(instance->GetName(), "Instance");
    EXPECT_DOUBLE_EQ(instance->GetScaleU(), 4.0);
    // A source of another class is no model; a definition of another class is not taken.
    KFbxTexture* plain = KFbxReaderFbx6::CreateTexture(KFbxNull::Create(manager, "n"), manager,
                                                       "Plain", templates, "KFbxLight");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetReferenceTo(), nullptr);
    EXPECT_EQ(plain->GetRuntimeClassId(), KFbxTexture::ClassId);
    KFbxCamera* stereo =
        KFbxReaderFbx6::CreateCamera(nullptr, manager, "Stereo", templates, "KFbxCameraStereo");
    ASSERT_NE(stereo, nullptr);
    EXPECT_TRUE(stereo->IsKindOf(KFbxCameraStereo::ClassId));
    EXPECT_EQ(templates.applied, (std::vector<std::string>{"Plain", "Stereo"}));
}

}  // namespace
}  // namespace QOR::Fbx
