/*
 * Plays movie files into textures and looks after the movie service's start and stop. ImportMovie
 * opens a decoder and returns a texture showing a badge; the decoder's output size and the frame
 * image are set up only at the first update. After that, UpdateMovies compares each playing
 * movie's frame times with the millisecond timer and draws the frames that are due. The movies are
 * keyed by texture address and do not own their textures, so the texture-destroyed hook has to
 * remove the entry before the address goes stale.
 */
#include "media/MovieIO.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "graphics/Texture.h"
#include "media/FileTypes.h"
#include "media/MediaManager.h"
#include "media/MovieExport.h"
#include "object/ObjectPointer.h"
#include "platform/Media.h"
#include "platform/PeriodicTimers.h"
#include "renderer/Renderer.h"

namespace QOR {

namespace {

constexpr const char* MOVIE_EXTENSIONS[] = {".mov",   ".movie", ".mpg", ".mpeg", ".mp4", ".mpg4",
                                            ".mpeg4", ".m4v",   ".mv2", ".dv",   ".qt",  ".avi"};

constexpr int BADGE_SIDE = 130;
// Used where rectangle textures are not supported; 256 is the first power of two that is not below
// 130.
constexpr int BADGE_SIDE_POWER_OF_TWO = 256;
// A movie that is far behind its clock skips ahead instead of decoding every frame it missed.
constexpr int MAX_FRAMES_PER_UPDATE = 120;

// Rounds up and keeps exact powers: 130 gives 256, 256 stays 256, and anything below 2 gives 1.
int NextPowerOfTwo(int value) {
    int power = 1;
    while (power < value) power *= 2;
    return power;
}

// The picture a movie texture shows until its movie is set up: a dark square with a light
// play triangle, side x side RGB.
Image* MakeBadge(int side, const std::string& name) {
    auto* pixels = new unsigned char[size_t(side) * size_t(side) * 3];
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int dy = std::abs(2 * y - side);
            // For side 130 the triangle spans x 44 to 85: at x = 44 dy must be below 42, which
            // gives rows 45 to 85, and at x = 85 only row 65 is left, so it points right.
            const bool triangle = x > side / 3 && x < side * 2 / 3 && dy < (side * 2 / 3 - x);
            unsigned char* p = pixels + (size_t(y) * size_t(side) + size_t(x)) * 3;
            p[0] = p[1] = p[2] = triangle ? 230 : 48;
        }
    }
    return new Image(Image::IT_RGB888, side, side, pixels, name, true);
}

}  // namespace

// One movie playing into a texture.
class MovieTexture {
public:
    MovieTexture(std::string name, std::unique_ptr<Platform::MovieDecoder> decoder, bool loop)
        : m_name(std::move(name)), m_decoder(std::move(decoder)), m_loop(loop) {}

    void SetTexture(Texture* texture) { m_texture = texture; }

    // Sets up on the first call, then draws the frames that are due.
    void Update(uint64_t now) {
        // Stamped before the setup, so a setup that fails is tried again only after the usual
        // spacing and not on every call.
        m_lastUpdate = now;
        m_updated = true;
        if (!m_ready && !SetUp()) return;
        if (m_playRequested) {
            m_playRequested = false;
            Start(now);
        }
        if (m_playing) DrawDueFrames(now);
    }

    bool IsDue(uint64_t now) const {
        return !m_updated || now - m_lastUpdate > MovieIO::UPDATE_SPACING_MS;
    }

    void Play(uint64_t now) {
        if (m_ready) {
            Start(now);
        } else {
            // There is no frame image yet, so the request is kept and Update starts the movie once
            // the setup has succeeded.
            m_playRequested = true;
        }
    }

    void Stop() {
        m_playRequested = false;
        m_playing = false;
    }

    bool IsPlaying() const { return m_playing; }

private:
    // Needs the texture to be set already, because the new image is attached to it without a
    // check. A refused output size returns false and leaves the movie not ready.
    bool SetUp() {
        int width = m_decoder->GetWidth(), height = m_decoder->GetHeight();
        if (!Renderer::SupportsRectTextures()) {
            width = NextPowerOfTwo(width);
            height = NextPowerOfTwo(height);
        }
        if (!m_decoder->SetOutputSize(width, height)) return false;
        m_frameRate = m_decoder->GetFrameRate();
        // Written as a negated comparison so that NaN also falls back to 30, along with zero and
        // negative rates; the period below divides by this value.
        if (!(m_frameRate > 0.0)) m_frameRate = 30.0;
        m_framePeriodMs = 1000.0 / m_frameRate;
        System::LogFunction(
            "Movie %s size = %dx%d duration = %.1fs timescale = %ld/s frame rate = ~%.1ffps\n",
            m_name.c_str(), width, height, double(m_decoder->GetDurationMs()) / 1000.0, 1000L,
            m_frameRate);
        auto* pixels = new unsigned char[size_t(width) * size_t(height) * 4]();
        m_image = new Image(Image::IT_RGBA8888, width, height, pixels, m_name, true);
        m_texture->SetImage(m_image.Get());
        m_ready = true;
        // The first frame shows at once; a movie without one stays black.
        DrawNextFrame();
        return true;
    }

    // Resumes at the frame shown: with a clock of 5000 and a shown time of 200 the origin is 4800,
    // so the movie time starts at 200 again however long the pause was.
    void Start(uint64_t now) {
        if (m_atEnd) Restart();
        // The clock time at which the movie's time 0 passed.
        m_origin = double(now) - m_shownMs;
        m_playing = true;
    }

    // Back to the first frame, drawn.
    bool Restart() {
        m_atEnd = false;
        if (!m_decoder->Rewind()) return false;
        // One period before 0, so that the lower bound in DrawNextFrame lets a first frame at time
        // 0 through: at 25 fps the bound is -40 + 1 = -39 and the shown time becomes 0.
        m_shownMs = -m_framePeriodMs;
        return DrawNextFrame();
    }

    void DrawDueFrames(uint64_t now) {
        for (int count = 0; count < MAX_FRAMES_PER_UPDATE; ++count) {
            const double movieTime = double(now) - m_origin;
            // At 25 fps, with the frame at 0 shown and a movie time of 100, the frames at 40 and
            // 80 are drawn and the one at 120 waits.
            if (m_shownMs + m_framePeriodMs > movieTime) return;
            if (DrawNextFrame()) continue;
            if (!m_loop) {
                m_playing = false;
                return;
            }
            // The movie's length passed: its time 0 comes again now.
            const double length = m_shownMs + m_framePeriodMs;
            if (!Restart()) {
                m_playing = false;
                return;
            }
            // With the last frame at 960 and a period of 40 the length is 1000; moving the origin
            // by that much, not setting it to now, carries the leftover time into the next round.
            m_origin += std::max(length, m_framePeriodMs);
        }
        // Reached only when the frame limit is used up: the remaining backlog is dropped by making
        // the movie time equal to the frame shown, and playback goes on from there.
        m_origin = double(now) - m_shownMs;
    }

    // Decodes the next frame into the image and marks the texture; false at the end.
    bool DrawNextFrame() {
        int64_t timeMs = 0;
        const int result = m_decoder->ReadFrame(m_image->GetData(), true, timeMs);
        // Any result other than ME_NONE counts as the end, a decoding error included.
        if (result != Platform::ME_NONE) {
            m_atEnd = true;
            return false;
        }
        // The shown time grows by at least 1 ms per frame even if the decoder repeats a time:
        // after 40, another 40 is stored as 41.
        m_shownMs = std::max(double(timeMs), m_shownMs + 1.0);
        if (m_texture) m_texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, false);
        return true;
    }

    std::string m_name;
    std::unique_ptr<Platform::MovieDecoder> m_decoder;
    Texture* m_texture = nullptr;
    // The memory the frames are drawn into, kept while the movie lives.
    ObjectPointer<Image> m_image;
    bool m_loop = true;
    bool m_ready = false;
    bool m_playRequested = false;
    bool m_playing = false;
    bool m_atEnd = false;
    double m_frameRate = 30.0;
    double m_framePeriodMs = 1000.0 / 30.0;
    // The time of the frame shown, in the movie's milliseconds.
    double m_shownMs = 0.0;
    double m_origin = 0.0;
    uint64_t m_lastUpdate = 0;
    // Kept apart from m_lastUpdate because 0 is a possible clock value; it makes the first update
    // due at once.
    bool m_updated = false;
};

MovieIO::EncoderOpener MovieIO::OpenEncoder = &Platform::OpenMovieEncoder;

MovieIO::MovieIO() { ImageHooks::TextureDestroyed = &MovieIO::OnTextureDestroyed; }

// The workers are stopped because each one shares ownership of its job. The hook is cleared only
// if it still points here, so a handler set by someone else stays.
MovieIO::~MovieIO() {
    for (auto& entry : m_exports) entry.second->StopWorker();
    if (ImageHooks::TextureDestroyed == &MovieIO::OnTextureDestroyed)
        ImageHooks::TextureDestroyed = nullptr;
}

bool MovieIO::Initialize(ServiceError*) {
    ms_initialized = true;
    return true;
}

void MovieIO::Terminate() {
    if (!ms_initialized) return;
    // The destructor stops the export workers, so the instance has to go before JoinAbandoned is
    // called.
    DestroyInstance();
    WorkerThread::JoinAbandoned();
    ms_initialized = false;
}

// SetBoolPref replaces an existing entry, so this must run before user settings are loaded.
// StartExport reads the value for each export, and a change does not affect one already started.
void MovieIO::RegisterPrefs() { MediaManager::SetBoolPref("MOVIE_THREADED_EXPORT", true); }

int MovieIO::ListSupportedFileTypes(System::TokenList& extensions) {
    extensions.insert(extensions.end(), std::begin(MOVIE_EXTENSIONS), std::end(MOVIE_EXTENSIONS));
    return int(std::size(MOVIE_EXTENSIONS));
}

bool MovieIO::IsSupportedFileType(const std::string& path) {
    return IsListedFileType(path, &ListSupportedFileTypes);
}

// On failure only error is set and bytes is left alone; on success error is not touched.
bool MovieIO::LoadArchiveMember(const std::string& path, std::vector<unsigned char>& bytes,
                                int& error) {
    char* buffer = nullptr;
    uint32_t length = 0;
    if (!System::LoadFile(path, buffer, length)) {
        System::LogFunction("Cannot load movie %s from archive\n", path.c_str());
        error = Platform::ME_BAD_DATA;
        return false;
    }
    bytes.assign(buffer, buffer + length);
    // The loaded buffer belongs to this function, which frees it once the bytes are copied.
    delete[] buffer;
    return true;
}

std::unique_ptr<Platform::MovieDecoder> MovieIO::OpenMovie(const std::string& path, int& error) {
    if (!System::IsArchivePath(path)) return Platform::OpenMovieFile(path, error);
    std::vector<unsigned char> bytes;
    if (!LoadArchiveMember(path, bytes, error)) return nullptr;
    std::string name, folder;
    System::ParsePath(path, name, folder);
    return Platform::OpenMovieMemory(std::move(bytes), name, error);
}

Texture* MovieIO::ImportMovie(const std::string& path, bool loop) {
    std::string name, folder;
    System::ParsePath(path, name, folder);
    int error = 0;
    std::unique_ptr<Platform::MovieDecoder> decoder = OpenMovie(path, error);
    if (!decoder) {
        System::LogFunction("Cannot create movie from %s: error %ld\n", path.c_str(), long(error));
        return nullptr;
    }
    auto record = std::make_unique<MovieTexture>(name, std::move(decoder), loop);
    const int side = Renderer::SupportsRectTextures() ? BADGE_SIDE : BADGE_SIDE_POWER_OF_TWO;
    auto* texture = new Texture(name.c_str(), MakeBadge(side, name), Texture::TEXTURE_DERIVED);
    texture->SetDynamic(true);
    // The texture must be set before the record can be updated, since the setup uses it.
    record->SetTexture(texture);
    m_movies[texture] = std::move(record);
    return texture;
}

MovieTexture* MovieIO::Find(Texture* texture) const {
    const auto found = m_movies.find(texture);
    return found == m_movies.end() ? nullptr : found->second.get();
}

bool MovieIO::IsMoviePlaying(Texture* texture) const {
    const MovieTexture* movie = Find(texture);
    return movie && movie->IsPlaying();
}

void MovieIO::PlayMovie(Texture* texture) {
    if (MovieTexture* movie = Find(texture)) movie->Play(Platform::GetTimerMilliseconds64());
}

void MovieIO::StopMovie(Texture* texture) {
    if (MovieTexture* movie = Find(texture)) movie->Stop();
}

void MovieIO::UpdateMovies() {
    if (m_movies.empty()) return;
    // One clock reading serves all movies of this pass, so they are judged against the same time.
    const uint64_t now = Platform::GetTimerMilliseconds64();
    for (auto& entry : m_movies)
        if (entry.second->IsDue(now)) entry.second->Update(now);
}

void MovieIO::OnTextureDestroyed(Texture& texture) {
    // Checks the pointer instead of calling GetInstance, which would create an instance.
    // DestroyInstance clears the pointer before deleting, so a texture that dies during the
    // destructor does not reach the map.
    if (!HasInstance()) return;
    ms_instance->m_movies.erase(&texture);
}

}  // namespace QOR
