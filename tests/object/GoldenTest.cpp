// Reference files written by tests/object/golden/make_golden.py, which encodes the object
// file from its byte layout alone. The C++ reader must read every version of them and the C++
// writer must reproduce the current-version file byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "object/SharedArray.h"
#include "object/Stream.h"
#include "support/ObjectTestSupport.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using Test::TempDir;
using Test::TestRecord;

const std::string GOLDEN = std::string(QOR_TEST_SOURCE_DIR) + "/data/object/";

class GoldenTest : public ::testing::Test {
protected:
    void SetUp() override { ::QOR::Test::EnsureMainInitialized(); }
};

// The graph that make_golden.py writes.
struct GoldenGraph {
    ObjectPointer<TestRecord> root;
    ObjectPointer<FloatArray> floats;

    // The numbers are exact in binary, so the checks can compare with == and need no tolerance.
    GoldenGraph() {
        root = new TestRecord("root");
        root->Int = -7;
        root->Float = 1.5f;
        root->Double = 0.25;
        root->Bool = true;
        root->Text = "hello";
        root->Vector = Vector3f(1, 2, 3);
        root->Color = ColorRGBA(0.5f, 0.25f, 0.125f, 1);
        root->Transform.SetRotate(Matrix3f(0, -1, 0, 1, 0, 0, 0, 0, 1));
        root->Transform.SetTranslate(Vector3f(4, 5, 6));
        root->Transform.SetUniformScale(2);
        auto* points = new Vector3fArray(2, new Vector3f[2]{{1, 2, 3}, {4, 5, 6}});
        points->SetName("points");
        root->Array = points;
        ObjectPointer<TestRecord> leaf(new TestRecord("leaf"));
        leaf->Array = points;
        // Closes a cycle: root reaches leaf through Children and Target, and leaf points back to
        // root. No order of the records lets every pointer refer to an object already read.
        leaf->Target = root;
        root->Children = {leaf};
        root->Target = leaf;
        // Nothing in the root's graph points to this array, so it has to be inserted as a
        // top-level object of its own.
        floats = new FloatArray(2, new float[2]{0.5f, -2.0f});
    }
};

// Checks a loaded stream against the values set in GoldenGraph. Two objects are top-level, root
// and floats; the ordered list has four, since leaf counts too and the shared points array counts
// once. A failed ASSERT returns from this function alone, and the calling test goes on.
void ExpectGoldenGraph(const Stream& stream) {
    ASSERT_EQ(stream.GetObjectCount(), 2);
    EXPECT_EQ(stream.GetOrderedQuantity(), 4);
    auto* root = DynamicCast<TestRecord>(stream.GetObjectAt(0));
    auto* floats = DynamicCast<FloatArray>(stream.GetObjectAt(1));
    ASSERT_TRUE(root && floats);
    EXPECT_EQ(root->GetName(), "root");
    EXPECT_EQ(root->Int, -7);
    EXPECT_EQ(root->Float, 1.5f);
    EXPECT_EQ(root->Double, 0.25);
    EXPECT_TRUE(root->Bool);
    EXPECT_EQ(root->Text, "hello");
    EXPECT_EQ(root->Vector, Vector3f(1, 2, 3));
    EXPECT_EQ(root->Color, ColorRGBA(0.5f, 0.25f, 0.125f, 1));
    EXPECT_EQ(root->Transform.GetRotate(), Matrix3f(0, -1, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(root->Transform.GetTranslate(), Vector3f(4, 5, 6));
    EXPECT_TRUE(root->Transform.IsUniformScale());
    EXPECT_EQ(root->Transform.GetUniformScale(), 2.0f);
    EXPECT_FALSE(root->Transform.IsIdentity());
    ASSERT_EQ(root->Children.size(), 1u);
    TestRecord* leaf = root->Children[0];
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetName(), "leaf");
    EXPECT_TRUE(leaf->Transform.IsIdentity());
    EXPECT_EQ(root->Target, leaf);
    EXPECT_EQ(leaf->Target, root);
    auto* points = DynamicCast<Vector3fArray>(root->Array.Get());
    ASSERT_NE(points, nullptr);
    // Compares addresses, not contents: a reader that made a second array with equal elements
    // would fail here.
    EXPECT_EQ(leaf->Array.Get(), points);
    EXPECT_EQ(points->GetName(), "points");
    ASSERT_EQ(points->GetQuantity(), 2);
    EXPECT_EQ((*points)[1], Vector3f(4, 5, 6));
    EXPECT_EQ(floats->GetName(), "");
    ASSERT_EQ(floats->GetQuantity(), 2);
    EXPECT_EQ((*floats)[1], -2.0f);
}

TEST_F(GoldenTest, ReaderReadsEveryAcceptedVersion) {
    struct Case {
        const char* file;
        int minor;
    } cases[] = {{"current.qors", 31},
                 {"current.qorsz", 31},
                 {"v4_30.qors", 30},
                 {"v4_13.qors", 13},
                 {"v4_00.qors", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Stream stream;
        ASSERT_TRUE(stream.LoadFile(GOLDEN + c.file));
        EXPECT_EQ(stream.GetVersion().GetMinor(), c.minor);
        // The flag is expected for the plain files as well, so it does not tell whether the file
        // at hand is deflated.
        EXPECT_TRUE(stream.GetVersion().Compress);
        ExpectGoldenGraph(stream);
    }
}

TEST_F(GoldenTest, WriterReproducesTheCurrentFile) {
    TempDir dir;
    GoldenGraph graph;
    Stream stream;
    stream.Insert(graph.root);
    stream.Insert(graph.floats);
    ASSERT_TRUE(stream.SaveFile(dir / "written.qors"));
    EXPECT_EQ(TempDir::Read(dir / "written.qors"), TempDir::Read(GOLDEN + "current.qors"));

    // Reading an older file and writing it again gives the current file.
    Stream older;
    ASSERT_TRUE(older.LoadFile(GOLDEN + "v4_00.qors"));
    // Loading gives the stream the file's version, here minor 0, so the default version is set
    // before saving to get the current layout.
    older.SetVersion(StreamVersion());
    ASSERT_TRUE(older.SaveFile(dir / "rewritten.qors"));
    EXPECT_EQ(TempDir::Read(dir / "rewritten.qors"), TempDir::Read(GOLDEN + "current.qors"));
}

// Returns the inflated bytes, or an empty string on failure. Callers must check for emptiness
// before they compare two results, because two failures would look equal.
std::string Inflate(const std::string& packed) {
    char* out = nullptr;
    uint32_t length = 0;
    if (!System::Uncompress(packed.data(), uint32_t(packed.size()), out, length)) return "";
    // Takes over the buffer that Uncompress hands out, so that it is released with delete[] after
    // the copy into the string.
    std::unique_ptr<char[]> owner(out);
    return std::string(out, length);
}

TEST_F(GoldenTest, CheckedInFilesMatchTheirGenerator) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    TempDir dir;
    // The single quotes let a path with spaces reach the script as one argument.
    const std::string command = "python3 '" + std::string(QOR_TEST_SOURCE_DIR) +
                                "/object/golden/make_golden.py' '" + dir.Path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"current.qors", "v4_30.qors", "v4_13.qors", "v4_00.qors"}) {
        EXPECT_EQ(TempDir::Read(dir / name), TempDir::Read(GOLDEN + name)) << name;
    }
    // Deflated bytes vary with the zlib version: compare what they inflate to.
    const std::string packed = Inflate(TempDir::Read(dir / "current.qorsz"));
    EXPECT_FALSE(packed.empty());
    EXPECT_EQ(packed, Inflate(TempDir::Read(GOLDEN + "current.qorsz")));
    // Ties the two current files together: the deflated one must hold exactly the bytes of the
    // plain one.
    EXPECT_EQ(packed, TempDir::Read(GOLDEN + "current.qors"));
}

}  // namespace
}  // namespace QOR
