// FBX files made by other programs, as Debian's assimp-testmodels package installs them: every
// binary file reads record for record as the test's own codec decodes it, the ASCII files read
// with their arrays and embedded media, and the damaged file is refused. Skipped when the
// package is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "support/FbxFieldCodec.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
namespace Codec = QOR::Test::FbxCodec;

// Opens installed models with KFbx and checks what its field calls return. For binary files an
// independent decoding of the same bytes gives the expected records, and Compare walks both in
// step, descending into blocks. ASCII files are checked against a table of versions and array
// sizes, by opening blocks down to the first geometry and closing them in reverse order.
// SetFbx7Mode has to come before ProjectOpen, since these files are of version 7 and are refused
// without it. Model builds the paths, and SKIP_WITHOUT_MODELS stands first in each test.
const char* const MODELS = "/usr/share/assimp/models/FBX";

std::string Model(const char* name) { return std::string(MODELS) + "/" + name; }

// GTEST_SKIP returns from the function it stands in, so this is a macro used directly in the test
// body; inside a helper function it would leave only the helper. The caller supplies the
// semicolon.
#define SKIP_WITHOUT_MODELS() \
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed"

// The string a reader gets for stored bytes: class::name for an object name, else the text
// up to its first zero byte.
std::string ReadForm(const std::string& stored) {
    // An object name is stored with the name first, then a zero byte, a byte 1 and the class.
    // "Cube\0\1Model" has its zero at 4, so the class starts at 6 and the result is "Model::Cube".
    // The size test keeps a zero in last place from being read past.
    const size_t zero = stored.find('\0');
    if (zero != std::string::npos && zero + 1 < stored.size() && stored[zero + 1] == '\1')
        return stored.substr(zero + 2) + "::" + stored.substr(0, zero);
    // Without a zero byte, zero is npos and substr returns the whole text.
    return stored.substr(0, zero);
}

// Turns elements into their raw bytes, so arrays of different types compare through one string
// type and bit for bit: three doubles give 24 bytes. The count is in elements, not bytes.
template <typename T> std::string Bytes(const T* data, int count) {
    return std::string(reinterpret_cast<const char*>(data), size_t(count) * sizeof(T));
}

// Reads the open block record by record and compares each value with the codec's records.
void Compare(KFbx& fbx, const std::vector<Codec::Record>& records, int& values) {
    for (const Codec::Record& record : records) {
        SCOPED_TRACE(record.name);
        // Records with the same name are met in file order, since beginning a field again after
        // its end moves on to the next one of that name.
        ASSERT_TRUE(fbx.FieldReadBegin(record.name.c_str()));
        ASSERT_EQ(fbx.FieldGetValueCount(), int(record.values.size()));
        for (const Codec::Value& v : record.values) {
            // The type is asked before the value is read, because reading moves on to the next
            // value.
            ASSERT_EQ(fbx.FieldGetValueType(), v.code);
            // Counted through the reference across all levels of the recursion, so the caller can
            // tell that a real amount was compared.
            ++values;
            int count = 0;
            switch (v.code) {
                case 'C':
                    EXPECT_EQ(fbx.FieldReadChar(), char(v.integer));
                    break;
                case 'Z':
                    EXPECT_EQ(fbx.FieldReadByte(), int8_t(v.integer));
                    break;
                // Both integer codes go through FieldReadInt; a 16-bit value comes back widened.
                case 'Y':
                case 'I':
                    EXPECT_EQ(fbx.FieldReadInt(), v.integer);
                    break;
                case 'L':
                    EXPECT_EQ(fbx.FieldReadInt64(), v.integer);
                    break;
                case 'F':
                    // The codec's number is narrowed to float first, so both sides have the same
                    // precision.
                    EXPECT_EQ(fbx.FieldReadFloat(), float(v.real));
                    break;
                case 'D':
                    EXPECT_EQ(fbx.FieldReadDouble(), v.real);
                    break;
                case 'S':
                    EXPECT_EQ(fbx.FieldReadString(), ReadForm(v.bytes));
                    break;
                case 'R': {
                    const void* raw = fbx.FieldReadRaw(count);
                    // For an empty value the pointer is not used, so nothing is assumed about what
                    // FieldReadRaw returns for zero bytes.
                    EXPECT_EQ(v.bytes.empty() ? std::string()
                                              : Bytes(static_cast<const char*>(raw), count),
                              v.bytes);
                    break;
                }
                case 'd':
                case 'f':
                case 'i':
                case 'l':
                case 'b':
                case 'c': {
                    // The count is taken after the array is read: the order in which one
                    // call's arguments are evaluated is unspecified.
                    const auto bytes = [&count](const auto* array) { return Bytes(array, count); };
                    std::string elements;
                    // The codes differ, so just one of these reads runs, the one whose element
                    // type fits the code; a second read would move past the array.
                    if (v.code == 'd') elements = bytes(fbx.FieldReadDoubleArray(count));
                    if (v.code == 'f') elements = bytes(fbx.FieldReadFloatArray(count));
                    if (v.code == 'i') elements = bytes(fbx.FieldReadIntArray(count));
                    if (v.code == 'l') elements = bytes(fbx.FieldReadInt64Array(count));
                    if (v.code == 'b') elements = bytes(fbx.FieldReadBoolArray(count));
                    if (v.code == 'c') elements = bytes(fbx.FieldReadByteArray(count));
                    EXPECT_EQ(count, int(v.count));
                    EXPECT_EQ(elements, Codec::ArrayElements(v));
                    break;
                }
                default:
                    FAIL() << "value code " << v.code;
            }
        }
        // The block is opened after the record's values are read, and closed before the record
        // itself ends.
        if (record.block) {
            ASSERT_TRUE(fbx.FieldReadBlockBegin());
            Compare(fbx, record.children, values);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
}

TEST(KFbxRealFilesTest, BinaryFilesReadAsTheCodecDecodesThem) {
    SKIP_WITHOUT_MODELS();
    const struct {
        const char* name;
        int version;
    } files[] = {{"box.fbx", 7400},
                 {"phong_cube.fbx", 7400},
                 {"spider.fbx", 7400},
                 {"huesitos.fbx", 7400},
                 {"global_settings.fbx", 7400},
                 {"animation_with_skeleton.fbx", 7400},
                 {"boxWithCompressedCTypeArray.FBX", 7500},
                 {"boxWithUncompressedCTypeArray.FBX", 7500}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = Model(file.name);
        const Codec::Decoded decoded = Codec::Decode(TempDir::Read(path));
        ASSERT_TRUE(decoded.signatureOk);
        KFbx fbx;
        // Without this call the open fails with eFileVersionNotSupportedYet, as
        // VersionSevenNeedsFbx7Mode shows.
        fbx.SetFbx7Mode(true);
        KFbxFileHeaderInfo info;
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, true, true, &info))
            << fbx.GetLastErrorString();
        EXPECT_TRUE(fbx.IsBinary());
        EXPECT_EQ(fbx.GetSectionVersion(0), file.version);
        EXPECT_EQ(fbx.GetExtensionSectionCount(), 0);
        EXPECT_TRUE(info.mCreationTimeStampPresent);
        EXPECT_FALSE(info.mCreator.IsEmpty());
        ASSERT_EQ(decoded.top.front().name, "FBXHeaderExtension");
        // In a binary file the header extension is not among the fields of the main section, so
        // the codec's first record is left out; otherwise Compare would look for it there and
        // fail.
        const std::vector<Codec::Record> main(decoded.top.begin() + 1, decoded.top.end());
        int values = 0;
        Compare(fbx, main, values);
        // Guards against a comparison that passes because there was hardly anything to compare.
        EXPECT_GT(values, 100);
        EXPECT_EQ(fbx.GetLastErrorID(), -1) << fbx.GetLastErrorString();
    }
}

TEST(KFbxRealFilesTest, AsciiFilesReadWithTheirArrays) {
    SKIP_WITHOUT_MODELS();
    const struct {
        const char* name;
        int version;
        int vertices;
        int indices;
    } files[] = {{"cubes_with_names.fbx", 7500, 24, 24},
                 {"cubes_nonames.fbx", 7500, 24, 24},
                 {"close_to_identity_transforms.fbx", 7500, 24, 24},
                 {"cubes_with_mirroring_and_pivot.fbx", 7500, 24, 24},
                 {"cubes_with_outofrange_float.fbx", 7500, 24, 24},
                 {"maxPbrMaterial_metalRough.fbx", 7700, 24, 24},
                 {"maxPbrMaterial_specGloss.fbx", 7700, 24, 24},
                 {"box_orphant_embedded_texture.fbx", 7500, 24, 24},
                 {"embedded_ascii/box.FBX", 7400, 24, 24},
                 {"embedded_ascii/box_embedded_texture_fragmented.fbx", 7500, 24, 24}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        KFbxFileHeaderInfo info;
        ASSERT_TRUE(fbx.ProjectOpen(Model(file.name).c_str(), nullptr, false, true, &info))
            << fbx.GetLastErrorString();
        EXPECT_FALSE(fbx.IsBinary());
        EXPECT_EQ(fbx.GetSectionVersion(0), file.version);
        EXPECT_TRUE(info.mCreationTimeStampPresent);
        EXPECT_GE(info.mCreationTimeStamp.mYear, 2000);
        // The field exists, but inside the header extension's block. A search at the top level
        // does not see it and gives the default 0.
        EXPECT_EQ(fbx.FieldReadIntNamed("FBXHeaderVersion", 0), 0)
            << "the header extension is a field of the main section";
        ASSERT_TRUE(fbx.FieldReadBegin("FBXHeaderExtension"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        EXPECT_EQ(fbx.FieldReadIntNamed("FBXVersion", 0), file.version);
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();

        ASSERT_TRUE(fbx.FieldReadBegin("Objects"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        ASSERT_TRUE(fbx.FieldReadBegin("Geometry"));
        EXPECT_EQ(fbx.FieldGetValueCount(), 3);
        // The identifier is the first of the three values; it is read and dropped to reach the
        // name and the type.
        fbx.FieldReadInt64();
        // rfind with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(std::string(fbx.FieldReadString()).rfind("Geometry::", 0), 0u);
        EXPECT_STREQ(fbx.FieldReadString(), "Mesh");
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        ASSERT_TRUE(fbx.FieldReadBegin("Vertices"));
        // An ASCII array reports 'a', not an element type such as the 'd' or 'i' of binary files.
        // The read call that follows decides whether the numbers become doubles or integers.
        EXPECT_EQ(fbx.FieldGetValueType(), 'a');
        int count = 0;
        const double* vertices = fbx.FieldReadDoubleArray(count);
        // The count is in numbers, not points: 24 doubles are 8 points of three coordinates.
        ASSERT_EQ(count, file.vertices);
        for (int i = 0; i < count; ++i) EXPECT_LE(std::abs(vertices[i]), 1000.0);
        fbx.FieldReadEnd();
        ASSERT_TRUE(fbx.FieldReadBegin("PolygonVertexIndex"));
        const int32_t* indices = fbx.FieldReadIntArray(count);
        ASSERT_EQ(count, file.indices);
        // The end of a polygon is marked by storing -1 - index: corner 3 becomes -4 and corner 0
        // becomes -1, so the mark is below zero for index 0 as well. The count was asserted above,
        // so count - 1 is a valid position.
        EXPECT_LT(indices[count - 1], 0) << "the last index of a polygon is negated";
        fbx.FieldReadEnd();
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();
        EXPECT_GT(fbx.FieldGetInstanceCount("Connections"), 0);
        EXPECT_EQ(fbx.GetLastErrorID(), -1) << fbx.GetLastErrorString();
    }
}

// The embedded textures of ASCII files come out as the files they were, in the media folder.
TEST(KFbxRealFilesTest, EmbeddedMediaExtract) {
    SKIP_WITHOUT_MODELS();
    for (const char* name :
         {"embedded_ascii/box.FBX", "embedded_ascii/box_embedded_texture_fragmented.fbx"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        ASSERT_TRUE(fbx.ProjectOpen(Model(name).c_str(), nullptr));
        ASSERT_TRUE(fbx.FieldReadBegin("Objects"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        ASSERT_GT(fbx.FieldGetInstanceCount("Video"), 0);
        ASSERT_TRUE(fbx.FieldReadBegin("Video"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        // Copied into strings of the test's own because FieldReadEmbeddedFile changes its file
        // argument: it goes in as the stored name and comes out as the path of the extracted file.
        KString file = fbx.FieldReadStringNamed("Filename", "");
        KString relative = fbx.FieldReadStringNamed("RelativeFilename", "");
        ASSERT_TRUE(fbx.FieldReadBegin("Content"));
        bool written = false;
        ASSERT_TRUE(fbx.FieldReadEmbeddedFile(file, relative, dir.Path().c_str(), &written));
        EXPECT_TRUE(written);
        const std::string bytes = TempDir::Read(file.GetBuffer());
        EXPECT_GT(bytes.size(), 1000u);
        // These eight bytes open every PNG file. They include a carriage return and line feeds, so
        // a conversion of line ends while writing would show here.
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(std::filesystem::path(file.GetBuffer()).parent_path(),
                  std::filesystem::path(dir.Path()));
    }
}

TEST(KFbxRealFilesTest, DamagedFileIsRefused) {
    SKIP_WITHOUT_MODELS();
    // Its header's zero bytes were turned into blanks.
    KFbx fbx;
    fbx.SetFbx7Mode(true);
    EXPECT_FALSE(fbx.ProjectOpen(Model("transparentTest.fbx").c_str(), nullptr));
    EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileCorrupted);
    EXPECT_NE(std::string(fbx.GetLastErrorString()).find("transparentTest.fbx"), std::string::npos);
}

TEST(KFbxRealFilesTest, VersionSevenNeedsFbx7Mode) {
    SKIP_WITHOUT_MODELS();
    KFbx fbx;
    // SetFbx7Mode is left out on purpose. The open is refused, yet the version has been read by
    // then: the message shows 7400 as 7.4.0, and GetSectionVersion still returns it.
    EXPECT_FALSE(fbx.ProjectOpen(Model("box.fbx").c_str(), nullptr));
    EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileVersionNotSupportedYet);
    EXPECT_STREQ(fbx.GetLastErrorString(),
                 "FBX file version 7.4.0 is not supported in this product");
    EXPECT_EQ(fbx.GetSectionVersion(0), 7400);
}

}  // namespace
}  // namespace QOR::Fbx
