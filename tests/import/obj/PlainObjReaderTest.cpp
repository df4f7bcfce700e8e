// The reader of plain OBJ files: its numbers against the Assimp library's reading of the same
// text, and the files it leaves to the library, each for its own reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "import/obj/PlainObjReader.h"

namespace QOR {
namespace {

// The library's reading of a number as a position's first coordinate.
bool LibraryNumber(const std::string& number, float& value) {
    // The number under test becomes x of the first vertex, and the rest of the text is the least
    // that still makes one triangle. No normals are needed here, though the plain reader would
    // refuse such a face.
    const std::string text = "v " + number + " 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n";
    Assimp::Importer importer;
    // With flags of 0 the library runs no optional post-processing, so nothing merges or reorders
    // the corners and vertex 0 is still the first "v" line. For the number "1" that vertex equals
    // the third one, and the triangle must survive this.
    const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), 0, "obj");
    // Anything but one mesh of three corners counts as no reading, and value then keeps what the
    // caller put in it.
    if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumVertices != 3) return false;
    value = scene->mMeshes[0]->mVertices[0].x;
    return true;
}

// Comparing bit patterns tells -0 from 0, which == on floats would call equal, and it allows no
// difference in the last place. The copy through memcpy avoids reading a float through a pointer
// to another type.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(PlainObjReaderTest, NumbersRoundAsTheLibrarysReader) {
    // Several entries sit where rounding is delicate: 16777217 is 2^24 + 1, the first whole number
    // a float cannot hold, and 1.000000059604644775390625 is 1 + 2^-24, exactly halfway between
    // two floats. The long fractions have more digits than a float or double can keep.
    const char* const numbers[] = {
        "0",
        "-0",
        "1",
        "-1",
        "0.5",
        "-0.499000",
        "16777217",
        "123456789012345",
        "0.1",
        "0.3",
        "3.14159265358979323846",
        "0.000001",
        "0.0000000000000000001",
        "1.000000059604644775390625",
        "0.33333333333333333333333",
        "98765.4321",
        "-2.5e",
    };
    for (const char* number : numbers) {
        float expected = 0.0f, value = 0.0f;
        const bool plain = PlainObjReader::ParseNumber(number, value);
        if (!plain) {
            // Any other number that the reader refuses fails here, so the loop cannot pass by
            // skipping entries.
            EXPECT_STREQ(number, "-2.5e");  // an exponent is not plain
            continue;
        }
        ASSERT_TRUE(LibraryNumber(number, expected)) << number;
        EXPECT_EQ(Bits(value), Bits(expected)) << number << ": " << value << " vs " << expected;
    }
}

// Refusing a form only means that the file is left to the library. The sixteen digits of
// 1234567890123456 are refused, while the fifteen digits of 123456789012345 are accepted in the
// test above.
TEST(PlainObjReaderTest, OtherNumberFormsAreNotPlain) {
    // The library takes no number from a word that opens with a point.
    for (const char* number : {"", "-", ".", ".25", "-.75", "1.", "+1", "1e5", "1E-3", "nan", "inf",
                               "0x10", "1,5", "1.2.3", "1234567890123456", " 1", "1 "}) {
        float value = 0.0f;
        EXPECT_FALSE(PlainObjReader::ParseNumber(number, value)) << '"' << number << '"';
    }
}

// Three positions and one normal, so "f 1//1 2//1 3//1" is a complete face. A case that puts
// another "v" in front must count from 2, and one that adds a "v" behind refers to it as 4.
const char* const TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n";

TEST(PlainObjReaderTest, FilesTheLibraryWouldTreatOtherwiseAreNotPlain) {
    // The reason is a fragment to be found in the reader's message, so the rest of the wording may
    // change without breaking a case.
    struct Case {
        std::string text;
        const char* reason;
    };
    const std::string t = TRIANGLE;
    const Case cases[] = {
        {t + "f 1//1 2//1 3//1 1//1\n", "not a triangle"},
        {t + "f 1 2 3\n", "corner"},  // no normals: the library makes them
        {t + "f 1//1 2//1 3//1\nf 1/1/1 2/1/1 3/1/1\n", "corner"},
        {t + "f 1//1 2//1 4//1\n", "corner"},
        {t + "f 1//1 2//1 3//2\n", "corner"},
        {t + "f -3//1 -2//1 -1//1\n", "corner"},
        {t + "f 1//1 2//1 2//1\n", "degenerate"},
        {t + "v 1 0 -0\nf 1//1 2//1 4//1\n", "degenerate"},  // minus zero is zero
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 0\nf 1//1 2//1 3//1\n", "zero length"},
        {t + "vt 0.5 0.5\nf 1/1/1 2/1/1 3/1/1\n", "all equal"},
        {t + "vn 0 0.000001 1\nf 1//1 2//1 3//1\nf 1//2 3//2 2//2\n", "tolerance"},
        {t + "o a\nf 1//1 2//1 3//1\no b\nf 1//1 3//1 2//1\n", "after faces"},
        {"o a\ng b\n" + t + "f 1//1 2//1 3//1\n", "second object"},
        {"mtllib m.mtl\no a\n" + t + "usemtl x\nusemtl y\nf 1//1 2//1 3//1\n", "order"},
        {"o a\nusemtl x\n" + t + "f 1//1 2//1 3//1\n", "order"},
        {"mtllib m.mtl\n" + t + "f 1//1 2//1 3//1\n", "without a material"},
        {"mtllib n.mtl\no a\nusemtl red\n" + t + "f 1//1 2//1 3//1\n", "cannot be read"},
        {"mtllib m.mtl\no a\nusemtl blue\n" + t + "f 1//1 2//1 3//1\n", "not in its library"},
        {t + "s 1\nf 1//1 2//1 3//1\n", "not plain"},
        {t + "f 1//1 2//1 3//1\r\n", "corner"},
        {t + "f 1//1  2//1 3//1\n", "not a triangle"},
        {"v 0 0 0 1\n" + t + "f 2//1 3//1 4//1\n", "not plain"},
        {"vt 0 0 0\n" + t + "f 1//1 2//1 3//1\n", "not plain"},
        {"# a comment \\\n" + t + "f 1//1 2//1 3//1\n", "backslash"},
        {"o a name\n" + t + "f 1//1 2//1 3//1\n", "not plain"},
        {t, "no faces"},
    };
    // The one material library there is: "m.mtl", which names "red" only.
    const auto loadLibrary = [](const std::string& name, std::string& text) {
        // The text is filled in for every name, so the "n.mtl" case depends on the returned false
        // alone.
        text = "newmtl red\nKd 1 0 0\n";
        return name == "m.mtl";
    };
    for (const Case& c : cases) {
        // A new model and reason for each case keep the message of an earlier case from satisfying
        // a later one.
        PlainObjModel model;
        std::string reason;
        EXPECT_FALSE(PlainObjReader::Read(c.text, loadLibrary, model, reason)) << c.text;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << "\n" << reason;
    }
}

TEST(PlainObjReaderTest, MaterialsOfColoursAndNumbersOnly) {
    const std::string plain =
        "# colours\nnewmtl other\nKd 0 1 0\n\nnewmtl paint\nKa 0.1 0.2 0.3\nKd 0.8 0.7 0.6\n"
        "Ks 0.5 0.5 0.5\nKe 0.01 0.02 0.03\nNs 30\nNi 1.5\nd 0.5\nillum 2\n";
    PlainObjMaterial material;
    std::string reason;
    ASSERT_TRUE(PlainObjReader::ReadMaterial(plain, "paint", material, reason)) << reason;
    EXPECT_EQ(material.Name, "paint");
    EXPECT_EQ(material.Diffuse[1], 0.7f);
    EXPECT_EQ(material.Shininess, 30.0f);
    EXPECT_EQ(material.Opacity, 0.5f);
    // The same material object is read into again, so values left from "paint" would show: its
    // Diffuse[0] was 0.8, its Ambient[0] 0.1 and its Opacity 0.5, while "other" gives only Kd.
    ASSERT_TRUE(PlainObjReader::ReadMaterial(plain, "other", material, reason));
    EXPECT_EQ(material.Diffuse[0], 0.0f);
    EXPECT_EQ(material.Ambient[0], 0.0f);  // the library's defaults
    EXPECT_EQ(material.Opacity, 1.0f);

    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"newmtl red\nmap_Kd red.png\n", "not plain"},
        {"newmtl red\nKd 1\n", "not plain"},
        {"newmtl red\nTr 0.5\n", "not plain"},
        {"Kd 1 0 0\nnewmtl red\n", "before the first"},
        {"newmtl red\nnewmtl red\n", "named twice"},
        {"newmtl blue\nKd 0 0 1\n", "not in its library"},
    };
    for (const Case& c : cases) {
        // The material asked for is "red" in each case, so the library that holds only "blue"
        // fails for lack of the name and not for its contents.
        EXPECT_FALSE(PlainObjReader::ReadMaterial(c.text, "red", material, reason)) << c.text;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << "\n" << reason;
    }
}

}  // namespace
}  // namespace QOR
