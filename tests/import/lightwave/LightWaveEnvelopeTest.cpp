// LightWaveEnvelope: evaluation of every span shape and behaviour (against values computed
// by tests/import/lightwave/lightwave_reference.py in double precision, which also writes the
// ENVL chunks), the edge cases of spans and wrapping, a bounded BEZ2 search, and ENVL chunks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "LightWaveFileWriter.h"
#include "import/lightwave/LightWaveChunkReader.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using namespace Test;

// Gives all keys the same shape, so a case does not depend on which end of a span the shape is
// taken from. The default behaviour 1 holds the end key's value outside the keys.
LightWaveEnvelope Envelope(std::initializer_list<std::pair<float, float>> keys, const char* shape,
                           int32_t pre = 1, int32_t post = 1) {
    LightWaveEnvelope envelope;
    for (const auto& [time, value] : keys) {
        LightWaveKey key;
        key.time = time;
        key.value = value;
        key.shape = IdOf(shape);
        envelope.InsertKey(key);
    }
    envelope.preBehavior = pre;
    envelope.postBehavior = post;
    return envelope;
}

// Compares exactly, without a tolerance, so a new case needs times and values whose arithmetic
// comes out exact in single precision.
TEST(LightWaveEnvelope, LinearAndSteppedSpansWithEveryBehaviour) {
    struct Case {
        LightWaveEnvelope envelope;
        float time;
        float value;
    };
    // Past the keys, behaviour 0 gives 0, 1 holds the end value, 2 repeats, 3 mirrors odd cycles,
    // 4 repeats with the rise of each cycle added, and 5 extends the end slope. With keys (1, 0)
    // and (3, 4) a cycle lasts 2: time 3.5 repeats as 1.5, where the value is (1.5 - 1) / 2 * 4 =
    // 1; behaviour 4 makes that 1 + 4 = 5, and mirroring reads 2.5 instead, giving 3. A stepped
    // span excludes its end, so time 2 already has the second key's value.
    const Case cases[] = {
        {Envelope({{0, 0}, {1, 10}}, "LINE"), 0.25f, 2.5f},
        {Envelope({{0, 0}, {1, 10}}, "LINE"), 1.0f, 10.0f},
        {Envelope({{0, 0}, {1, 10}}, "LINE", 1, 1), 3.0f, 10.0f},
        {Envelope({{0, 0}, {1, 10}}, "LINE", 1, 0), 3.0f, 0.0f},
        {Envelope({{0, 0}, {1, 10}}, "LINE", 1, 5), 2.0f, 20.0f},
        {Envelope({{0, 0}, {1, 10}}, "LINE", 5, 1), -1.0f, -10.0f},
        {Envelope({{1, 0}, {3, 4}}, "LINE", 1, 2), 3.5f, 1.0f},   // the value at 1.5
        {Envelope({{1, 0}, {3, 4}}, "LINE", 1, 4), 3.5f, 5.0f},   // plus one cycle of 4
        {Envelope({{1, 0}, {3, 4}}, "LINE", 1, 3), 3.5f, 3.0f},   // mirrored: at 2.5
        {Envelope({{1, 0}, {3, 4}}, "LINE", 2, 1), 0.5f, 3.0f},   // cycle -1: at 2.5
        {Envelope({{1, 0}, {3, 4}}, "LINE", 4, 1), 0.5f, -1.0f},  // minus one cycle
        {Envelope({{1, 0}, {3, 4}}, "LINE", 3, 1), 0.5f, 1.0f},   // cycle -1 is odd: at 1.5
        {Envelope({{1, 0}, {3, 4}}, "LINE", 6, 6), 0.0f, 0.0f},   // codes above 5: constant
        {Envelope({{1, 0}, {3, 4}}, "LINE", 6, 255), 9.0f, 4.0f},
        {Envelope({{0, 1}, {2, 3}}, "STEP"), 1.999f, 1.0f},
        {Envelope({{0, 1}, {2, 3}}, "STEP"), 2.0f, 3.0f},
        {Envelope({{0, 1}, {2, 3}}, "ABCD"), 1.0f, 0.0f},  // an unknown shape: the offset
        {Envelope({{0, 1}, {2, 3}}, "ABCD", 1, 4), 3.0f, 2.0f},
        {Envelope({{5, 7}}, "LINE", 0, 0), -100.0f, 7.0f},  // one key: its value
        {Envelope({}, "LINE"), 1.0f, 0.0f},
        {Envelope({{1, 2}, {1, 5}}, "LINE", 5, 5), 3.0f, 5.0f},  // no slope at one time
    };
    // Cases count from zero: "case 6" is the first one that repeats.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].envelope.Evaluate(cases[i].time), cases[i].value) << "case " << i;
}

TEST(LightWaveEnvelope, EverySpanShapeMatchesTheReferenceEvaluation) {
    // The reference values come from a script, so a machine without python3 skips the test instead
    // of failing it.
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    TempDir dir;
    // The quotes keep paths with spaces in one piece for the shell. The script leaves
    // envelopes.lwo and envelopes.txt in the directory, and both are read below.
    const std::string command = "python3 '" + std::string(QOR_TEST_SOURCE_DIR) +
                                "/import/lightwave/lightwave_reference.py' envelopes '" +
                                dir.Path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = TempDir::Read(dir / "envelopes.lwo");
    const auto object = ReadObject(bytes);
    ASSERT_TRUE(object);
    // Must hold before the loop, which indexes the envelopes by the numbers in the text file.
    ASSERT_EQ(object->envelopes.size(), 8u);
    std::istringstream lines(TempDir::Read(dir / "envelopes.txt"));
    int index = 0, checked = 0;
    double time = 0, expected = 0;
    // Extraction stops at the end of the text but also at a malformed entry, so the count of 120
    // checked values after the loop is what shows that an empty or cut-off file did not pass.
    while (lines >> index >> time >> expected) {
        ASSERT_GE(index, 1);
        ASSERT_LE(index, 8);
        // Envelope numbers start at 1 and the list at 0; comparing the stored index confirms that
        // the two run in step.
        const LightWaveEnvelope& envelope = *object->envelopes[size_t(index - 1)];
        EXPECT_EQ(envelope.index, index);
        const float value = envelope.Evaluate(float(time));
        // The expected value is in double precision and Evaluate works with floats, so the
        // tolerance grows with the size: an expected 100 allows 0.001 + 0.01 = 0.011.
        EXPECT_NEAR(value, expected, 1e-3 + 1e-4 * std::fabs(expected))
            << "envelope " << index << " at " << time;
        ++checked;
    }
    EXPECT_EQ(checked, 8 * 15);
    // The keys of the seventh envelope came in the order 2, 0, 1, 3.
    const auto& keys = object->envelopes[6]->keys;
    ASSERT_EQ(keys.size(), 4u);
    // Times 0, 1, 2, 3 in place show that the keys are kept sorted by time, whatever their order
    // in the file.
    for (size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(keys[k].time, float(k));
}

// Checks that evaluation ends and stays finite, not which value it gives, since a time curve that
// folds back has no single right point for a time.
TEST(LightWaveEnvelope, Bez2SearchEndsForAnyHandles) {
    LightWaveEnvelope envelope = Envelope({{0, 0}, {1, 1}}, "BEZ2");
    // Handles that fold the time curve back: it never comes near some times.
    float* in = envelope.keys[1].params;
    // The later key's first two floats are its incoming handle, and the earlier key's last two its
    // outgoing one; each pair is a time and a value.
    in[0] = 3.0f;
    in[1] = -2.0f;
    float* out = envelope.keys[0].params;
    out[2] = -4.0f;
    out[3] = 5.0f;
    const auto start = std::chrono::steady_clock::now();
    for (float t : {0.3f, 0.5f, 0.99f}) EXPECT_TRUE(std::isfinite(envelope.Evaluate(t))) << t;
    // Near 3e7 neighbouring floats are 2 apart, so a search that waits for a small time error may
    // never get one and needs another way to stop.
    envelope.keys[1].time = 3e7f;  // times single precision barely resolves
    // Repeating folds 9e9, which is 300 cycles out, back into the span, so that time reaches the
    // search as well.
    envelope.postBehavior = LightWaveEnvelope::BH_REPEAT;
    // The values are dropped on purpose: only the time taken matters here.
    for (float t : {1.5e7f, 2.999999e7f, 9e9f}) (void)envelope.Evaluate(t);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Takes the contents of an ENVL chunk without its ID and length, so the data starts with the
// envelope's index. The chunk reader works through the byte reader, which therefore has to outlive
// it. The result is null when the contents are rejected.
std::unique_ptr<LightWaveEnvelope> ReadEnvelope(const std::string& data) {
    ByteReader bytes(data.data(), int32_t(data.size()), true);
    LightWaveChunkReader chunk(bytes);
    return LightWaveObjectReader::ReadEnvelope(chunk);
}

TEST(LightWaveEnvelope, EnvelopeChunks) {
    // A SPAN belongs to the KEY before it. The first has one float fewer than the three of TCB,
    // the second one more than a key can hold.
    const std::string keys = SubChunk("KEY ", Fields().F4s({0, 1})) +
                             SubChunk("SPAN", Fields().Id("TCB ").F4s({0.1f, 0.2f})) +
                             SubChunk("KEY ", Fields().F4s({1, 2})) +
                             SubChunk("SPAN", Fields().Id("HERM").F4s({1, 2, 3, 4, 5}));
    // An index of 70000 is above 0xFEFF and so takes the long form, the bytes FF 01 11 70. The
    // unknown ZZZZ has an odd length and stands before the keys, so they are found only if it is
    // passed over together with its pad byte.
    const auto envelope = ReadEnvelope(Fields().VX(70000).Raw(
        SubChunk("TYPE", Fields().U2(0x0303)) + SubChunk("PRE ", Fields().U2(2)) +
        SubChunk("POST", Fields().U2(3)) + SubChunk("NAME", Fields().S0("Position.Z")) +
        SubChunk("CHAN", Fields().S0("Noise").U2(1).Raw("ab")) + SubChunk("ZZZZ", "x") + keys));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->index, 70000);
    EXPECT_EQ(envelope->type, 0x0303);
    EXPECT_EQ(envelope->preBehavior, 2);
    EXPECT_EQ(envelope->postBehavior, 3);
    EXPECT_EQ(envelope->name, "Position.Z");
    ASSERT_EQ(envelope->channelFilters.size(), 1u);
    EXPECT_EQ(envelope->channelFilters[0].name, "Noise");
    EXPECT_EQ(envelope->channelFilters[0].flags, 1);
    ASSERT_EQ(envelope->keys.size(), 2u);
    const LightWaveKey& tcb = envelope->keys[0];
    EXPECT_EQ(tcb.shape, LightWaveId("TCB "));
    // The second float of the span; the third, the bias, was not written and stays 0.
    EXPECT_EQ(tcb.continuity, 0.2f);
    EXPECT_EQ(tcb.bias, 0.0f);  // a float the span lacks
    const LightWaveKey& hermite = envelope->keys[1];
    EXPECT_EQ(hermite.params[3], 4.0f);  // at most four floats

    // Four zero bytes before the first sub-chunk's ID are passed over.
    const auto padded = ReadEnvelope(Fields().VX(1).U4(0).Raw(keys));
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->keys.size(), 2u);

    // Each malformed envelope below gives null rather than a partly filled result.
    EXPECT_FALSE(ReadEnvelope(Fields().VX(1).Raw(SubChunk("SPAN", Fields().Id("LINE")))))
        << "a span before any key";
    EXPECT_FALSE(ReadEnvelope(Fields().VX(1).Raw(SubChunk("KEY ", Fields().F4(0)))))
        << "a key without its value";
    // The length says 12 bytes, but only the 8 of two floats follow.
    EXPECT_FALSE(ReadEnvelope(Fields().VX(1).Id("KEY ").U2(12).F4s({0, 1})))
        << "a sub-chunk past the envelope";
    EXPECT_FALSE(ReadEnvelope(Fields().VX(1).Str())) << "no sub-chunk";
}

}  // namespace
}  // namespace QOR
