// Movies: the decoder and encoder of the media platform layer, and MovieIO playing movies into
// textures on the timer clock driven by hand. The movies are made when the tests run, by the
// ffmpeg command (a test pattern whose every frame differs) or by the system's own encoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "media/MovieIO.h"
#include "platform/Media.h"
#include "platform/PeriodicTimers.h"
#include "renderer/Renderer.h"
#include "support/LogCapture.h"
#include "support/QorzWriter.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using Platform::ME_END_OF_DATA;
using Platform::ME_NONE;

// A test-pattern movie of frames at rate made by ffmpeg (MPEG-4 Part 2, so that it is quick).
std::string MakeMovie(const QOR::Test::TempDir& dir, const std::string& name, int frames, int width,
                      int height, int rate) {
    const std::string path = dir / name;
    // The quotes keep a path with spaces in one piece for the shell, and -y overwrites an existing
    // file instead of asking.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
        std::to_string(height) + ":rate=" + std::to_string(rate) + " -frames:v " +
        std::to_string(frames) + " -pix_fmt yuv420p -c:v mpeg4 -q:v 2 '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// The output of a shell command.
std::string CommandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

// Every frame of a decoder, counted; the first frame's pixels kept.
int CountFrames(Platform::MovieDecoder& decoder, std::vector<unsigned char>* first = nullptr) {
    // Four bytes a pixel at the size the decoder reports. ReadFrame is given no buffer length, so
    // the size has to be right here.
    std::vector<unsigned char> pixels(size_t(decoder.GetWidth()) * decoder.GetHeight() * 4);
    int count = 0;
    int64_t time = 0;
    // Any result but ME_NONE ends the loop, a decoding error as well as the end of the data.
    // Callers compare the count to notice a movie cut short.
    while (decoder.ReadFrame(pixels.data(), false, time) == ME_NONE) {
        if (count++ == 0 && first) *first = pixels;
    }
    return count;
}

TEST(MovieDecoder, ReadsEveryFrameFromAFileOrMemoryAndRewinds) {
    QOR::Test::TempDir dir;
    const std::string path = MakeMovie(dir, "pattern.mp4", 12, 64, 48, 10);
    int error = -1;
    auto file = Platform::OpenMovieFile(path, error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, ME_NONE);
    EXPECT_EQ(file->GetWidth(), 64);
    EXPECT_EQ(file->GetHeight(), 48);
    EXPECT_DOUBLE_EQ(file->GetFrameRate(), 10.0);
    // 12 frames at 10 per second last 1200 ms; the tolerance leaves room for the container's
    // rounding.
    EXPECT_NEAR(double(file->GetDurationMs()), 1200.0, 1.0);
    std::vector<unsigned char> first, again;
    EXPECT_EQ(CountFrames(*file, &first), 12);
    // The decoder is at its end here, so this also shows that a finished movie can be read again
    // from the first frame, with the same pixels.
    ASSERT_TRUE(file->Rewind());
    EXPECT_EQ(CountFrames(*file, &again), 12);
    EXPECT_EQ(first, again);

    const std::string bytes = QOR::Test::TempDir::Read(path);
    auto memory = Platform::OpenMovieMemory({bytes.begin(), bytes.end()}, "pattern.mp4", error);
    ASSERT_TRUE(memory);
    std::vector<unsigned char> fromMemory;
    EXPECT_EQ(CountFrames(*memory, &fromMemory), 12);
    EXPECT_EQ(fromMemory, first);
    int64_t time = 0;
    // CountFrames has already met the end once; a further read must report it again rather than
    // fail in another way or start over.
    EXPECT_EQ(memory->ReadFrame(fromMemory.data(), false, time), ME_END_OF_DATA);
}

TEST(MovieDecoder, ScalesToTheOutputSizeAndTurnsRowsOver) {
    QOR::Test::TempDir dir;
    const std::string path = MakeMovie(dir, "pattern.mov", 1, 40, 30, 10);
    int error = 0;
    auto upright = Platform::OpenMovieFile(path, error);
    auto flipped = Platform::OpenMovieFile(path, error);
    ASSERT_TRUE(upright && flipped);
    // A refused size must leave the decoder usable, as the next call on the same decoder sets a
    // valid one.
    EXPECT_FALSE(upright->SetOutputSize(0, 8));
    ASSERT_TRUE(upright->SetOutputSize(64, 32));
    ASSERT_TRUE(flipped->SetOutputSize(64, 32));
    std::vector<unsigned char> a(64 * 32 * 4), b(64 * 32 * 4);
    int64_t time = -1;
    ASSERT_EQ(upright->ReadFrame(a.data(), false, time), ME_NONE);
    EXPECT_EQ(time, 0);
    ASSERT_EQ(flipped->ReadFrame(b.data(), true, time), ME_NONE);
    // A row is 64 pixels of 4 bytes, 256 bytes. Row 0 of the upright picture must equal row 31 of
    // the flipped one, row 1 must equal row 30, and so on.
    for (int row = 0; row < 32; ++row)
        ASSERT_EQ(std::memcmp(&a[size_t(row) * 256], &b[size_t(31 - row) * 256], 256), 0) << row;
}

TEST(MovieDecoder, RefusesWhatIsNoMovie) {
    QOR::Test::TempDir dir;
    const std::string movie = QOR::Test::TempDir::Read(MakeMovie(dir, "cut.mp4", 4, 32, 32, 10));
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"text", "not a movie at all"},
        {"a PNG signature", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0')},
        {"the first 100 bytes of a movie", movie.substr(0, 100)},
    };
    for (const auto& c : cases) {
        // Set to ME_NONE for each case, so that the check below proves the failing call wrote an
        // error itself.
        int error = ME_NONE;
        EXPECT_FALSE(Platform::OpenMovieMemory({c.bytes.begin(), c.bytes.end()}, "x.mp4", error))
            << c.label;
        EXPECT_NE(error, ME_NONE) << c.label;
    }
    int error = ME_NONE;
    EXPECT_FALSE(Platform::OpenMovieFile(dir / "missing.mov", error));
    EXPECT_NE(error, ME_NONE);
}

// Writes movies with the encoder and reads them back twice, with ffprobe for codec, size and frame
// count and with the decoder for the pixels. An odd side grows by one: 641 x 361 becomes 642 x
// 362, while 1280 x 720 stays as it is. The name other.movie shows that an extension other than
// mp4 or mov is accepted too.
TEST(MovieEncoder, WritesEveryFrameAndPadsOddSizesToEven) {
    QOR::Test::TempDir dir;
    const struct {
        const char* name;
        int width, height, evenWidth, evenHeight;
    } cases[] = {
        {"wide.mp4", 1280, 720, 1280, 720},
        {"odd.mov", 641, 361, 642, 362},
        {"other.movie", 33, 17, 34, 18},
    };
    for (const auto& c : cases) {
        int error = -1;
        auto encoder = Platform::OpenMovieEncoder(dir / c.name, c.width, c.height, 25, error);
        ASSERT_TRUE(encoder) << c.name << " " << error;
        EXPECT_EQ(encoder->GetWidth(), c.evenWidth);
        EXPECT_EQ(encoder->GetHeight(), c.evenHeight);
        EXPECT_STREQ(encoder->GetCodecName(), "h264");
        // Each frame a flat grey whose last column and row are white.
        std::vector<unsigned char> frame(size_t(c.width) * c.height * 4);
        // The greys are 40, 70, 100, 130 and 160. The pixel checks further down look at the first
        // frame, so they expect about 40 away from the edge.
        for (int i = 0; i < 5; ++i) {
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const bool edge = x == c.width - 1 || y == c.height - 1;
                    std::memset(&frame[(size_t(y) * c.width + x) * 4], edge ? 255 : 40 + 30 * i, 4);
                }
            ASSERT_EQ(encoder->AddFrame(frame.data()), ME_NONE);
        }
        ASSERT_EQ(encoder->Finish(), ME_NONE);
        // An encoder can be finished once; the second call must report an error.
        EXPECT_NE(encoder->Finish(), ME_NONE);

        const std::string probe = CommandOutput(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
            (dir / c.name) + "'");
        EXPECT_EQ(probe, "h264," + std::to_string(c.evenWidth) + "," +
                             std::to_string(c.evenHeight) + ",5\n")
            << c.name;
        auto decoder = Platform::OpenMovieFile(dir / c.name, error);
        ASSERT_TRUE(decoder);
        std::vector<unsigned char> first;
        EXPECT_EQ(CountFrames(*decoder, &first), 5);
        // A size that was already even has no padding to look at.
        if (c.evenWidth == c.width) continue;
        // The padding repeats the white edge: the last two columns and rows are alike.
        const size_t row = size_t(c.evenWidth) * 4;
        // For 641 x 361 this is row 361, which exists only through padding, as the source ends at
        // row 360. Offset 8 is the third pixel of a row, well away from the right edge, and row -
        // 4 is the last pixel, in the padded column. The limits 200 and 90 lie far from white
        // (255) and the first grey (40) because the coding is lossy.
        const unsigned char* bottom = &first[size_t(c.evenHeight - 1) * row];
        const unsigned char* middle = &first[size_t(c.evenHeight / 2) * row];
        EXPECT_GT(bottom[8], 200) << c.name;
        EXPECT_GT(middle[row - 4], 200) << c.name;
        EXPECT_LT(middle[8], 90) << c.name;
    }
}

TEST(MovieEncoder, RefusesSizesRatesAndPathsItCannotWrite) {
    QOR::Test::TempDir dir;
    int error = ME_NONE;
    EXPECT_FALSE(Platform::OpenMovieEncoder(dir / "a.mp4", 0, 16, 25, error));
    EXPECT_FALSE(Platform::OpenMovieEncoder(dir / "a.mp4", 16, 16, 0, error));
    EXPECT_FALSE(Platform::OpenMovieEncoder(dir / "no/folder/a.mp4", 16, 16, 25, error));
    // Each call writes the same variable, so this is the error of the last one, the path in a
    // folder that does not exist.
    EXPECT_EQ(error, Platform::ME_CANNOT_WRITE);
}

// MovieIO on the hand-driven clock, with a 50 frames per second pattern of 16 frames.
class MovieIOPlayback : public ::testing::Test {
protected:
    // The clock is put under the test's control before any movie is imported, so that no real time
    // enters the playback. The clip's frames last 20 ms each, 320 ms in all, and the times in the
    // tests below are chosen from that.
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        Platform::SetManualTimerClock(true);
        m_path = MakeMovie(m_dir, "clip.mp4", 16, 32, 24, 50);
        m_io = MovieIO::GetInstance();
    }
    // The manual clock is process-wide, so it has to be switched off again for the tests that
    // follow.
    void TearDown() override { Platform::SetManualTimerClock(false); }

    // Moves the clock on and updates the movies.
    void Tick(uint32_t milliseconds) {
        // The clock moves first, so the update sees the new time. Tick(0) moves nothing and serves
        // to set up movies just imported.
        Platform::AdvanceTimerClock(milliseconds);
        m_io->UpdateMovies();
    }

    // Copies the pixels, so that a later update cannot change what a test has kept. It counts four
    // bytes a pixel and therefore must not be used before the set-up, while the texture still
    // shows the three-byte badge.
    static std::vector<unsigned char> Pixels(Texture* texture) {
        const Image* image = texture->GetImage();
        return {image->GetData(), image->GetData() + image->GetWidth() * image->GetHeight() * 4};
    }

    QOR::Test::TempDir m_dir;
    std::string m_path;
    MovieIO* m_io = nullptr;
};

TEST_F(MovieIOPlayback, ShowsTheBadgeUntilSetUpThenTheFirstFrame) {
    ObjectPointer<Texture> texture = m_io->ImportMovie(m_path, true);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetName(), "clip.mp4");
    // Without rectangle textures the sides go up to the next power of two: 130 becomes 256 here,
    // and the clip's height of 24 becomes 32 below, while its width of 32 already fits.
    const int badge = Renderer::SupportsRectTextures() ? 130 : 256;
    EXPECT_EQ(texture->GetImage()->GetWidth(), badge);
    EXPECT_EQ(texture->GetImage()->GetFormat(), Image::IT_RGB888);
    // Cleared so that the check after the update proves that the set-up itself marked the texture
    // as changed.
    texture->MarkUpToDate();
    Tick(0);
    const Image* image = texture->GetImage();
    EXPECT_EQ(image->GetFormat(), Image::IT_RGBA8888);
    EXPECT_EQ(image->GetWidth(), 32);
    EXPECT_EQ(image->GetHeight(), Renderer::SupportsRectTextures() ? 24 : 32);
    EXPECT_FALSE(texture->IsUpToDate());
    EXPECT_EQ(texture->GetCopyMode(), Texture::CM_COPY_FROM_IMAGE);
    // Setting a movie up does not start it; nobody has asked for it to play.
    EXPECT_FALSE(m_io->IsMoviePlaying(texture.Get()));
}

TEST_F(MovieIOPlayback, PlaysFrameByFrameLookingAtMoviesEvery25Milliseconds) {
    ObjectPointer<Texture> texture = m_io->ImportMovie(m_path, true);
    m_io->PlayMovie(texture.Get());  // before the set-up: a request
    Tick(0);
    EXPECT_TRUE(m_io->IsMoviePlaying(texture.Get()));
    const std::vector<unsigned char> first = Pixels(texture.Get());
    texture->MarkUpToDate();
    // The second frame is due at 20 ms, but the last look was at 0 and the next comes at 25.
    Tick(24);  // not looked at: the first frame stays although the second is due
    EXPECT_EQ(Pixels(texture.Get()), first);
    EXPECT_TRUE(texture->IsUpToDate());
    Tick(1);
    const std::vector<unsigned char> second = Pixels(texture.Get());
    EXPECT_NE(second, first);
    EXPECT_FALSE(texture->IsUpToDate());
    // At 50 ms the third frame, due at 40 ms, is showing.
    Tick(25);
    EXPECT_NE(Pixels(texture.Get()), second);
}

TEST_F(MovieIOPlayback, KeepsPlayingPastTheWrapOfA32BitMillisecondClock) {
    ObjectPointer<Texture> texture = m_io->ImportMovie(m_path, true);
    m_io->PlayMovie(texture.Get());
    // Close below 2^32 ms since the clock's start, then across it.
    const uint64_t now = Platform::GetTimerMilliseconds64();
    // Brings the low 32 bits of the clock to 0xFFFFFFF0, 16 ms short of the wrap. The 40 ms tick
    // below then ends 24 ms past it.
    Platform::AdvanceTimerClock(uint32_t(0xFFFFFFF0u - (now & 0xFFFFFFFFu)));
    // This first update sets the movie up and honours the request, so playback begins just before
    // the wrap.
    m_io->UpdateMovies();
    const std::vector<unsigned char> before = Pixels(texture.Get());
    Tick(40);
    EXPECT_GT(Platform::GetTimerMilliseconds64(), uint64_t(0xFFFFFFFFu));
    EXPECT_NE(Pixels(texture.Get()), before);
    EXPECT_TRUE(m_io->IsMoviePlaying(texture.Get()));
}

TEST_F(MovieIOPlayback, LoopsOrStopsAtTheEnd) {
    ObjectPointer<Texture> looping = m_io->ImportMovie(m_path, true);
    ObjectPointer<Texture> once = m_io->ImportMovie(m_path, false);
    Tick(0);
    // Both textures come from the same file, so this first frame serves to check the looping one
    // as well.
    const std::vector<unsigned char> first = Pixels(once.Get());
    m_io->PlayMovie(looping.Get());
    m_io->PlayMovie(once.Get());
    for (int i = 0; i < 13; ++i) Tick(25);  // 325 ms: past the 320 ms of the movie
    EXPECT_TRUE(m_io->IsMoviePlaying(looping.Get()));
    EXPECT_FALSE(m_io->IsMoviePlaying(once.Get()));
    const std::vector<unsigned char> last = Pixels(once.Get());
    EXPECT_NE(last, first);
    // The looping movie is at its start again; the other holds its last frame until played.
    EXPECT_EQ(Pixels(looping.Get()), first);
    Tick(25);
    EXPECT_EQ(Pixels(once.Get()), last);
    // Playing a movie that has ended starts it over, and its first frame is there at once, without
    // an update.
    m_io->PlayMovie(once.Get());
    EXPECT_EQ(Pixels(once.Get()), first);
    EXPECT_TRUE(m_io->IsMoviePlaying(once.Get()));
}

TEST_F(MovieIOPlayback, StopHoldsTheFrameAndCancelsARequest) {
    ObjectPointer<Texture> texture = m_io->ImportMovie(m_path, true);
    m_io->PlayMovie(texture.Get());
    m_io->StopMovie(texture.Get());  // still not set up: the request goes
    Tick(0);
    EXPECT_FALSE(m_io->IsMoviePlaying(texture.Get()));
    m_io->PlayMovie(texture.Get());
    Tick(40);
    m_io->StopMovie(texture.Get());
    const std::vector<unsigned char> held = Pixels(texture.Get());
    // 100 ms is five frames' time and well past the 25 ms between looks, so a movie still running
    // would have changed its picture.
    Tick(100);
    EXPECT_EQ(Pixels(texture.Get()), held);
    EXPECT_FALSE(m_io->IsMoviePlaying(texture.Get()));
    // Textures that are not movies are ignored.
    ObjectPointer<Texture> plain = new Texture("plain");
    m_io->PlayMovie(plain.Get());
    EXPECT_FALSE(m_io->IsMoviePlaying(plain.Get()));
}

TEST_F(MovieIOPlayback, PlaysAMovieInsideAnArchive) {
    QOR::Test::QorzWriter writer;
    writer.Directory(1, "", "");
    writer.File("", "inside.mp4", QOR::Test::TempDir::Read(m_path));
    const std::string archive = m_dir.Write("pack.qorz", writer.Image());
    // The archive's path is used like a folder, with the entry's name after it.
    ObjectPointer<Texture> texture = m_io->ImportMovie(archive + "/inside.mp4", true);
    ASSERT_TRUE(texture);
    m_io->PlayMovie(texture.Get());
    Tick(0);
    const std::vector<unsigned char> first = Pixels(texture.Get());
    Tick(25);
    EXPECT_NE(Pixels(texture.Get()), first);
    // Capturing starts after the import that works, so the one message counted belongs to the
    // missing entry.
    QOR::Test::LogCapture log;
    EXPECT_FALSE(m_io->ImportMovie(archive + "/missing.mp4", true));
    EXPECT_EQ(log.Count("Cannot load movie " + archive + "/missing.mp4 from archive\n"), 1);
}

TEST_F(MovieIOPlayback, ADestroyedTextureTakesItsMovieAlong) {
    // Counts are taken relative to this, so movies that are already there do not matter.
    const size_t before = m_io->GetMovieCount();
    ObjectPointer<Texture> kept = m_io->ImportMovie(m_path, true);
    ObjectPointer<Texture> dropped = m_io->ImportMovie(m_path, true);
    EXPECT_EQ(m_io->GetMovieCount(), before + 2);
    m_io->PlayMovie(kept.Get());
    // Letting go of the texture is enough: the count falls at once, without an update, so MovieIO
    // does not keep the texture alive itself. The movie that stays must keep its play request and
    // still be set up and played afterwards.
    dropped = nullptr;
    EXPECT_EQ(m_io->GetMovieCount(), before + 1);
    Tick(0);
    const std::vector<unsigned char> first = Pixels(kept.Get());
    Tick(25);
    EXPECT_NE(Pixels(kept.Get()), first);
}

TEST_F(MovieIOPlayback, AFileThatIsNoMovieGivesNoTexture) {
    QOR::Test::LogCapture log;
    const std::string path = m_dir.Write("fake.mov", "not a movie");
    EXPECT_FALSE(m_io->ImportMovie(path, true));
    // The message is matched up to the error number, which the test leaves open.
    EXPECT_EQ(log.Count("Cannot create movie from " + path + ": error "), 1);
}

// The last extension decides: h.mov.txt counts as txt and is refused, and so is a name without a
// dot, even though it reads "movie".
TEST(MovieIO, SupportedFileTypesCompareTheLowerCasedExtension) {
    const struct {
        const char* path;
        bool supported;
    } cases[] = {{"a.mov", true},  {"b.MOV", true},  {"c.qt", true},
                 {"d.dv", true},   {"e.avi", true},  {"f.mpeg4", true},
                 {"g.mp3", false}, {"movie", false}, {"h.mov.txt", false}};
    for (const auto& c : cases)
        EXPECT_EQ(MovieIO::IsSupportedFileType(c.path), c.supported) << c.path;
}

}  // namespace
}  // namespace QOR
