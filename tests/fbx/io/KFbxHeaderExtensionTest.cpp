// The header extension and its header information, the media, data and template folders, and
// embedded files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fbx/core/KFbxPath.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/scene/KFbxXRefManager.h"
#include "support/FbxFieldCodec.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;
namespace Codec = QOR::Test::FbxCodec;
namespace fs = std::filesystem;

// Writes FBX files, opens them again and compares what KFbx reports with what went in. Files come
// either from KFbx's own writer or, where a test needs exact header contents, from HeaderFile and
// the Codec encoder. A KFbxFileHeaderInfo passed to ProjectOpen is filled from the header
// extension and can refuse the file through AcceptHeader. The later tests open a scene file first,
// since media folders are derived from its path, and embedded files are then extracted below such
// a folder or one given by the caller.
TEST(KFbxHeaderExtensionTest, HeaderInformationRoundTrips) {
    for (const bool binary : {true, false}) {
        TempDir dir;
        const std::string path = dir / "header.fbx";
        KFbxFileHeaderInfo written;
        written.mFileVersion = 6100;
        written.mDefaultRenderResolution.mIsOK = true;
        written.mDefaultRenderResolution.mCameraName = "Producer Perspective";
        written.mDefaultRenderResolution.mResolutionMode = "Fixed Resolution";
        written.mDefaultRenderResolution.mResolutionW = 640;
        written.mDefaultRenderResolution.mResolutionH = 480;
        {
            KFbx fbx;
            ASSERT_TRUE(
                fbx.ProjectCreateWithHeader(path.c_str(), nullptr, binary, false, &written));
            ASSERT_TRUE(fbx.ProjectClose());
        }
        KFbx fbx;
        KFbxFileHeaderInfo read;
        read.mCreator = "stale";
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, false, true, &read));
        EXPECT_EQ(fbx.GetSectionVersion(0), 6100);
        EXPECT_TRUE(read.mDefaultRenderResolution.mIsOK);
        EXPECT_STREQ(read.mDefaultRenderResolution.mCameraName.GetBuffer(), "Producer Perspective");
        EXPECT_STREQ(read.mDefaultRenderResolution.mResolutionMode.GetBuffer(), "Fixed Resolution");
        EXPECT_EQ(read.mDefaultRenderResolution.mResolutionW, 640);
        EXPECT_EQ(read.mDefaultRenderResolution.mResolutionH, 480);
        EXPECT_TRUE(read.mCreationTimeStampPresent);
        EXPECT_GE(read.mCreationTimeStamp.mYear, 2020);
        EXPECT_STREQ(read.mCreator.GetBuffer(), "FBX toolkit/FBX Plugins version 2011.3");
        // No writer was passed to the create call, so nothing marks the file as coming from a
        // plug-in.
        EXPECT_FALSE(read.mIOPlugin);
    }
}

// A header extension of a given header version with every field set.
std::string HeaderFile(int headerVersion, int encryption = 0) {
    // The same records are written whatever headerVersion says, so a field missing after reading
    // was held back because of the version number, not because the file lacks it.
    Codec::Record header("FBXHeaderExtension");
    header.block = true;
    header.children.push_back({"FBXHeaderVersion", {Codec::Value::Int('I', headerVersion)}});
    header.children.push_back({"FBXVersion", {Codec::Value::Int('I', 6100)}});
    header.children.push_back({"EncryptionType", {Codec::Value::Int('I', encryption)}});
    Codec::Record camera("CurrentCameraResolution");
    camera.block = true;
    camera.children.push_back({"CameraName", {Codec::Value::Bytes('S', "Cam")}});
    camera.children.push_back({"CameraResolutionMode", {Codec::Value::Bytes('S', "Window")}});
    // No height record follows; HeaderVersionsAddFields expects the height to read as 0.0.
    camera.children.push_back({"CameraResolutionW", {Codec::Value::Real('D', 320)}});
    header.children.push_back(camera);
    Codec::Record stamp("CreationTimeStamp");
    stamp.block = true;
    stamp.children.push_back({"Version", {Codec::Value::Int('I', 1000)}});
    stamp.children.push_back({"Year", {Codec::Value::Int('I', 2003)}});
    header.children.push_back(stamp);
    header.children.push_back({"Creator", {Codec::Value::Bytes('S', "maker")}});
    Codec::Record flags("OtherFlags");
    flags.block = true;
    flags.children.push_back({"FlagPLE", {Codec::Value::Int('I', 1)}});
    flags.children.push_back({"FlagIOPlugin", {Codec::Value::Int('I', 1)}});
    header.children.push_back(flags);
    Codec::Options options;
    options.version = 6100;
    return Codec::Encode({header, {"Body", {Codec::Value::Int('I', 1)}}}, options);
}

TEST(KFbxHeaderExtensionTest, HeaderVersionsAddFields) {
    // A header version adds to those before it: 1001 brings the camera, 1002 the time stamp and
    // creator, 1003 the flags. For 1002 the file holds FlagPLE = 1, yet mPLE must stay false.
    const struct {
        int version;
        bool camera;
        bool stamp;
        bool flags;
    } cases[] = {{1000, false, false, false},
                 {1001, true, false, false},
                 {1002, true, true, false},
                 {1003, true, true, true}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("h.fbx", HeaderFile(c.version));
        KFbx fbx;
        KFbxFileHeaderInfo info;
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, false, true, &info)) << c.version;
        EXPECT_EQ(info.mDefaultRenderResolution.mIsOK, c.camera) << c.version;
        EXPECT_EQ(info.mCreationTimeStampPresent, c.stamp) << c.version;
        EXPECT_EQ(info.mCreator == "maker", c.stamp) << c.version;
        EXPECT_EQ(info.mPLE, c.flags) << c.version;
        EXPECT_EQ(info.mIOPlugin, c.flags) << c.version;
        if (c.camera) {
            EXPECT_STREQ(info.mDefaultRenderResolution.mCameraName.GetBuffer(), "Cam");
            EXPECT_EQ(info.mDefaultRenderResolution.mResolutionH, 0.0);
        }
        if (c.stamp) EXPECT_EQ(info.mCreationTimeStamp.mYear, 2003);
        EXPECT_EQ(fbx.FieldReadIntNamed("Body", 0), 1) << "the main section follows it";
    }
}

class RefusingInfo : public KFbxFileHeaderInfo {
public:
    bool AcceptHeader(KFbx* fbx) override {
        seenVersion = fbx->IsBinary() ? 1 : 0;
        return false;
    }
    // Stays -1 until AcceptHeader runs, then holds 1 for a binary file or 0 for another, so the
    // test can tell that the call took place.
    int seenVersion = -1;
};

TEST(KFbxHeaderExtensionTest, HeadersThatStopTheOpening) {
    TempDir dir;
    KFbx fbx;
    // The records are otherwise those of an acceptable version 1003 header; the encryption type 2
    // alone makes the open fail.
    EXPECT_FALSE(fbx.ProjectOpen(dir.Write("e.fbx", HeaderFile(1003, 2)).c_str(), nullptr));
    EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileVersionNotSupportedYet);
    EXPECT_STREQ(fbx.GetLastErrorString(), "Encryption type is not supported");
    RefusingInfo refusing;
    EXPECT_FALSE(fbx.ProjectOpen(dir.Write("r.fbx", HeaderFile(1003)).c_str(), nullptr, false, true,
                                 &refusing));
    EXPECT_EQ(refusing.seenVersion, 1);
    // Without a header extension the main section starts right after the header.
    KFbxFileHeaderInfo info;
    // With no header extension to read, the open leaves mCreator as it was but resets the time
    // stamp flag, so true must turn into false.
    info.mCreator = "untouched";
    info.mCreationTimeStampPresent = true;
    Codec::Options options;
    options.version = 6100;
    const std::string bare =
        dir.Write("bare.fbx", Codec::Encode({{"Body", {Codec::Value::Int('I', 4)}}}, options));
    ASSERT_TRUE(fbx.ProjectOpen(bare.c_str(), nullptr, false, true, &info));
    EXPECT_STREQ(info.mCreator.GetBuffer(), "untouched");
    EXPECT_FALSE(info.mCreationTimeStampPresent);
    EXPECT_EQ(fbx.FieldReadIntNamed("Body", 0), 4);
}

TEST(KFbxHeaderExtensionTest, MediaAndTemplateFolders) {
    TempDir dir;
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::WriteFbx(dir / "scene.fbx", FbxForm::Binary, [](KFbx&) {}));
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, dir / "scene.fbx"));
    // The folder does not exist yet, and with false as first argument the result is empty. The
    // next call, with true, creates it and returns the path with a trailing slash.
    EXPECT_STREQ(fbx.CreateMediaFolder(false, ".fbm").GetBuffer(), "");
    EXPECT_EQ(std::string(fbx.GetMediaFolder(true).GetBuffer()), dir / "scene.fbm/");
    EXPECT_TRUE(fs::is_directory(dir / "scene.fbm"));
    // Dots separate folders and the last part is left off: Fbx.Node.Default gives
    // templates/Fbx/Node.
    const std::string templates = fbx.GetTemplateFolder(true, "Fbx.Node.Default").GetBuffer();
    EXPECT_TRUE(fs::is_directory(dir / "scene.fbm/templates/Fbx/Node"));
    EXPECT_EQ(fs::path(templates), fs::path(dir / "scene.fbm/templates/Fbx/Node"));
    // Of this name, Name is dropped as the last part, and neither the dots nor the x before the
    // slash reach the path, which leaves Safe.
    const std::string escaping = fbx.GetTemplateFolder(true, "...x/...Safe.Name").GetBuffer();
    EXPECT_EQ(fs::path(escaping), fs::path(dir / "scene.fbm/templates/Safe"))
        << "template names never climb out of the media folder";
    // The path is relative to the folder of the FBX file, not to the media folder, so scene.fbm
    // stays in front.
    EXPECT_STREQ(fbx.GetRelativeMediaPath((dir / "scene.fbm/tex/a.png").c_str()).GetBuffer(),
                 "scene.fbm/tex/a.png");
}

// With an XRef manager the media folder goes where the client program's embedded-file project
// says (one sub-folder per file, named by the checksum of the file's name), else beside the
// file, else where its temporary-file project says.
TEST(KFbxHeaderExtensionTest, MediaFoldersFollowTheProjectsOfTheXRefManager) {
    TempDir dir;
    ASSERT_TRUE(QOR::Test::WriteFbx(dir / "scene.fbx", FbxForm::Binary, [](KFbx&) {}));
    const std::string name = dir / "scene.fbx";
    // The checksum covers the whole path, not just scene.fbx, so name has to be the same string
    // that is later given to OpenFbx. The inner call yields adler32's starting value.
    const uLong sum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(name.c_str()),
                              uInt(name.size()));
    char hex[24];
    std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(sum));
    struct Case {
        bool embedded, fileFolderWritable, temporary;
        std::string expected;
    };
    // The / of TempDir binds tighter than +, so a string is built first and the rest appended to
    // it. The first row has all three places available, which shows that the embedded-file project
    // wins.
    const Case cases[] = {
        {true, true, true, dir / "embedded" + "/" + hex + "/scene.fbm/"},
        {false, true, true, dir / "scene.fbm/"},
        {false, false, true, dir / "temporary" + "/" + hex + "/scene.fbm/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        fs::remove_all(dir / "scene.fbm");
        // A plain file named scene.fbm keeps a folder of that name from being created, which
        // stands in for a file folder that cannot be written.
        if (!c.fileFolderWritable) dir.Write("scene.fbm", "a file in the way");
        // Declared before fbx, so it is destroyed after it and the pointer given to SetXRefManager
        // stays valid.
        KFbxXRefManager projects;
        if (c.embedded)
            projects.AddProject(KFbxXRefManager::EMBEDDED_FILE_PROJECT, (dir / "embedded").c_str());
        if (c.temporary)
            projects.AddProject(KFbxXRefManager::TEMPORARY_FILE_PROJECT,
                                (dir / "temporary").c_str());
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, name));
        fbx.SetXRefManager(&projects);
        // Project folders are kept with the toolkit's separators.
        EXPECT_EQ(std::string(KFbxPath::Clean(fbx.GetMediaFolder(true).GetBuffer()).GetBuffer()),
                  std::string(KFbxPath::Clean(c.expected.c_str()).GetBuffer()));
        EXPECT_TRUE(fs::is_directory(c.expected));
        fbx.ProjectClose();
        // fs::remove takes a file or an empty folder and returns false when there is neither, so
        // it serves all three rows.
        fs::remove(dir / "scene.fbm");
    }
}

TEST(KFbxHeaderExtensionTest, EmbeddedFilesRoundTrip) {
    for (const FbxForm form : {FbxForm::Binary, FbxForm::Ascii}) {
        SCOPED_TRACE(QOR::Test::FormName(form));
        TempDir dir;
        fs::create_directories(dir / "a");
        std::string big;
        // 31 * i repeats every 256 bytes; adding i / 977 shifts the pattern by one every 977
        // bytes, so a misplaced piece would show up. At i = 977 the sum is 30287 + 1 = 30288,
        // which is 80 as a byte instead of 79.
        for (int i = 0; i < 1300000; ++i) big.push_back(char(i * 31 + i / 977));
        const std::string first = dir.Write("a/wood.png", big);
        fs::create_directories(dir / "b");
        const std::string second = dir.Write("b/wood.png", "second texture");
        const std::string path = dir / "out/scene.fbx";
        fs::create_directories(dir / "out");
        ASSERT_TRUE(QOR::Test::WriteFbx(path, form, [&](KFbx& fbx) {
            for (const std::string& source : {first, first, second}) {
                fbx.FieldWriteBegin("Content");
                // The call also returns true for the repeated source, although it then writes no
                // value.
                EXPECT_TRUE(fbx.FieldWriteEmbeddedFile(source.c_str(), "wood.png"));
                fbx.FieldWriteEnd();
            }
            fbx.FieldWriteBegin("Missing");
            EXPECT_FALSE(fbx.FieldWriteEmbeddedFile((dir / "none.png").c_str(), nullptr));
            fbx.FieldWriteEnd();
        }));
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
        const struct {
            std::string name;
            bool extracts;
            std::string target;
        } contents[] = {{first, true, dir / "out/scene.fbm/wood.png"},
                        {first, false, ""},
                        {second, true, dir / "out/scene.fbm/1/wood.png"}};
        // FieldReadBegin finds the Content fields one after another, so the rows must keep the
        // order in which they were written.
        for (const auto& content : contents) {
            ASSERT_TRUE(fbx.FieldReadBegin("Content"));
            if (!content.extracts) {
                EXPECT_EQ(fbx.FieldGetValueCount(), 0) << "embedded once per file";
                fbx.FieldReadEnd();
                continue;
            }
            // name goes in as the source path and comes back as the path of the extracted file.
            KString name = content.name.c_str();
            KString relative = "wood.png";
            bool written = false;
            // Without a folder argument the file goes to the media folder beside the scene. The
            // second wood.png has other content, finds its name taken and lands in sub-folder 1.
            ASSERT_TRUE(fbx.FieldReadEmbeddedFile(name, relative, nullptr, &written));
            EXPECT_TRUE(written);
            EXPECT_EQ(std::string(name.GetBuffer()), content.target);
            EXPECT_EQ(TempDir::Read(content.target), TempDir::Read(content.name));
            fbx.FieldReadEnd();
        }
        // The same name again uses the file already extracted.
        fbx.FieldReadResetPosition();
        ASSERT_TRUE(fbx.FieldReadBegin("Content"));
        KString name = first.c_str();
        KString relative;
        bool written = true;
        ASSERT_TRUE(fbx.FieldReadEmbeddedFile(name, relative, nullptr, &written));
        EXPECT_FALSE(written);
        EXPECT_EQ(std::string(name.GetBuffer()), dir / "out/scene.fbm/wood.png");
    }
}

TEST(KFbxHeaderExtensionTest, EmbeddedNamesStayInTheMediaFolder) {
    TempDir dir;
    fs::create_directories(dir / "src");
    const std::string source = dir.Write("src/image.png", "pixels");
    const std::string path = dir / "scene.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(path, FbxForm::Binary, [&](KFbx& fbx) {
        fbx.FieldWriteBegin("Content");
        fbx.FieldWriteEmbeddedFile(source.c_str(), nullptr);
        fbx.FieldWriteEnd();
    }));
    const struct {
        const char* name;
        bool extracts;
        const char* target;
    } cases[] = {{"../../evil.png", true, "media/evil.png"},
                 {"/etc/evil2.png", true, "media/evil2.png"},
                 {"C:\\textures\\..\\evil3.png", true, "media/evil3.png"},
                 {"..", false, ""},
                 {"textures/..", false, ""},
                 {"", false, ""},
                 {"folder/", false, ""}};
    for (const auto& c : cases) {
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
        ASSERT_TRUE(fbx.FieldReadBegin("Content"));
        KString name = c.name;
        KString relative = c.name;
        bool written = false;
        EXPECT_EQ(fbx.FieldReadEmbeddedFile(name, relative, (dir / "media").c_str(), &written),
                  c.extracts)
            << c.name;
        if (c.extracts) EXPECT_EQ(std::string(name.GetBuffer()), dir / c.target) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir.Path() + "/../evil.png"));
    // Three entries match the three accepted names, so the refused ones left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "media"), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace QOR::Fbx
