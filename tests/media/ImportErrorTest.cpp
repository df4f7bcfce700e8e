// The error record of the importers: a file cut short names the byte at which reading
// stopped, for LightWave objects and native scenes (from a file and from memory, through
// scene I/O) and for Radiance images; the record says what went wrong in words, and the
// importers that answer it leave the message box to their caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "import/lightwave/LightWaveFileWriter.h"
#include "media/ByteReader.h"
#include "media/HdrImage.h"
#include "media/SceneIO.h"
#include "platform/Dialogs.h"
#include "scene/Node.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/ImportError.h"

namespace QOR {
namespace {

using namespace QOR::Test;

// A two-layer-free LWO2 object: the form header, a layer, points and one triangle.
struct LightWaveFixture {
    std::string layer = Layer(0);
    std::string bytes =
        Form("LWO2", layer + Points({0, 0, 0, 1, 0, 0, 0, 1, 0}) + Polygons("FACE", {{0, 1, 2}}));
    // File positions: the first chunk after the 12-byte form header, the points' data.
    size_t pointsChunk = 12 + layer.size();
    size_t pointsData = pointsChunk + 8;
};

// A Radiance image of 8 x 2 pixels, each scanline run-length coded as its marker and four
// planes of one literal run of 8 bytes (4 + 4 x 9 = 40 bytes).
struct HdrFixture {
    std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
    std::string bytes = header + Scanline() + Scanline();
    static std::string Scanline() {
        std::string line = {2, 2, 0, 8};
        for (int plane = 0; plane < 4; ++plane) {
            line += char(8);
            for (int x = 0; x < 8; ++x) line += char(plane == 3 ? 128 : 16 * x + 1);
        }
        return line;
    }
};

// A native file with one node: the 21-byte label, the flag byte, then "Top Level" as a
// string (4-byte length at 22, text at 26) and the record's type name (length at 35).
std::string NativeBytes() {
    ObjectPointer<Node> node = new Node;
    return NativeFileBytes({node});
}

class ImportErrorTest : public testing::Test {
protected:
    void SetUp() override { EnsureMediaStarted(); }

    // Imports bytes as a file of the name and from memory; both answer the same record.
    ImportError ImportBoth(const std::string& name, const std::string& bytes) {
        ObjectPointer<Spatial> camera;
        ImportError fromFile, fromMemory;
        LogCapture log;
        EXPECT_EQ(
            SceneIO::ImportFromFile(m_dir.Write(name, bytes), camera, nullptr, false, &fromFile),
            nullptr);
        EXPECT_EQ(SceneIO::ImportFromMemory(name, bytes.data(), int32_t(bytes.size()), camera,
                                            nullptr, false, &fromMemory),
                  nullptr);
        EXPECT_EQ(fromFile.code, fromMemory.code);
        EXPECT_EQ(fromFile.offset, fromMemory.offset);
        return fromFile;
    }

    TempDir m_dir;
};

TEST_F(ImportErrorTest, ACutFileNamesTheByteWhereReadingStopped) {
    const LightWaveFixture lwo;
    const HdrFixture hdr;
    const std::string native = NativeBytes();
    struct Case {
        const char* what;
        const char* name;  // a scene file, or an image (".hdr")
        std::string bytes;
        ImportError::Code code;
        int64_t offset;
        const char* words;  // part of the record's text
    };
    const std::vector<Case> cases = {
        {"LWO in its form header", "a.lwo", lwo.bytes.substr(0, 6), ImportError::TRUNCATED, 4,
         "form header"},
        {"LWO in a chunk header", "a.lwo", lwo.bytes.substr(0, lwo.pointsChunk + 2),
         ImportError::TRUNCATED, int64_t(lwo.pointsChunk), "chunk header"},
        {"LWO in the points", "a.lwo", lwo.bytes.substr(0, lwo.pointsData + 5),
         ImportError::TRUNCATED, int64_t(lwo.pointsData), "'PNTS'"},
        {"LWO of another form type", "a.lwo", Form("LWO3", ""), ImportError::BAD_HEADER, 0, "LWO2"},
        {"HDR in its header", "a.hdr", hdr.bytes.substr(0, 15), ImportError::TRUNCATED, 15,
         "header"},
        {"HDR in the second scanline's first plane", "a.hdr",
         hdr.bytes.substr(0, hdr.header.size() + 50), ImportError::TRUNCATED,
         int64_t(hdr.header.size() + 40 + 4 + 1), "scanline 1"},
        {"HDR short of its smallest scanlines", "a.hdr", hdr.bytes.substr(0, hdr.header.size() + 8),
         ImportError::TRUNCATED, int64_t(hdr.header.size() + 8), "pixels"},
        {"native in its label", "a.qors", native.substr(0, 10), ImportError::TRUNCATED, 10,
         "label"},
        {"native in the top-level text", "a.qors", native.substr(0, 30), ImportError::TRUNCATED, 26,
         "string"},
        {"native in a type name's length", "a.qors", native.substr(0, 37), ImportError::TRUNCATED,
         35, "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportError error;
        if (std::string(c.name) == "a.hdr") {
            EXPECT_EQ(HdrImage::ReadFile(m_dir.Write(c.name, c.bytes), true, &error), nullptr);
            ImportError fromMemory;
            HdrImage::ReadMemory(c.bytes.data(), int32_t(c.bytes.size()), true, &fromMemory);
            EXPECT_EQ(fromMemory.offset, error.offset);
        } else {
            error = ImportBoth(c.name, c.bytes);
        }
        EXPECT_EQ(ImportError::CodeName(error.code), ImportError::CodeName(c.code));
        EXPECT_EQ(error.offset, c.offset) << error.Describe();
        EXPECT_NE(error.text.find(c.words), std::string::npos) << error.text;
        EXPECT_NE(error.Describe().find("(at byte " + std::to_string(c.offset) + ")"),
                  std::string::npos);
    }
    // The whole files read.
    EXPECT_NE(HdrImage::ReadMemory(hdr.bytes.data(), int32_t(hdr.bytes.size()), true), nullptr);
    ImportError none;
    ObjectPointer<Spatial> camera;
    EXPECT_NE(SceneIO::ImportFromMemory("a.lwo", lwo.bytes.data(), int32_t(lwo.bytes.size()),
                                        camera, nullptr, false, &none),
              nullptr);
    EXPECT_FALSE(none.IsSet());
}

TEST_F(ImportErrorTest, FailuresWithoutAPlaceSayWhatWentWrong) {
    ObjectPointer<Spatial> camera;
    ImportError error;
    LogCapture log;
    EXPECT_EQ(SceneIO::ImportFromFile(m_dir / "missing.lwo", camera, nullptr, false, &error),
              nullptr);
    EXPECT_EQ(error.code, ImportError::CANNOT_READ);
    EXPECT_FALSE(error.HasOffset());
    EXPECT_EQ(
        SceneIO::ImportFromFile(m_dir.Write("a.unknown", "x"), camera, nullptr, false, &error),
        nullptr);
    EXPECT_EQ(error.code, ImportError::NO_IMPORTER);
    EXPECT_EQ(error.Describe(), "no importer reads the type '.unknown'");

    // A conversion failure carries the importer's own report.
    const std::string clip =
        Chunk("CLIP", Fields().U4(1).Raw(SubChunk(
                          "ISEQ", Fields().U1(3).U1(0).U2(0).U2(1).U2(9).S0("img").S0(".png"))));
    const std::string bytes = Form("LWO2", clip + Layer(0) + Points({0, 0, 0}));
    EXPECT_EQ(SceneIO::ImportFromMemory("car.lwo", bytes.data(), int32_t(bytes.size()), camera,
                                        nullptr, false, &error),
              nullptr);
    EXPECT_EQ(error.code, ImportError::UNSUPPORTED);
    EXPECT_NE(error.text.find("Invalid chunk type 'ISEQ'"), std::string::npos) << error.text;
}

TEST_F(ImportErrorTest, AnInteractiveImportThatAnswersTheRecordLeavesTheMessageToItsCaller) {
    const std::string cut = NativeBytes().substr(0, 30);
    const std::string path = m_dir.Write("cut.qors", cut);
    ObjectPointer<Spatial> camera;
    LogCapture log;
    const uint64_t before = Platform::GetMessageCount();
    ImportError error;
    EXPECT_EQ(SceneIO::ImportFromFile(path, camera, nullptr, true, &error), nullptr);
    EXPECT_EQ(Platform::GetMessageCount(), before);
    EXPECT_EQ(log.Count("Native importer cannot load stream '" + path + "'!\n"), 1);
    // Without the record the importer shows its failure itself, as before.
    EXPECT_EQ(SceneIO::ImportFromFile(path, camera, nullptr, true), nullptr);
    EXPECT_EQ(Platform::GetMessageCount(), before + 1);
    EXPECT_EQ(Platform::GetLastDialog().text,
              "Native importer cannot load stream '" + path + "'!\n");
}

TEST(ByteReaderErrorTest, TheFirstShortReadIsKept) {
    const char data[6] = {1, 2, 3, 4, 5, 6};
    ByteReader reader(data, 6, false);
    EXPECT_FALSE(reader.GetError().IsSet());
    reader.ReadU32();
    EXPECT_EQ(reader.ReadU32(), 0u);  // two bytes left
    EXPECT_EQ(reader.ReadBlock(3), nullptr);
    EXPECT_EQ(reader.ReadU16(), 0x0605);  // the failed reads consumed nothing
    const ImportError error = reader.GetError();
    EXPECT_EQ(error.code, ImportError::TRUNCATED);
    EXPECT_EQ(error.offset, 4);
    EXPECT_EQ(error.text, "the data ends after 2 of 4 bytes needed");

    ByteReader missing(std::string("/no/such/file.lwo"), true);
    EXPECT_EQ(missing.GetError().code, ImportError::CANNOT_READ);
    EXPECT_FALSE(missing.GetError().HasOffset());
}

}  // namespace
}  // namespace QOR
