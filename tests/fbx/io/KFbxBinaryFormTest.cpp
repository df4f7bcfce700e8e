// The binary form against a codec written from the format's tables: what the toolkit writes,
// byte by byte, and what it makes of files it never writes itself (big-endian, 64-bit records,
// damaged footers, offset chains, values and arrays).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fbx/core/KMemoryFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFileImpl.h"
#include "support/FbxFieldCodec.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;
namespace Codec = QOR::Test::FbxCodec;

// Goes into both the identification records and the footer code. A file opens only when the two
// agree, so a test that changes one side has to expect a refusal.
const char* const TIME = "2021-06-15 08:30:45:123";

// A memory file that opens like an input file: read-only.
class InputMemory : public KMemoryFile {
public:
    // The base class gets a pointer into the caller's string, not the string itself, so each test
    // finishes editing or resizing its bytes before it builds this object and keeps the string
    // alive longer than the reader.
    explicit InputMemory(std::string& bytes) {
        OpenMemory(bytes.data(), bytes.size(), false);
        mOpenKind = eREAD;
    }
};

bool OpenBytes(KFbx& fbx, InputMemory& memory) {
    fbx.SetFbx7Mode(true);
    return fbx.ProjectOpenStream(&memory, nullptr, false, true, nullptr);
}

// Copies the doubles as raw memory in host byte order, 8 bytes each, so 300 values give 2400
// bytes.
std::string Elements(const std::vector<double>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 8);
}

// The records of a small document, with the section's identification first.
std::vector<Codec::Record> Document(bool compressed) {
    // Identification() supplies three records, with the creation time second. The damage cases
    // below erase records by these positions, so the order matters to them.
    std::vector<Codec::Record> top = Codec::Identification(TIME);
    std::vector<double> ramp(300);
    // Steps of 0.5 run from 0 to 149.5 and have no rounding in a double, so the check can compare
    // the elements exactly.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = double(i) * 0.5;
    // The length 11 is 4 for the name, 2 for the separator bytes and 5 for the class. It has to be
    // given, because a string built from the bare literal would stop at the zero byte after
    // "Cube".
    Codec::Record model{
        "Model",
        {Codec::Value::Int('L', 77), Codec::Value::Bytes('S', std::string("Cube\0\1Model", 11)),
         Codec::Value::Bytes('S', "Mesh")}};
    model.block = true;
    model.children.push_back({"Version", {Codec::Value::Int('I', 232)}});
    model.children.push_back(
        {"Vertices", {Codec::Value::Array('d', 300, Elements(ramp), compressed)}});
    // One value for each scalar code, picked to expose a wrong width or sign: -300 does not fit in
    // one byte, 0.25 is exact in single precision, and -1e-300 would turn into zero if it passed
    // through a float.
    model.children.push_back(
        {"Flags",
         {Codec::Value::Int('C', 'T'), Codec::Value::Int('Z', -3), Codec::Value::Int('Y', -300),
          Codec::Value::Real('F', 0.25), Codec::Value::Real('D', -1e-300)}});
    // A block without children. The flag has to be set by hand, since an empty child list alone
    // does not tell an empty block from a record with no block.
    Codec::Record empty{"Empty"};
    empty.block = true;
    model.children.push_back(empty);
    top.push_back(model);
    return top;
}

// Walks the Model record of Document() in stored order, because each read call takes the next
// value of the open field. An ASSERT here leaves only this helper; the calling test carries on
// after it.
void CheckDocument(KFbx& fbx) {
    ASSERT_TRUE(fbx.FieldReadBegin("Model"));
    EXPECT_EQ(fbx.FieldReadInt64(), 77);
    // The stored form is name, two separator bytes, class; the reader turns it round to class,
    // "::", name.
    EXPECT_STREQ(fbx.FieldReadString(), "Model::Cube");
    EXPECT_STREQ(fbx.FieldReadString(), "Mesh");
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    EXPECT_EQ(fbx.FieldReadIntNamed("Version", 0), 232);
    ASSERT_TRUE(fbx.FieldReadBegin("Vertices"));
    int count = 0;
    const double* vertices = fbx.FieldReadDoubleArray(count);
    ASSERT_EQ(count, 300);
    for (int i = 0; i < count; ++i) ASSERT_EQ(vertices[i], i * 0.5);
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Flags"));
    EXPECT_EQ(fbx.FieldReadChar(), 'T');
    EXPECT_EQ(fbx.FieldReadByte(), -3);
    EXPECT_EQ(fbx.FieldReadShort(), -300);
    EXPECT_EQ(fbx.FieldReadFloat(), 0.25f);
    EXPECT_EQ(fbx.FieldReadDouble(), -1e-300);
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Empty"));
    // Entering the block must succeed even though nothing is in it, and it still needs its
    // matching end call before the field is closed.
    EXPECT_TRUE(fbx.FieldReadBlockBegin());
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
}

TEST(KFbxBinaryFormTest, WriterOutputFollowsTheTables) {
    TempDir dir;
    const std::string path = dir / "layout.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(path, FbxForm::Binary, [](KFbx& fbx) {
        // The strings cover both storage forms: "Model::Cube" is split at "::" and turned round,
        // while "Plain" has no class part and is stored as it is.
        fbx.FieldWriteBegin("Model");
        fbx.FieldWriteString("Model::Cube");
        fbx.FieldWriteString("Plain");
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("Owner");
        fbx.FieldWriteInt(5);
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteBegin("EmptyBlock");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("\"Quoted\"");
        fbx.FieldWriteEnd();
    }));
    const std::string bytes = TempDir::Read(path);
    // The bytes go through the test's own decoder and not through KFbx, so a mistake shared by the
    // toolkit's writer and reader cannot hide itself.
    const Codec::Decoded file = Codec::Decode(bytes);
    EXPECT_EQ(file.magic, std::string("Rezeviv FBX Binary  "));
    EXPECT_FALSE(file.bigEndian);
    EXPECT_EQ(file.headerVersion, 7100u);

    const Codec::Record* header = Codec::Find(file.top, "FBXHeaderExtension");
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->block);
    EXPECT_EQ(Codec::Find(header->children, "FBXHeaderVersion")->values[0].integer, 1003);
    EXPECT_EQ(Codec::Find(header->children, "FBXVersion")->values[0].integer, 7100);
    EXPECT_EQ(Codec::Find(header->children, "EncryptionType")->values[0].integer, 0);
    EXPECT_EQ(Codec::Find(header->children, "Creator")->values[0].bytes,
              "FBX toolkit/FBX Plugins version 2011.3");
    const Codec::Record* stamp = Codec::Find(header->children, "CreationTimeStamp");
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->children.size(), 8u);

    // The identification of the main section and its footer belong to the creation time.
    ASSERT_GE(file.top.size(), 7u);
    EXPECT_EQ(file.top[1].name, "FileId");
    EXPECT_EQ(file.top[2].name, "CreationTime");
    EXPECT_EQ(file.top[3].name, "Creator");
    // The writer stamps its own time, which differs from run to run. The expected identifier and
    // footer code are therefore computed from the time found in the file.
    const std::string time = file.top[2].values[0].bytes;
    EXPECT_EQ(file.top[1].values[0].code, 'R');
    EXPECT_EQ(file.top[1].values[0].bytes, Codec::FileId(time));
    EXPECT_EQ(file.top[3].values[0].bytes, "FBX toolkit/FBX Plugins version 2011.3 build=20100531");
    EXPECT_EQ(file.footerCode, Codec::FooterCode(time));
    EXPECT_GE(file.padding, 1u);
    EXPECT_LE(file.padding, 16u);
    // The 16-byte footer code is followed by padding up to a multiple of 16, and at least one byte
    // is always added. With records ending at 1000, 1016 needs 8 bytes to reach 1024; ending at
    // 1008, the sum is already 1024 and a full 16 are added.
    EXPECT_EQ((file.topEnd + 16 + file.padding) % 16, 0u);
    EXPECT_EQ(file.footerBack, 0u);
    EXPECT_EQ(file.footerVersion, 7100u);
    EXPECT_TRUE(file.signatureOk);
    // After the padding comes a tail of fixed size, 144 bytes, which must also be the end of the
    // file.
    EXPECT_EQ(file.size, file.topEnd + 16 + file.padding + 144);

    // Object names: the name, 0x00, 0x01, the class; the end offset right after the values.
    const Codec::Record& model = file.top[4];
    EXPECT_EQ(model.values[0].bytes, std::string("Cube\0\1Model", 11));
    EXPECT_EQ(model.values[1].bytes, "Plain");
    EXPECT_FALSE(model.block);
    // 13 is the fixed part of a 32-bit record: three 4-byte words and the name's length byte. Then
    // come 5 bytes of name, and for each string a code byte and a 4-byte length before its text.
    // The record is 13 + 5 + 16 + 10 = 44 bytes long, with no null record because it has no block.
    EXPECT_EQ(model.end, model.start + 13 + 5 + (5 + 11) + (5 + 5));
    // An empty nested block still holds its null record.
    const Codec::Record& owner = file.top[5];
    ASSERT_TRUE(owner.block);
    ASSERT_EQ(owner.children.size(), 1u);
    EXPECT_TRUE(owner.children[0].block);
    // 13 bytes of fixed part, 10 for the name "EmptyBlock" and 13 for the null record that closes
    // the block, 36 in total.
    EXPECT_EQ(owner.children[0].end, owner.children[0].start + 13 + 10 + 13);
    EXPECT_EQ(file.top[6].name, "Quoted") << "a quoted name is stored without its quotes";
}

TEST(KFbxBinaryFormTest, HeaderVersionFollowsTheFileVersion) {
    TempDir dir;
    // The word in the file header and the one in the footer can differ: a request for 5800 puts
    // 3000 in the header and 5800 in the footer. A request for 7000 is raised to 7100 in both.
    const struct {
        int requested;
        uint32_t header;
        uint32_t footer;
    } cases[] = {{5800, 3000, 5800}, {6100, 6100, 6100}, {7100, 7100, 7100}, {7000, 7100, 7100}};
    for (const auto& c : cases) {
        const std::string path = dir / "version.fbx";
        ASSERT_TRUE(QOR::Test::WriteFbx(
            path, FbxForm::Binary, [](KFbx&) {}, c.requested));
        const Codec::Decoded file = Codec::Decode(TempDir::Read(path));
        EXPECT_EQ(file.headerVersion, c.header) << c.requested;
        EXPECT_EQ(file.footerVersion, c.footer) << c.requested;
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path)) << fbx.GetLastErrorString();
        // Section 0 is the main section. For the 5800 row this must give 5800 and not the 3000 of
        // the header.
        EXPECT_EQ(fbx.GetSectionVersion(0), int(c.footer)) << "FBXVersion and the footer agree";
    }
}

TEST(KFbxBinaryFormTest, CodecFilesReadInEveryByteOrderAndWordSize) {
    // Versions 7500 and 7700 use 64-bit record words, 7100 uses 32-bit ones. Byte order, word size
    // and compression are mixed so that a fault in one of them shows up under its own label.
    const struct {
        const char* label;
        uint32_t version;
        bool bigEndian;
        bool compressed;
    } cases[] = {{"little-endian", 7100, false, false},
                 {"big-endian", 7100, true, false},
                 {"big-endian compressed", 7100, true, true},
                 {"64-bit records", 7500, false, true},
                 {"64-bit big-endian", 7700, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Codec::Options options;
        options.version = c.version;
        options.bigEndian = c.bigEndian;
        options.footerTime = TIME;
        options.footerVersion = c.version;
        // Declared before the memory file and the reader, so it is destroyed after both of them.
        std::string bytes = Codec::Encode(Document(c.compressed), options);
        InputMemory memory(bytes);
        KFbx fbx;
        ASSERT_TRUE(OpenBytes(fbx, memory)) << fbx.GetLastErrorString();
        EXPECT_EQ(fbx.GetSectionVersion(0), int(c.version));
        CheckDocument(fbx);
        // CheckDocument has closed each field it opened, so this lookup by name runs at the top
        // level again.
        EXPECT_STREQ(fbx.FieldReadStringNamed("Creator", ""), "codec");
    }
}

TEST(KFbxBinaryFormTest, MakersNamesInTheMagic) {
    // Each magic is exactly 20 characters. The accepted ones have a maker's name of letters, one
    // space, "FBX Binary" in that case, and spaces to the end; nine letters fill the field
    // completely. The refused ones have a stray last character, a digit in the name, no name,
    // lower case, or a second space.
    const struct {
        const char* magic;
        bool accepted;
    } cases[] = {{"Codecmk FBX Binary  ", true},  {"Abc FBX Binary      ", true},
                 {"Makersnam FBX Binary", true},  {"Maker FBX Binary   x", false},
                 {"Make2 FBX Binary    ", false}, {" FBX Binary         ", false},
                 {"Maker fbx Binary    ", false}, {"Maker  FBX Binary   ", false}};
    for (const auto& c : cases) {
        Codec::Options options;
        options.magic = std::string(c.magic, 20);
        // No records are passed and the rows differ only in the magic, so the magic alone decides
        // whether the file opens.
        std::string bytes = Codec::Encode({}, options);
        InputMemory memory(bytes);
        KFbx fbx;
        EXPECT_EQ(OpenBytes(fbx, memory), c.accepted) << c.magic;
        if (!c.accepted) EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileCorrupted) << c.magic;
    }
}

// A file of the codec with one change made to its bytes or records.
struct Damage {
    const char* label;
    // Runs before encoding, so the codec still computes matching offsets and lengths for the
    // changed records. An empty function means no change.
    std::function<void(std::vector<Codec::Record>&, Codec::Options&)> records;
    // Runs on the finished bytes, for damage the codec would not produce itself, such as a length
    // that contradicts its surroundings.
    std::function<void(std::string&)> bytes;
    bool opens;
};

TEST(KFbxBinaryFormTest, DamagedFilesAreRefusedAsCorrupted) {
    // The inner lambda captures by value because it is stored in the table and called long after
    // patchWord has returned. The word is written in host byte order.
    auto patchWord = [](size_t at, uint32_t value) {
        return [at, value](std::string& b) { std::memcpy(&b[at], &value, 4); };
    };
    // The file header takes 27 bytes, so the word at 27 is the end offset of the first record. A
    // value of 20 lies before that record starts, and 0x7FFFFFF0 lies far past the end of the
    // file.
    const std::vector<Damage> cases = {
        {"intact", nullptr, nullptr, true},
        {"footer code of another time",
         [](auto&, auto& o) { o.footerTime = "2001-01-01 00:00:00:000"; }, nullptr, false},
        {"identifier without time", [](auto& r, auto&) { r.erase(r.begin() + 1); }, nullptr, false},
        {"no identification and no footer",
         [](auto& r, auto& o) {
             // With the three identification records gone and no footer time, the file still
             // opens. The next row removes the same records but keeps the footer, and that
             // combination is refused.
             r.erase(r.begin(), r.begin() + 3);
             o.footerTime.clear();
         },
         nullptr, true},
        {"no identification but bytes after the records",
         [](auto& r, auto&) { r.erase(r.begin(), r.begin() + 3); }, nullptr, false},
        {"end offset pointing back", nullptr, patchWord(27, 20), false},
        {"end offset beyond the file", nullptr, patchWord(27, 0x7FFFFFF0), false},
        {"string longer than its value list",
         [](auto& r, auto&) {
             r.push_back({"Bad", {Codec::Value::Bytes('S', "abcd")}});
         },
         [](std::string& b) {
             // The length word sits in the 4 bytes before the text. The value list is 1 + 4 + 4 =
             // 9 bytes, so a length of 40 runs past its end.
             const size_t at = b.find("abcd") - 4;
             const uint32_t length = 40;
             std::memcpy(&b[at], &length, 4);
         },
         false},
        {"unknown value code",
         [](auto& r, auto&) {
             // 0x51515151 is stored as "QQQQ" in either byte order, which makes the value easy to
             // find; the byte before it is its code.
             r.push_back({"Bad", {Codec::Value::Int('I', 0x51515151)}});
         },
         [](std::string& b) { b[b.find("QQQQ") - 1] = 'Q'; }, false},
        {"more values than the list holds",
         [](auto& r, auto&) {
             r.push_back({"Bad", {Codec::Value::Int('I', 0x51515151)}});
         },
         [](std::string& b) {
             // Going back from the name there is 1 byte of name length, 4 of list length and 4 of
             // value count, so the count starts 9 bytes before it. The list holds one 5-byte value
             // while the count claims three.
             const size_t at = b.find("BadIQQQQ") - 9;
             const uint32_t count = 3;
             std::memcpy(&b[at], &count, 4);
         },
         false},
        {"cut in the middle", nullptr, [](std::string& b) { b.resize(b.size() / 2); }, false},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.label);
        // Built anew for each case, so one case's damage never reaches the next.
        std::vector<Codec::Record> records = Document(false);
        Codec::Options options;
        // Set before the case's own change runs, so that a case can replace or clear it.
        options.footerTime = TIME;
        if (d.records) d.records(records, options);
        std::string bytes = Codec::Encode(records, options);
        if (d.bytes) d.bytes(bytes);
        InputMemory memory(bytes);
        KFbx fbx;
        const bool opened = OpenBytes(fbx, memory);
        EXPECT_EQ(opened, d.opens);
        // Opening is not enough: the accepted files must also give back the whole Model record.
        if (opened)
            CheckDocument(fbx);
        else
            EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileCorrupted) << fbx.GetLastErrorString();
    }
}

TEST(KFbxBinaryFormTest, DamagedArraysReadEmpty) {
    std::vector<double> values(200);
    for (size_t i = 0; i < values.size(); ++i) values[i] = double(i);
    const std::string elements = Elements(values);
    // Replaces the stored bytes and the encoding after the value is made, so count, encoding and
    // data can contradict each other, which the normal call has no way to ask for.
    auto array = [&](uint32_t count, std::string stored, uint32_t encoding) {
        Codec::Value v = Codec::Value::Array('d', count, "", false);
        v.bytes = std::move(stored);
        v.encoding = encoding;
        return v;
    };
    const std::string deflated = Codec::Deflate(elements);
    // One extra double: the stream inflates to 1608 bytes where a count of 200 calls for 1600. The
    // shorter case is the reverse, 1600 bytes for a count of 201.
    const std::string longer = Codec::Deflate(elements + std::string(8, '\1'));
    // One mebibyte of zeros deflates to a very small stream. A count of 100000000 would need
    // 800000000 bytes, far more than it can yield, so the count must not be believed on its own.
    const std::string zeros = Codec::Deflate(std::string(1 << 20, '\0'));
    const struct {
        const char* label;
        Codec::Value value;
    } cases[] = {
        {"compressed data cut short", array(200, deflated.substr(0, deflated.size() / 2), 1)},
        {"inflating longer than the count", array(200, longer, 1)},
        {"inflating shorter than the count", array(201, deflated, 1)},
        {"trailing bytes after the stream", array(200, deflated + "xy", 1)},
        {"plain length not count times size", array(200, elements.substr(8), 0)},
        {"unknown encoding", array(200, elements, 2)},
        {"a count far beyond what the data can inflate to", array(100000000u, zeros, 1)},
        {"a count beyond every limit", array(0xFFFFFFFFu, deflated, 1)},
        {"no elements", array(0, "", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Codec::Record> records = Codec::Identification(TIME);
        // The integer after the array shows that a refused array is still stepped over by its
        // stored length.
        records.push_back({"Array", {c.value, Codec::Value::Int('I', 9)}});
        Codec::Options options;
        options.footerTime = TIME;
        std::string bytes = Codec::Encode(records, options);
        InputMemory memory(bytes);
        KFbx fbx;
        // The file itself must open: a damaged array is no reason to refuse the document, and it
        // shows only as an empty result when read.
        ASSERT_TRUE(OpenBytes(fbx, memory)) << fbx.GetLastErrorString();
        ASSERT_TRUE(fbx.FieldReadBegin("Array"));
        // Starts at -1 so that the expected 0 has to come from the reader.
        int count = -1;
        fbx.FieldReadDoubleArray(count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(fbx.FieldReadInt(), 9) << "the next value still reads";
    }
}

TEST(KFbxBinaryFormTest, ExtensionSectionsFollowTheMainSection) {
    TempDir dir;
    const std::string path = dir / "sections.fbx";
    {
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        ASSERT_TRUE(fbx.ProjectCreate(path.c_str(), nullptr, 7100, true, false));
        ASSERT_TRUE(fbx.WriteHeaderExtensionBlock(nullptr));
        fbx.FieldWriteIntNamed("Main", 0);
        // The main section is closed before the first extension section is created, and each
        // extension is closed before the next.
        ASSERT_TRUE(fbx.ProjectCloseSection());
        for (int i = 1; i <= 2; ++i) {
            ASSERT_TRUE(fbx.ProjectCreateExtensionSection());
            fbx.FieldWriteIntNamed("Extension", i);
            ASSERT_TRUE(fbx.ProjectCloseSection());
        }
        ASSERT_TRUE(fbx.ProjectClose());
        EXPECT_EQ(fbx.GetLastErrorID(), -1) << fbx.GetLastErrorString();
    }
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path)) << fbx.GetLastErrorString();
    EXPECT_EQ(fbx.GetExtensionSectionCount(), 2);
    // The default of -1 differs from the 0 that was written, so a missing field cannot pass for a
    // found one.
    EXPECT_EQ(fbx.FieldReadIntNamed("Main", -1), 0);
    // Field lookups see the open section only; the extensions' fields are not visible from the
    // main section, nor the other way round below.
    EXPECT_EQ(fbx.FieldGetInstanceCount("Extension"), 0);
    EXPECT_FALSE(fbx.ProjectOpenExtensionSection(0)) << "a section is open";
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(fbx.ProjectCloseSection());
        // Extension indices start at 0 while section numbers count the main section as 0, so
        // extension i - 1 becomes current section i.
        ASSERT_TRUE(fbx.ProjectOpenExtensionSection(i - 1)) << fbx.GetLastErrorString();
        EXPECT_EQ(fbx.GetCurrentSection(), i);
        EXPECT_EQ(fbx.GetCurrentSectionVersion(), 7100);
        EXPECT_EQ(fbx.FieldReadIntNamed("Extension", -1), i);
        EXPECT_EQ(fbx.FieldGetInstanceCount("Main"), 0);
    }
    ASSERT_TRUE(fbx.ProjectCloseSection());
    // The file has sections 0, 1 and 2, so 3 is the first number that does not exist.
    EXPECT_FALSE(fbx.ProjectOpenSection(3));
    EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eSectionDoesNotExist);
    fbx.GetError().Clear();
    ASSERT_TRUE(fbx.ProjectOpenMainSection()) << "the kept main section opens again";
    EXPECT_EQ(fbx.FieldReadIntNamed("Main", -1), 0);
}

// A version word of 0 in an extension section's footer stands for 4000.
TEST(KFbxBinaryFormTest, ExtensionFooterWithoutVersion) {
    TempDir dir;
    const std::string path = dir / "old.fbx";
    {
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        ASSERT_TRUE(fbx.ProjectCreate(path.c_str(), nullptr, 7100, true, false));
        ASSERT_TRUE(fbx.WriteHeaderExtensionBlock(nullptr));
        ASSERT_TRUE(fbx.ProjectCloseSection());
        ASSERT_TRUE(fbx.ProjectCreateExtensionSection());
        // The extension section is still open here; closing the project has to complete it, since
        // its footer is patched below.
        ASSERT_TRUE(fbx.ProjectClose());
    }
    std::string bytes = TempDir::Read(path);
    // The extension's footer is the last thing in the file. Its version word lies 4 bytes into the
    // fixed 144-byte tail, that is 140 bytes before the end.
    std::memset(&bytes[bytes.size() - 144 + 4], 0, 4);
    InputMemory memory(bytes);
    KFbx fbx;
    ASSERT_TRUE(OpenBytes(fbx, memory)) << fbx.GetLastErrorString();
    EXPECT_EQ(fbx.GetExtensionSectionCount(), 1);
    EXPECT_EQ(fbx.GetSectionVersion(1), 4000);
}

}  // namespace
}  // namespace QOR::Fbx
