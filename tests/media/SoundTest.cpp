// Sound: the audio decoder of the media platform layer over tones made by sox, and sounds
// played through OpenAL Soft's loopback device, whose mix the tests pull and measure, on the
// timer clock driven by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "media/OpenALLibrary.h"
#include "media/Sound.h"
#include "object/ObjectPointer.h"
#include "platform/Media.h"
#include "platform/PeriodicTimers.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "support/LogCapture.h"
#include "support/StreamSamples.h"
#include "support/TempDir.h"

namespace QOR {

QOR_STREAM_SAMPLE(Sound) { object.SetName("bell.wav"); }

namespace {

// A sine tone of seconds at rate made by sox, at half of full scale.
std::string MakeTone(const QOR::Test::TempDir& dir, const std::string& name, double seconds,
                     int rate, int channels, int hertz = 440) {
    const std::string path = dir / name;
    const std::string command =
        "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" +
        path + "' synth " + std::to_string(seconds) + " sine " + std::to_string(hertz) + " vol 0.5";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// Every frame of a decoder, interleaved.
std::vector<int16_t> DecodeAll(Platform::AudioDecoder& decoder) {
    std::vector<int16_t> all, chunk(size_t(Sound::BUFFER_FRAMES) * decoder.GetChannels());
    bool end = false;
    while (!end) {
        const int frames = decoder.ReadFrames(chunk.data(), Sound::BUFFER_FRAMES, end);
        all.insert(all.end(), chunk.begin(), chunk.begin() + frames * decoder.GetChannels());
    }
    return all;
}

int Peak(const std::vector<int16_t>& samples, size_t from, size_t step) {
    int peak = 0;
    for (size_t i = from; i < samples.size(); i += step)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

TEST(AudioDecoder, DecodesTo44100HzInTheChannelsAskedAndRewinds) {
    QOR::Test::TempDir dir;
    const std::string path = MakeTone(dir, "tone.wav", 0.5, 22050, 2);
    for (const int channels : {1, 2}) {
        int error = -1;
        auto decoder = Platform::OpenAudioFile(path, channels, error);
        ASSERT_TRUE(decoder) << error;
        EXPECT_EQ(decoder->GetChannels(), channels);
        const std::vector<int16_t> samples = DecodeAll(*decoder);
        EXPECT_NEAR(double(samples.size() / size_t(channels)), 22050.0, 64.0) << channels;
        EXPECT_NEAR(Peak(samples, 0, 1), 16384, 600) << channels;
        ASSERT_TRUE(decoder->Rewind());
        EXPECT_EQ(DecodeAll(*decoder), samples) << channels;
    }
    const std::string bytes = QOR::Test::TempDir::Read(path);
    int error = -1;
    auto memory = Platform::OpenAudioMemory({bytes.begin(), bytes.end()}, "tone.wav", 2, error);
    ASSERT_TRUE(memory);
    EXPECT_NEAR(double(DecodeAll(*memory).size() / 2), 22050.0, 64.0);
    for (const std::string& bad : {std::string(), std::string("RIFF"), bytes.substr(0, 30)}) {
        EXPECT_FALSE(Platform::OpenAudioMemory({bad.begin(), bad.end()}, "x.wav", 2, error));
        EXPECT_NE(error, Platform::ME_NONE);
    }
    EXPECT_FALSE(Platform::OpenAudioFile(path, 3, error));
}

// The sound service restarted on the loopback device, or with a device that does not
// exist; the default output again afterwards.
class SoundPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        Platform::SetManualTimerClock(true);
    }
    void TearDown() override {
        Sound::Terminate();
        Sound::UseLoopbackDevice(false);
        Sound::SetDeviceName(nullptr);
        Sound::Initialize();
        Platform::SetManualTimerClock(false);
    }
    void Restart(bool loopback, const char* device = nullptr) {
        Sound::Terminate();
        Sound::UseLoopbackDevice(loopback);
        Sound::SetDeviceName(device);
        ASSERT_TRUE(Sound::Initialize());
    }

    // Moves the clock on by 50 ms, updates the sounds and mixes 50 ms of the output.
    std::vector<int16_t> Run(int rounds) {
        std::vector<int16_t> mix;
        for (int i = 0; i < rounds; ++i) {
            Platform::AdvanceTimerClock(50);
            Sound::UpdateAll();
            std::vector<int16_t> part(2205 * 2);
            EXPECT_TRUE(Sound::RenderLoopback(part.data(), 2205));
            mix.insert(mix.end(), part.begin(), part.end());
        }
        return mix;
    }

    // Frames of the mix whose left or right sample is far from silence.
    static size_t Sounding(const std::vector<int16_t>& mix) {
        size_t count = 0;
        for (size_t i = 0; i + 1 < mix.size(); i += 2)
            if (std::abs(mix[i]) > 200 || std::abs(mix[i + 1]) > 200) ++count;
        return count;
    }

    QOR::Test::TempDir m_dir;
};

TEST_F(SoundPlayback, PlaysTheWholeSoundOnceAtItsLevel) {
    Restart(true);
    ASSERT_TRUE(Sound::HasAudio());
    ObjectPointer<Sound> sound =
        Sound::CreateFromFile(MakeTone(m_dir, "tone.wav", 0.5, 44100, 2), false, false);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetName(), "tone.wav");
    const std::vector<int16_t> mix = Run(30);  // 1.5 s
    // A sine crosses zero: about 95% of its frames are away from silence.
    EXPECT_NEAR(double(Sounding(mix)), 22050.0 * 0.95, 22050.0 * 0.06);
    EXPECT_NEAR(Peak(mix, 0, 1), 16384, 2500);
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(SoundPlayback, HaltedSoundsPlayOutWhatIsQueuedAndGoOnWhenResumed) {
    Restart(true);
    ObjectPointer<Sound> sound =
        Sound::CreateFromFile(MakeTone(m_dir, "long.wav", 3.0, 44100, 2), true, false);
    Run(4);
    Sound::HaltAllSources();
    EXPECT_TRUE(sound->IsHalted());
    const std::vector<int16_t> halted = Run(20);  // 1 s: four buffers are about 0.42 s
    const size_t tail = halted.size() / 2;
    EXPECT_EQ(Sounding({halted.begin() + long(tail), halted.end()}), 0u);
    EXPECT_GT(Sounding(halted), 0u);
    Sound::ResumeAllSources();
    const std::vector<int16_t> resumed = Run(20);
    EXPECT_GT(Sounding({resumed.begin() + long(resumed.size() / 2), resumed.end()}),
              size_t(22050 * 0.9 / 2));
    EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(SoundPlayback, ASpatialSoundPansWithItsObject) {
    Restart(true);
    ObjectPointer<Node> carrier = new Node;
    ObjectPointer<Sound> sound =
        Sound::CreateFromFile(MakeTone(m_dir, "mono.wav", 3.0, 44100, 1), true, true);
    sound->SetSource(carrier.Get());
    const struct {
        float x;
        bool rightLouder;
    } places[] = {{5.0f, true}, {-5.0f, false}};
    for (const auto& place : places) {
        // The sound sits at the centre of the world bound.
        carrier->World.SetTranslate(Vector3f(place.x, 0.0f, 0.0f));
        carrier->WorldBound->SetCenter(Vector3f(place.x, 0.0f, 0.0f));
        carrier->WorldBound->SetRadius(1.0f);
        Run(10);  // the new place reaches the queued audio
        const std::vector<int16_t> mix = Run(10);
        const int left = Peak(mix, 0, 2), right = Peak(mix, 1, 2);
        EXPECT_EQ(right > left * 2, place.rightLouder) << place.x << ": " << left << " " << right;
        EXPECT_EQ(left > right * 2, !place.rightLouder) << place.x;
    }
}

TEST_F(SoundPlayback, TheListenerFollowsItsObjectBeforeACamera) {
    Restart(true);
    ObjectPointer<Node> carrier = new Node, ear = new Node;
    ObjectPointer<Camera> camera = new Camera;
    ObjectPointer<Sound> sound =
        Sound::CreateFromFile(MakeTone(m_dir, "mono.wav", 3.0, 44100, 1), true, true);
    carrier->WorldBound->SetCenter(Vector3f(5.0f, 0.0f, 0.0f));
    carrier->WorldBound->SetRadius(1.0f);
    sound->SetSource(carrier.Get());
    // Heard from x = 10 the sound is on the left; the camera at the origin, set later, would
    // hear it on the right but the object is kept.
    ear->World.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    Sound::SetListener(ear.Get());
    Sound::SetListener(camera.Get());
    Run(10);
    const std::vector<int16_t> mix = Run(10);
    EXPECT_GT(Peak(mix, 0, 2), Peak(mix, 1, 2) * 2);
    Sound::SetListenerGain(2.0f);
    EXPECT_EQ(Sound::GetListenerGain(), 1.0f);
    Sound::SetListenerGain(0.5f);
    Sound::SetListenerGain(-1.0f);
    EXPECT_EQ(Sound::GetListenerGain(), 0.5f);
}

TEST_F(SoundPlayback, WithoutADeviceSoundIsOffButSoundsStillBecomeReady) {
    QOR::Test::LogCapture log;
    Restart(false, "no such output device");
    EXPECT_FALSE(Sound::HasAudio());
    EXPECT_EQ(log.Count("OpenAL cannot open audio device!\n"), 1);
    EXPECT_EQ(log.Count("No available audio output devices!\n"), 1);
    ObjectPointer<Sound> sound =
        Sound::CreateFromFile(MakeTone(m_dir, "tone.wav", 0.2, 44100, 2), true, false);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->IsPlaying());
    Platform::AdvanceTimerClock(50);
    Sound::UpdateAll();
    EXPECT_TRUE(sound->IsPlaying());
    sound->SetGain(0.5f);
    sound->SetDistance(3.0f);
    EXPECT_EQ(sound->GetGain(), 0.0f);
    EXPECT_EQ(sound->GetDistance(), 1.0f);
    EXPECT_FALSE(Sound::RenderLoopback(nullptr, 0));
}

// Starting the service leaves the output alone: the device is tried at the first sound, once.
TEST_F(SoundPlayback, TheDeviceIsOpenedAtTheFirstSoundNotAtStart) {
    QOR::Test::LogCapture log;
    Restart(false, "no such output device");
    EXPECT_EQ(log.Count("OpenAL cannot open audio device!\n"), 0);
    const std::string path = MakeTone(m_dir, "tone.wav", 0.2, 44100, 2);
    ObjectPointer<Sound> first = Sound::CreateFromFile(path, false, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(log.Count("OpenAL cannot open audio device!\n"), 1);
    ObjectPointer<Sound> second = Sound::CreateFromFile(path, false, false);
    EXPECT_FALSE(Sound::HasAudio());
    EXPECT_EQ(log.Count("OpenAL cannot open audio device!\n"), 1);
}

// In a process of its own (the other tests load it): the OpenAL library comes with the first
// device opened, not with the start of the service.
void LoadOpenALWithTheFirstDevice() {
    QOR::Test::EnsureMediaStarted();
    Sound::Terminate();
    Sound::UseLoopbackDevice(true);
    if (!Sound::Initialize() || QOR::Test::IsMapped(OPENAL_LIBRARY_MODULE)) std::exit(1);
    if (!Sound::HasAudio() || !QOR::Test::IsMapped(OPENAL_LIBRARY_MODULE)) std::exit(2);
    std::exit(0);
}

TEST(SoundLibrary, LoadedWithTheFirstDeviceOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadOpenALWithTheFirstDevice(), testing::ExitedWithCode(0), "");
}

TEST_F(SoundPlayback, UpdatesComeAtMost50MillisecondsApartAlsoPastA32BitClock) {
    Restart(false, "no such output device");
    const std::string path = MakeTone(m_dir, "tone.wav", 0.2, 44100, 2);
    ObjectPointer<Sound> first = Sound::CreateFromFile(path, true, false);
    Platform::AdvanceTimerClock(50);
    Sound::UpdateAll();
    // Close below 2^32 ms since the clock's start, so the next rounds cross it.
    const uint64_t now = Platform::GetTimerMilliseconds64();
    Platform::AdvanceTimerClock(uint32_t(0xFFFFFFE0u - (now & 0xFFFFFFFFu)));
    Sound::UpdateAll();
    ObjectPointer<Sound> second = Sound::CreateFromFile(path, true, false);
    Platform::AdvanceTimerClock(49);
    Sound::UpdateAll();
    EXPECT_FALSE(second->IsPlaying());  // no round 49 ms after the last
    Platform::AdvanceTimerClock(1);
    Sound::UpdateAll();
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_GT(Platform::GetTimerMilliseconds64(), uint64_t(0xFFFFFFFFu));
}

TEST_F(SoundPlayback, GainAndDistanceKeepTheirRanges) {
    Restart(true);
    ObjectPointer<Sound> sound =
        Sound::CreateFromFile(MakeTone(m_dir, "tone.wav", 0.2, 44100, 2), true, false);
    // Before the source exists the values wait.
    sound->SetGain(2.0f);
    EXPECT_EQ(sound->GetGain(), 1.0f);
    sound->SetGain(-1.0f);
    EXPECT_EQ(sound->GetGain(), 1.0f);
    sound->SetDistance(-1.0f);
    EXPECT_EQ(sound->GetDistance(), 1.0f);
    sound->SetGain(0.5f);
    sound->SetDistance(2.0f);
    // A play asked for while loading starts with the waiting values.
    {
        QOR::Test::LogCapture log;
        sound->Play();
        Run(1);
        EXPECT_EQ(log.Count("Sound(tone.wav) plays as requested\n"), 1);
    }
    EXPECT_EQ(sound->GetGain(), 0.5f);
    EXPECT_EQ(sound->GetDistance(), 2.0f);
    sound->SetGain(0.25f);
    sound->SetDistance(4.0f);
    EXPECT_EQ(sound->GetGain(), 0.25f);
    EXPECT_EQ(sound->GetDistance(), 4.0f);
    QOR::Test::LogCapture log;
    EXPECT_FALSE(Sound::CreateFromFile(m_dir / "missing.wav", true, false));
    EXPECT_EQ(log.Count("Cannot create sound from " + (m_dir / "missing.wav") + ": error "), 1);
}

}  // namespace
}  // namespace QOR
