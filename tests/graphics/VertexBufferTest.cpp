// Vertex buffers: the record (current and older versions, damaged counts), the conversions
// into other layouts, vertex copies, string trees, clones, how changes reach the
// renderers' copies, and the change count every write path raises.
#include "graphics/VertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "object/StringTree.h"
#include "support/LogCapture.h"
#include "support/RecordBytes.h"
#include "support/RecordingRenderer.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using Test::RecordBytes;
using Test::RecordingRenderer;

// The position in each vector is the unit number, so a 0 leaves that unit without channels while
// later units keep their numbers: {2, 0, 3} fills texture units 0 and 2 and leaves a gap at 1.
// Tags are not set here; tests that need one call the three-argument SetTChannels afterwards.
Attributes Layout(int p, int n, std::vector<int> colors, std::vector<int> tcoords) {
    Attributes layout;
    layout.SetPChannels(p);
    layout.SetNChannels(n);
    for (size_t u = 0; u < colors.size(); ++u) layout.SetCChannels(int(u), colors[u]);
    for (size_t u = 0; u < tcoords.size(); ++u) layout.SetTChannels(int(u), tcoords[u]);
    return layout;
}

// A buffer whose floats are 1, 2, 3, ... in storage order.
ObjectPointer<VertexBuffer> Counting(const Attributes& layout, int quantity) {
    ObjectPointer<VertexBuffer> buffer(new VertexBuffer(layout, quantity));
    // GetChannelQuantity counts the floats of the whole buffer, not of one vertex. Float c of
    // vertex v therefore holds v * vertex size + c + 1, which is how the expected numbers in the
    // tests are worked out.
    for (int i = 0; i < buffer->GetChannelQuantity(); ++i) buffer->GetData()[i] = float(i + 1);
    return buffer;
}

// A packed colour sits in a float's four bytes, and a word such as 0xFFFF7F00 is a NaN when read
// as a float. A NaN compares unequal even to itself, so the tests compare the bits.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Passing a null array makes BuildInterleavedArray allocate one, which the caller must then free.
std::vector<float> Interleaved(const VertexBuffer& buffer, const Attributes& layout, bool pack) {
    int count = -1;
    float* array = nullptr;
    buffer.BuildInterleavedArray(layout, pack, count, array);
    // Takes ownership before the vector is built, so the array is freed even if that allocation
    // throws.
    const std::unique_ptr<float[]> owner(array);
    std::vector<float> values(array, array + count);
    // GetInterleavedCount must predict the size that the build really produced. This is an EXPECT
    // because ASSERT needs a function that returns void.
    EXPECT_EQ(count, buffer.GetInterleavedCount(layout, pack));
    return values;
}

ObjectPointer<VertexBuffer> MakeEmptyBuffer() { return new VertexBuffer(Attributes(), 0); }
// Colours and texture coordinates in several units, one of them tagged.
ObjectPointer<VertexBuffer> MakeFilledBuffer() {
    // Each vertex takes 3 + 3 + 4 + 2 + 3 = 15 floats. The empty colour unit 1 and texture unit 1
    // are deliberate edge cases: they add no floats but still belong to the layout.
    Attributes layout = Layout(3, 3, {4, 0}, {2, 0, 3});
    layout.SetTChannels(2, 3, 4);
    ObjectPointer<VertexBuffer> buffer = Counting(layout, 2);
    buffer->SetName("vb");
    return buffer;
}
// The variable exists for its initialiser, which registers the two makers while the program's
// globals are being set up. Its value is not read, hence maybe_unused.
[[maybe_unused]] const bool VERTEX_BUFFER_SAMPLE =
    Test::RegisterStreamSample<VertexBuffer>(&MakeEmptyBuffer, &MakeFilledBuffer);

class VertexBufferTest : public testing::Test {
protected:
    // GoogleTest calls this on a fresh fixture before each test body, so the tests work in any
    // order and when run singly.
    void SetUp() override { ::QOR::Test::EnsureFactories(); }
};

// ---- Stream record ---------------------------------------------------------------------

TEST_F(VertexBufferTest, RecordRoundTripsFieldByField) {
    Attributes layout = Layout(3, 3, {4, 0}, {2, 0, 3});
    layout.SetTChannels(2, 3, 4);
    ObjectPointer<VertexBuffer> buffer = Counting(layout, 2);
    buffer->SetName("vb");

    const std::string bytes = ::QOR::Test::SaveObjects({buffer.Get()});
    auto loaded = ::QOR::Test::LoadObjects(bytes);
    // Must be an ASSERT, because loaded[0] is read next.
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<VertexBuffer>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "vb");
    // 3 position + 3 normal + 4 colour + 2 and 3 texture channels make 15; two such vertices give
    // the 30 floats below.
    EXPECT_EQ(copy->GetVertexSize(), 15);
    EXPECT_EQ(copy->GetVertexQuantity(), 2);
    EXPECT_EQ(copy->GetChannelQuantity(), 30);
    EXPECT_EQ(std::vector<float>(copy->GetData(), copy->GetData() + 30),
              std::vector<float>(buffer->GetData(), buffer->GetData() + 30));
    EXPECT_EQ(copy->GetAttributes(), layout);
    // The empty colour unit 1 still counts as a unit after loading. The disk size below likewise
    // counts two colour units and three texture units.
    EXPECT_EQ(copy->GetAttributes().GetMaxColors(), 2);
    int tag = -1;
    // The return value is the channel count and the tag comes back through the pointer. Starting
    // at -1 shows that the call really wrote it.
    EXPECT_EQ(copy->GetAttributes().GetTChannels(2, &tag), 3);
    EXPECT_EQ(tag, 4);
    // Offsets are in floats from the start of the vertex: 3 + 3 + 4 + 2 + 0 = 12, the empty unit 1
    // adding nothing.
    EXPECT_EQ(copy->GetAttributes().GetTCoordOffset(2), 12);

    // The record after Object's part: 28 + 4 * (30 floats + 2 colour units + 3 texture
    // units) + 4 * 3 tags.
    const StreamVersion current;
    // Subtracting Object's part leaves only this class's bytes: 28 + 140 + 12 = 180. The 28 are
    // seven 4-byte numbers: vertex size, quantity, float count, position channels, normal channels
    // and the two unit counts.
    EXPECT_EQ(buffer->GetDiskUsed(current) - buffer->Object::GetDiskUsed(current),
              28u + 4 * 35 + 12);
    // Version 4.14 stores no tags, so the 12 bytes drop out and 168 remain. Object's part is
    // measured at the current version here, so the check also relies on that part having the same
    // size in both.
    EXPECT_EQ(buffer->GetDiskUsed(StreamVersion(4, 14)) - buffer->Object::GetDiskUsed(current),
              28u + 4 * 35);
}

TEST_F(VertexBufferTest, EmptyBufferStreamsItsCountsAndLayout) {
    // With no vertices there are no floats to infer anything from, so the vertex size 3 + 2 = 5
    // has to come from the record itself.
    ObjectPointer<VertexBuffer> buffer(new VertexBuffer(Layout(3, 0, {}, {2}), 0));
    auto loaded = ::QOR::Test::LoadObjects(::QOR::Test::SaveObjects({buffer.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = static_cast<VertexBuffer*>(loaded[0].Get());
    EXPECT_EQ(copy->GetVertexSize(), 5);
    EXPECT_EQ(copy->GetVertexQuantity(), 0);
    EXPECT_EQ(copy->GetChannelQuantity(), 0);
    EXPECT_EQ(copy->GetAttributes(), buffer->GetAttributes());
}

// Texture tags: none before 4.15; stored as (t + 1) mod 5 of today's value before 4.19.
TEST_F(VertexBufferTest, OlderRecordsReadTheirTags) {
    struct Case {
        StreamVersion version;
        bool hasTag;
        int32_t stored;
        int expected;
    };
    // In the rows from 4.15 to 4.18 the expected tag is (stored + 1) mod 5: 4 becomes 0, 1 becomes
    // 2, 3 becomes 4. From 4.19 on the stored number is the tag, and a 4.14 record without one
    // gives 0.
    const Case cases[] = {
        {{4, 14}, false, 0, 0}, {{4, 15}, true, 4, 0}, {{4, 17}, true, 1, 2},
        {{4, 18}, true, 3, 4},  {{4, 19}, true, 4, 4}, {{4, 31}, true, 2, 2},
    };
    for (const Case& k : cases) {
        RecordBytes record;
        // The order of these calls is the record's order: three counts, the floats, position and
        // normal channels, then the colour units and the texture units. The counts must agree with
        // each other: 3 + 2 channels make size 5, and one vertex makes 5 floats.
        record.TopLevelHeader("QOR.VertexBuffer", 1)
            .I32(5)
            .I32(1)
            .I32(5)  // size, quantity, floats
            .F32(1)
            .F32(2)
            .F32(3)
            .F32(0.5f)
            .F32(0.25f)
            .I32(3)
            .I32(0)  // position, no normal
            .I32(0)  // no colour units
            .I32(1)
            .I32(2);  // one 2-channel unit
        // Tags follow the channel counts of the texture units. A 4.14 record ends before them.
        if (k.hasTag) record.I32(k.stored);
        auto loaded = ::QOR::Test::LoadRecords(record.data, k.version);
        ASSERT_EQ(loaded.size(), 1u) << k.version.GetMinor();
        auto* buffer = static_cast<VertexBuffer*>(loaded[0].Get());
        // Starts at a value no case expects, so a call that left the tag alone would fail, also
        // for the record without a tag.
        int tag = -1;
        EXPECT_EQ(buffer->GetAttributes().GetTChannels(0, &tag), 2);
        EXPECT_EQ(tag, k.expected) << "version 4." << k.version.GetMinor();
        // The last of the five floats: texture unit 0 begins at offset 3 and its second channel is
        // at 4.
        EXPECT_EQ(buffer->TCoord(0, 0)[1], 0.25f);
    }
}

TEST_F(VertexBufferTest, DamagedCountsFailTheLoad) {
    // Builds a record whose counts can contradict each other. The arguments are the vertex size,
    // the vertex quantity, the float count, the position channels and the number of colour units;
    // there are no normals and no texture units.
    auto record = [](int32_t size, int32_t quantity, int32_t floats, int32_t p, int32_t units) {
        RecordBytes r;
        r.TopLevelHeader("QOR.VertexBuffer", 1).I32(size).I32(quantity).I32(floats);
        // Writes at most six floats whatever the count claims, so a claim of 300 runs past the end
        // of the record, and the bytes stay few.
        for (int i = 0; i < floats && i < 6; ++i) r.F32(float(i));
        r.I32(p).I32(0).I32(units).I32(0);
        return r.data;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each row breaks one rule while the rest still fits. The negative row has -3 * -2 = 6, so the
    // product alone would look right; the row with 6 position channels matches its vertex size of
    // 6, so only the limit on channels can refuse it. In the disagreeing row 3 * 2 = 6 floats are
    // due and 5 are given.
    const Case cases[] = {
        {"floats beyond the record", record(3, 100, 300, 3, 0)},
        {"counts that disagree", record(3, 2, 5, 3, 0)},
        {"negative quantity", record(-3, -2, 6, 3, 0)},
        {"layout unlike the vertex size", record(3, 2, 6, 4, 0)},
        {"channel count out of range", record(6, 1, 6, 6, 0)},
        {"huge unit count", record(3, 2, 6, 3, 1 << 30)},
        {"record cut short", record(3, 2, 6, 3, 0).substr(0, 60)},
    };
    ::QOR::Test::LogCapture log;
    // A failed load shows as an empty list, not as a partly filled buffer.
    for (const Case& k : cases) EXPECT_TRUE(::QOR::Test::LoadRecords(k.bytes).empty()) << k.what;
    // The same builder with matching numbers must load; otherwise the refusals above could come
    // from a fault in the builder.
    EXPECT_EQ(::QOR::Test::LoadRecords(record(3, 2, 6, 3, 0)).size(), 1u);  // the sound form
    // A lowered quantity with the whole array behind it: whole vertices only.
    EXPECT_EQ(::QOR::Test::LoadRecords(record(3, 1, 6, 3, 0)).size(), 1u);
    // Five floats are enough for the one vertex in use but are not a multiple of the vertex size
    // 3.
    EXPECT_TRUE(::QOR::Test::LoadRecords(record(3, 1, 5, 3, 0)).empty());
}

// Drawing fewer vertices keeps the array: the quantity goes back up to what it holds, and a
// saved buffer keeps the rest of its vertices.
TEST_F(VertexBufferTest, ALoweredQuantityKeepsTheArray) {
    // Four vertices of three floats hold 1 to 12.
    ObjectPointer<VertexBuffer> buffer = Counting(Layout(3, 0, {}, {}), 4);
    EXPECT_EQ(buffer->SetVertexQuantity(1), 1);
    EXPECT_EQ(buffer->GetVertexQuantity(), 1);
    EXPECT_EQ(buffer->GetVertexCapacity(), 4);
    // Floats 7, 8 and 9 are still in the array, but GetPosition checks its index against the
    // quantity in use, not the capacity, and answers zero outside it.
    EXPECT_EQ(buffer->GetPosition(2), Vector3f(0, 0, 0)) << "outside the vertices in use";
    const auto loaded = ::QOR::Test::LoadObjects(::QOR::Test::SaveObjects({buffer.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = static_cast<VertexBuffer*>(loaded[0].Get());
    EXPECT_EQ(copy->GetVertexQuantity(), 1);
    EXPECT_EQ(copy->GetVertexCapacity(), 4);
    // SetVertexQuantity returns the quantity it settled on: 9 is cut to the capacity of 4, and -2
    // further down is raised to 0.
    EXPECT_EQ(copy->SetVertexQuantity(9), 4);
    // Vertex 3 starts at float 9 and so holds 10, 11, 12. The loaded copy can show it only if the
    // vertices beyond the lowered quantity were saved too.
    EXPECT_EQ(copy->GetPosition(3), Vector3f(10, 11, 12));
    EXPECT_EQ(copy->SetVertexQuantity(-2), 0);
}

// ---- String tree and clones --------------------------------------------------------------

TEST_F(VertexBufferTest, StringTreeListsTheLayout) {
    ObjectPointer<VertexBuffer> buffer = Counting(Layout(3, 0, {4}, {2}), 1);
    auto tree = buffer->SaveStrings("floats");
    // The buffer is unnamed, so the angle brackets are empty. The vertex size is 3 + 4 + 2 = 9,
    // and a normal without channels is still listed.
    const std::vector<std::string> expected = {
        "QOR.VertexBuffer <>", "vertex quantity =  1", "vertex size =  9",
        "p channels = 3",      "n channels = 0",       "c units = 1",
        "c[0] channels = 4",   "t units = 1",          "t[0] channels = 2"};
    // Stops here on a mismatch, since the loop below uses the tree's line count to index the
    // expected lines.
    ASSERT_EQ(tree->GetLineQuantity(), int(expected.size()));
    for (int i = 0; i < tree->GetLineQuantity(); ++i)
        EXPECT_EQ(tree->GetLine(i), expected[size_t(i)]);
    ASSERT_EQ(tree->GetChildQuantity(), 2);
    EXPECT_EQ(tree->GetChild(1)->GetLine(0), "floats");
    // The 9 stands for the floats of the single vertex. Two more lines come with them, the first
    // being the title passed to SaveStrings.
    EXPECT_EQ(tree->GetChild(1)->GetLineQuantity(), 2 + 9);
}

TEST_F(VertexBufferTest, CloneIsEqualAndIndependent) {
    ObjectPointer<VertexBuffer> buffer = Counting(Layout(3, 3, {}, {2}), 3);
    ObjectPointer<Object> clone;
    Object::Clone(buffer.Get(), clone);
    auto* copy = DynamicCast<VertexBuffer>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // The clone must be another object, or the comparisons below would compare the buffer with
    // itself.
    ASSERT_NE(copy, buffer.Get());
    EXPECT_EQ(copy->GetAttributes(), buffer->GetAttributes());
    ASSERT_EQ(copy->GetChannelQuantity(), buffer->GetChannelQuantity());
    EXPECT_EQ(
        0, std::memcmp(copy->GetData(), buffer->GetData(), 4 * size_t(copy->GetChannelQuantity())));
    // Writes through the clone and then reads the original: a shared float array would show -7
    // there instead of 1.
    copy->Position3(0)[0] = -7.0f;
    EXPECT_EQ(buffer->Position3(0)[0], 1.0f);
}

// ---- Access --------------------------------------------------------------------------------

TEST_F(VertexBufferTest, AccessorsAddressTheLayoutsParts) {
    // A vertex has 3 + 3 + 4 + 0 + 2 = 12 floats. The empty texture unit 0 takes no room, so unit
    // 1 starts at offset 10.
    ObjectPointer<VertexBuffer> buffer = Counting(Layout(3, 3, {4}, {0, 2}), 2);
    // Vertex 1 starts at float 12: position 13.., normal 16.., colour 19.., unit 1 at 23.
    EXPECT_EQ(buffer->Position3(1)[0], 13.0f);
    EXPECT_EQ(buffer->Normal3(1)[0], 16.0f);
    EXPECT_EQ(buffer->Color3(0, 1)[0], 19.0f);
    // Vertex 1 starts at 12, unit 1 adds 10 and the second channel 1: float 23, which holds 24.
    EXPECT_EQ(buffer->TCoord(1, 1)[1], 24.0f);
    EXPECT_EQ(buffer->GetPosition(1)[0], 13.0f);
    EXPECT_EQ(buffer->ColorTuple(0, 1), buffer->Color3(0, 1));
    // The tuple accessors check both the unit and the vertex and answer null, so callers must test
    // the pointer before using it.
    EXPECT_EQ(buffer->ColorTuple(1, 0), nullptr);   // no colour unit 1
    EXPECT_EQ(buffer->ColorTuple(0, 2), nullptr);   // no vertex 2
    EXPECT_EQ(buffer->TCoordTuple(0, 0), nullptr);  // unit 0 has no channels
    EXPECT_EQ(buffer->TCoordTuple(1, -1), nullptr);
}

// ---- Conversions ---------------------------------------------------------------------------

TEST_F(VertexBufferTest, InterleavedArrayPadsMissingChannels) {
    ObjectPointer<VertexBuffer> buffer = Counting(Layout(3, 3, {}, {}), 2);
    struct Case {
        const char* what;
        Attributes layout;
        std::vector<float> expected;
    };
    // An empty requested layout stands for the buffer's own. Otherwise the request decides the
    // size of each output vertex: the last row has 3 + 0 + 3 + 2 = 8 floats per vertex, and the
    // source normals 4 5 6 and 10 11 12 are left out.
    const Case cases[] = {
        {"own layout", Attributes(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"position 4 pads 1.0, normal 4 pads 0.0",
         Layout(4, 4, {}, {}),
         {1, 2, 3, 1, 4, 5, 6, 0, 7, 8, 9, 1, 10, 11, 12, 0}},
        {"missing colour is white, missing texture unit zero",
         Layout(3, 0, {3}, {2}),
         {1, 2, 3, 1, 1, 1, 0, 0, 7, 8, 9, 1, 1, 1, 0, 0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Interleaved(*buffer, k.layout, false), k.expected) << k.what;

    // Fewer channels than the buffer has: the first ones.
    ObjectPointer<VertexBuffer> wide = Counting(Layout(4, 0, {}, {3}), 1);
    // The source vertex is position 1 2 3 4 and texture 5 6 7. Each part is cut on its own, so 4
    // and 7 drop out.
    EXPECT_EQ(Interleaved(*wide, Layout(3, 0, {}, {2}), false),
              (std::vector<float>{1, 2, 3, 5, 6}));
}

TEST_F(VertexBufferTest, PackedColourIsOneWordOfClampedBytes) {
    ObjectPointer<VertexBuffer> buffer(new VertexBuffer(Layout(3, 0, {3}, {}), 2));
    float* first = buffer->Color3(0, 0);
    first[0] = 1.0f;
    first[1] = 0.5f;
    first[2] = 0.0f;
    // Outside 0..1 each component saturates instead of spilling into its neighbours.
    float* second = buffer->Color3(0, 1);
    second[0] = 2.0f;
    second[1] = -1.0f;
    second[2] = 0.25f;

    const std::vector<float> values = Interleaved(*buffer, Layout(3, 0, {3}, {}), true);
    // Packing turns the three colour floats into one word: two vertices of 3 + 1 values make 8,
    // with the colours at 3 and 7.
    ASSERT_EQ(values.size(), 8u);
    // The word is laid out alpha, red, green, blue from the top byte down. 0.5 * 255 = 127.5 is
    // cut to 127, and the alpha the buffer lacks counts as 1.0.
    EXPECT_EQ(Bits(values[3]), 0xFFFF7F00u);  // alpha 255, red 255, green 127, blue 0
    // 2.0 clamps to 255, -1.0 to 0, and 0.25 * 255 = 63.75 is cut to 63, which is 0x3F.
    EXPECT_EQ(Bits(values[7]), 0xFFFF003Fu);

    // A four-channel request keeps the buffer's alpha.
    ObjectPointer<VertexBuffer> rgba(new VertexBuffer(Layout(0, 0, {4}, {}), 1));
    const float color[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    std::memcpy(rgba->Color3(0, 0), color, sizeof color);
    // Alpha 0.5 gives 0x7F in the top byte and blue 1.0 gives 0xFF in the lowest, so the order of
    // the bytes is checked at both ends.
    EXPECT_EQ(Bits(Interleaved(*rgba, Attributes(), true)[0]), 0x7F0000FFu);
}

TEST_F(VertexBufferTest, PlanarArrayWritesBlocksAndCanSkipColours) {
    ObjectPointer<VertexBuffer> buffer = Counting(Layout(3, 0, {2}, {1}), 2);
    // Vertex 0: p 1 2 3, c 4 5, t 6; vertex 1: p 7 8 9, c 10 11, t 12.
    struct Case {
        bool skip;
        std::vector<float> expected;
    };
    // A block holds one attribute for both vertices before the next attribute starts. Skipping
    // colours removes 2 * 2 floats and closes the gap, so the texture block moves from index 10 to
    // 6.
    const Case cases[] = {
        {false, {1, 2, 3, 7, 8, 9, 4, 5, 10, 11, 6, 12}},
        {true, {1, 2, 3, 7, 8, 9, 6, 12}},
    };
    for (const Case& k : cases) {
        int count = 0;
        // Null asks the buffer to allocate, as in Interleaved; the array then belongs to this loop
        // and is freed on each pass.
        float* array = nullptr;
        buffer->BuildPlanarArray(false, count, array, k.skip);
        const std::unique_ptr<float[]> owner(array);
        EXPECT_EQ(std::vector<float>(array, array + count), k.expected) << k.skip;
        // The count function must be given the same pack and skip choices as the build, because
        // callers size their own arrays by it.
        EXPECT_EQ(count, buffer->GetPlanarCount(false, k.skip));
    }
    // Written into the caller's array, packed: one word per vertex for the colour unit.
    std::vector<float> out(size_t(buffer->GetPlanarCount(true, false)), -1.0f);
    // The array argument is a variable the call can change, so a separate pointer is passed and
    // then compared: storage that was supplied must be used, not replaced.
    float* target = out.data();
    int count = 0;
    buffer->BuildPlanarArray(true, count, target, false);
    EXPECT_EQ(target, out.data());
    ASSERT_EQ(count, 10);
    // Six position floats come first, so the colour words are at 6 and 7 and the texture block
    // starts at 8. The two missing colour channels are the padding.
    EXPECT_EQ(Bits(out[6]), 0xFFFFFFFFu);  // 4 and 5 saturate, padding is 1.0
    EXPECT_EQ(out[8], 6.0f);
}

TEST_F(VertexBufferTest, CopyVertexNeedsEqualLayouts) {
    Attributes layout = Layout(4, 3, {4}, {0, 2});
    ObjectPointer<VertexBuffer> from = Counting(layout, 2);
    Attributes tagged = layout;
    // Tags do not change where the floats lie, so layouts that differ only in a tag still count as
    // equal for copying.
    tagged.SetTChannels(1, 2, 3);  // differs only in a tag
    ObjectPointer<VertexBuffer> to(new VertexBuffer(tagged, 3));

    ASSERT_TRUE(VertexBuffer::CopyVertex(from.Get(), 1, to.Get(), 2));
    // The position lies at offset 0, so its pointer is also the start of the vertex, and 13 = 4 +
    // 3 + 4 + 0 + 2 floats cover it whole: 14 to 26.
    EXPECT_EQ(std::vector<float>(to->Position3(2), to->Position3(2) + 13),
              std::vector<float>(from->Position3(1), from->Position3(1) + 13));

    ObjectPointer<VertexBuffer> other(new VertexBuffer(Layout(4, 3, {3}, {0, 2}), 1));
    struct Case {
        const char* what;
        const VertexBuffer* from;
        int a;
        VertexBuffer* to;
        int b;
    };
    // Each row has one reason to be refused. The row for the same buffer uses two valid, different
    // vertices, so it is the shared buffer that is refused, not the indices.
    const Case refused[] = {
        {"missing source", nullptr, 0, to.Get(), 0},
        {"missing target", from.Get(), 0, nullptr, 0},
        {"same buffer", to.Get(), 0, to.Get(), 1},
        {"source index", from.Get(), 2, to.Get(), 0},
        {"target index", from.Get(), 0, to.Get(), -1},
        {"unequal layouts", from.Get(), 0, other.Get(), 0},
    };
    for (const Case& k : refused)
        EXPECT_FALSE(VertexBuffer::CopyVertex(k.from, k.a, k.to, k.b)) << k.what;
    // A new buffer starts with zeros, and a refused copy must leave them; the source would have
    // put 1 here.
    EXPECT_EQ(other->GetData()[0], 0.0f);
}

// ---- Renderer copies -------------------------------------------------------------------------

TEST_F(VertexBufferTest, ChangesReachTheRendererCopies) {
    Attributes layout = Layout(3, 0, {}, {});
    RecordingRenderer master;
    RecordingRenderer window(&master);
    ObjectPointer<VertexBuffer> buffer(new VertexBuffer(layout, 4));

    buffer->Invalidate();  // nobody holds it: nothing happens
    EXPECT_TRUE(master.Log.empty());

    // Two renderers now hold the buffer, so one change has to reach both.
    master.LoadVertexBuffer(layout, layout, buffer.Get());
    window.LoadVertexBuffer(layout, layout, buffer.Get());
    buffer->Invalidate();  // static: every copy is dropped
    EXPECT_EQ(buffer->GetEntryQuantity(), 0);
    EXPECT_EQ(master.Log.back(), "ForgetVertexBuffer 1");
    // Compares the whole log, so the order counts too: the renderer forgets the buffer first and
    // releases its copy afterwards.
    EXPECT_EQ(window.Log,
              (std::vector<std::string>{"ForgetVertexBuffer 1", "OnReleaseVertexBuffer delete 1"}));

    // The static change dropped the copies, so the buffer is loaded again; otherwise the mode
    // change would have nothing to drop.
    master.LoadVertexBuffer(layout, layout, buffer.Get());
    // The buffer takes over the array through the unique_ptr. Its 12 floats match four vertices of
    // three.
    buffer->SetConvertedArray(std::unique_ptr<float[]>(new float[12]), 12);
    buffer->SetUpdateMode(VertexBuffer::UM_DYNAMIC);  // a new mode drops the copies too
    EXPECT_EQ(buffer->GetEntryQuantity(), 0);
    EXPECT_EQ(buffer->GetConvertedArray(), nullptr);
    EXPECT_EQ(buffer->GetConvertedCount(), 0);

    master.LoadVertexBuffer(layout, layout, buffer.Get());
    // Empties the log so that the last check sees only what the calls below record.
    master.Clear();
    // Set to true first, so that the false read after Invalidate can only come from Invalidate.
    buffer->SetDataCurrent(true);
    buffer->Invalidate();  // dynamic: the copy stays and is marked stale
    EXPECT_FALSE(buffer->IsDataCurrent());
    EXPECT_EQ(buffer->GetEntryQuantity(), 1);
    buffer->SetUpdateMode(VertexBuffer::UM_DYNAMIC);  // the same mode changes nothing
    EXPECT_TRUE(master.Log.empty());
}

// What is derived from the floats (a mesh's triangle tree) trusts the count: every way of
// writing them raises it, and reading through a constant buffer does not.
TEST_F(VertexBufferTest, EveryWritePathCountsAChange) {
    const Attributes layout = Layout(3, 3, {4}, {2});
    ObjectPointer<VertexBuffer> source = Counting(layout, 2);
    // The lambdas take a non-const buffer, so accessors with a const form as well resolve to the
    // writing one. std::function is needed because CopyVertex captures the source buffer while the
    // others capture nothing.
    const std::vector<std::pair<const char*, std::function<void(VertexBuffer&)>>> writes = {
        {"Position3", [](VertexBuffer& b) { b.Position3(1)[0] = 9.0f; }},
        {"Normal3", [](VertexBuffer& b) { b.Normal3(1)[0] = 9.0f; }},
        {"Color3", [](VertexBuffer& b) { b.Color3(0, 1)[0] = 9.0f; }},
        {"TCoord", [](VertexBuffer& b) { b.TCoord(0, 1)[0] = 9.0f; }},
        {"ColorTuple", [](VertexBuffer& b) { b.ColorTuple(0, 1)[0] = 9.0f; }},
        {"TCoordTuple", [](VertexBuffer& b) { b.TCoordTuple(0, 1)[0] = 9.0f; }},
        {"GetData", [](VertexBuffer& b) { b.GetData()[0] = 9.0f; }},
        {"SetVertexQuantity", [](VertexBuffer& b) { b.SetVertexQuantity(1); }},
        {"Invalidate", [](VertexBuffer& b) { b.Invalidate(); }},
        {"CopyVertex", [&](VertexBuffer& b) { VertexBuffer::CopyVertex(source, 0, &b, 1); }},
    };
    for (const auto& [name, write] : writes) {
        // A new buffer for each path, so that one path's change cannot hide another that fails to
        // count.
        ObjectPointer<VertexBuffer> buffer = Counting(layout, 2);
        // Read after Counting, which fills the floats through GetData and raises the count itself.
        const uint64_t before = buffer->GetChangeCount();
        write(*buffer);
        // Only a rise is required, so a path may count more than once.
        EXPECT_GT(buffer->GetChangeCount(), before) << name;
    }

    ObjectPointer<VertexBuffer> buffer = Counting(layout, 2);
    const uint64_t before = buffer->GetChangeCount();
    // The const reference matters: GetData called on the non-const buffer counts as a write, even
    // if nothing is stored.
    const VertexBuffer& reader = *buffer;
    EXPECT_EQ(reader.GetData()[0], 1.0f);
    EXPECT_EQ(reader.GetPosition(1).x, 13.0f);
    EXPECT_EQ(Interleaved(reader, layout, false).size(), 24u);
    EXPECT_EQ(buffer->GetChangeCount(), before) << "reads";
    // The buffer is the source here. Only the target of a copy changes, so the source's count must
    // stand still.
    VertexBuffer::CopyVertex(buffer, 0, source, 1);
    EXPECT_EQ(buffer->GetChangeCount(), before) << "copied from";
}

}  // namespace
}  // namespace QOR
