/*
 * Saves shared arrays to memory and loads them back, for all the element types listed in
 * ElementTypes, and checks the stored form down to the byte. The other tests build a record by
 * hand, damage a quantity, or look at empty arrays and the text form. Save hands out a buffer that
 * the tests own and release through a unique_ptr, so it outlives the stream that filled it.
 */
#include "object/SharedArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "object/Stream.h"
#include "object/StringTree.h"
#include "support/ObjectTestSupport.h"

namespace QOR {
namespace {

using ::QOR::Test::LogCapture;

class SharedArrayTest : public ::testing::Test {
protected:
    void SetUp() override { ::QOR::Test::EnsureMainInitialized(); }
};

// Element i of a test array: distinct bytes in every component.
template <class T> T Element(int i) {
    T value{};
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&value);
    // The cast keeps the low eight bits, so the pattern wraps: in element 0, byte 23 is 254 and
    // byte 24 is 265 - 256 = 9. The bytes need not form ordinary numbers, which is why the tests
    // compare memory and not values.
    for (size_t b = 0; b < sizeof(T); ++b)
        bytes[b] = static_cast<unsigned char>(i * 37 + b * 11 + 1);
    return value;
}

template <class T> class SharedArrayRoundTrip : public SharedArrayTest {};

using ElementTypes =
    ::testing::Types<float, int32_t, double, Vector2f, Vector2d, Vector3f, Vector3d, Vector4f,
                     Vector4d, Quaternionf, Quaterniond, ColorRGB, ColorRGBA, Matrix2f, Matrix2d,
                     Matrix3f, Matrix3d, Matrix4f, Matrix4d, Plane3f, Plane3d>;
TYPED_TEST_SUITE(SharedArrayRoundTrip, ElementTypes);

TYPED_TEST(SharedArrayRoundTrip, SavesAndLoadsEveryElementBitForBit) {
    using Array = SharedArray<TypeParam>;
    constexpr int n = 3;
    auto* values = new TypeParam[n];
    for (int i = 0; i < n; ++i) values[i] = Element<TypeParam>(i);
    ObjectPointer<Array> source(new Array(n, values));
    source->SetName("values");

    char* buffer = nullptr;
    uint32_t size = 0;
    {
        Stream saver;
        saver.Insert(source);
        ASSERT_TRUE(saver.Save(buffer, size));
    }
    std::unique_ptr<char[]> owner(buffer);
    EXPECT_EQ(uint64_t(size), 1 + 13 + source->GetDiskUsed(StreamVersion()));
    // The elements are the record's tail, in little-endian components (this machine's order).
    EXPECT_EQ(std::memcmp(buffer + size - n * sizeof(TypeParam), values, n * sizeof(TypeParam)), 0);

    Stream loader;
    ASSERT_TRUE(loader.Load(buffer, size));
    auto* loaded = DynamicCast<Array>(loader.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "values");
    ASSERT_EQ(loaded->GetQuantity(), n);
    EXPECT_EQ(std::memcmp(loaded->GetData(), values, n * sizeof(TypeParam)), 0);
    EXPECT_EQ(std::strncmp(Array::TYPE.GetName(), "QOR.", 4), 0);
    EXPECT_TRUE(loaded->IsDerived(Object::TYPE));
}

TEST_F(SharedArrayTest, RecordLayoutOfAColorArray) {
    // Object record of "QOR.ColorRGBAArray" (18 characters), link ID 1, no name, no
    // controllers; quantity 3; twelve floats.
    std::string record;
    // Appends the four bytes in the order of this machine, which matches the stored order on a
    // little-endian one.
    auto put32 = [&](uint32_t v) { record.append(reinterpret_cast<const char*>(&v), 4); };
    record += '\x01';
    put32(18);
    record += "QOR.ColorRGBAArray";
    put32(1);
    put32(0);
    put32(0);
    put32(3);
    for (int i = 0; i < 12; ++i) {
        // Element k takes the floats 4k to 4k + 3, so element 2 starts at 0.25 * 8 = 2.0. Quarters
        // are exact in binary and can be compared directly.
        const float f = 0.25f * float(i);
        put32(std::bit_cast<uint32_t>(f));
    }
    Stream loader;
    ASSERT_TRUE(loader.Load(record.data(), uint32_t(record.size())));
    // The record is written without marking it as top-level, so the object is fetched from the
    // ordered list.
    ASSERT_EQ(loader.GetOrderedQuantity(), 1);
    auto* colors = DynamicCast<ColorRGBAArray>(loader.GetOrderedObject(0));
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(colors->GetQuantity(), 3);
    EXPECT_EQ((*colors)[0], ColorRGBA(0.0f, 0.25f, 0.5f, 0.75f));
    EXPECT_EQ((*colors)[2], ColorRGBA(2.0f, 2.25f, 2.5f, 2.75f));
    delete colors;  // not top-level: nobody holds it
}

TEST_F(SharedArrayTest, QuantitiesTheDataCannotHoldFailTheLoad) {
    Vector3dArray array(1, new Vector3d[1]{{1, 2, 3}});
    Stream saver(true);
    saver.Insert(&array);
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(saver.Save(buffer, size));
    std::unique_ptr<char[]> owner(buffer);
    // The record ends with the quantity (4 bytes) and one vector of three doubles (24 bytes).
    const uint32_t quantityAt = size - 24 - 4;
    // The value 2 is just too large: it needs 48 bytes where 24 are left. 0xFFFFFFFF is -1 when
    // read as a signed number, and 0x7FFFFFFF times 24 does not fit in 32 bits, so a check on a
    // wrapped product could miss it.
    for (uint32_t quantity : {0xFFFFFFFFu, 2u, 0x7FFFFFFFu}) {
        std::memcpy(buffer + quantityAt, &quantity, 4);
        LogCapture log;
        Stream loader;
        EXPECT_FALSE(loader.Load(buffer, size)) << quantity;
        EXPECT_EQ(log.Count("quantity exceeds"), 1) << quantity;
    }
}

TEST_F(SharedArrayTest, EmptyArraySavesNoElements) {
    ObjectPointer<IntArray> empty(new IntArray);
    // 16 is the length field plus the 12 characters of QOR.IntArray, 12 is the link ID, the empty
    // name and the controller count, and 4 is the quantity.
    EXPECT_EQ(empty->GetDiskUsed(StreamVersion()), 16u + 12u + 4u);
    Stream saver;
    saver.Insert(empty);
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(saver.Save(buffer, size));
    std::unique_ptr<char[]> owner(buffer);
    Stream loader;
    ASSERT_TRUE(loader.Load(buffer, size));
    EXPECT_EQ(DynamicCast<IntArray>(loader.GetObjectAt(0))->GetQuantity(), 0);
}

TEST_F(SharedArrayTest, StringTreeListsTheElements) {
    IntArray ints(2, new int32_t[2]{7, 9});
    ints.SetName("keys");
    auto tree = ints.SaveStrings("elements");
    EXPECT_EQ(tree->GetLine(0), "QOR.IntArray <keys>");
    ASSERT_EQ(tree->GetChildQuantity(), 2);
    EXPECT_EQ(tree->GetChild(0)->GetLine(0), "QOR.Object <keys>");
    // Child 0 describes the base object. In child 1 the title and the quantity come first, so
    // element i stands on line i + 2.
    const StringTree& elements = *tree->GetChild(1);
    ASSERT_EQ(elements.GetLineQuantity(), 4);
    EXPECT_EQ(elements.GetLine(0), "elements");
    EXPECT_EQ(elements.GetLine(1), "quantity = 2");
    EXPECT_EQ(elements.GetLine(2), "0:  7");
    EXPECT_EQ(elements.GetLine(3), "1:  9");

    Plane3dArray planes(1, new Plane3d[1]{Plane3d(Vector3d(0, 0, 1), 2.5)});
    EXPECT_EQ(planes.SaveStrings()->GetChild(1)->GetLine(2),
              "0:  (nx: 0.000000, ny: 0.000000, nz: 1.000000, c: 2.500000)");
}

}  // namespace
}  // namespace QOR
