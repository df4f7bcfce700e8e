// The exporter over stand-in writers: choosing the writer format, what the writer is handed,
// the document's information, failures of creation, writing and completion, and a missing
// document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fbx/core/KFbxPath.h"
#include "support/FbxIODoubles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxIOTest;
using Test::Log;
using Test::Stubs;

// Opened in binary mode so that line ends are compared as they were written, with no translation.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KFbxExporterTest : public FbxIOTest {
protected:
    void SetUp() override {
        FbxIOTest::SetUp();
        exporter = KFbxExporter::Create(manager, "");
        scene = KFbxScene::Create(manager, "scene");
        scene->GetRootNode()->AddChild(KFbxNode::Create(manager, "Cube"));
    }

    TempDir dir;
    // Both are made anew through the manager for each test, and the tests here do not destroy
    // them.
    KFbxExporter* exporter = nullptr;
    KFbxScene* scene = nullptr;
};

TEST_F(KFbxExporterTest, InitializeChoosesTheWriterFormat) {
    struct Row {
        const char* name;
        int format;
        int expected;
    };
    // A format of -1 leaves the choice to the file extension, matched without regard to case, so
    // ".DAE" gives 9. An unknown or missing extension falls back to 0, and an explicit format wins
    // over the extension, as "out.fbx" with 4 shows.
    const Row rows[] = {{"out.fbx", -1, 0}, {"out.xyz", -1, 0}, {"out.obj", -1, 8},
                        {"out.DAE", -1, 9}, {"out", -1, 0},     {"out.fbx", 4, 4}};
    for (const Row& row : rows) {
        EXPECT_TRUE(exporter->Initialize(row.name, row.format)) << row.name;
        EXPECT_EQ(exporter->GetFormat(), row.expected) << row.name;
    }
    EXPECT_EQ(Log().writersMade, 0) << "the writer is made when the export starts";
    // Initialize accepts an empty name; the error appears only when the export tries to create the
    // file.
    EXPECT_TRUE(exporter->Initialize(""));
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_EQ(exporter->GetLastErrorID(), 4);
    EXPECT_STREQ(exporter->GetLastErrorString(), "File not created");
}

TEST_F(KFbxExporterTest, TheWriterGetsTheSettingsOfTheExport) {
    // The detour through "a" gives the path something to clean, so the URL checks below can tell a
    // cleaned path from the one passed in. The directory is created so that the path also resolves
    // on disk.
    const std::string path = dir / "a/../out.fbx";
    std::filesystem::create_directories(dir / "a");
    // The scene needs an information object, as the export records the file's path in it.
    scene->SetDocumentInfo(KFbxDocumentInfo::Create(manager, "info"));
    ASSERT_TRUE(exporter->Initialize(path.c_str(), 1));
    exporter->SetMode(3);
    exporter->SetFileExportVersion("FBX201000");
    exporter->SetRealSetting(1e-11);
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorString();
    EXPECT_EQ(Log().lastWriterMode, 3);
    EXPECT_EQ(Log().lastFileMode, 0) << "format 1 is the ASCII form";
    EXPECT_DOUBLE_EQ(Log().lastRealSetting, 0.0) << "a value of no magnitude is not handed on";
    EXPECT_EQ(Log().lastVersionTag, "FBX201000");
    EXPECT_EQ(ReadAll(path), "Cube\n");
    const std::string clean = KFbxPath::Clean(path.c_str()).GetBuffer();
    EXPECT_EQ(scene->GetDocumentInfo()->DocumentUrl.GetStringValue().GetBuffer(), clean);
    EXPECT_EQ(scene->GetDocumentInfo()->SrcDocumentUrl.GetStringValue().GetBuffer(), clean);
    EXPECT_STREQ(exporter->GetMessage().GetBuffer(), "written by the stand-in");

    // No writer is kept: the next export makes a new one and a new file.
    exporter->SetRealSetting(0.5);
    scene->GetRootNode()->AddChild(KFbxNode::Create(manager, "Cone"));
    ASSERT_TRUE(exporter->ExportNow(scene));
    EXPECT_EQ(Log().writersMade, 2);
    EXPECT_DOUBLE_EQ(Log().lastRealSetting, 0.5);
    // The old content is replaced. Appending would have given "Cube" twice.
    EXPECT_EQ(ReadAll(path), "Cube\nCone\n");
}

TEST_F(KFbxExporterTest, FailuresKeepTheWritersErrorText) {
    const std::string path = dir / "out.obj";
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    struct Row {
        const char* what;
        bool failCreate, failWrite, failClose;
        int code;
        const char* text;
    };
    // Each row makes one stage fail, and each stage has its own code: 4 for creation, 6 for
    // writing, 3 for completion.
    const Row rows[] = {
        {"the file cannot be made", true, false, false, 4, "File not created"},
        {"the write fails", false, true, false, 6, "Unsupported Document Type"},
        {"the file cannot be completed", false, false, true, 3, "Out of disk space"},
    };
    for (const Row& row : rows) {
        // All three switches are set in each row, so a failure turned on for one row is off again
        // in the next. The exporter is initialized once and reused after each failure.
        Stubs().failCreate = row.failCreate;
        Stubs().failWrite = row.failWrite;
        Stubs().failClose = row.failClose;
        EXPECT_FALSE(exporter->Export(scene)) << row.what;
        EXPECT_EQ(exporter->GetLastErrorID(), row.code) << row.what;
        EXPECT_STREQ(exporter->GetLastErrorString(), row.text) << row.what;
    }
}

TEST_F(KFbxExporterTest, AMissingDocumentLeavesTheFileAlone) {
    const std::string existing = dir.Write("keep.fbx", "precious");
    const std::string absent = dir / "absent.fbx";
    // One path has a file with content and the other has none, so the test catches both an
    // overwritten file and a newly created one.
    for (const std::string& path : {existing, absent}) {
        ASSERT_TRUE(exporter->Initialize(path.c_str()));
        EXPECT_FALSE(exporter->Export(nullptr));
        EXPECT_EQ(exporter->GetLastErrorID(), 5);
        EXPECT_STREQ(exporter->GetLastErrorString(), "Invalid Document Handle");
    }
    EXPECT_EQ(ReadAll(existing), "precious");
    EXPECT_FALSE(KFbxPath::FileExists(absent.c_str()));
    // The document is checked before a writer is made, which is why neither path is touched.
    EXPECT_EQ(Log().writersMade, 0);
}

TEST_F(KFbxExporterTest, WritingIntoAnOpenFieldFileNeedsTheFbx5Writer) {
    // The scene is valid in both calls, so the code depends on the field file: 4 when there is
    // none, 5 for a KFbx object that has no project open.
    EXPECT_FALSE(exporter->ExportToFbx(scene, nullptr));
    EXPECT_EQ(exporter->GetLastErrorID(), 4);
    KFbx fbx;
    EXPECT_FALSE(exporter->ExportToFbx(scene, &fbx));
    EXPECT_EQ(exporter->GetLastErrorID(), 5);
}

}  // namespace
}  // namespace QOR::Fbx
