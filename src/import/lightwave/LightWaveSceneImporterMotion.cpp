// LightWaveSceneImporter: motion blocks into channel tables, channels into envelopes, the
// first-key pose of an item and the keyframe controller that replays its motion, by key
// times or sampled at every frame.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "animation/KeyframeController.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "media/MediaManager.h"
#include "object/SharedArray.h"
#include "scene/Node.h"
#include "shading/LightingAtom.h"

namespace QOR {

namespace {

// Reads motion text line by line into channels, and turns these into envelopes that can be
// evaluated at any time. A channel's position in the table gives its meaning: 0 to 2 are position,
// 3 to 5 heading, pitch and bank, 6 to 8 scale. ApplyFirstKeys sets a still pose straight from the
// channels, while AttachMotion goes through envelopes to BuildKeyframeController, which samples
// them with SampleMotion. That builder leaves its result in m_currentController, so
// ApplySectionLookAhead has to run after it and before another item's motion is built.
constexpr uint32_t SHAPES[] = {LightWaveId("TCB "), LightWaveId("HERM"), LightWaveId("BEZI"),
                               LightWaveId("LINE"), LightWaveId("STEP"), LightWaveId("BEZ2")};

// Motion channel values at one time: position, heading, pitch, bank, scale.
struct MotionSample {
    Vector3f translation{0.0f, 0.0f, 0.0f};
    // Raw channel values, kept beside the quaternion so that HasRotation can test for rest
    // exactly, without the signs SampleMotion applies.
    float angles[3] = {0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
    Quaternionf rotation{1.0f, 0.0f, 0.0f, 0.0f};

    bool HasTranslation() const {
        return translation.x != 0.0f || translation.y != 0.0f || translation.z != 0.0f;
    }
    bool HasRotation() const { return angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f; }
    bool HasScale() const { return scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f; }
};

// -a, with a zero kept as +0.
float Negated(float a) { return a == 0.0f ? 0.0f : -a; }

Quaternionf AxisQuaternion(const Vector3f& axis, float angle) {
    Quaternionf q;
    q.FromAxisAngle(axis, angle);
    return q;
}

MotionSample SampleMotion(const LightWaveSceneImporter::EnvelopeList& envelopes, float time,
                          bool swapZ) {
    MotionSample sample;
    // Channels that are missing keep their rest value, so six envelopes give a scale of 1, 1, 1.
    // Envelopes past the ninth are not read.
    float values[9] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    const size_t count = std::min<size_t>(envelopes.size(), 9);
    for (size_t i = 0; i < count; ++i) values[i] = envelopes[i]->Evaluate(time);
    sample.translation = Vector3f(values[0], values[1], swapZ ? Negated(values[2]) : values[2]);
    sample.angles[0] = values[3];
    sample.angles[1] = values[4];
    sample.angles[2] = values[5];
    sample.scale = Vector3f(values[6], values[7], values[8]);
    // Heading and pitch turn the opposite way to their channel values, bank does not. Signs and
    // order must match the matrices in ApplyFirstKeys, or the first pose and the replayed motion
    // would differ.
    sample.rotation = AxisQuaternion(Vector3f(0.0f, 1.0f, 0.0f), Negated(values[3])) *
                      AxisQuaternion(Vector3f(1.0f, 0.0f, 0.0f), Negated(values[4])) *
                      AxisQuaternion(Vector3f(0.0f, 0.0f, 1.0f), values[5]);
    return sample;
}

// The quaternion on the side of the previous one.
void KeepHemisphere(Quaternionf& rotation, const Quaternionf* previous) {
    // q and -q are the same rotation, but blending between opposite signs takes the long way
    // round. A dot product of -0.9 becomes 0.9 after the change of sign.
    if (previous && rotation.Dot(*previous) < 0.0f) rotation = rotation * -1.0f;
}

}  // namespace

// ---- Motion blocks -------------------------------------------------------------------------

int32_t LightWaveSceneImporter::ReadMotion(LightWaveChannelTable& table, int32_t& announced) {
    FreeChannels(table);
    announced = 0;
    Tokens tokens;
    if (!ReadTokens(tokens) || tokens.size() < 2 || tokens[0] != "NumChannels") return 0;
    announced = std::max(std::atoi(tokens[1].c_str()), 0);
    // The result is not needed here: on failure the table receives no channels, so the caller can
    // see, for instance, 9 announced and 0 returned.
    ReadChannels(announced, table, true);
    return table.Count();
}

bool LightWaveSceneImporter::ReadChannels(int32_t count, LightWaveChannelTable& table,
                                          bool expectChannelLine) {
    FreeChannels(table);
    // Channels are collected locally and moved into the table only once all have been read, so an
    // error halfway never leaves a partial table.
    std::vector<LightWaveChannel> channels;
    for (int32_t i = 0; i < count; ++i) {
        LightWaveChannel channel;
        if (!ReadChannel(i, channel, expectChannelLine)) return false;
        channels.push_back(std::move(channel));
    }
    table.channels = std::move(channels);
    return true;
}

// Expects an optional "Channel n" line, "{ Envelope", the key count, one line a key, "Behaviors",
// then either "}" or a "{ ChannelHandler" block followed by "}". The first line that does not fit
// ends the read with false.
bool LightWaveSceneImporter::ReadChannel(int32_t index, LightWaveChannel& channel,
                                         bool expectChannelLine) {
    Tokens tokens;
    if (expectChannelLine) {
        // The number on the line must equal the channel's position, because later code tells
        // channels apart by position alone.
        if (!ReadTokens(tokens) || tokens.size() < 2 || tokens[0] != "Channel" ||
            std::atoi(tokens[1].c_str()) != index)
            return false;
    }
    if (!ReadTokens(tokens) || tokens.size() < 2 || tokens[0] != "{" || tokens[1] != "Envelope")
        return false;
    if (!ReadTokens(tokens)) return false;
    const int32_t keyCount = std::atoi(tokens[0].c_str());
    // A channel without keys is an error, and so is a count that is not a number, since atoi then
    // gives 0.
    if (keyCount < 1) return false;
    // Keys come one a line, so the count cannot pass the text: nothing is reserved for it.
    for (int32_t k = 0; k < keyCount; ++k) {
        if (!ReadTokens(tokens) || tokens.size() < 4 || tokens[0] != "Key") return false;
        LightWaveChannelKey key;
        key.value = float(std::atof(tokens[1].c_str()));
        key.time = float(std::atof(tokens[2].c_str()));
        key.shape = std::atoi(tokens[3].c_str());
        // Value, time and shape are required, the six parameters are not: a line of seven tokens
        // fills params 0 to 2 and leaves the others at their defaults.
        for (size_t p = 0; p < 6 && p + 4 < tokens.size(); ++p)
            key.params[p] = float(std::atof(tokens[p + 4].c_str()));
        channel.keys.push_back(key);
    }
    if (!ReadTokens(tokens) || tokens.size() < 3 || tokens[0] != "Behaviors") return false;
    channel.preBehavior = std::atoi(tokens[1].c_str());
    channel.postBehavior = std::atoi(tokens[2].c_str());
    if (!ReadTokens(tokens)) return false;
    if (tokens[0] == "}") return true;
    if (tokens.size() < 2 || tokens[0] != "{" || tokens[1] != "ChannelHandler") return false;
    // The handler's content is skipped. Only a line holding a lone "}" ends it, so a brace among
    // other tokens does not; running out of lines is a failure.
    for (;;) {
        if (!ReadTokens(tokens)) return false;
        if (tokens.size() == 1 && tokens[0] == "}") break;
    }
    // The loop used up the handler's own brace, so one more must close the envelope.
    return ReadTokens(tokens) && tokens[0] == "}";
}

// Makes one envelope for each channel in the same order, so the index keeps its meaning for
// SampleMotion. The returned list owns the envelopes.
LightWaveSceneImporter::EnvelopeList LightWaveSceneImporter::ChannelsToEnvelopes(
    const LightWaveChannelTable& table) {
    EnvelopeList envelopes;
    for (int32_t i = 0; i < table.Count(); ++i) {
        const LightWaveChannel& channel = table.channels[size_t(i)];
        auto envelope = std::make_unique<LightWaveEnvelope>();
        envelope->index = i;
        envelope->preBehavior = channel.preBehavior;
        envelope->postBehavior = channel.postBehavior;
        for (const LightWaveChannelKey& source : channel.keys) {
            LightWaveKey key;
            key.value = source.value;
            key.time = source.time;
            // A shape number outside the table is treated as shape 0, parameters included: shape 7
            // becomes a TCB key with tension, continuity and bias from params 0 to 2.
            const bool known = source.shape >= 0 && source.shape < 6;
            key.shape = known ? SHAPES[source.shape] : SHAPES[0];
            if (!known || source.shape == 0) {
                key.tension = source.params[0];
                key.continuity = source.params[1];
                key.bias = source.params[2];
            } else if (source.shape == 1 || source.shape == 2 || source.shape == 5) {
                std::copy(source.params, source.params + 4, key.params);
            }
            envelope->InsertKey(key);
        }
        envelopes.push_back(std::move(envelope));
    }
    return envelopes;
}

// ---- First keys and controllers ------------------------------------------------------------

void LightWaveSceneImporter::ApplyFirstKeys(const LightWaveChannelTable& table,
                                            Spatial* item) const {
    // The channel count decides how much is set: fewer than 3 leave the item untouched, 3 to 5 set
    // the position, 6 to 8 add the rotation, and 9 or more add the scale.
    if (!item || table.Count() < 3) return;
    // Takes the key listed first, whatever its time.
    const auto first = [&table](int i) {
        const LightWaveChannel& channel = table.channels[size_t(i)];
        return channel.keys.empty() ? 0.0f : channel.keys.front().value;
    };
    const bool swapZ = MediaManager::GetBoolPref("LW_SWAP_Z_COORDINATE");
    Transformation& local = item->Local;
    local.SetTranslate(Vector3f(first(0), first(1), swapZ ? Negated(first(2)) : first(2)));
    if (table.Count() >= 6) {
        const Matrix3f heading(Vector3f(0.0f, 1.0f, 0.0f), Negated(first(3)));
        const Matrix3f pitch(Vector3f(1.0f, 0.0f, 0.0f), Negated(first(4)));
        const Matrix3f bank(Vector3f(0.0f, 0.0f, 1.0f), first(5));
        local.SetRotate(heading * pitch * bank);
    }
    if (table.Count() >= 9) {
        const float sx = first(6), sy = first(7), sz = first(8);
        if (DynamicCast<Node>(item)) {
            // A node gets one scale for all axes, the mean of the three: 2, 2 and 5 give 3. A mean
            // of 0 is passed over, as it would collapse everything below the node.
            const float mean = (sx + sy + sz) / 3.0f;
            if (mean != 1.0f && mean != 0.0f) local.SetUniformScale(mean);
        } else {
            local.SetScale(Vector3f(sx, sy, sz));
        }
    }
}

void LightWaveSceneImporter::AttachMotion(const LightWaveChannelTable& table, Spatial* item) {
    const EnvelopeList envelopes = ChannelsToEnvelopes(table);
    if (envelopes.empty()) return;
    // A null item is caught inside the builder, which then returns null, so the item is used below
    // only when it exists.
    ObjectPointer<KeyframeController> controller = BuildKeyframeController(item, envelopes);
    if (controller) item->AttachController(controller);
}

// Fills a controller in one of two ways: with keys at the times found in the envelopes, or with
// baked arrays holding a sample a frame. Both take their values from SampleMotion.
ObjectPointer<KeyframeController> LightWaveSceneImporter::BuildKeyframeController(
    Spatial* item, const EnvelopeList& envelopes) {
    const bool animated = std::any_of(envelopes.begin(), envelopes.end(),
                                      [](const auto& e) { return e->keys.size() > 1; });
    // Channels with a single key never change, so there is nothing to replay. This return leaves
    // m_currentController on an earlier item, a case ApplySectionLookAhead screens out by name.
    if (!item || !animated) return nullptr;
    ObjectPointer<KeyframeController> controller = new KeyframeController;
    controller->SetName(item->GetName());
    controller->Repeat = Controller::RT_WRAP;
    controller->MinTime = 0.0;
    controller->MaxTime = double(m_lastFrame) / double(m_framesPerSecond);
    controller->Phase = 0.0;
    controller->Frequency = 1.0;
    controller->Active = false;
    const bool swapZ = MediaManager::GetBoolPref("LW_SWAP_Z_COORDINATE");

    // Samples at i / fps for i below a bound fixed before the first one: the frame count of
    // the maximum time, never more than the controller bakes at once nor than the scene's
    // budget holds.
    const int64_t bound = std::min<int64_t>(std::max<int64_t>(int64_t(m_lastFrame), 0),
                                            KeyframeController::MAX_BAKE_SAMPLES);
    // The budget is charged only when baking is wanted. If it cannot cover the samples, the motion
    // is keyed instead of dropped.
    const bool bake = MediaManager::GetBoolPref("LW_BAKE_ANIMATION") && TakeSamples(bound);
    if (!bake) {
        // The set merges the key times of all channels in rising order without duplicates: keys at
        // 0 and 1 in one channel and at 0 and 0.5 in another give 0, 0.5 and 1.
        std::set<float> times;
        for (const auto& envelope : envelopes)
            for (const LightWaveKey& key : envelope->keys) times.insert(key.time);
        // A part whose channels change is keyed at every time, also where it passes through
        // its rest value, so that it is not held at its neighbouring key there.
        const auto changes = [&envelopes](size_t first) {
            for (size_t i = first; i < first + 3 && i < envelopes.size(); ++i)
                if (envelopes[i]->keys.size() > 1) return true;
            return false;
        };
        const bool moves = changes(0), turns = changes(3), scales = changes(6);
        Quaternionf previous;
        bool hasPrevious = false;
        const Vector3f zero(0.0f, 0.0f, 0.0f);
        for (const float time : times) {
            MotionSample sample = SampleMotion(envelopes, time, swapZ);
            bool translate = moves || sample.HasTranslation();
            bool rotate = turns || sample.HasRotation();
            bool scale = scales || sample.HasScale();
            // Happens only when the channels with several keys lie past the ninth and the rest are
            // at rest. The key then carries all three parts, so it is not inserted empty.
            if (!translate && !rotate && !scale) translate = rotate = scale = true;
            if (rotate) {
                // The comparison is with the last key that had a rotation, which need not be the
                // key just before.
                KeepHemisphere(sample.rotation, hasPrevious ? &previous : nullptr);
                previous = sample.rotation;
                hasPrevious = true;
            }
            // The flags go in the order rotation, scale, translation, and the values follow the
            // same order.
            if (!controller->InsertKey(time, rotate, scale, translate, sample.rotation,
                                       sample.scale, sample.translation, zero, zero, zero)) {
                System::LogFunction("Cannot insert animation key at time %.3f!\n", double(time));
                // Cleared so that a later look-ahead cannot be applied to an earlier item's
                // controller.
                m_currentController = nullptr;
                return nullptr;
            }
        }
        // The key arrays hold a sample a frame; past the budget, fewer a second.
        int rate = m_framesPerSecond;
        if (!TakeSamples(bound + 1)) {
            // Scales the rate to what is left, rounding down. With 150 samples left, 30 frames a
            // second and a bound of 300, the rate is 150 * 30 / 301 = 14, and the next line then
            // takes 301 * 14 / 30 = 140 samples.
            rate = int(std::max<int64_t>(m_samplesLeft, 0) * m_framesPerSecond / (bound + 1));
            TakeSamples(std::min<int64_t>(m_samplesLeft, (bound + 1) * rate / m_framesPerSecond));
        }
        controller->UpdateKeyArrays(rate);
    } else {
        std::vector<float> times;
        std::vector<MotionSample> samples;
        times.reserve(size_t(bound));
        samples.reserve(size_t(bound));
        int64_t translations = 0, rotations = 0, scales = 0;
        for (int64_t i = 0; i < bound; ++i) {
            const double time = double(i) / double(m_framesPerSecond);
            if (time >= controller->MaxTime) break;
            MotionSample sample = SampleMotion(envelopes, float(time), swapZ);
            // The previous sample has already been corrected, so a change of sign carries on
            // through the samples that follow.
            KeepHemisphere(sample.rotation, samples.empty() ? nullptr : &samples.back().rotation);
            // Counts the samples that are off their rest value. One is enough to store that part
            // for every sample; with none, its array is left out.
            translations += sample.HasTranslation();
            rotations += sample.HasRotation();
            scales += sample.HasScale();
            times.push_back(float(time));
            samples.push_back(sample);
        }
        const int32_t count = int32_t(times.size());
        // When every sample is at rest no arrays are set, yet the controller is still returned.
        if (translations || rotations || scales) {
            float* timeData = new float[size_t(count)];
            std::copy(times.begin(), times.end(), timeData);
            // One time array serves all the parts that are present, as they were sampled at the
            // same moments.
            ObjectPointer<FloatArray> timeArray = new FloatArray(count, timeData);
            ObjectPointer<Vector3fArray> translationArray, scaleArray;
            ObjectPointer<QuaternionfArray> rotationArray;
            if (translations) {
                Vector3f* data = new Vector3f[size_t(count)];
                for (int32_t i = 0; i < count; ++i) data[i] = samples[size_t(i)].translation;
                translationArray = new Vector3fArray(count, data);
            }
            if (rotations) {
                Quaternionf* data = new Quaternionf[size_t(count)];
                for (int32_t i = 0; i < count; ++i) data[i] = samples[size_t(i)].rotation;
                rotationArray = new QuaternionfArray(count, data);
            }
            if (scales) {
                Vector3f* data = new Vector3f[size_t(count)];
                for (int32_t i = 0; i < count; ++i) data[i] = samples[size_t(i)].scale;
                scaleArray = new Vector3fArray(count, data);
            }
            // A part's times are passed only together with its values, so both are set or both are
            // null.
            controller->SetArrays(translations ? timeArray.Get() : nullptr, translationArray,
                                  rotations ? timeArray.Get() : nullptr, rotationArray,
                                  scales ? timeArray.Get() : nullptr, scaleArray);
        }
    }
    // Remembered for ApplySectionLookAhead, whichever way the controller was filled.
    m_currentController = controller;
    return controller;
}

// Only reports: values other than 0 and 2 are logged and nothing is changed. The flag picks the
// heading or the pitch wording.
void LightWaveSceneImporter::CheckController(bool heading, int32_t value,
                                             const std::string& itemName) const {
    if (value == 0 || value == 2) return;
    System::LogFunction(heading ? "Error importing '%s' in file '%s': animation Heading "
                                  "Controller is %d, neither 0 (key frames) nor 2 (align to "
                                  "path, default)\n"
                                : "Error importing '%s' in file '%s': animation Pitch "
                                  "Controller is %d, neither 0 (key frames) nor 2 (align to "
                                  "path, default)\n",
                        itemName.c_str(), SceneFileName().c_str(), value);
}

void LightWaveSceneImporter::ApplySectionLookAhead(Spatial* item, float lookAhead, int32_t heading,
                                                   int32_t pitch) const {
    if (lookAhead == 0.0f || !m_currentController || !item) return;
    // The controller took its item's name when it was built, so a different name means that it
    // belongs to another item.
    if (m_currentController->GetName() != item->GetName()) return;
    // Alignment is a single switch for the whole controller: heading 2 with pitch 0 turns it on,
    // and only two zeros keep the keyed rotation.
    if (heading == 0 && pitch == 0) return;
    m_currentController->AlignToPath = true;
    m_currentController->LookAhead = lookAhead;
}

}  // namespace QOR
