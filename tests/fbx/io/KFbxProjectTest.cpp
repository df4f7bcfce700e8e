// Projects: names and versions of created files, the version rule and the open errors, data
// folders, and what closing does to a file that was only read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fbx/core/KFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/SplitFbxVersion.h"
#include "support/FbxFieldCodec.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;
namespace Codec = QOR::Test::FbxCodec;
namespace fs = std::filesystem;

// A name ending in .fbx, in either case, or in .tmp is kept. Any other name gets .fbx appended,
// even behind an extension it already has, so scene.obj becomes scene.obj.fbx.
TEST(KFbxProjectTest, CreatedNames) {
    const struct {
        const char* given;
        const char* created;
    } cases[] = {{"scene", "scene.fbx"},
                 {"scene.tmp", "scene.tmp"},
                 {"scene.FBX", "scene.FBX"},
                 {"scene.obj", "scene.obj.fbx"}};
    for (const auto& c : cases) {
        TempDir dir;
        KFbx fbx;
        ASSERT_TRUE(fbx.ProjectCreate((dir / c.given).c_str(), nullptr, 6100, true, false));
        // The given name keeps the whole path, with the extension already adjusted, while the file
        // name is only its last component.
        EXPECT_EQ(std::string(fbx.GetGivenName().GetBuffer()), dir / c.created);
        EXPECT_EQ(std::string(fbx.GetFileName().GetBuffer()), c.created);
        // A successful ProjectCreate does not prove that a file is on disk, as
        // OpenAndCreateFailures shows, so a header is written before the existence check.
        ASSERT_TRUE(fbx.WriteHeaderExtensionBlock(nullptr));
        ASSERT_TRUE(fbx.ProjectClose());
        EXPECT_TRUE(fs::exists(dir / c.created)) << c.given;
    }
}

TEST(KFbxProjectTest, VersionRule) {
    TempDir dir;
    const std::string v7 = dir / "v7.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(v7, FbxForm::Binary, [](KFbx&) {}));
    {
        // SetFbx7Mode is not called here, and a version 7 file is turned down in that state. The
        // version stays readable after the failed open, so a caller can still tell what the file
        // was.
        KFbx fbx;
        EXPECT_FALSE(fbx.ProjectOpen(v7.c_str(), nullptr));
        EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileVersionNotSupportedYet);
        EXPECT_STREQ(fbx.GetLastErrorString(),
                     "FBX file version 7.1.0 is not supported in this product");
        EXPECT_EQ(fbx.GetSectionVersion(0), 7100);
    }
    // A file of a later major version, as its header extension says.
    Codec::Record header("FBXHeaderExtension");
    header.block = true;
    header.children.push_back({"FBXHeaderVersion", {Codec::Value::Int('I', 1003)}});
    header.children.push_back({"FBXVersion", {Codec::Value::Int('I', 8000)}});
    const std::string v8 = dir.Write("v8.fbx", Codec::Encode({header}));
    // The version 7 mode makes no difference to version 8: both settings must fail with the same
    // text.
    for (const bool mode : {false, true}) {
        KFbx fbx;
        fbx.SetFbx7Mode(mode);
        EXPECT_FALSE(fbx.ProjectOpen(v8.c_str(), nullptr));
        EXPECT_STREQ(fbx.GetLastErrorString(),
                     "FBX file version 8.0.0 is not supported in this product");
        EXPECT_EQ(fbx.GetSectionVersion(0), 8000);
    }
    int major = 0, minor = 0, revision = 0;
    // 7150 splits into major 7, minor 1 and revision 50, and the return value drops the revision,
    // giving 7100. The next line packs the three parts into one number: 70000 + 100 + 50 = 70150.
    EXPECT_EQ(SplitFbxVersion(7150, major, minor, revision), 7100);
    EXPECT_EQ(major * 10000 + minor * 100 + revision, 70150);
}

TEST(KFbxProjectTest, OpenAndCreateFailures) {
    TempDir dir;
    KFbx fbx;
    const std::string missing = dir / "missing.fbx";
    EXPECT_FALSE(fbx.ProjectOpen(missing.c_str(), nullptr));
    EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileNotOpened);
    EXPECT_EQ(std::string(fbx.GetLastErrorString()), "Unable to open file " + missing);
    const std::string nowhere = dir / "no/such/folder/scene.fbx";
    // Creating the project succeeds although the folder does not exist. The failure shows only
    // when CreateFile tries to make the file, so callers have to check both calls.
    EXPECT_TRUE(fbx.ProjectCreate(nowhere.c_str(), nullptr, 7100, true, false));
    EXPECT_FALSE(fbx.CreateFile());
    EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileNotCreated);
    EXPECT_EQ(std::string(fbx.GetLastErrorString()), "Unable to create file " + nowhere);
}

// An old binary file: records without identification or footer.
std::string OldFile() {
    // The version is set twice, once as the encoder's option and once as the single record, which
    // the tests read back as a field.
    Codec::Options options;
    options.version = 6100;
    return Codec::Encode({{"Version", {Codec::Value::Int('I', 6100)}}}, options);
}

TEST(KFbxProjectTest, ReadingNeverRewritesTheInput) {
    TempDir dir;
    const std::string path = dir.Write("old.fbx", OldFile());
    const std::string before = TempDir::Read(path);
    // Taken after the file is written and before any open, so that even a rewrite with identical
    // bytes would show up as a changed time.
    const auto time = fs::last_write_time(path);
    {
        KFbx fbx;
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr)) << fbx.GetLastErrorString();
        EXPECT_EQ(fbx.FieldReadIntNamed("Version", 0), 6100);
        EXPECT_TRUE(fbx.ProjectClose());
        // Opened again and deliberately left open, so the destructor has to end the project too.
        // The comparisons come after the block, when both an explicit close and a destruction have
        // taken place.
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr));
    }  // destroyed while open
    EXPECT_EQ(TempDir::Read(path), before);
    EXPECT_EQ(fs::last_write_time(path), time);
    // A file the user may not write opens all the same.
    chmod(path.c_str(), 0444);
    KFbx fbx;
    EXPECT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr)) << fbx.GetLastErrorString();
    chmod(path.c_str(), 0644);
}

TEST(KFbxProjectTest, ReadWriteStreamGetsIdentificationAndSections) {
    TempDir dir;
    const std::string path = dir.Write("old.fbx", OldFile());
    {
        KFile file;
        // The mode "r+b" allows reading and writing without truncating the file. The stream is
        // declared before the KFbx that is given its address, so it outlives it.
        ASSERT_TRUE(file.Open(path.c_str(), "r+b"));
        KFbx fbx;
        ASSERT_TRUE(fbx.ProjectOpenStream(&file, nullptr)) << fbx.GetLastErrorString();
        EXPECT_TRUE(fbx.ProjectClose());
    }
    const Codec::Decoded upgraded = Codec::Decode(TempDir::Read(path));
    // The single input record has become four. The assertion also guards the indexing below, where
    // the footer code is recomputed from the first value of the third record and compared with the
    // stored one.
    ASSERT_EQ(upgraded.top.size(), 4u);
    EXPECT_EQ(upgraded.top[1].name, "FileId");
    EXPECT_EQ(upgraded.footerCode, Codec::FooterCode(upgraded.top[2].values[0].bytes));
    EXPECT_TRUE(upgraded.signatureOk);
    // Sections are appended to, and the last one replaced, through a read-write stream.
    for (const bool overwrite : {false, true}) {
        KFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "r+b"));
        KFbx fbx;
        ASSERT_TRUE(fbx.ProjectOpenStream(&file, nullptr, false, false))
            << fbx.GetLastErrorString();
        ASSERT_TRUE(fbx.ProjectCreateExtensionSection(overwrite));
        fbx.FieldWriteIntNamed("Appended", overwrite ? 2 : 1);
        EXPECT_TRUE(fbx.ProjectClose());
    }
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, false, false)) << fbx.GetLastErrorString();
    ASSERT_EQ(fbx.GetExtensionSectionCount(), 1) << "the last section was replaced";
    ASSERT_TRUE(fbx.ProjectOpenExtensionSection(0)) << fbx.GetLastErrorString();
    // The default is 0, so a missing field would fail here just as the 1 of the replaced section
    // would.
    EXPECT_EQ(fbx.FieldReadIntNamed("Appended", 0), 2);
}

TEST(KFbxProjectTest, CreatingRemovesOnlyTheFilesOwnDataFolder) {
    TempDir dir;
    // The file's own data folder goes; a folder whose name merely resembles it stays.
    fs::create_directories(dir / "fbxwork/scene.fbd");
    dir.Write("fbxwork/scene.fbd/Project.bin", "old");
    // This is the path that results from replacing the first "fbx" in "fbxwork/scene.fbx" with
    // ".fbd", instead of changing the extension at the end.
    fs::create_directories(dir / ".fbdwork/scene.fbx");
    dir.Write(".fbdwork/scene.fbx/keep.txt", "keep");
    KFbx fbx;
    // The folder is already gone when ProjectCreate returns, before anything is written. It held a
    // file, so the removal has to include the contents.
    ASSERT_TRUE(fbx.ProjectCreate((dir / "fbxwork/scene.fbx").c_str(), nullptr, 7100, true, false));
    EXPECT_FALSE(fs::exists(dir / "fbxwork/scene.fbd"));
    EXPECT_TRUE(fs::exists(dir / ".fbdwork/scene.fbx/keep.txt"));
}

TEST(KFbxProjectTest, DataFolderProjects) {
    TempDir dir;
    fs::create_directories(dir / "scene.fbd");
    // There is no scene.fbx here. ProjectOpen is given that name and has to find Project.txt in
    // the scene.fbd folder beside it.
    dir.Write("scene.fbd/Project.txt", "; FBX 6.1.0 project file\nFromFolder: 1\n");
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpen((dir / "scene.fbx").c_str(), nullptr)) << fbx.GetLastErrorString();
    // The reported name is that of the file inside the folder, without its extension, and not the
    // name passed to ProjectOpen.
    EXPECT_STREQ(fbx.GetFileName().GetBuffer(), "Project");
    EXPECT_EQ(fbx.FieldReadIntNamed("FromFolder", 0), 1);
    // The folder exists already, and its path comes back with a trailing slash.
    EXPECT_EQ(std::string(fbx.CreateDataFolder(false).GetBuffer()), dir / "scene.fbd/");
    // Opened directly, the name itself is the file.
    KFbx direct;
    // The same path that ProjectOpen accepted fails here, because the data folder is not
    // consulted.
    EXPECT_FALSE(direct.ProjectOpenDirect((dir / "scene.fbx").c_str(), nullptr));
    EXPECT_EQ(direct.GetLastErrorID(), KFbx::eFileNotOpened);
}

}  // namespace
}  // namespace QOR::Fbx
