// The seed corpora of the field-file fuzz targets are files these tests write: with
// QOR_WRITE_FUZZ_SEEDS=1 in the environment the test writes them into fuzz/corpus/; otherwise
// it checks that every committed seed still opens in its form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fbx/io/KFbx.h"
#include "support/FbxFieldCodec.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;
namespace Codec = QOR::Test::FbxCodec;
namespace fs = std::filesystem;

// Builds a table of small FBX files, optionally stores them in the corpus, and opens the stored
// copies. Seeds pairs a target folder and file name with a function that makes the bytes: most
// entries go through Written, which drives a KFbx writer over the shared Document content, two
// come from CodecFile, and one is literal text. The test walks the table, and the opening checks
// run on the file under CORPUS, whether it was just written or already there.
const std::string CORPUS = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/";

// Expects a project that is already open for writing. Begin and End calls, and block begins and
// ends, must stay paired, since later fields nest by them: Span follows the End of Model and so
// lies beside it, not inside.
void Document(KFbx& fbx) {
    fbx.FieldWriteBegin("Model");
    fbx.FieldWriteInt64(42);
    fbx.FieldWriteString("Model::Cube");
    fbx.FieldWriteString("Mesh \"quoted\"\n");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", 232);
    fbx.FieldWriteBegin("Values");
    fbx.FieldWriteChar('Y');
    fbx.FieldWriteShort(-3);
    fbx.FieldWriteFloat(0.5f);
    fbx.FieldWriteDouble(1e-7);
    fbx.FieldWriteBool(true);
    fbx.FieldWriteEnd();
    std::vector<double> vertices(150);
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = double(i % 7) - 3;
    fbx.FieldWriteBegin("Vertices");
    // 50 tuples with a stride of 3 use 50 * 3 = 150 doubles, the size of the vector; a larger
    // count or stride would read past its end.
    fbx.FieldWriteArrayDouble(50, vertices.data(), 3);
    fbx.FieldWriteEnd();
    // In FBX a negative index closes a polygon and stands for its bitwise complement: -3 is vertex
    // 2 and -1 is vertex 0, so this holds the triangles 0 1 2 and 2 3 0.
    const int indices[] = {0, 1, -3, 2, 3, -1};
    fbx.FieldWriteBegin("PolygonVertexIndex");
    fbx.FieldWriteArrayInt(6, indices);
    fbx.FieldWriteEnd();
    const uint8_t raw[] = {1, 2, 3, 250};
    fbx.FieldWriteBegin("Raw");
    fbx.FieldWriteRaw(raw, sizeof raw);
    fbx.FieldWriteEnd();
    fbx.FieldWriteBegin("Empty");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteTimeSpanNamed("Span", KTime(0), KTime(KTime::ONE_SECOND));
}

struct Seed {
    const char* target;
    const char* name;
    std::function<std::string(const TempDir&)> make;
    bool binary;
};

std::string Written(const TempDir& dir, FbxForm form, bool compress, bool extension = false,
                    bool password = false) {
    const std::string path = dir / "seed.fbx";
    KFbx fbx;
    fbx.SetFbx7Mode(true);
    fbx.SetCompressArrays(compress);
    // The two flags come from form: Protected gives true and true, Binary true and false, Ascii
    // false and false.
    fbx.ProjectCreate(path.c_str(), nullptr, 7100, form != FbxForm::Ascii,
                      form == FbxForm::Protected);
    fbx.WriteHeaderExtensionBlock(nullptr);
    if (password) fbx.WriteNodeIdPassword("seed");
    Document(fbx);
    if (extension) {
        // The main section is closed before the extension section is created, so the Extension
        // field lands in the second section.
        fbx.ProjectCloseSection();
        fbx.ProjectCreateExtensionSection();
        fbx.FieldWriteIntNamed("Extension", 1);
    }
    fbx.ProjectClose();
    return TempDir::Read(path);
}

std::string CodecFile(uint32_t version, bool bigEndian) {
    const char* time = "2020-02-02 20:20:20:200";
    std::vector<Codec::Record> records = Codec::Identification(time);
    // 64 elements of 8 bytes, matching the count given to Array. All bytes are equal, so an
    // element reads the same in either byte order.
    const std::string elements(64 * 8, '\x3f');
    Codec::Record geometry("Geometry", {Codec::Value::Int('L', 7)});
    geometry.block = true;
    geometry.children.push_back({"Vertices", {Codec::Value::Array('d', 64, elements, true)}});
    geometry.children.push_back(
        {"Flags", {Codec::Value::Int('C', 'T'), Codec::Value::Int('Y', 9)}});
    // push_back copies the record, so its children have to be added before this point.
    records.push_back(geometry);
    Codec::Options options;
    options.version = version;
    options.bigEndian = bigEndian;
    options.footerTime = time;
    options.footerVersion = version;
    return Codec::Encode(records, options);
}

std::vector<Seed> Seeds() {
    return {
        {"fbx_field_binary", "document.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Binary, false); }, true},
        {"fbx_field_binary", "compressed.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Binary, true); }, true},
        {"fbx_field_binary", "sections.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Binary, false, true); }, true},
        {"fbx_field_binary", "protected.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Protected, true, false, true); }, true},
        {"fbx_field_binary", "wide.fbx", [](const TempDir&) { return CodecFile(7500, false); },
         true},
        {"fbx_field_binary", "big_endian.fbx", [](const TempDir&) { return CodecFile(7100, true); },
         true},
        {"fbx_field_ascii", "document.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Ascii, false); }, false},
        {"fbx_file_probe", "binary.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Binary, false); }, true},
        {"fbx_file_probe", "ascii.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Ascii, false); }, false},
        {"fbx_file_probe", "protected.fbx",
         [](const TempDir& d) { return Written(d, FbxForm::Protected, true, false, true); }, true},
        {"fbx_field_ascii", "hand_written.fbx",
         [](const TempDir&) {
             // Values continue on the next line after a trailing comma, and braces, commas and a
             // colon sit inside quotes, where they must not be taken for syntax.
             return std::string(
                 "; FBX 6.1.0 project file\r\n; comment\r\n\r\n"
                 "FBXHeaderExtension:  {\r\n\tFBXHeaderVersion: 1003\r\n\tFBXVersion: 6100\r\n}\r\n"
                 "Lcl Translation: 1,2,\r\n 3\r\nQuoted: \"a { b } c, d: e\", \"\"\r\n"
                 "Node: \"Model::Box\" {\r\n\tChild: {\r\n\t\tDeep: 9\r\n\t}\r\n}\r\n"
                 "Array: *3 {\r\n\ta: 1,2,3\r\n} \r\nContent: ,\r\n \"AAECAw==\", \"/w==\"\r\n");
         },
         false},
    };
}

TEST(KFbxFuzzSeedsTest, SeedsOpenInTheirForm) {
    // Only the presence of the variable counts, so any value turns writing on.
    const bool write = std::getenv("QOR_WRITE_FUZZ_SEEDS") != nullptr;
    for (const Seed& seed : Seeds()) {
        SCOPED_TRACE(seed.name);
        const std::string path = CORPUS + seed.target + "/" + seed.name;
        if (write) {
            TempDir dir;
            const std::string bytes = seed.make(dir);
            fs::create_directories(CORPUS + seed.target);
            // Binary mode keeps line ends as made, and the temporary stream closes at the end of
            // the statement, so the checks below see the whole file.
            std::ofstream(path, std::ios::binary) << bytes;
        }
        ASSERT_TRUE(fs::exists(path));
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr)) << fbx.GetLastErrorString();
        EXPECT_EQ(fbx.IsBinary(), seed.binary);
        EXPECT_LT(fs::file_size(path), 16384u) << "seeds stay small";
    }
}

}  // namespace
}  // namespace QOR::Fbx
