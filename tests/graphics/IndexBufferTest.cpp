// Index buffers: the smallest index width, its record in each width and in the older form
// without a width, damaged records, the 16-bit copy, string trees, clones, and the change
// count every write path raises.
#include "graphics/IndexBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "object/StringTree.h"
#include "support/LogCapture.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using Test::RecordBytes;

// Sizes the buffer from the list, then writes each index through the mutable GetIndices(). Those
// writes raise the change count, so a test that measures the count must read its starting value
// after Make returns. An empty list gives a buffer of quantity 0 and the loop never runs.
ObjectPointer<IndexBuffer> Make(const std::vector<int32_t>& indices) {
    ObjectPointer<IndexBuffer> buffer(new IndexBuffer(int(indices.size())));
    for (size_t i = 0; i < indices.size(); ++i) buffer->GetIndices()[i] = indices[i];
    return buffer;
}

ObjectPointer<IndexBuffer> MakeEmptyBuffer() { return new IndexBuffer(0); }
// Two-byte indices.
ObjectPointer<IndexBuffer> MakeFilledBuffer() { return Make({0, 1, 300, 2}); }
// The constant exists for its initializer: registration happens during static initialization,
// before any test runs. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool INDEX_BUFFER_SAMPLE =
    Test::RegisterStreamSample<IndexBuffer>(&MakeEmptyBuffer, &MakeFilledBuffer);

// Takes the buffer by constant reference so that the const GetIndices() is chosen, which leaves
// the change count alone. It copies the indices in use, not the whole capacity, so indices beyond
// a lowered quantity do not show up.
std::vector<int32_t> Indices(const IndexBuffer& buffer) {
    const int32_t* data = buffer.GetIndices();
    return std::vector<int32_t>(data, data + buffer.GetIndexQuantity());
}

class IndexBufferTest : public testing::Test {
protected:
    void SetUp() override { ::QOR::Test::EnsureFactories(); }
};

// Each set of indices gives its width, streams in that width and reads back unchanged.
TEST_F(IndexBufferTest, WidthDecidesTheRecord) {
    // The cases sit on both sides of each limit: 255 still fits one byte and 256 needs two, 65535
    // still fits two and 65536 needs four. The largest index decides wherever it stands in the
    // list, and an empty list counts as width 1.
    struct Case {
        std::vector<int32_t> indices;
        int width;
    };
    const Case cases[] = {
        {{}, 1},         {{0, 1, 255}, 1}, {{0, 256}, 2},
        {{65535, 7}, 2}, {{65536, 3}, 4},  {{300, 65536, 5}, 4},
    };
    for (const Case& k : cases) {
        ObjectPointer<IndexBuffer> buffer = Make(k.indices);
        EXPECT_EQ(buffer->GetIndexWidth(), k.width);
        const std::string bytes = ::QOR::Test::SaveObjects({buffer.Get()});
        const StreamVersion current;
        // The qualified call gives the size of the base part alone, so the difference is what
        // IndexBuffer itself adds. For {300, 65536, 5} that is 4 bytes of quantity, 4 of width and
        // 3 * 4 of indices, 20 in all.
        const uint64_t record = buffer->GetDiskUsed(current) - buffer->Object::GetDiskUsed(current);
        EXPECT_EQ(record, 8 + uint64_t(k.width) * k.indices.size());
        // The record ends the buffer: quantity, width, then the indices in that width.
        RecordBytes tail;
        tail.I32(int32_t(k.indices.size())).I32(k.width);
        // Exactly one of the three branches runs for a given width, so the expected bytes are
        // built independently of the buffer's own writer.
        for (int32_t index : k.indices) {
            if (k.width == 1) tail.U8(uint8_t(index));
            if (k.width == 2) tail.U16(uint16_t(index));
            if (k.width == 4) tail.I32(index);
        }
        // Must stop the test when it fails: the sizes are unsigned, and the subtraction in the
        // next check would wrap around on a stream shorter than the tail.
        ASSERT_GE(bytes.size(), tail.data.size());
        EXPECT_EQ(bytes.substr(bytes.size() - tail.data.size()), tail.data);

        auto loaded = ::QOR::Test::LoadObjects(bytes);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(Indices(*static_cast<IndexBuffer*>(loaded[0].Get())), k.indices);
    }
}

TEST_F(IndexBufferTest, OlderRecordHasNoWidth) {
    RecordBytes record;
    // Here the quantity 3 is followed directly by the indices, each a full int32. Read as a
    // current record, the 7 would be taken for the width, so the load has to be told version 4.9.
    record.TopLevelHeader("QOR.IndexBuffer", 1).I32(3).I32(7).I32(70000).I32(2);
    auto loaded = ::QOR::Test::LoadRecords(record.data, StreamVersion(4, 9));
    ASSERT_EQ(loaded.size(), 1u);
    auto* buffer = static_cast<IndexBuffer*>(loaded[0].Get());
    EXPECT_EQ(Indices(*buffer), (std::vector<int32_t>{7, 70000, 2}));
    // The size follows the version asked for, not the one the buffer was loaded from: 4 bytes of
    // quantity and 3 * 4 of indices, with no width field and no narrowing.
    EXPECT_EQ(
        buffer->GetDiskUsed(StreamVersion(4, 9)) - buffer->Object::GetDiskUsed(StreamVersion(4, 9)),
        4u + 12u);
}

TEST_F(IndexBufferTest, RecordsWidenWithoutSign) {
    // Width 2 holds 65535, read back as 65535 and not -1; an unknown width reads int32.
    RecordBytes wide;
    wide.TopLevelHeader("QOR.IndexBuffer", 1).I32(2).I32(2).U16(65535).U16(1);
    RecordBytes odd;
    // Width 3 is none of 1, 2 and 4. The load does not fail on it but takes four bytes per index,
    // which is why 123456 comes back whole.
    odd.TopLevelHeader("QOR.IndexBuffer", 1).I32(1).I32(3).I32(123456);
    RecordBytes bytes;
    // The one-byte counterpart: 255 has its top bit set and would come back as -1 if the byte were
    // widened as a signed value.
    bytes.TopLevelHeader("QOR.IndexBuffer", 1).I32(2).I32(1).U8(255).U8(0);

    auto a = ::QOR::Test::LoadRecords(wide.data);
    auto b = ::QOR::Test::LoadRecords(odd.data);
    auto c = ::QOR::Test::LoadRecords(bytes.data);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(Indices(*static_cast<IndexBuffer*>(a[0].Get())), (std::vector<int32_t>{65535, 1}));
    EXPECT_EQ(Indices(*static_cast<IndexBuffer*>(b[0].Get())), (std::vector<int32_t>{123456}));
    EXPECT_EQ(Indices(*static_cast<IndexBuffer*>(c[0].Get())), (std::vector<int32_t>{255, 0}));
}

TEST_F(IndexBufferTest, DamagedRecordsFailTheLoad) {
    ::QOR::Test::LogCapture log;
    // Built in a lambda so the list can be const while one RecordBytes is reused. emplace_back
    // copies the record, and r = {} empties it before the next case is written.
    const std::vector<std::pair<const char*, RecordBytes>> cases = [] {
        std::vector<std::pair<const char*, RecordBytes>> c;
        RecordBytes r;
        // Claims 1000 indices of 4 bytes, 4000 in all, but only 4 bytes follow. The load has to
        // fail rather than return a partly filled buffer.
        r.TopLevelHeader("QOR.IndexBuffer", 1).I32(1000).I32(4).I32(1);
        c.emplace_back("more indices than bytes", r);
        r = {};
        r.TopLevelHeader("QOR.IndexBuffer", 1).I32(-1).I32(1);
        c.emplace_back("negative quantity", r);
        r = {};
        r.TopLevelHeader("QOR.IndexBuffer", 1).I32(2);
        c.emplace_back("no width", r);
        return c;
    }();
    for (const auto& [what, record] : cases)
        EXPECT_TRUE(::QOR::Test::LoadRecords(record.data).empty()) << what;
    // The control case: the same header and field order with a quantity that matches the data. It
    // shows that the records above fail because of their damage and not because of the way they
    // are built. The 1000 is an index value here, not a quantity.
    RecordBytes sound;
    sound.TopLevelHeader("QOR.IndexBuffer", 1).I32(1).I32(4).I32(1000);
    EXPECT_EQ(::QOR::Test::LoadRecords(sound.data).size(), 1u);
}

// A width asked for once must not survive a change that needs a wider one.
TEST_F(IndexBufferTest, WidthFollowsChangedIndices) {
    ObjectPointer<IndexBuffer> buffer = Make({1, 2, 3});
    EXPECT_EQ(buffer->GetIndexWidth(), 1);
    // The order matters. The pointer is taken first, then the width is asked for again, so no call
    // on the buffer announces the write that follows.
    int32_t* indices = buffer->GetIndices();
    EXPECT_EQ(buffer->GetIndexWidth(), 1);
    indices[1] = 70000;  // written through a pointer kept across the request
    // The save has to find the width from the indices themselves. With the earlier answer of 1,
    // the value 70000 would be cut to its low byte, 112.
    auto loaded = ::QOR::Test::LoadObjects(::QOR::Test::SaveObjects({buffer.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(Indices(*static_cast<IndexBuffer*>(loaded[0].Get())),
              (std::vector<int32_t>{1, 70000, 3}));
    // After a write through a kept pointer this call is what makes GetIndexWidth() look at the
    // indices again.
    buffer->InvalidateIndexWidth();
    EXPECT_EQ(buffer->GetIndexWidth(), 4);
    // No InvalidateIndexWidth() is needed here, because taking the mutable pointer already drops
    // the known width. The indices are now 1, 300 and 3, so the width also shrinks again, from 4
    // to 2.
    buffer->GetIndices()[1] = 300;
    EXPECT_EQ(buffer->GetIndexWidth(), 2);
}

// Drawing fewer indices keeps the array; a save keeps the indices in use.
TEST_F(IndexBufferTest, TheQuantityMovesWithinTheArray) {
    ObjectPointer<IndexBuffer> buffer = Make({1, 2, 300});
    // SetIndexQuantity returns the quantity that took effect, held between 0 and the capacity: of
    // the three requests here, 2 stays 2, 7 becomes 3 and -1 becomes 0.
    EXPECT_EQ(buffer->SetIndexQuantity(2), 2);
    EXPECT_EQ(buffer->GetIndexWidth(), 1) << "the width of the indices in use";
    EXPECT_EQ(buffer->SetIndexQuantity(7), 3);
    EXPECT_EQ(buffer->GetIndexWidth(), 2);
    EXPECT_EQ(buffer->SetIndexQuantity(-1), 0);
    EXPECT_EQ(buffer->GetIndexCapacity(), 3);
    // Raising the quantity again after it was 0 brings the old indices back, since lowering it did
    // not erase them.
    buffer->SetIndexQuantity(2);
    auto loaded = ::QOR::Test::LoadObjects(::QOR::Test::SaveObjects({buffer.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = static_cast<IndexBuffer*>(loaded[0].Get());
    EXPECT_EQ(Indices(*copy), (std::vector<int32_t>{1, 2}));
    // The loaded array is only as long as the saved quantity. The unused 300 was not written, so
    // the copy cannot be raised back to three indices.
    EXPECT_EQ(copy->GetIndexCapacity(), 2);
}

TEST_F(IndexBufferTest, ShortCopyKeepsTheLow16Bits) {
    // 65536 + 9 is 0x10009, whose low 16 bits are 9. The copy cuts such an index without reporting
    // it, so a caller must check the width first if the indices may exceed 65535.
    ObjectPointer<IndexBuffer> buffer = Make({0, 65535, 65536 + 9});
    auto shorts = buffer->GetShortIndices();
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(shorts[0], 0);
    EXPECT_EQ(shorts[1], 65535);
    EXPECT_EQ(shorts[2], 9);
    // An empty buffer gives a null pointer, not an array of length zero, so callers must test the
    // result before using it.
    EXPECT_EQ(Make({})->GetShortIndices(), nullptr);
}

TEST_F(IndexBufferTest, StringTreeAndClone) {
    ObjectPointer<IndexBuffer> buffer = Make({4, 5});
    auto tree = buffer->SaveStrings("indices");
    EXPECT_EQ(tree->GetLineQuantity(), 1);
    ASSERT_EQ(tree->GetChildQuantity(), 2);
    // The array's own node carries the label passed to SaveStrings as its first line. With two
    // indices it has four lines, and the last one shows position 1 with its value 5.
    const StringTree* array = tree->GetChild(1);
    ASSERT_EQ(array->GetLineQuantity(), 4);
    EXPECT_EQ(array->GetLine(0), "indices");
    EXPECT_EQ(array->GetLine(3), "1:  5");

    ObjectPointer<Object> clone;
    Object::Clone(buffer.Get(), clone);
    auto* copy = DynamicCast<IndexBuffer>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Indices(*copy), (std::vector<int32_t>{4, 5}));
    // Writing to the clone must leave the original at 4, which holds only if the two do not share
    // one array.
    copy->GetIndices()[0] = 9;
    EXPECT_EQ(buffer->GetIndices()[0], 4);
}

// What is derived from the indices (a mesh's triangle tree) trusts the count: every way of
// writing them raises it, and reading through a constant buffer does not.
TEST_F(IndexBufferTest, EveryWritePathCountsAChange) {
    // Each write is paired with its name so that a failure says which path did not count. A new
    // way of changing the indices belongs in this list.
    const std::vector<std::pair<const char*, std::function<void(IndexBuffer&)>>> writes = {
        {"GetIndices", [](IndexBuffer& b) { b.GetIndices()[0] = 7; }},
        {"SetIndexQuantity", [](IndexBuffer& b) { b.SetIndexQuantity(2); }},
        {"InvalidateIndexWidth", [](IndexBuffer& b) { b.InvalidateIndexWidth(); }},
    };
    for (const auto& [name, write] : writes) {
        // A fresh buffer for each write keeps one path's change from hiding another's. The count
        // is only required to grow, not to grow by one.
        ObjectPointer<IndexBuffer> buffer = Make({0, 1, 2});
        const uint64_t before = buffer->GetChangeCount();
        write(*buffer);
        EXPECT_GT(buffer->GetChangeCount(), before) << name;
    }
    ObjectPointer<IndexBuffer> buffer = Make({0, 1, 2});
    const uint64_t before = buffer->GetChangeCount();
    // The constant reference selects the const overloads. Calling GetIndices() through the
    // non-const pointer would itself raise the count, even if nothing were written.
    const IndexBuffer& reader = *buffer;
    EXPECT_EQ(Indices(reader), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(reader.GetIndexWidth(), 1);
    EXPECT_NE(reader.GetShortIndices(), nullptr);
    EXPECT_EQ(buffer->GetChangeCount(), before);
}

}  // namespace
}  // namespace QOR
