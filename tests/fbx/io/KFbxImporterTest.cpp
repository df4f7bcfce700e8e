// The importer over stand-in readers: choosing the reader (by extension, by the FBX file's
// header version), opening errors, versions, takes, importing into a scene and its document
// information, failed reads, streams and their temporary files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KMemoryFile.h"
#include "fbx/io/KFbxFileProbe.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxUIImporter.h"
#include "support/FbxFieldCodec.h"
#include "support/FbxIODoubles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxForm;
using Test::FbxIOTest;
using Test::Log;
using Test::StubReader;
using Test::Stubs;

// Reads in binary mode, so sizes and bytes match the file exactly, which the copies into memory
// streams depend on. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The same file with every occurrence of from replaced.
std::string Patched(const std::string& path, const std::string& from, const std::string& to) {
    // Works on a copy in memory: the file on disk keeps its text, and the caller writes the result
    // under another name.
    std::string text = ReadAll(path);
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again. The searched text must not be empty, since an empty
    // string is found at each position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class KFbxImporterTest : public FbxIOTest {
protected:
    // The base class goes first, because both objects are created with the manager that the
    // fixture inherits.
    void SetUp() override {
        FbxIOTest::SetUp();
        importer = KFbxImporter::Create(manager, "");
        scene = KFbxScene::Create(manager, "scene");
    }
    StubReader* Reader() const { return static_cast<StubReader*>(importer->GetReader()); }
    // An ASCII stub document whose header says the version given (patched over 7100).
    std::string DocumentOfVersion(const char* name, const char* version) {
        // The ASCII form keeps the version as readable text that can be replaced. The template is
        // written again on each call, so only the file written under the given name lasts, and its
        // path is what the caller gets.
        const std::string path = dir / "template.fbx";
        EXPECT_TRUE(WriteStubDocument(path, {"a"}, {}, nullptr, 7100, FbxForm::Ascii));
        // The key is part of the searched text, so the digits 7100 elsewhere in the document would
        // stay as they are.
        std::string text = Patched(path, "FBXVersion: 7100", std::string("FBXVersion: ") + version);
        return dir.Write(name, text);
    }

    TempDir dir;
    KFbxImporter* importer = nullptr;
    KFbxScene* scene = nullptr;
};

// One importer serves all rows without a Reset in between, so each Initialize must also replace
// the reader that the row before left open.
TEST_F(KFbxImporterTest, TheProbePicksTheReaderGenerationByTheHeaderVersion) {
    struct Row {
        const char* name;
        int version;
        int generation;
    };
    // The last row has an extension that belongs to no reader. Its content still says 7100, so the
    // expected result is format 0 with the generation 7 reader, as for seven.fbx.
    const Row rows[] = {{"six.fbx", 6100, 6},
                        {"seven.fbx", 7100, 7},
                        {"five.fbx", 5800, 5},
                        {"seven.xyz", 7100, 7}};
    for (const Row& row : rows) {
        const std::string path = dir / row.name;
        ASSERT_TRUE(WriteStubDocument(path, {"a", "b"}, {}, nullptr, row.version));
        ASSERT_TRUE(importer->Initialize(path.c_str()))
            << row.name << ": " << importer->GetLastErrorString();
        EXPECT_TRUE(importer->IsFBX());
        EXPECT_EQ(importer->GetFormat(), 0) << "no reader of .xyz: the FBX reader";
        EXPECT_EQ(Reader()->generation, row.generation) << row.name;
        EXPECT_EQ(importer->ProbeFbxVersion(), row.version);
    }
    // A stream of major version 7 gets the FBX 7 reader.
    const std::string path = dir / "stream.fbx";
    ASSERT_TRUE(WriteStubDocument(path, {"a"}));
    const std::string bytes = ReadAll(path);
    auto* stream = KFbxNew<KMemoryFile>();
    // The block comes from KFbxMalloc and goes back through KFbxFree at the end of the test. The
    // memory file is opened over these bytes, so they are the complete document.
    void* block = KFbxMalloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    ASSERT_TRUE(stream->OpenMemory(block, bytes.size(), true));
    ASSERT_TRUE(importer->InitializeFromStream(stream));
    EXPECT_EQ(Reader()->generation, 7);
    EXPECT_EQ(importer->GetStream(), stream);
    // Reset has the importer drop its reader before the block under the stream is freed. With the
    // two lines swapped, a reader still open could touch freed memory.
    importer->Reset();
    KFbxFree(block);
}

// The header's version chooses, not the version a footer gives its section.
TEST_F(KFbxImporterTest, TheProbeGoesByTheHeader) {
    // Header and footer disagree on purpose: 6100 against 8000. A probe that took the footer's
    // number would return 8000 and fail the first check.
    QOR::Test::FbxCodec::Options options;
    options.version = 6100;
    options.footerVersion = 8000;
    const std::string path = dir.Write(
        "footer.fbx",
        QOR::Test::FbxCodec::Encode(QOR::Test::FbxCodec::Identification("2020-02-02"), options));
    EXPECT_EQ(KFbxProbeFileVersion(path.c_str()), 6100);
    // Text without an FBX header and an empty path both give -1, so a caller cannot tell them
    // apart by the result.
    EXPECT_EQ(KFbxProbeFileVersion(dir.Write("text.fbx", "no FBX file").c_str()), -1);
    EXPECT_EQ(KFbxProbeFileVersion(""), -1);
}

// The rows fail at different stages: before a reader is chosen (no name, no usable header) or in
// the reader itself. In either case the importer must end with a code, a text and no reader.
TEST_F(KFbxImporterTest, OpeningFailuresLeaveCodeTextAndNoReader) {
    const std::string junk = dir.Write("junk.xyz", "no FBX file at all");
    const std::string eight = DocumentOfVersion("eight.fbx", "8000");
    const std::string seven = dir / "seven.fbx";
    ASSERT_TRUE(WriteStubDocument(seven, {"a"}));
    struct Row {
        const char* what;
        std::string path;
        int reportedMajor;
        int openErrorCode;
        const char* openErrorText;
        int code;
        const char* text;
    };
    // Version 8 appears twice with different results. In the header it ends as code 0, a corrupted
    // file, while a version 7 file whose reader reports 8 ends as code 1 with the version in the
    // text. Of the reader's own codes, 2 passes through, and 5 and -1 become 7; an empty text is
    // replaced by "Unidentified error".
    const Row rows[] = {
        {"no name", "", 0, -2, "", 6,
         "Uninitialized filename, use method Initialize(char* pFilename) first"},
        {"no FBX content", junk, 0, -2, "", 0, "Corrupted or invalid file."},
        {"major version 8 in the header", eight, 0, -2, "", 0, "Corrupted or invalid file."},
        {"a reader that reports 8", seven, 8, -2, "", 1,
         "FBX File version 8 is not supported in this product"},
        {"reader code 2 stays", seven, 0, 2, "too old", 2, "too old"},
        {"reader code 5 becomes 7", seven, 0, 5, "Wrong password", 7, "Wrong password"},
        {"a reader code without text", seven, 0, -1, "", 7, "Unidentified error"},
    };
    for (const Row& row : rows) {
        // All three settings are written for each row, because the stub settings are shared and
        // would otherwise carry over from the row before.
        Stubs().reportedMajor = row.reportedMajor;
        Stubs().openErrorCode = row.openErrorCode;
        Stubs().openErrorText = row.openErrorText;
        EXPECT_FALSE(importer->Initialize(row.path.c_str())) << row.what;
        EXPECT_EQ(importer->GetLastErrorID(), row.code) << row.what;
        EXPECT_STREQ(importer->GetLastErrorString(), row.text) << row.what;
        EXPECT_EQ(importer->GetReader(), nullptr) << row.what;
    }
}

TEST_F(KFbxImporterTest, VersionsAxisUnitAndStatistics) {
    const std::string three = DocumentOfVersion("three.fbx", "3000");
    const std::string seven = dir / "seven.fbx";
    ASSERT_TRUE(WriteStubDocument(seven, {"a", "b", "c"}, {"Take 001"}));
    // The values start at -1, so outputs that GetFileVersion left untouched would give -111 and
    // not pass for a version.
    int major = -1, minor = -1, revision = -1;
    ASSERT_TRUE(importer->Initialize(three.c_str()));
    EXPECT_EQ(Reader()->generation, 5);
    importer->GetFileVersion(major, minor, revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 500) << "versions 1 to 4 read as 5.0.0";

    ASSERT_TRUE(importer->Initialize(seven.c_str()));
    importer->GetFileVersion(major, minor, revision);
    // A header version of 7100 reads as major 7, minor 1, revision 0: 7 * 100 + 1 * 10 + 0 = 710.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 710);
    // Axis system and statistics here differ from the values checked after Reset, (3, 1, 1)
    // against (2, 2, 0) and two items against none, so the later checks show that Reset really
    // clears them.
    EXPECT_TRUE(importer->GetAxisSystem() == KFbxAxisSystem(3, 1, 1));
    EXPECT_DOUBLE_EQ(importer->GetSystemUnit().GetScaleFactor(), 2.54);
    EXPECT_EQ(importer->GetStatistics().GetNbItems(), 2);
    EXPECT_FLOAT_EQ(importer->GetProgress().GetPercent(), 0.0f);
    // Adding 2 to a total of 4 gives 50 percent.
    importer->GetProgress().Add(2.0f, "");
    EXPECT_FLOAT_EQ(importer->GetProgress().GetPercent(), 50.0f) << "total: 3 models + 1 take";

    importer->Reset();
    importer->GetFileVersion(major, minor, revision);
    EXPECT_EQ(major + minor + revision, 0);
    EXPECT_TRUE(importer->GetAxisSystem() == KFbxAxisSystem(2, 2, 0));
    EXPECT_EQ(importer->GetStatistics().GetNbItems(), 0);
    EXPECT_TRUE(importer->GetFileName().IsEmpty());
}

TEST_F(KFbxImporterTest, TakesAreReadOnceAndOnlyFromFbxFiles) {
    const std::string path = dir / "takes.fbx";
    ASSERT_TRUE(WriteStubDocument(path, {"a"}, {"Walk", "Run"}));
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    // The setting asks for the second take of the file, so an importer that simply reported the
    // first one as active would fail.
    settings->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "Run");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, settings));
    EXPECT_EQ(importer->GetAnimStackCount(), 2);
    EXPECT_STREQ(importer->GetActiveAnimStackName().GetBuffer(), "Run");
    ASSERT_NE(importer->GetTakeInfo(1), nullptr);
    EXPECT_STREQ(importer->GetTakeInfo(1)->mName.GetBuffer(), "Run");
    // The file has two takes, so index 2 is the first one past the end and gives null.
    EXPECT_EQ(importer->GetTakeInfo(2), nullptr);
    // The count, the active name and the take infos were all asked for by now, yet the reader's
    // options were read a single time.
    EXPECT_EQ(Log().readOptionsCalls, 1);

    const std::string obj = dir.Write("model.obj", "v 0 0 0\n");
    // The same importer is opened again without settings. Takes, active name and the caller's
    // settings from the FBX file must all be gone.
    ASSERT_TRUE(importer->Initialize(obj.c_str()));
    EXPECT_FALSE(importer->IsFBX());
    EXPECT_EQ(importer->GetAnimStackCount(), 0);
    EXPECT_STREQ(importer->GetActiveAnimStackName().GetBuffer(), "");
    EXPECT_EQ(Log().readOptionsCalls, 1) << "an OBJ import reads no options";
    EXPECT_NE(importer->GetIOSettings(), settings) << "own settings again";
}

TEST_F(KFbxImporterTest, ImportFillsTheSceneAndItsDocumentInformation) {
    const std::string path = dir / "sub/../scene.fbx";
    // On POSIX systems a path through "sub/.." opens only if sub is a real directory, so it has to
    // exist before the document is written.
    std::filesystem::create_directories(dir / "sub");
    ASSERT_TRUE(WriteStubDocument(path, {"Cube", "Sphere"}, {}, "My scene"));
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    ASSERT_TRUE(importer->Import(scene));
    EXPECT_EQ(NodeNames(scene), (std::vector<std::string>{"Cube", "Sphere"}));
    KFbxDocumentInfo* info = scene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mTitle.GetBuffer(), "My scene") << "the file's scene information";
    EXPECT_STREQ(info->SrcDocumentUrl.GetStringValue().GetBuffer(),
                 KFbxPath::Clean(path.c_str()).GetBuffer());
    EXPECT_EQ(std::string(info->SrcDocumentUrl.GetStringValue().GetBuffer()).find(".."),
              std::string::npos);
    EXPECT_STREQ(importer->GetMessage().GetBuffer(), "read by the stand-in");
    EXPECT_NE(importer->GetReader(), nullptr) << "the reader stays open";

    // A second import into a scene whose information names its embedded media keeps that.
    KFbxScene* second = KFbxScene::Create(manager, "second");
    // This scene brings its own document information. The import must take the title from the file
    // and still leave the embedded media path in place.
    second->SetDocumentInfo(KFbxDocumentInfo::Create(manager, "mine"));
    const KString embedded("media.fbm");
    // Set takes the address of the value and a type tag, so the tag has to match the type pointed
    // to, here a KString.
    second->GetDocumentInfo()->EmbeddedUrl.Set(&embedded, eFbxKString);
    // No new Initialize is needed: the reader stayed open after the first import and is used
    // again.
    ASSERT_TRUE(importer->ImportNow(second));
    EXPECT_STREQ(second->GetDocumentInfo()->mTitle.GetBuffer(), "My scene");
    EXPECT_STREQ(second->GetDocumentInfo()->EmbeddedUrl.GetStringValue().GetBuffer(), "media.fbm");
}

TEST_F(KFbxImporterTest, TheUserInterfaceImporterReadsAsTheImporterDoes) {
    KFbxUIImporter* ui = KFbxUIImporter::Create(manager, "ui");
    ASSERT_NE(ui, nullptr);
    // The class has an identifier of its own, and Is() still recognises it as a kind of
    // KFbxImporter.
    EXPECT_EQ(ui->GetClassId(), KFbxUIImporter::ClassId);
    EXPECT_TRUE(ui->GetClassId().Is(KFbxImporter::ClassId));
    const std::string path = dir / "ui.fbx";
    ASSERT_TRUE(WriteStubDocument(path, {"Panel"}));
    ASSERT_TRUE(ui->Initialize(path.c_str()));
    ASSERT_TRUE(ui->Import(scene));
    EXPECT_EQ(NodeNames(scene), (std::vector<std::string>{"Panel"}));
    ui->Destroy();
}

TEST_F(KFbxImporterTest, AFailedReadKeepsTheReadersErrorAndTheReader) {
    const std::string path = dir / "scene.fbx";
    ASSERT_TRUE(WriteStubDocument(path, {"a"}));
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    // Set after Initialize, so the file opens normally and only the read fails. That separates
    // this case from the opening failures, which leave no reader.
    Stubs().failRead = true;
    Stubs().readErrorCode = KFbxReader::eDocumentNotSupported;
    EXPECT_FALSE(importer->Import(scene));
    EXPECT_EQ(importer->GetLastErrorID(), 8);
    EXPECT_STREQ(importer->GetLastErrorString(), "Document other than scene are not supported");
    EXPECT_NE(importer->GetReader(), nullptr);
    // The importer's own texts stay its own.
    importer->Reset();
    // The text must be the one for a missing name, not the reader's text from the failed import
    // before it.
    EXPECT_FALSE(importer->Initialize(""));
    EXPECT_STREQ(importer->GetLastErrorString(),
                 "Uninitialized filename, use method Initialize(char* pFilename) first");

    // A document that is no scene: the reader's refusal.
    Stubs().failRead = false;
    // The file has to be opened again, because Initialize with an empty name left no reader. With
    // failRead off, the refusal can come only from the null document.
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    EXPECT_FALSE(importer->Import(nullptr));
    EXPECT_STREQ(importer->GetLastErrorString(), "Invalid document handle");
}

TEST_F(KFbxImporterTest, AReleasedReaderIsOpenedAgainForTheImport) {
    const std::string path = dir / "scene.fbx";
    ASSERT_TRUE(WriteStubDocument(path, {"a"}));
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    // Only the reader goes; the importer still knows its file, so Import can open it again. Reset,
    // in contrast, clears the file name as well.
    importer->ReleaseReader();
    EXPECT_EQ(importer->GetReader(), nullptr);
    ASSERT_TRUE(importer->Import(scene));
    EXPECT_EQ(NodeNames(scene), (std::vector<std::string>{"a"}));
    EXPECT_EQ(importer->ProbeFbxVersion(), 7100);
}

TEST_F(KFbxImporterTest, AStreamIsReadThroughATemporaryFileThatGoesWithTheReader) {
    const std::string obj = "v 1 2 3\n";
    auto* stream = KFbxNew<KMemoryFile>();
    void* block = KFbxMalloc(obj.size());
    std::memcpy(block, obj.data(), obj.size());
    ASSERT_TRUE(stream->OpenMemory(block, obj.size(), false));
    // An OBJ reader opened from a stream through the base: the stream is copied to a file.
    KFbxReader* reader = manager->GetIOPluginRegistry()->CreateReader(manager, importer, 2);
    ASSERT_TRUE(reader->FileOpenStream(stream));
    // Kept as a copy, because the next opening overwrites the logged path and the file's removal
    // is checked after the close.
    const std::string copy = Log().lastOpened;
    EXPECT_NE(copy.find("kfbxreader"), std::string::npos);
    EXPECT_EQ(ReadAll(copy), obj);
    reader->FileClose();
    EXPECT_FALSE(KFbxPath::FileExists(copy.c_str())) << "removed when the reader closes";
    ASSERT_TRUE(reader->FileOpenStream(stream));
    const std::string again = Log().lastOpened;
    // Deleted without a FileClose first, so the destructor itself has to remove the second
    // temporary file.
    KFbxDelete(reader);
    EXPECT_FALSE(KFbxPath::FileExists(again.c_str())) << "removed when the reader goes";
    KFbxDelete(stream);
    KFbxFree(block);

    // A stream that names an existing file opens that file.
    const std::string named = dir.Write("named.obj", obj);
    // Unlike the memory stream, this one has a path. The reader must open that very file, without
    // a copy, and deleting the reader must leave the caller's file in place.
    KFile file;
    ASSERT_TRUE(file.Open(named.c_str(), "rb"));
    reader = manager->GetIOPluginRegistry()->CreateReader(manager, importer, 2);
    ASSERT_TRUE(reader->FileOpenStream(&file));
    EXPECT_EQ(Log().lastOpened, named);
    KFbxDelete(reader);
    EXPECT_TRUE(KFbxPath::FileExists(named.c_str()));
}

TEST_F(KFbxImporterTest, ReadingFromAnOpenFieldFileNeedsTheFbx5Reader) {
    // The importer was never initialized, so it has no reader. A missing field file is reported as
    // 4, while a field file without a fitting reader gives 7.
    EXPECT_FALSE(importer->ImportFromFbx(scene, nullptr));
    EXPECT_EQ(importer->GetLastErrorID(), 4);
    KFbx fbx;
    EXPECT_FALSE(importer->ImportFromFbx(scene, &fbx));
    EXPECT_EQ(importer->GetLastErrorID(), 7);
}

}  // namespace
}  // namespace QOR::Fbx
