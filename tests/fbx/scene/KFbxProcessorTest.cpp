// Processors: the reference copy that gathers the files of "XRefUrl" properties into an output
// folder, and the shader dependency processor that copies shader files with their includes
// into a processing folder and rewrites their directives, writing nowhere else and deleting
// only what it made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSystemPath.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxProcessor.h"
#include "fbx/scene/KFbxProcessorShaderDependency.h"
#include "fbx/scene/KFbxXRefManager.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

namespace fs = std::filesystem;
using QOR::Test::TempDir;
using Test::FbxTest;

void SetText(KFbxProperty property, const std::string& text) {
    const KString value(text.c_str());
    property.Set(&value, eFbxKString);
}

std::string Text(const KFbxProperty& property) { return property.GetStringValue().GetBuffer(); }

class Missing : public KFbxXRefMissingFileHandler {
public:
    void MissingFile(KString& url, const KFbxProperty&) override {
        urls += url.GetBuffer();
        urls += ";";
    }
    std::string urls;
};

TEST_F(FbxTest, ReferenceCopyGathersFilesAndRewritesTheProperty) {
    TempDir assets, elsewhere, output;
    fs::create_directories(assets / "maps");
    const std::string wood = assets.Write("maps/wood.png", "wood");
    const std::string stone = elsewhere.Write("stone.png", "stone");
    assets.Write("up.png", "up");
    manager->GetXRefManager()->AddProject("assets", assets.Path().c_str());

    KFbxObject* texture = KFbxObject::Create(manager, "texture");
    KFbxProperty files = KFbxProperty::Create(texture, DTXRefUrl, "Files");
    KFbxProperty plain = KFbxProperty::Create(texture, DTString, "Plain");
    SetText(files, "maps/wood.png|" + stone + "|gone.png|maps/../../up.png");
    SetText(plain, "maps/wood.png");
    KFbxProcessorXRefCopy* copy = KFbxProcessorXRefCopy::Create(manager, "copy");
    ASSERT_NE(copy, nullptr);
    const std::string outFolder = output / "pack";
    SetText(copy->OutputDirectory, outFolder);
    const bool yes = true;
    copy->TrackUpdatedProperties.Set(&yes, eFbxBool);
    Missing missing;
    copy->SetMissingFileHandler(&missing);

    texture->RootProperty.ConnectDstObject(KFbxObject::Create(manager, "collection"));
    KFbxObject* collection = texture->RootProperty.GetDstObjectAny(0);
    ASSERT_TRUE(copy->Process(collection));
    EXPECT_EQ(TempDir::Read(outFolder + "/maps/wood.png"), "wood");
    EXPECT_EQ(TempDir::Read(outFolder + "/stone.png"), "stone");
    EXPECT_EQ(KFbxPath::GetFileTime((outFolder + "/stone.png").c_str()),
              KFbxPath::GetFileTime(stone.c_str()));
    // What climbs above the output folder lands in it.
    EXPECT_EQ(TempDir::Read(outFolder + "/up.png"), "up");
    EXPECT_FALSE(fs::exists(output / "up.png"));
    EXPECT_EQ(Text(files), "maps\\wood.png|stone.png|gone.png|up.png");
    EXPECT_EQ(Text(plain), "maps/wood.png");
    EXPECT_EQ(missing.urls, "gone.png;");

    // A second pass records nothing new: the first value stays.
    copy->OnObject(texture);
    const auto* updated = copy->GetUpdatedProperties().Find(texture);
    ASSERT_NE(updated, nullptr);
    ASSERT_EQ(updated->mValue.GetSize(), 1);
    const auto* files0 = updated->mValue.Find(KString("Files"));
    ASSERT_NE(files0, nullptr);
    EXPECT_EQ(std::string(files0->mValue.GetBuffer()),
              "maps/wood.png|" + stone + "|gone.png|maps/../../up.png");

    // Without ForceCopy an up-to-date target is left alone; without UpdateProperties the
    // files are copied and the property keeps its value.
    const bool no = false;
    copy->ForceCopy.Set(&no, eFbxBool);
    std::ofstream(outFolder + "/stone.png", std::ios::binary) << "STONE";
    fs::last_write_time(outFolder + "/stone.png", fs::last_write_time(stone));
    copy->UpdateProperties.Set(&no, eFbxBool);
    SetText(files, stone);
    copy->OnObject(texture);
    EXPECT_EQ(TempDir::Read(outFolder + "/stone.png"), "STONE") << "sizes differ: copied";
    EXPECT_EQ(Text(files), stone);
}

TEST_F(FbxTest, UserLibraryCopyLeavesSystemLibraryAssets) {
    KFbxProcessorXRefCopyUserLibrary* copy =
        KFbxProcessorXRefCopyUserLibrary::Create(manager, "library copy");
    ASSERT_NE(copy, nullptr);
    KFbxDocument* document = KFbxDocument::Create(manager, "document");
    KFbxLibrary* system = KFbxLibrary::Create(manager, "system");
    ASSERT_NE(system->GetDocumentInfo(), nullptr);
    const bool yes = true;
    system->GetDocumentInfo()->FindProperty("SystemLibrary").Set(&yes, eFbxBool);
    ASSERT_TRUE(KFbxLibrary::IsSystemLibrary(system));

    auto candidate = [&](KFbxDocument* owner, const KFbxDataType& type, const std::string& url) {
        KFbxObject* object = KFbxObject::Create(manager, "asset");
        if (owner) owner->AddMember(object);
        KFbxProperty property = KFbxProperty::Create(object, type, "File");
        SetText(property, url);
        return copy->IsCopyCandidate(object, property);
    };
    EXPECT_TRUE(candidate(document, DTXRefUrl, "maps/wood.png"));
    EXPECT_FALSE(candidate(system, DTXRefUrl, "maps/wood.png"));
    EXPECT_FALSE(candidate(document, DTString, "maps/wood.png"));
    EXPECT_FALSE(candidate(document, DTXRefUrl, ""));
    EXPECT_FALSE(candidate(document, DTXRefUrl, "/lib/stone.png"));
    copy->CopyAbsoluteUrlAssets.Set(&yes, eFbxBool);
    EXPECT_TRUE(candidate(document, DTXRefUrl, "/lib/stone.png"));
    // Without external assets only what lies beside its document is copied.
    const bool no = false;
    copy->CopyExternalAssets.Set(&no, eFbxBool);
    EXPECT_FALSE(candidate(document, DTXRefUrl, "maps/wood.png"));
    copy->CopyAllAssets.Set(&yes, eFbxBool);
    EXPECT_TRUE(candidate(system, DTXRefUrl, "maps/wood.png"));
}

// Shader files in two source folders; a processor over a binding table that names them.
class ShaderDependencyTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        table = KFbxBindingTable::Create(manager, "table");
        processor = KFbxProcessorShaderDependency::Create(manager, "shaders");
        ASSERT_NE(processor, nullptr);
    }
    std::string Copy(const std::string& name) const { return TempDir::Read(output / name); }

    TempDir sources, other, output;
    KFbxBindingTable* table = nullptr;
    KFbxProcessorShaderDependency* processor = nullptr;
};

TEST_F(ShaderDependencyTest, CopiesIncludesUnderFreeNamesAndRewritesDirectives) {
    const std::string main = sources.Write(
        "wood.fx", "#include \"common.h\"\n#include <light.h>\n// #include \"common.h\"\n");
    sources.Write("common.h", "#include <light.h>\nfloat c;\n");
    sources.Write("light.h", "float l;\n");
    const std::string second = other.Write("wood.fx", "#include \"missing.h\"\n");
    SetText(table->DescAbsoluteURL, main + "|" + second);
    // The folder without its trailing separator is a folder all the same.
    SetText(processor->RootProcessPath, output.Path());

    ASSERT_TRUE(processor->OnObject(table));
    EXPECT_EQ(Copy("wood.fx"),
              "#include \"common.h\"\n#include \"light.h\"\n// #include \"common.h\"\n");
    EXPECT_EQ(Copy("common.h"), "#include \"light.h\"\nfloat c;\n");
    EXPECT_EQ(Copy("light.h"), "float l;\n");
    EXPECT_EQ(Copy("wood1.fx"), "#include \"missing.h\"\n") << "an unresolved include stays";
    const std::string list = Text(table->DescAbsoluteURL);
    const std::string root = output.Path();
    EXPECT_EQ(list.rfind(root + "\\wood.fx|" + root + "\\wood1.fx|", 0), 0u) << list;
    EXPECT_NE(list.find("common.h"), std::string::npos);
    EXPECT_NE(list.find("light.h"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(fs::path(output.Path()).parent_path()))
        EXPECT_EQ(
            entry.path().filename().string().rfind(fs::path(root).filename().string() + "w", 0),
            std::string::npos)
            << "nothing is written beside the folder: " << entry.path();

    // Run again: every file is copied again under fresh names.
    ASSERT_TRUE(processor->OnObject(table));
    EXPECT_TRUE(fs::exists(output / "wood2.fx"));
}

// An include found neither beside its includer nor by its bare name is looked for in the
// additional include folders, in order; the first folder that holds it wins.
TEST_F(ShaderDependencyTest, AdditionalIncludePathsFindWhatTheFoldersOfTheFilesDoNot) {
    const std::string main = other.Write("stone.fx", "#include \"shared.h\"\nfloat s;\n");
    fs::create_directories(sources / "lib");
    fs::create_directories(output / "lib2");
    sources.Write("lib/shared.h", "float first;\n");
    output.Write("lib2/shared.h", "float second;\n");
    SetText(table->DescAbsoluteURL, main);
    SetText(processor->RootProcessPath, output / "copies");
    SetText(processor->AdditionalIncludePaths,
            sources / "nowhere" + ";" + sources / "lib" + "|" + output / "lib2");
    ASSERT_TRUE(processor->OnObject(table));
    EXPECT_EQ(TempDir::Read(output / "copies/stone.fx"), "#include \"shared.h\"\nfloat s;\n");
    EXPECT_EQ(TempDir::Read(output / "copies/shared.h"), "float first;\n");
}

TEST_F(ShaderDependencyTest, FailuresKeepTheListAndTheOriginalBytes) {
    SetText(processor->RootProcessPath, output.Path() + "/");
    EXPECT_FALSE(processor->OnObject(table)) << "no description";
    EXPECT_TRUE(processor->OnObject(KFbxObject::Create(manager, "other")));
    SetText(table->DescAbsoluteURL, sources / "absent.fx");
    EXPECT_FALSE(processor->OnObject(table));
    EXPECT_EQ(Text(table->DescAbsoluteURL), sources / "absent.fx");

    // Too large to scan or rewrite: the copy keeps the original bytes.
    std::string large(KFbxProcessorShaderDependency::MAX_FILE_SIZE + 1, 'x');
    large.replace(0, 19, "#include \"light.h\"\n");
    sources.Write("light.h", "float l;\n");
    const std::string big = sources.Write("big.fx", large);
    SetText(table->DescAbsoluteURL, big);
    ASSERT_TRUE(processor->OnObject(table));
    EXPECT_EQ(Copy("big.fx"), large);

    // A device is not a file to copy: its includer keeps its directive and fails. An empty
    // include is copied.
    sources.Write("empty.h", "");
    const std::string device = sources.Write("device.fx", "#include \"/dev/zero\"\n");
    SetText(table->DescAbsoluteURL, device);
    EXPECT_FALSE(processor->OnObject(table));
    EXPECT_EQ(Copy("device.fx"), "#include \"/dev/zero\"\n");
    SetText(table->DescAbsoluteURL, sources.Write("uses.fx", "#include <empty.h>"));
    ASSERT_TRUE(processor->OnObject(table));
    EXPECT_EQ(Copy("uses.fx"), "#include \"empty.h\"");
    EXPECT_TRUE(fs::exists(output / "empty.h"));

    // Eight bytes hold no directive.
    SetText(table->DescAbsoluteURL, sources.Write("short.fx", "#include"));
    ASSERT_TRUE(processor->OnObject(table));
    EXPECT_EQ(Copy("short.fx"), "#include");
}

TEST_F(ShaderDependencyTest, CleanupDeletesOnlyWhatTheProcessorMade) {
    // A folder of the caller's: the copies go, the folder and its other files stay.
    const std::string keep = output.Write("keep.txt", "mine");
    const std::string wood = sources.Write("wood.fx", "float w;\n");
    SetText(table->DescAbsoluteURL, wood);
    SetText(processor->RootProcessPath, output.Path());
    ASSERT_TRUE(processor->OnObject(table));
    ASSERT_TRUE(fs::exists(output / "wood.fx"));
    processor->Destroy();
    EXPECT_FALSE(fs::exists(output / "wood.fx"));
    EXPECT_EQ(TempDir::Read(keep), "mine");

    // A folder of its own, named after the processor and the process, goes with it.
    processor = KFbxProcessorShaderDependency::Create(manager, "temporary");
    SetText(table->DescAbsoluteURL, wood);
    ASSERT_TRUE(processor->OnObject(table));
    const std::string folder = Text(processor->RootProcessPath);
    EXPECT_NE(folder.find("fbx.shader.temp." + std::to_string(processor->GetUniqueId()) + "." +
                          std::to_string(getpid()) + "\\"),
              std::string::npos)
        << folder;
    const std::string system = SystemPath::ToSystem(folder.c_str());
    EXPECT_TRUE(fs::exists(system + "wood.fx"));
    processor->Destroy();
    EXPECT_FALSE(fs::exists(system));

    // Without CleanupOnDestroy the copies stay.
    processor = KFbxProcessorShaderDependency::Create(manager, "kept");
    const bool no = false;
    processor->CleanupOnDestroy.Set(&no, eFbxBool);
    SetText(table->DescAbsoluteURL, wood);
    SetText(processor->RootProcessPath, output.Path());
    ASSERT_TRUE(processor->OnObject(table));
    processor->Destroy();
    EXPECT_TRUE(fs::exists(output / "wood.fx"));
}

}  // namespace
}  // namespace QOR::Fbx
