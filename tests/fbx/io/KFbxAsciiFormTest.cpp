// The ASCII form: first lines and versions, the text the writer produces, line wrapping, the
// raw size limits, and the reader's handling of comments, line ends, quotes, braces, names of
// several words and long lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxBase64.h"
#include "fbx/core/KMemoryFile.h"
#include "fbx/core/KString.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileImpl.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// A text opened read-only from memory.
class TextFile : public KMemoryFile {
public:
    // The memory file is given the address of the member, not of the argument, which has already
    // been moved from. The size is passed along with it, so a NUL inside the text does not end it.
    // The open kind is set afterwards to mark the stream as readable.
    explicit TextFile(std::string text) : mText(std::move(text)) {
        OpenMemory(mText.data(), mText.size(), false);
        mOpenKind = eREAD;
    }

private:
    // Holds the bytes that the memory file reads, so it must not change while a project reads from
    // this object.
    std::string mText;
};

// Opens a text as an FBX 7 project, from its file at the path or from memory.
::testing::AssertionResult OpenFbx7(KFbx& fbx, bool fromFile, const std::string& path,
                                    TextFile& memory) {
    // The mode is set before either way of opening, so both readers start with the same settings.
    fbx.SetFbx7Mode(true);
    // Only one source is used per call: the path for a file, the stream otherwise. The caller owns
    // the stream and has to keep it until the project is done with it.
    if (fromFile ? fbx.ProjectOpen(path.c_str(), nullptr) : fbx.ProjectOpenStream(&memory, nullptr))
        return ::testing::AssertionSuccess();
    // The reader's own error text becomes the assertion message, so a failing ASSERT_TRUE in a
    // test says why the open failed.
    return ::testing::AssertionFailure() << fbx.GetLastErrorString();
}

TEST(KFbxAsciiFormTest, FirstLineGivesTheVersion) {
    // With three parts the version is built as in 5.8.12: 5 x 1000 + 8 x 100 + 12 = 5812. For
    // 6.15.3 only the 5 of the 15 reaches the hundreds, giving 6503. Two parts follow no single
    // rule: 6.1 gives 6100, 4.5 gives 4050 and 1.5 gives 1000. A wrong first mark, "projects",
    // commas or a minus sign refuse the line.
    const struct {
        const char* line;
        int version;  // 0: not an FBX first line
    } cases[] = {{"; FBX 7.1.0 project file", 7100},
                 {"; FBX 7.5.0 project file", 7500},
                 {"; FBX 6.1 project file", 6100},
                 {"; Vuduvor 4.5 project file", 4050},
                 {"; Vuduvor 1.5 Project File", 1000},
                 {"; Vuduvor 4.5.0 project file", 4500},
                 {"; FBX 5.8.12 project file", 5812},
                 {"; FBX 6.15.3 project file", 6503},
                 {"# FBX 7.1.0 project file", 0},
                 {"; FBX 7.1.0 projects file", 0},
                 {"; FBX 7,1,0 project file", 0},
                 {"; FBX -7.1.0 project file", 0},
                 {"", 0}};
    for (const auto& c : cases) {
        // The field on the second line is also called Version, but its 5 matches none of the
        // header versions, so the two cannot be confused in the checks below.
        TextFile file(std::string(c.line) + "\nVersion: 5\n");
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        const bool opened = fbx.ProjectOpenStream(&file, nullptr);
        EXPECT_EQ(opened, c.version != 0) << c.line;
        if (!opened) {
            EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileCorrupted) << c.line;
            // After a refused open there is no section or field to ask for.
            continue;
        }
        EXPECT_EQ(fbx.GetSectionVersion(0), c.version) << c.line;
        EXPECT_EQ(fbx.FieldReadIntNamed("Version", 0), 5) << c.line;
    }
}

TEST(KFbxAsciiFormTest, PlainTextOpensOnlyWithoutTheFormatCheck) {
    TempDir dir;
    const std::string path = dir.Write("notes.txt", "Just: some, text\n");
    // Each way of opening gets its own object, so the failed open leaves nothing behind for the
    // second.
    KFbx fbx;
    EXPECT_FALSE(fbx.ProjectOpen(path.c_str(), nullptr));
    EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eFileCorrupted);
    EXPECT_EQ(std::string(fbx.GetLastErrorString()), "File is corrupted " + path);
    KFbx direct;
    ASSERT_TRUE(direct.ProjectOpenDirect(path.c_str(), nullptr));
    EXPECT_FALSE(direct.IsBinary());
    // With no first line to give a version, the section falls back to 1000.
    EXPECT_EQ(direct.GetSectionVersion(0), 1000);
    // Unquoted text is readable as a string, and the comma ends the first value, so "text" would
    // be the second.
    EXPECT_STREQ(direct.FieldReadStringNamed("Just", ""), "some");
}

TEST(KFbxAsciiFormTest, WriterText) {
    TempDir dir;
    const std::string path = dir / "text.fbx";
    KFbx fbx;
    fbx.SetFbx7Mode(true);
    ASSERT_TRUE(fbx.ProjectCreate(path.c_str(), nullptr, 7100, false, true));
    ASSERT_TRUE(fbx.CreateFile());
    fbx.FieldWriteBegin("Model");
    fbx.FieldWriteInt64(-42);
    fbx.FieldWriteString("Model::Cube");
    // The quote, the line feed and the carriage return are written as &quot;, &lf; and &cr;, which
    // keeps the string inside one pair of quotes on one line.
    fbx.FieldWriteString("say \"hi\"\nbye\r");
    fbx.FieldWriteBlockBegin();
    fbx.WriteComment("inside");
    fbx.FieldWriteBegin("Numbers");
    fbx.FieldWriteFloat(0.0f);
    fbx.FieldWriteFloat(0.25f);
    // Whole floats lose their decimals, so 100.0f is written as 100, while the double 1e-7 below
    // comes out as 1e-07.
    fbx.FieldWriteFloat(100.0f);
    fbx.FieldWriteDouble(0.1);
    fbx.FieldWriteDouble(1e-7);
    fbx.FieldWriteUInt(4294967295u);
    // A char is written bare when it can be: Y stays Y and the quote becomes its escape. The comma
    // has to be put in quotes, or it would read as a separator between values.
    fbx.FieldWriteChar('Y');
    fbx.FieldWriteChar('"');
    fbx.FieldWriteChar(',');
    fbx.FieldWriteBool(true);
    fbx.FieldWriteEnd();
    const int indices[] = {1, -2, 3};
    fbx.FieldWriteBegin("Indices");
    // An array is written as its count, *3, and a block holding a single "a" line. That line and
    // its closing brace start at column zero whatever the depth, and a blank follows the brace.
    fbx.FieldWriteArrayInt(3, indices);
    fbx.FieldWriteEnd();
    fbx.FieldWriteStringNamed("Lcl Translation", "");
    // Names holding a blank or a colon are quoted, since a bare colon would end the name too
    // early.
    fbx.FieldWriteIntNamed("a:b", 1);
    // A name that already starts with a quote ends up with one pair: the leading quote is not
    // doubled and the closing one is supplied.
    fbx.FieldWriteIntNamed("\"open", 2);
    // A block lies inside its field, so the block is ended first and the field after it.
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    // The project is closed before the file is read back, so that all of its text is there to
    // compare.
    ASSERT_TRUE(fbx.ProjectClose());
    // The single writes above are not checked one by one. An error ID of -1 stands for no error.
    EXPECT_EQ(fbx.GetLastErrorID(), -1) << fbx.GetLastErrorString();
    // The whole file is compared byte for byte, so blanks count: a string value follows a comma
    // and a blank, while numbers and chars follow a bare comma.
    EXPECT_EQ(TempDir::Read(path),
              "; FBX 7.1.0 project file\n"
              "; Copyright (C) The makers of this toolkit.\n"
              "; All rights reserved.\n"
              "; ----------------------------------------------------\n"
              "\n"
              "Model: -42, \"Model::Cube\", \"say &quot;hi&quot;&lf;bye&cr;\" {\n"
              "    ;inside\n"
              "    Numbers: 0,0.25,100,0.1,1e-07,4294967295,Y,&quot;,\",\",1\n"
              "    Indices: *3 {\n"
              "a: 1,-2,3\n"
              "} \n"
              "    \"Lcl Translation\": \"\"\n"
              "    \"a:b\": 1\n"
              "    \"open\": 2\n"
              "}\n");
    EXPECT_FALSE(fbx.IsEncrypted()) << "ASCII files are never protected";
}

TEST(KFbxAsciiFormTest, LongLinesWrapAtTheirDepth) {
    // The two modes differ in the length at which they wrap. The indent depends on the depth
    // alone: 0 gives 4 blanks, 1 gives 1 + 4 = 5 and 2 gives 4 + 4 = 8.
    const struct {
        bool fbx7;
        int depth;
        int wrap;
        const char* indent;
    } cases[] = {{false, 0, 120, "    "},
                 {false, 2, 120, "        "},
                 {true, 0, 256, "    "},
                 {true, 1, 256, "     "}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "wrap.fbx";
        KFbx fbx;
        fbx.SetFbx7Mode(c.fbx7);
        ASSERT_TRUE(fbx.ProjectCreate(path.c_str(), nullptr, 6100, false, false));
        ASSERT_TRUE(fbx.CreateFile());
        for (int level = 0; level < c.depth; ++level) {
            fbx.FieldWriteBegin("Level");
            fbx.FieldWriteBlockBegin();
        }
        fbx.FieldWriteBegin("Values");
        // Six digits and a comma make 7 characters a value, so 200 values take about 1400, well
        // past both limits, and wrap several times.
        for (int i = 0; i < 200; ++i) fbx.FieldWriteInt(100000 + i);
        fbx.FieldWriteEnd();
        for (int level = 0; level < c.depth; ++level) {
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        }
        ASSERT_TRUE(fbx.ProjectClose());
        const std::string text = TempDir::Read(path);
        const size_t first = text.find("Values: ");
        ASSERT_NE(first, std::string::npos);
        const size_t lineEnd = text.find('\n', first);
        // The length is measured from the start of the line, so the blanks of the nesting count
        // towards the limit.
        const size_t lineStart = text.rfind('\n', first) + 1;
        // A line breaks between values, not in the middle of a number, so its length is only near
        // the limit: for 120 it must be above 112 and at most 136.
        EXPECT_LE(lineEnd - lineStart, size_t(c.wrap + 16)) << c.wrap;
        EXPECT_GT(lineEnd - lineStart, size_t(c.wrap - 8)) << c.wrap;
        // The comma goes to the start of the continued line, behind the blanks, instead of ending
        // the line before it.
        EXPECT_EQ(text.substr(lineEnd + 1, std::strlen(c.indent) + 1), std::string(c.indent) + ",")
            << "continued after depth x depth + 4 blanks";
        // Reading the file back shows that the wrapped lines join into one field again. The reader
        // has no FBX 7 mode set, even for the files written with it.
        KFbx reader;
        ASSERT_TRUE(reader.ProjectOpen(path.c_str(), nullptr)) << reader.GetLastErrorString();
        for (int level = 0; level < c.depth; ++level) {
            ASSERT_TRUE(reader.FieldReadBegin("Level"));
            ASSERT_TRUE(reader.FieldReadBlockBegin());
        }
        ASSERT_TRUE(reader.FieldReadBegin("Values"));
        ASSERT_EQ(reader.FieldGetValueCount(), 200);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(reader.FieldReadInt(), 100000 + i);
    }
}

TEST(KFbxAsciiFormTest, RawSizeLimits) {
    // Each mode is tried at its limit and one byte above it.
    const struct {
        bool fbx7;
        int size;
        bool accepted;
    } cases[] = {{false, 762, true}, {false, 763, false}, {true, 2688, true}, {true, 2689, false}};
    for (const auto& c : cases) {
        TempDir dir;
        KFbx fbx;
        fbx.SetFbx7Mode(c.fbx7);
        ASSERT_TRUE(fbx.ProjectCreate((dir / "raw").c_str(), nullptr, 6100, false, false));
        ASSERT_TRUE(fbx.CreateFile());
        EXPECT_EQ(fbx.GetMaxRawDataSize(), c.fbx7 ? 2688 : 762);
        const std::string bytes(size_t(c.size), 'r');
        fbx.FieldWriteBegin("Raw");
        // A block of bytes that is too large is refused as a whole, with false as the result, and
        // is not shortened to fit.
        EXPECT_EQ(fbx.FieldWriteRaw(bytes.data(), c.size), c.accepted) << c.size;
        if (!c.accepted) {
            EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eInvalidData);
            EXPECT_STREQ(fbx.GetLastErrorString(), "Raw data size too large for current file mode");
        }
    }
}

TEST(KFbxAsciiFormTest, ReaderSkipsCommentsAndFindsBlocks) {
    // The text sets traps: a comment holding a colon and a brace, empty and blank lines, a
    // semicolon behind a value, a list that goes on after a trailing comma, braces inside quotes,
    // an array with fewer values than it declares, and a block that is never closed.
    const std::string text =
        "; FBX 6.1.0 project file\r\n"
        "; a comment: with { a brace\r\n"
        "\r\n"
        "   \t\r\n"
        "Header:  {\r\n"
        "\tVersion: 3 ; not a comment inside a line\r\n"
        "}\r\n"
        "Lcl Translation: 1,2,\r\n"
        "    3\r\n"
        "Quoted: \"a { b } c, d: e\", \"\"\r\n"
        "Literal: 5@ 7\r\n"
        "Node: \"Model::Box\" {\r\n"
        "\t; comment in a block\r\n"
        "\tChild: \"x\" {\r\n"
        "\t\tDeep: 9\r\n"
        "\t}\r\n"
        "\tAfter: 4\r\n"
        "}\r\n"
        "Array: *3 {\r\n"
        "\ta: 1,2\r\n"
        "} \r\n"
        "Last: 8\r\n"
        "Open: {\r\n"
        "\tInner: 1\r\n";
    TextFile file(text);
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpenStream(&file, nullptr)) << fbx.GetLastErrorString();
    EXPECT_EQ(fbx.GetSectionVersion(0), 6100);
    ASSERT_TRUE(fbx.FieldReadBegin("Header"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    ASSERT_TRUE(fbx.FieldReadBegin("Version"));
    // The semicolon behind the 3 does not disturb the value.
    EXPECT_EQ(fbx.FieldReadInt(), 3);
    fbx.FieldReadEnd();
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Lcl Translation")) << "a name of several words";
    // Two values stand on the first line and the third on the next: the trailing comma joins the
    // lines.
    EXPECT_EQ(fbx.FieldGetValueCount(), 3);
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Quoted"));
    EXPECT_STREQ(fbx.FieldReadString(), "a { b } c, d: e");
    EXPECT_STREQ(fbx.FieldReadString(), "") << "an empty pair of quotes is a value";
    EXPECT_EQ(fbx.FieldGetRemainingValueCount(), 0);
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Literal"));
    EXPECT_FALSE(fbx.FieldReadBlockBegin()) << "only braces make blocks";
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Node"));
    EXPECT_STREQ(fbx.FieldReadString(), "Model::Box");
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    // Fields are found by name, not by their order in the text: After is read first although it
    // stands behind Child, and Child can still be opened afterwards.
    EXPECT_EQ(fbx.FieldReadIntNamed("After", 0), 4);
    ASSERT_TRUE(fbx.FieldReadBegin("Child"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    EXPECT_EQ(fbx.FieldReadIntNamed("Deep", 0), 9);
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("Array"));
    // An array written with a star and a count reports the type 'a', whatever its elements are.
    EXPECT_EQ(fbx.FieldGetValueType(), 'a');
    // Starting at -1 shows that the 0 checked below was really written by the call.
    int count = -1;
    fbx.FieldReadIntArray(count);
    EXPECT_EQ(count, 0) << "*3 with two values";
    fbx.FieldReadEnd();
    // The mismatched array costs only its own values; the field behind it is still found.
    EXPECT_EQ(fbx.FieldReadIntNamed("Last", 0), 8);
    ASSERT_TRUE(fbx.FieldReadBegin("Open"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin()) << "a block left open ends with the text";
    EXPECT_EQ(fbx.FieldReadIntNamed("Inner", 0), 1);
}

TEST(KFbxAsciiFormTest, LongLinesAreReadInPieces) {
    const std::string value(20000, 'v');
    // The tail of this comment looks like a field that opens a block. If a later piece of the line
    // were taken for a fresh line, Fake would become a field and its brace would upset the blocks
    // that follow.
    std::string comment = "; " + std::string(7000, 'c') + " Fake: 1, \"{\" {";
    const std::string text = "; FBX 6.1.0 project file\n" + comment + "\nLong: \"" + value +
                             "\", 2\nAfter: { \n Inner: 3\n}\n";
    TextFile file(text);
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpenStream(&file, nullptr)) << fbx.GetLastErrorString();
    EXPECT_EQ(fbx.FieldGetInstanceCount("Fake"), 0) << "a long comment stays a comment";
    // The 20000 characters must come back as one value, and the 2 behind them must still count as
    // the second value of the same field.
    ASSERT_TRUE(fbx.FieldReadBegin("Long"));
    EXPECT_EQ(std::string(fbx.FieldReadString()), value);
    EXPECT_EQ(fbx.FieldReadInt(), 2);
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("After"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    EXPECT_EQ(fbx.FieldReadIntNamed("Inner", 0), 3);
}

// Braces, quotes, line ends and NULs are found wherever they fall in a line: near its start,
// across the steps in which a line is searched, and far into a long one.
TEST(KFbxAsciiFormTest, MarksAreFoundAtEveryPlaceInALine) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        for (size_t n = 0; n <= 100; ++n) {
            // The number printed is the first byte of the line end, so it is 10 for a line feed
            // and 13 for both ends that start with a carriage return.
            SCOPED_TRACE(testing::Message() << "padding " << n << ", end " << int(end[0]));
            const std::string pad(n, 'x'), eol(end);
            // The padding lengthens the field names, which moves each mark behind them one column
            // further with every step of n.
            const std::string name = "A" + pad;
            std::string text = "; FBX 6.1.0 project file" + eol;
            // The brace inside the quotes must not open a block, while the one behind the 1 must.
            // The padding stands between the two as well, so the distance from one to the other
            // grows with n.
            text += name + ": \"s{" + pad + "\", 1 {" + eol + "Inner: 2" + eol + "}" + eol;
            text += "B" + pad + ": 7 {" + eol + "Deep: 8" + eol + "}" + eol;
            // What follows a NUL on its line is dropped (the line goes on with the next one,
            // here empty).
            text += "Cut: 5" + std::string(n, ' ') + '\0' + " {" + eol + eol;
            text += "After: 3" + eol;
            TextFile file(text);
            KFbx fbx;
            ASSERT_TRUE(fbx.ProjectOpenStream(&file, nullptr)) << fbx.GetLastErrorString();
            ASSERT_TRUE(fbx.FieldReadBegin(name.c_str()));
            EXPECT_EQ(std::string(fbx.FieldReadString()), "s{" + pad);
            EXPECT_EQ(fbx.FieldReadInt(), 1);
            ASSERT_TRUE(fbx.FieldReadBlockBegin());
            EXPECT_EQ(fbx.FieldReadIntNamed("Inner", 0), 2);
            fbx.FieldReadBlockEnd();
            fbx.FieldReadEnd();
            ASSERT_TRUE(fbx.FieldReadBegin(("B" + pad).c_str()));
            EXPECT_EQ(fbx.FieldReadInt(), 7);
            ASSERT_TRUE(fbx.FieldReadBlockBegin());
            EXPECT_EQ(fbx.FieldReadIntNamed("Deep", 0), 8);
            fbx.FieldReadBlockEnd();
            fbx.FieldReadEnd();
            ASSERT_TRUE(fbx.FieldReadBegin("Cut"));
            EXPECT_EQ(fbx.FieldReadInt(), 5);
            // The brace stands behind the NUL and is dropped with the rest of that line, so Cut
            // has a value but no block.
            EXPECT_FALSE(fbx.FieldReadBlockBegin());
            fbx.FieldReadEnd();
            // Finding After on its own shows that the cut line swallowed only the empty line
            // behind it.
            EXPECT_EQ(fbx.FieldReadIntNamed("After", 0), 3);
        }
    }
}

// Embedded contents run to megabytes on one line: a value far longer than any one read of
// the text, holding braces inside its quotes, keeps every byte and leaves the blocks around
// it whole, whether the text comes from memory or from a file.
TEST(KFbxAsciiFormTest, ValuesLongerThanAReadStayWhole) {
    std::string content;
    // Every seventh piece is "{x}", starting with the first, so seven pieces make 6 x 4 + 3 = 27
    // characters. The braces are spread over the whole value, and a read may end between the two
    // of a pair.
    for (int i = 0; content.size() < 300000; ++i) content += i % 7 ? "QUJD" : "{x}";
    const std::string text =
        "; FBX 7.4.0 project file\r\n"
        "Objects:  {\r\n"
        "\tVideo: 1, \"Video::v\", \"Clip\" {\r\n"
        "\t\tContent: , \"" +
        content +
        "\"\r\n"
        "\t\tMixed: \"&quot;x&quot;\", plain,\"y\"\r\n"
        "\t\tInner: {\r\n"
        "\t\t\tDeep: 7\r\n"
        "\t\t}\r\n"
        "\t}\r\n"
        "\tNext: 5\r\n"
        "}\r\n"
        "Last: 8\r\n";
    TempDir dir;
    const std::string path = dir.Write("long.fbx", text);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        // Declared before the project, the stream is destroyed after it, so the project never
        // outlives the bytes it reads.
        TextFile memory(text);
        KFbx fbx;
        ASSERT_TRUE(OpenFbx7(fbx, fromFile, path, memory));
        // Last is read before Objects is entered, so it is found only if the reader got past the
        // whole block, long value included, without losing count of the braces. Next below does
        // the same one level further in.
        EXPECT_EQ(fbx.FieldReadIntNamed("Last", 0), 8);
        ASSERT_TRUE(fbx.FieldReadBegin("Objects"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        EXPECT_EQ(fbx.FieldReadIntNamed("Next", 0), 5);
        ASSERT_TRUE(fbx.FieldReadBegin("Video"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        ASSERT_TRUE(fbx.FieldReadBegin("Content"));
        // The bare comma in front of the quoted text does not add a value of its own.
        ASSERT_EQ(fbx.FieldGetValueCount(), 1);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both 300000-character
        // strings.
        EXPECT_TRUE(fbx.FieldReadString() == content);
        fbx.FieldReadEnd();
        ASSERT_TRUE(fbx.FieldReadBegin("Mixed"));
        // The escapes become real quotes, while the quotes around the value are taken off. The
        // next two values show that an unquoted word and a quoted one directly behind a comma read
        // the same way.
        EXPECT_STREQ(fbx.FieldReadString(), "\"x\"");
        EXPECT_STREQ(fbx.FieldReadString(), "plain");
        EXPECT_STREQ(fbx.FieldReadString(), "y");
        fbx.FieldReadEnd();
        ASSERT_TRUE(fbx.FieldReadBegin("Inner"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        EXPECT_EQ(fbx.FieldReadIntNamed("Deep", 0), 7);
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();
        fbx.ProjectClose();
    }
}

// Long lines one after another, with each line end, and a last one that the text ends in
// without a line end: each value keeps every byte, whatever room the lines before left.
TEST(KFbxAsciiFormTest, LongLinesInARowAndAtTheEnd) {
    // The lengths go up and then down, with a short line in between, so a long line follows both a
    // shorter and a longer one, and leftovers of an earlier line would show in a later value.
    const std::string a(30000, 'a'), b(70000, 'b'), c(45000, 'c');
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::Message() << "end " << int(end[0]));
        const std::string eol(end);
        const std::string text = "; FBX 6.1.0 project file" + eol + "A: \"" + a + "\", 1" + eol +
                                 "Short: 4" + eol + "B: \"" + b + "\"" + eol + "C: \"" + c +
                                 "\", 3";
        TextFile file(text);
        KFbx fbx;
        ASSERT_TRUE(fbx.ProjectOpenStream(&file, nullptr)) << fbx.GetLastErrorString();
        ASSERT_TRUE(fbx.FieldReadBegin("A"));
        EXPECT_TRUE(fbx.FieldReadString() == a);
        EXPECT_EQ(fbx.FieldReadInt(), 1);
        fbx.FieldReadEnd();
        EXPECT_EQ(fbx.FieldReadIntNamed("Short", 0), 4);
        ASSERT_TRUE(fbx.FieldReadBegin("B"));
        EXPECT_TRUE(fbx.FieldReadString() == b);
        fbx.FieldReadEnd();
        ASSERT_TRUE(fbx.FieldReadBegin("C"));
        EXPECT_TRUE(fbx.FieldReadString() == c);
        // The text stops right behind this 3, so the end of the text has to finish a value just as
        // a line end does.
        EXPECT_EQ(fbx.FieldReadInt(), 3);
        fbx.FieldReadEnd();
    }
}

// Every field of the open block in name order: each value by type, as text and as raw bytes,
// and the blocks nested in them.
std::string DumpBlock(KFbx& fbx) {
    // The block is taken from the project's state at the time of the call. That is what makes the
    // recursion below work: once a nested block is open, it is the current one.
    KFbxFieldList* block = fbx.GetImpl().mCurrentBlock;
    std::vector<std::string> names;
    for (int i = 0; block && i < block->GetEntryCount(); ++i) {
        const char* name = nullptr;
        block->GetEntryAt(i, &name);
        // The names are copied into strings before any field is opened, so the loop below does not
        // depend on the list while it moves through fields and nested blocks.
        names.emplace_back(name);
    }
    std::string out;
    for (const std::string& name : names) {
        // A name can occur several times in one block, so each instance is dumped, not just the
        // first.
        for (int instance = 0; instance < fbx.FieldGetInstanceCount(name.c_str()); ++instance) {
            if (!fbx.FieldReadBeginAt(name.c_str(), instance)) continue;
            out += name + ":";
            const int count = fbx.FieldGetValueCount();
            for (int v = 0; v < count; ++v) {
                out += ' ';
                // The type has to be asked for before the value is read, because reading moves on
                // to the next value.
                out += fbx.FieldGetValueType();
                out += std::string("[") + fbx.FieldReadString() + "]";
            }
            // Opening the same instance again goes back to its first value, so that the values
            // just read as text can be read a second time as raw bytes.
            fbx.FieldReadBeginAt(name.c_str(), instance);
            for (int v = 0; v < count; ++v) {
                int size = 0;
                const void* raw = fbx.FieldReadRaw(size);
                // The size is given to the string, so NUL bytes are kept. A null result is shown
                // as "-", which sets a value that could not be decoded apart from one decoded to
                // no bytes.
                out += " raw " + std::to_string(size) + "[" +
                       (raw ? std::string(static_cast<const char*>(raw), size_t(size)) : "-") + "]";
            }
            if (fbx.FieldReadBlockBegin()) {
                out += " {\n" + DumpBlock(fbx) + "}";
                // The block is closed only when it was opened, and before its field is ended, so
                // the caller finds the current block as it left it.
                fbx.FieldReadBlockEnd();
            }
            out += '\n';
            fbx.FieldReadEnd();
        }
    }
    return out;
}

// A file held whole lends its long quoted values (embedded contents) where they stand rather
// than have them copied into the block text, and its blocks pass over the blocks nested in
// them: whatever the values hold and however the braces stand, the fields read as they do
// from a stream, which reads every block through and copies every value, and a Base64 value
// decodes to its bytes, or to nothing when it is cut short or holds a stranger.
TEST(KFbxAsciiFormTest, ValuesLentByAFileReadAsFromAStream) {
    std::string bytes;
    // The bytes run through the whole range, NUL included, and the slowly growing i/251 keeps the
    // pattern from repeating exactly every 256 bytes. 30000 is a multiple of 3, so the Base64 text
    // has 40000 characters and no padding.
    for (int i = 0; bytes.size() < 30000; ++i) bytes.push_back(char(i * 7 + i / 251));
    KString encoded;
    Base64Encode(bytes.data(), bytes.size(), encoded);
    const std::string base64(encoded.GetBuffer());
    // One character less leaves 39999, which is not a multiple of four, so the value no longer
    // decodes although it still reads as text.
    const std::string cut = base64.substr(0, base64.size() - 1);
    // One character is replaced and the length stays at 40000, so only a check of the characters
    // themselves can refuse this value.
    const std::string stranger = base64.substr(0, 9000) + "*" + base64.substr(9001);
    const std::string other(20000, 'q');
    // Puts the quote that follows at the last place of a line's first piece.
    const std::string toPieceEnd(KFbxFieldList::ASCII_LINE_LENGTH - 6, 'x');
    // This is the form in which DumpBlock writes a raw value, so it can be looked for in the dump
    // as it stands.
    const std::string decoded = " raw 30000[" + bytes + "]";
    // In the bodies that use toPieceEnd, "P: " takes 3 characters, the padding ASCII_LINE_LENGTH -
    // 6 and the comma with its blank 2. The quote therefore stands at offset ASCII_LINE_LENGTH -
    // 1, and what it opens goes on in the next piece.
    const struct {
        const char* label;
        std::string body;
        std::string expected;  // in what the file reads
    } cases[] = {
        {"in a nested block",
         "Objects: {\n\tVideo: 1, \"Clip\" {\n\t\tContent: , \"" + base64 +
             "\"\n\t\tAfter: 2\n\t}\n}\nLast: 3\n",
         decoded},
        {"line ends CR LF", "Content: , \"" + base64 + "\"\r\nAfter: 2\r\n", decoded},
        {"line ends CR", "Content: \"" + base64 + "\"\rAfter: 2\r", decoded},
        {"cut short", "Content: , \"" + cut + "\"\nAfter: 2\n", "S[" + cut + "] raw 0[-]"},
        {"a stranger", "Content: , \"" + stranger + "\"\nAfter: 2\n",
         "S[" + stranger + "] raw 0[-]"},
        {"values after it", "A: \"" + other + "\", \"x\",5,\"" + other + "\"\nB: 1\n",
         "S[x] S[5] S[" + other + "]"},
        {"an escape", "E: \"" + other + "&quot;" + other + "\"\nB: 1\n",
         "S[" + other + "\"" + other + "]"},
        {"no closing quote", "U: \"" + other + "\nB: \"x\", 1\n", ""},
        {"a NUL", "N: \"" + other + std::string(1, '\0') + other + "\"\nB: 1\n", ""},
        {"a brace after it", "V: \"" + other + "\" {\n\tInner: 4\n}\nB: 1\n", "Inner: S[4]"},
        {"empty across pieces", "P: " + toPieceEnd + ", \"\", 1\nB: 1\n", "S[] S[1]"},
        {"opening at a piece end", "P: " + toPieceEnd + ", \"" + base64 + "\", 1\nB: 1\n", decoded},
        {"opening in a later piece", "L: " + other + ", \"" + base64 + "\"\nB: 1\n", decoded},
        {"as a name", "\"" + other + "\": 1\nB: 1\n", other + ": S[1]"},
        {"in a comment", "; \"" + other + "\"\nB: 1\n", "B: S[1]"},
        {"at the end of the text", "B: 1\nZ: \"" + base64 + "\"", decoded},
        // Blocks read after the first pass over the blocks nested in them.
        {"blocks on one line", "A: { B: { C: 1 } D: \"}{\" } E: 3\nF: { G: 4 }", "E: S[3]"},
        {"blocks around a long value",
         "A: {\n\tB: \"" + other + "\" {\n\t\tC: {\n\t\t\tD: 1\n\t\t}\n\t}\n\tE: 2\n}\nF: 3\n",
         "D: S[1]"},
        {"a comment after a brace", "A: { ; x { y\n\tB: 1 {\n\t\tC: 2\n\t}\n}\nD: 3\n", "C: S[2]"},
        {"a block left open", "A: {\n\tB: {\n\t\tC: 1\n\t}\n\tD: { E: 2\n", "E: S[2]"},
        {"a stray closing brace", "A: { B: { C: 1 } }\n}\nD: { E: 2 }\n", "B: {"},
        {"a NUL among blocks",
         "A: {\n\tB: { C: 1 }\n}\nN: 5" + std::string(1, '\0') + " {\n\tM: 6\n}\nL: 7\n",
         "M: S[6]"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string text = "; FBX 7.4.0 project file\n" + c.body;
        const std::string path = dir.Write("lent.fbx", text);
        // The index is the bool of the loop below: 0 holds the dump from the stream, 1 the dump
        // from the file.
        std::string dumps[2];
        for (const bool fromFile : {false, true}) {
            TextFile memory(text);
            KFbx fbx;
            ASSERT_TRUE(OpenFbx7(fbx, fromFile, path, memory));
            dumps[fromFile] = DumpBlock(fbx);
            // The file is closed here, before the next case writes its text to the same path.
            fbx.ProjectClose();
        }
        // Only the first 300 characters of each dump are printed, since the values run to tens of
        // thousands.
        EXPECT_TRUE(dumps[0] == dumps[1]) << dumps[0].substr(0, 300) << "\n---\n"
                                          << dumps[1].substr(0, 300);
        // Equal dumps could both lack the same field, so the file's dump must also hold the text
        // the case names. The stream's dump is covered by the comparison above.
        EXPECT_NE(dumps[1].find(c.expected), std::string::npos);
    }

    // The first block read from a line start found where the braces close, for the others.
    {
        const std::string text = "; FBX 7.4.0 project file\nA: {\n\tB: { C: 1 }\n}\n";
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        ASSERT_TRUE(fbx.ProjectOpen(dir.Write("braces.fbx", text).c_str(), nullptr));
        const KFbxBraceTable& braces = fbx.GetImpl().mBraces;
        // The table is already filled after the open alone, before the test has read any field.
        EXPECT_TRUE(braces.mFilled);
        int64_t close = 0;
        // Find takes the position of an opening brace and gives that of its closing one, both
        // counted from the start of the whole text, first line included. The outer brace of A
        // pairs with the last one in the text.
        ASSERT_TRUE(braces.Find(int64_t(text.find('{')), close));
        EXPECT_EQ(close, int64_t(text.rfind('}')));
        ASSERT_TRUE(braces.Find(int64_t(text.find("{ C")), close));
        // The search finds the 1, and the closing brace of B stands two characters behind it.
        EXPECT_EQ(close, int64_t(text.find("1 }") + 2));
    }

    // The value read from the file is the file's own bytes.
    const std::string path =
        dir.Write("lent.fbx", "; FBX 7.4.0 project file\nContent: \"" + base64 + "\"\n");
    KFbx fbx;
    fbx.SetFbx7Mode(true);
    ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr)) << fbx.GetLastErrorString();
    int64_t size = 0;
    // The stream hands out the whole file as one range of bytes, against which the value's address
    // is checked below.
    const char* content = fbx.GetImpl().mStream->GetContent(size);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(fbx.FieldReadBegin("Content"));
    // The view is taken from the field itself, not through FieldReadString, so its address can be
    // looked at as well as its text.
    const std::string_view text = fbx.GetImpl().mCurrentBlock->GetOpenField()->GetAsciiText(0);
    EXPECT_TRUE(text == base64);
    // Equal text alone would also hold for a copy. Lying between the first and the last byte of
    // the content shows that the value points into the file's bytes, so the view is good only as
    // long as they are.
    EXPECT_TRUE(text.data() >= content && text.data() + text.size() <= content + size);
}

TEST(KFbxAsciiFormTest, Tokens) {
    // A colon lets a name have several words: "two words: x" gives both, while "one two" stops at
    // the first blank. Blanks in front of a separator are passed over, so the quoted row reports
    // its comma. A line end reports a blank, and the first byte beyond ASCII ends a token, which
    // leaves "caf".
    const struct {
        const char* text;
        const char* token;
        char separator;
        bool emptyQuoted;
    } cases[] = {{"Name: 1", "Name", ':', false},
                 {"  12,3", "12", ',', false},
                 {"\"a, b\" , c", "a, b", ',', false},
                 {"\"\"\n", "", ' ', true},
                 {"two words: x", "two words", ':', false},
                 {"one two", "one", ' ', false},
                 {"1234@", "1234", '@', false},
                 {"x\r\ny", "x", ' ', false},
                 {"caf\xC3\xA9: 1", "caf", ' ', false},
                 {"", "", 0, false}};
    for (const auto& c : cases) {
        const std::string text(c.text);
        size_t index = 0, start = 0, end = 0;
        bool emptyQuoted = false;
        const char separator = KFbxFieldList::NextAsciiToken(text, index, start, end, emptyQuoted);
        EXPECT_EQ(separator, c.separator) << c.text;
        // The token is given as a range within the text and leaves out leading blanks and the
        // quotes around it.
        EXPECT_EQ(text.substr(start, end - start), c.token) << c.text;
        EXPECT_EQ(emptyQuoted, c.emptyQuoted) << c.text;
    }
    // Only the three escapes that the writer produces above are turned back. &amp; stays as it is,
    // and so does &quot when its semicolon is missing.
    EXPECT_EQ(KFbxFieldList::Unescape("&quot;&lf;&cr;&amp;&quot"), "\"\n\r&amp;&quot");
}

}  // namespace
}  // namespace QOR::Fbx
