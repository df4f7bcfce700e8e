// TaggedVector4 inside the record of an object that holds one: its 20 bytes and the round
// trip.
#include "graphics/TaggedVector4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "object/Main.h"
#include "object/Object.h"
#include "object/Stream.h"
#include "support/LogCapture.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// A record that ends with one tagged vector.
class TaggedVectorHolder : public Object {
public:
    static const RuntimeType TYPE;
    const RuntimeType* GetType() const override { return &TYPE; }
    // The link is created for the new object before any field is read, because Load needs it to
    // pass on to the base class.
    static Object* Factory(Stream& stream) {
        auto* holder = new TaggedVectorHolder;
        holder->Load(stream, stream.CreateLink(holder));
        return holder;
    }
    // Reads in the order Save writes, base fields first. The vector's result is kept in a field so
    // that a test can check it.
    void Load(Stream& stream, StreamLink* link) override {
        Object::Load(stream, link);
        Loaded = Vector.Load(stream);
    }
    void Save(Stream& stream) const override {
        Object::Save(stream);
        Vector.Save(stream);
    }
    // Must grow with Save: the base class's size plus the 20 bytes of the vector.
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Object::GetDiskUsed(version) + TaggedVector4::DISK_USED;
    }

    TaggedVector4 Vector;
    bool Loaded = false;
};
// constinit guarantees that this is set up before any dynamic initialisation, so code running at
// start-up can already use it.
constinit const RuntimeType TaggedVectorHolder::TYPE("QOR.TaggedVectorHolder", &Object::TYPE);

QOR_STREAM_SAMPLE(TaggedVectorHolder) {
    object.SetName("holder");
    object.Vector = TaggedVector4(7, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
}

class TaggedVector4Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The AlphaState factory serves as the sign that the engine has been started, so repeated
        // set-ups do not initialise it again.
        if (!Object::FindFactory("AlphaState")) Main::Initialize();
        Object::InsertFactory(TaggedVectorHolder::TYPE.GetShortName(),
                              &TaggedVectorHolder::Factory);
    }
};

TEST_F(TaggedVector4Test, DefaultKeyIsMinusOne) {
    const TaggedVector4 vector;
    EXPECT_EQ(vector.Key, -1);
    EXPECT_EQ(vector.Value, Vector4f(0, 0, 0, 0));
}

TEST_F(TaggedVector4Test, SavesTwentyLittleEndianBytesAndLoadsBack) {
    ObjectPointer<TaggedVectorHolder> holder(new TaggedVectorHolder);
    holder->Vector = TaggedVector4(5, Vector4f(64.0f, 32.0f, 0.0f, 1.0f));
    const std::string bytes = QOR::Test::SaveObjects({holder.Get()});
    // Without 20 bytes the pointer arithmetic below would start before the buffer.
    ASSERT_GE(bytes.size(), 20u);
    // The key 5 is 05 00 00 00. The floats follow with their low byte first: 64 is 0x42800000, 32
    // is 0x42000000, 0 is all zeros and 1 is 0x3F800000.
    const unsigned char expected[20] = {0x05, 0,    0, 0, 0, 0, 0x80, 0x42, 0,    0,
                                        0x00, 0x42, 0, 0, 0, 0, 0,    0,    0x80, 0x3F};
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 20, expected, 20), 0);

    Stream stream(false);
    ASSERT_TRUE(stream.Load(bytes.data(), uint32_t(bytes.size())));
    auto* copy = DynamicCast<TaggedVectorHolder>(stream.GetObjectAt(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Loaded);
    EXPECT_EQ(copy->Vector.Key, 5);
    EXPECT_EQ(copy->Vector.Value, Vector4f(64.0f, 32.0f, 0.0f, 1.0f));

    // Cut inside the four floats: the holder's load fails instead of reading past the data.
    ::QOR::Test::LogCapture log;
    Stream shortStream(false);
    // Dropping 4 bytes removes exactly the last float.
    EXPECT_FALSE(shortStream.Load(bytes.data(), uint32_t(bytes.size() - 4)));
}

}  // namespace
}  // namespace QOR
