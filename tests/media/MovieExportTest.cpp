// Movie export: what a renderer double "draws" (a grey level per frame over a white bottom
// band) is recorded, threaded and direct, and read back with ffprobe and the movie decoder;
// and encoders that fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "graphics/Image.h"
#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "platform/Media.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

// Each read-back is one grey level brighter; its first rows (the picture's bottom, as engine
// images store it) are white.
class PatternRenderer : public QOR::Test::RecordingRenderer {
public:
    PatternRenderer(int width, int height) : RecordingRenderer(nullptr, RT_OPENGL, width, height) {}
    void ReadBackBufferToImage(Image* image) override {
        const int width = image->GetWidth(), height = image->GetHeight();
        for (int y = 0; y < height; ++y)
            std::memset(image->GetData() + size_t(y) * width * 4, y < height / 8 ? 255 : m_grey,
                        size_t(width) * 4);
        m_grey += 20;
        ++ReadBacks;
    }
    int ReadBacks = 0;

private:
    int m_grey = 20;
};

// Waits until the condition holds; false when it did not within ten seconds.
template <typename Condition> bool WaitUntil(Condition done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Probe(const std::string& path) {
    std::string text;
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames -of csv=p=0 '" +
        path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

class MovieExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        m_io = MovieIO::GetInstance();
        m_threaded = MediaManager::GetBoolPref("MOVIE_THREADED_EXPORT");
    }
    void TearDown() override {
        MediaManager::SetBoolPref("MOVIE_THREADED_EXPORT", m_threaded);
        MovieIO::OpenEncoder = &Platform::OpenMovieEncoder;
    }

    QOR::Test::TempDir m_dir;
    MovieIO* m_io = nullptr;
    bool m_threaded = true;
};

TEST_F(MovieExportTest, RecordsEveryFrameUprightThreadedAndDirect) {
    const struct {
        bool threaded;
        int width, height;
        const char* expected;
    } cases[] = {
        {true, 1280, 720, "1280,720,6\n"},
        {false, 1280, 720, "1280,720,6\n"},
        {true, 641, 361, "642,362,6\n"},
        {false, 641, 361, "642,362,6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.threaded ? " threaded" : " direct"));
        MediaManager::SetBoolPref("MOVIE_THREADED_EXPORT", c.threaded);
        PatternRenderer renderer(c.width, c.height);
        const std::string path = m_dir / "export.mp4";
        ASSERT_TRUE(m_io->StartExport(&renderer, path));
        EXPECT_EQ(m_io->GetRendererFrameRate(&renderer), 30);
        for (int i = 0; i < 6; ++i) m_io->AddFrame(&renderer);
        ASSERT_TRUE(m_io->FinishExport(&renderer));
        EXPECT_EQ(renderer.ReadBacks, 6);
        EXPECT_EQ(Probe(path), c.expected);

        int error = 0;
        auto decoder = Platform::OpenMovieFile(path, error);
        ASSERT_TRUE(decoder);
        const int width = decoder->GetWidth(), height = decoder->GetHeight();
        std::vector<unsigned char> frame(size_t(width) * height * 4);
        int64_t time = 0;
        std::vector<int> greys;
        while (decoder->ReadFrame(frame.data(), false, time) == Platform::ME_NONE) {
            // Top first: grey above, the white band at the bottom.
            EXPECT_GT(frame[size_t(height - 1) * width * 4], 230);
            greys.push_back(frame[size_t(height / 2) * width * 4]);
        }
        ASSERT_EQ(greys.size(), 6u);
        for (size_t i = 0; i < greys.size(); ++i) EXPECT_NEAR(greys[i], 20 + 20 * int(i), 6) << i;
    }
}

TEST_F(MovieExportTest, RefusesPathsAndRenderersWithoutAnExport) {
    QOR::Test::LogCapture log;
    PatternRenderer renderer(64, 48);
    EXPECT_FALSE(m_io->StartExport(&renderer, "http://example.invalid/movie.mp4"));
    const std::string archived = m_dir / "pack.qorz/movie.mp4";
    EXPECT_FALSE(m_io->StartExport(&renderer, archived));
    EXPECT_EQ(log.Count("Cannot export movie to remote or archived path "
                        "http://example.invalid/movie.mp4\n"),
              1);
    EXPECT_EQ(log.Count("Cannot export movie to remote or archived path " + archived + "\n"), 1);
    EXPECT_FALSE(m_io->StartExport(&renderer, m_dir / "missing/movie.mp4"));
    EXPECT_EQ(log.Count("Cannot create movie export object and storage for "), 1);

    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(&renderer));
    const std::string none = "No movie export for renderer " + std::string(address) + "\n";
    EXPECT_EQ(m_io->GetRendererFrameRate(&renderer), -1);
    m_io->AddFrame(&renderer);
    EXPECT_FALSE(m_io->FinishExport(&renderer));
    EXPECT_EQ(log.Count(none), 3);
    EXPECT_EQ(renderer.ReadBacks, 0);
}

// An encoder that takes `good` frames and fails on the next, or that fails to complete.
class FailingEncoder : public Platform::MovieEncoder {
public:
    static inline int Good = 0;
    static inline bool FinishFails = false;
    // Written by the export's worker thread.
    static inline std::atomic<int> Frames{0};
    static std::unique_ptr<Platform::MovieEncoder> Open(const std::string&, int, int, int,
                                                        int& error) {
        error = Platform::ME_NONE;
        Frames = 0;
        return std::make_unique<FailingEncoder>();
    }
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 48; }
    const char* GetCodecName() const override { return "failing"; }
    int AddFrame(const unsigned char*) override {
        return Frames++ < Good ? Platform::ME_NONE : Platform::ME_BAD_DATA;
    }
    int Finish() override { return FinishFails ? Platform::ME_CANNOT_WRITE : Platform::ME_NONE; }
};

TEST_F(MovieExportTest, AFailingEncoderEndsTheExportWithoutHanging) {
    MovieIO::OpenEncoder = &FailingEncoder::Open;
    FailingEncoder::Good = 3;
    FailingEncoder::FinishFails = false;
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        MediaManager::SetBoolPref("MOVIE_THREADED_EXPORT", threaded);
        QOR::Test::LogCapture log;
        PatternRenderer renderer(64, 48);
        ASSERT_TRUE(m_io->StartExport(&renderer, m_dir / "failing.mp4"));
        for (int i = 0; i < 10; ++i) {
            m_io->AddFrame(&renderer);
            // The worker takes each frame before the next comes, until the encoder fails.
            if (threaded) {
                ASSERT_TRUE(WaitUntil([&] {
                    return FailingEncoder::Frames > i ||
                           FailingEncoder::Frames > FailingEncoder::Good;
                }));
            }
        }
        if (threaded) {
            // The worker ends after the failed frame, a moment after the failure (later still
            // on a loaded machine): from then on each frame added is refused, and said so.
            ASSERT_TRUE(WaitUntil([&] {
                if (log.Count("Compression terminated abnormally for renderer ") > 0) return true;
                m_io->AddFrame(&renderer);
                return false;
            }));
        }
        // The frames still queued when the worker ended are freed (the leak check sees them).
        EXPECT_TRUE(m_io->FinishExport(&renderer));
        EXPECT_EQ(log.Count("Cannot encode frame at display time 60 (error 4)\n"), 1);
        EXPECT_GE(log.Count("Compression terminated abnormally for renderer "), 1);
        EXPECT_EQ(FailingEncoder::Frames.load(), 4);
    }
    // A file that cannot be completed keeps the export, which can be finished again.
    MediaManager::SetBoolPref("MOVIE_THREADED_EXPORT", true);
    FailingEncoder::Good = 100;
    FailingEncoder::FinishFails = true;
    QOR::Test::LogCapture log;
    PatternRenderer renderer(64, 48);
    ASSERT_TRUE(m_io->StartExport(&renderer, m_dir / "unfinished.mp4"));
    m_io->AddFrame(&renderer);
    EXPECT_FALSE(m_io->FinishExport(&renderer));
    EXPECT_EQ(log.Count("Cannot add movie to storage for renderer "), 1);
    EXPECT_EQ(FailingEncoder::Frames.load(), 1);
    FailingEncoder::FinishFails = false;
    EXPECT_TRUE(m_io->FinishExport(&renderer));
    EXPECT_EQ(m_io->GetRendererFrameRate(&renderer), -1);
}

}  // namespace
}  // namespace QOR
