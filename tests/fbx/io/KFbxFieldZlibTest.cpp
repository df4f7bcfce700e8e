// The array codec: every way of feeding entries (packed, gathered, one by one, byte-swapped)
// inflates back to the elements, and the codec stops where a consumer or a stream fails.
#include "fbx/io/KFbxFieldZlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/Deflate.h"

namespace QOR::Fbx {
namespace {

// Keeps everything it is given, or at most limit bytes.
class Collector : public KFbxFieldZlibConsumer {
public:
    // Without a limit it accepts everything; with one it stands in for an output that fills up.
    explicit Collector(size_t limit = SIZE_MAX) : mLimit(limit) {}
    int Consume(const void* bytes, int count) override {
        // The stored size never exceeds the limit, so the subtraction cannot wrap. A result below
        // count tells the codec that the consumer has refused bytes.
        const size_t taken = std::min(size_t(count), mLimit - bytes_.size());
        bytes_.append(static_cast<const char*>(bytes), taken);
        return int(taken);
    }
    std::string bytes_;

private:
    size_t mLimit;
};

// size must be the exact inflated size: the buffer has no spare room and must end up full. The
// codec must also report the whole stream as consumed.
std::string Inflated(const std::string& stream, size_t size) {
    std::string out(size, '\0');
    KFbxFieldZlibCodec codec;
    KFbxFieldZlibBufferConsumer consumer(out.data(), out.size());
    EXPECT_EQ(codec.Inflate(consumer, stream.data(), stream.size()), int64_t(stream.size()));
    EXPECT_EQ(consumer.GetFill(), size);
    return out;
}

// The cases vary entry size, gaps and byte order to reach the different ways of feeding the
// compressor, then compare each element with its place in the source.
TEST(KFbxFieldZlibTest, EveryFeedInflatesToTheEntries) {
    const struct {
        const char* label;
        int entries;
        int valuesPerEntry;
        int strideValues;  // values from one entry to the next
        bool swap;
    } cases[] = {{"packed", 5000, 3, 3, false},
                 {"gathered entries", 3000, 3, 4, false},
                 {"large entries one by one", 20, 200, 256, false},
                 {"byte-swapped", 3000, 3, 4, true},
                 {"no entries", 0, 1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One spare element keeps data() from being null in the case without entries. Values in
        // the gaps differ from their neighbours, so copying a gap by mistake would show up.
        std::vector<double> source(size_t(c.entries) * size_t(c.strideValues) + 1);
        for (size_t i = 0; i < source.size(); ++i) source[i] = double(i) * 1.25;
        KFbxFieldZlibCodec codec;
        codec.SetLevel(12);
        EXPECT_EQ(codec.GetLevel(), 3) << "levels outside 0 to 9 are ignored";
        codec.SetLevel(9);
        Collector out;
        const int64_t produced = codec.Compress(out, source.data(), c.entries, c.valuesPerEntry,
                                                c.strideValues * 8, 8, c.swap);
        ASSERT_EQ(produced, int64_t(out.bytes_.size()));
        const std::string elements =
            Inflated(out.bytes_, size_t(c.entries) * size_t(c.valuesPerEntry) * 8);
        for (int e = 0; e < c.entries; ++e)
            for (int v = 0; v < c.valuesPerEntry; ++v) {
                uint8_t bytes[8];
                std::memcpy(bytes,
                            &elements[(size_t(e) * size_t(c.valuesPerEntry) + size_t(v)) * 8], 8);
                // Reversing all eight bytes undoes the swap, because it was made within each
                // element and not across an entry.
                if (c.swap) std::reverse(bytes, bytes + 8);
                double value;
                std::memcpy(&value, bytes, 8);
                ASSERT_EQ(value, source[size_t(e) * size_t(c.strideValues) + size_t(v)]);
            }
    }
    // For eight-byte values the boundary lies between 1016 and 1024 bytes.
    EXPECT_FALSE(KFbxFieldZlibCodec::ShouldCompress(127, 1, 8));
    EXPECT_TRUE(KFbxFieldZlibCodec::ShouldCompress(128, 1, 8));
}

TEST(KFbxFieldZlibTest, FailuresStopTheCodec) {
    std::vector<float> values(100000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 977) / 7.0f;
    // One codec serves all the calls below, so a failure must not spoil the next call; the last
    // Inflate has to succeed after several failed ones.
    KFbxFieldZlibCodec codec;
    Collector refusing(100);
    EXPECT_LT(codec.Compress(refusing, values.data(), 100000, 1, 0, 4), 0)
        << "a consumer that takes less";
    // A null source with one entry to read is an error, unlike the case of no entries above.
    EXPECT_LT(codec.Compress(refusing, nullptr, 1, 1, 0, 4), 0);

    const std::string stream = QOR::Test::Deflate(std::string(200000, 'z'));
    std::string out(200000, '\0');
    KFbxFieldZlibBufferConsumer small(out.data(), 1000);
    EXPECT_LT(codec.Inflate(small, stream.data(), stream.size()), 0) << "output beyond the buffer";
    KFbxFieldZlibBufferConsumer whole(out.data(), out.size());
    // A zlib stream ends in a four-byte checksum, so taking three bytes away can leave every data
    // byte readable and the end still unconfirmed.
    EXPECT_LE(codec.Inflate(whole, stream.data(), stream.size() - 3), 0) << "a stream cut short";
    std::string garbage = stream;
    // The second byte belongs to the two-byte zlib header, which carries its own check.
    garbage[1] ^= 0x55;
    KFbxFieldZlibBufferConsumer again(out.data(), out.size());
    EXPECT_LT(codec.Inflate(again, garbage.data(), garbage.size()), 0) << "a bad header";
    KFbxFieldZlibBufferConsumer trailing(out.data(), out.size());
    const std::string longer = stream + "extra";
    EXPECT_EQ(codec.Inflate(trailing, longer.data(), longer.size()), int64_t(stream.size()))
        << "what follows the stream is not consumed";
    // A null pointer takes nothing, even with room for the three bytes.
    EXPECT_EQ(KFbxFieldZlibBufferConsumer(out.data(), 4).Consume(nullptr, 3), 0);
}

}  // namespace
}  // namespace QOR::Fbx
