// The maker's name in the header of binary FBX files: the field file's setter, the choice made
// from the environment, and the setting of the FBX 5, 6 and 7 writers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;

// The names sit at the edges of the rule: one letter, nine, ten, none, a blank, a digit, bytes
// beyond ASCII, and a null pointer, which has to be refused like any other bad name.
TEST(KFbxBinaryMakerTest, OnlyOneToNineLettersAreAName) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"Quorum", true}, {"A", true},          {"Ninechars", true}, {"Tenletters", false},
        {"", false},      {"Two words", false}, {"Maker2", false},   {"Caf\xc3\xa9", false},
        {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(KFbx::IsBinaryMaker(c.name), c.valid);
        KFbx fbx;
        // Copied into a string before the setter runs, so it still holds the earlier name when the
        // check below needs it.
        const std::string before = fbx.GetBinaryMaker();
        EXPECT_EQ(fbx.SetBinaryMaker(c.name), c.valid);
        // A refused name leaves the earlier one in place. The conditional builds a string from the
        // name only when it is valid, which keeps the null case out of std::string.
        EXPECT_EQ(fbx.GetBinaryMaker(), c.valid ? std::string(c.name) : before);
        // The environment's text is taken the same way, falling back to the built-in name.
        EXPECT_EQ(KFbx::ChooseBinaryMaker(c.name),
                  c.valid ? std::string(c.name) : KFbx::BUILT_IN_BINARY_MAKER);
    }
}

class KFbxBinaryMakerWriterTest : public FbxTest {
protected:
    // Makes a new scene at each call, with one node, "Cube", that the test looks for after reading
    // back.
    KFbxScene* Scene() {
        KFbxScene* scene = KFbxScene::Create(manager, "scene");
        scene->GetRootNode()->AddChild(KFbxNode::Create(manager, "Cube"));
        return scene;
    }
    // A null maker leaves the option as FillWriterOptions left it, which is how the tests ask for
    // the default name.
    KFbxIOSettings* Settings(const char* maker) {
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        manager->FillWriterOptions(settings);
        if (maker) settings->SetStringProp(KFbxWriter::BINARY_MAKER_OPTION, maker);
        return settings;
    }
    // Writes a binary file with each generation's writer; the writer's error text, empty when
    // the write succeeded.
    std::string Write(int generation, const std::string& path, KFbxIOSettings* settings) {
        KFbxWriterFbx fbx5(manager, nullptr, 0);
        KFbxWriterFbx6 fbx6(manager, nullptr, KFbxWriter::eBinaryFile, 0);
        KFbxWriterFbx7 fbx7(manager, nullptr, KFbxWriter::eBinaryFile, 0);
        // The three writers have different types, so the casts to the common base give the
        // conditional one type. It yields a reference, so calls reach the chosen writer itself.
        KFbxWriter& writer = generation == 5   ? static_cast<KFbxWriter&>(fbx5)
                             : generation == 6 ? static_cast<KFbxWriter&>(fbx6)
                                               : static_cast<KFbxWriter&>(fbx7);
        writer.SetIOSettings(settings);
        // A bad name may fail here or in Write; either way the caller gets the writer's error
        // text.
        if (!writer.FileCreate(path.c_str())) return writer.GetLastErrorString();
        // The error text is copied before FileClose, so closing can't change what is returned.
        const std::string message = writer.Write(Scene()) ? "" : writer.GetLastErrorString();
        writer.FileClose();
        return message;
    }
};

TEST_F(KFbxBinaryMakerWriterTest, EveryGenerationWritesTheSetNameAndReadsItBack) {
    TempDir dir;
    for (const int generation : {5, 6, 7}) {
        SCOPED_TRACE(generation);
        const std::string path = dir / ("maker" + std::to_string(generation) + ".fbx");
        ASSERT_EQ(Write(generation, path, Settings("Quorum")), "");
        const std::string bytes = TempDir::Read(path);
        ASSERT_GE(bytes.size(), 23u);
        // "Quorum" has 6 characters and " FBX Binary" 11, so 3 blanks fill the name part up to 20
        // bytes; a zero, 0x1A and a zero follow. The length 23 is given because the literal holds
        // zeros.
        EXPECT_EQ(bytes.substr(0, 23), std::string("Quorum FBX Binary   \0\x1a\0", 23));

        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
        KFbxScene* read = KFbxScene::Create(manager, "read");
        ASSERT_TRUE(importer->Import(read)) << importer->GetLastErrorString();
        // The importer goes away before the scene is looked at, so the scene has to stand without
        // it.
        importer->Destroy();
        ASSERT_EQ(read->GetRootNode()->GetChildCount(), 1);
        EXPECT_STREQ(read->GetRootNode()->GetChild(0)->GetName(), "Cube");
    }
}

TEST_F(KFbxBinaryMakerWriterTest, WithoutTheSettingTheDefaultStaysAndABadNameFailsTheWrite) {
    TempDir dir;
    for (const int generation : {5, 6, 7}) {
        SCOPED_TRACE(generation);
        const std::string plain = dir / ("plain" + std::to_string(generation) + ".fbx");
        ASSERT_EQ(Write(generation, plain, Settings(nullptr)), "");
        // The expected name is asked for at run time, as the default can differ between
        // environments. Nine letters and the 11 characters of " FBX Binary" fill 20 bytes, so a
        // shorter name is padded by 9 less its length.
        EXPECT_EQ(TempDir::Read(plain).substr(0, 20),
                  std::string(KFbx::DefaultBinaryMaker()) + " FBX Binary" +
                      std::string(9 - std::string(KFbx::DefaultBinaryMaker()).size(), ' '));

        const std::string bad = dir / ("bad" + std::to_string(generation) + ".fbx");
        // The whole message is compared, and it has to be the same for the three generations.
        EXPECT_EQ(Write(generation, bad, Settings("Far too long")),
                  "The binary header's maker name \"Far too long\" is not one to nine letters.");
    }
}

}  // namespace
}  // namespace QOR::Fbx
