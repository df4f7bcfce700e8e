/*
 * Compares the text from StringTree's static formatters, and the lines of the trees it builds from
 * arrays, with literal strings. Two tests keep their cases in a table that a loop runs through, so
 * a new case is one more row. The last test checks a long matrix line by its length and closing
 * bracket instead.
 */
#include "object/StringTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "object/Object.h"

namespace QOR {
namespace {

// Label and value are joined by one space, which stays when the string is null. A null name drops
// the angle brackets that an empty name keeps. Matrices take their elements by row but print by
// column: Matrix2f(1, 2, 3, 4) gives c0 as (1, 3).
TEST(StringTreeTest, Formatters) {
    // NaN is expected to print as -INFINITY, alone or as a vector component. The largest finite
    // float, 3.4028235e38, already prints as INFINITY.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string actual;
        std::string expected;
    } cases[] = {
        {StringTree::FormatTitle(nullptr), "<no title>"},
        {StringTree::FormatTitle("controllers"), "controllers"},
        {StringTree::FormatType(Object::TYPE, "root"), "QOR.Object <root>"},
        {StringTree::FormatType(Object::TYPE, ""), "QOR.Object <>"},
        {StringTree::FormatType(Object::TYPE, nullptr), "QOR.Object"},
        {StringTree::FormatBool("compiled =", true), "compiled = true"},
        {StringTree::FormatBool("compiled =", false), "compiled = false"},
        {StringTree::FormatInt("refs =", -3), "refs = -3"},
        {StringTree::FormatUnsigned("ID   =", 4000000000u), "ID   = 4000000000"},
        {StringTree::FormatFloat("f =", 1.5f), "f = 1.500000"},
        {StringTree::FormatFloat("f =", nan), "f = -INFINITY"},
        {StringTree::FormatFloat("f =", 3.4028235e38f), "f = INFINITY"},
        {StringTree::FormatFloat("f =", -3.4028235e38f), "f = -INFINITY"},
        {StringTree::FormatDouble("d =", 1e308 * 10.0), "d = INFINITY"},
        {StringTree::FormatDouble("d =", -0.25), "d = -0.250000"},
        {StringTree::FormatString("s =", nullptr), "s = "},
        {StringTree::FormatString("s =", "text"), "s = text"},
        {StringTree::FormatColorRGB("c =", ColorRGB(1, 0.5f, 0)),
         "c = (r: 1.000000, g: 0.500000, b: 0.000000)"},
        {StringTree::FormatColorRGBA("c =", ColorRGBA(0, 0, 0, 1)),
         "c = (r: 0.000000, g: 0.000000, b: 0.000000, a: 1.000000)"},
        {StringTree::FormatVector3("v =", Vector3f(1, -2, nan)),
         "v = (x: 1.000000, y: -2.000000, z: -INFINITY)"},
        {StringTree::FormatVector4d("v =", Vector4d(1, 2, 3, 4)),
         "v = (x: 1.000000, y: 2.000000, z: 3.000000, w: 4.000000)"},
        {StringTree::FormatMatrix2("m =", Matrix2f(1, 2, 3, 4)),
         "m = [c0:(1.000000,3.000000),c1:(2.000000,4.000000)]"},
        {StringTree::FormatMatrix4("m =", Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)),
         "m = [c0:(1.000000,0.000000,0.000000,0.000000),c1:(0.000000,1.000000,0.000000,0.000000),"
         "c2:(0.000000,0.000000,1.000000,0.000000),c3(0.000000,0.000000,0.000000,1.000000)]"},
        {StringTree::FormatPlane3("p =", Plane3f(Vector3f(0, 1, 0), -2)),
         "p = (nx: 0.000000, ny: 1.000000, nz: 0.000000, c: -2.000000)"},
        {StringTree::FormatQuaternion("q =", Quaternionf(1, 0.5f, 0.25f, 0.125f)),
         "q = (w: 1.000, x: 0.500, y: 0.250, z: 0.125)"},
        {StringTree::FormatBound("b =", Vector3f(1, 2, 3), 4),
         "b = (x: 1.000000, y: 2.000000, z: 3.000000, r: 4.000000)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The array trees: the title, the quantity, one indexed line per element.
TEST(StringTreeTest, ArrayTrees) {
    // A null array still reports the quantity it was given: 3 without data yields just the title
    // and quantity lines.
    const float floats[] = {1.5f, -2};
    const int32_t ints[] = {7, 9};
    const Vector3f vectors[] = {Vector3f(1, 2, 3)};
    // A row owns its tree through a unique_ptr and cannot be copied, so the table is a plain array
    // initialized in place.
    struct Case {
        std::unique_ptr<StringTree> tree;
        std::vector<std::string> lines;
    } cases[] = {
        {StringTree::FormatFloatArray("floats", 2, floats),
         {"floats", "quantity = 2", "0:  1.500000", "1:  -2.000000"}},
        {StringTree::FormatIntArray(nullptr, 2, ints),
         {"<no title>", "quantity = 2", "0:  7", "1:  9"}},
        {StringTree::FormatVector3Array("v", 1, vectors),
         {"v", "quantity = 1", "0:  (x: 1.000000, y: 2.000000, z: 3.000000)"}},
        {StringTree::FormatFloatArray("none", 3, nullptr), {"none", "quantity = 3"}},
        {StringTree::FormatIntArray("empty", 0, ints), {"empty", "quantity = 0"}},
    };
    for (const Case& c : cases) {
        // The count is asserted first because the loop below asks the tree for as many lines as
        // are expected.
        ASSERT_EQ(c.tree->GetLineQuantity(), int(c.lines.size())) << c.lines[0];
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(c.tree->GetLine(int(i)), c.lines[i]);
        EXPECT_EQ(c.tree->GetChildQuantity(), 0);
    }
}

TEST(StringTreeTest, HugeMatrixValuesAreNotCut) {
    // Just below the float limit, so it prints as digits: 39 before the point, 46 characters with
    // the point and six decimals.
    const float big = 3e38f;
    const std::string line = StringTree::FormatMatrix4(
        "m =",
        Matrix4f(big, big, big, big, big, big, big, big, big, big, big, big, big, big, big, big));
    // The integer digits alone make 16 * 39 = 624 characters, so a shorter, cut line fails here.
    EXPECT_GT(line.size(), 16u * 39u);
    EXPECT_EQ(line.back(), ']');
}

}  // namespace
}  // namespace QOR
