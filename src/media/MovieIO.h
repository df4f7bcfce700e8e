// MovieIO: the media service that plays movie files into textures. MediaManager starts it
// second, after scene I/O, and stops it second to first.
//
// ImportMovie opens a movie (a file, or a member of an archive read into memory) and answers a
// texture that shows a badge picture until the movie is set up at the next update; from then
// on its image holds the movie's current frame, rows bottom first, and a new frame marks the
// texture for upload. UpdateMovies, called on every frame tick, looks at each movie at most
// every 25 ms of a 64-bit millisecond clock (the timer clock of the platform layer, which a
// test can drive by hand) and draws the frame that is due. Playing follows the file's frame
// times; a looping movie starts again after its last frame, one that does not loop stops.
// A texture that is destroyed takes its movie with it.
//
// Export records what a renderer draws: StartExport opens a movie file for the renderer's
// frame size with fixed settings (H.264 when that encoder is present, else MPEG-4 Part 2, 30
// frames a second, odd sizes padded to even), AddFrame reads the back buffer and adds it as
// the next frame, FinishExport completes the file. With the preference MOVIE_THREADED_EXPORT
// the frames are turned upright and encoded by a worker thread (MovieExport) that shares the
// job with the service, so a worker that is slow to stop never reaches freed memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaSingleton.h"
#include "media/ServiceError.h"
#include "system/System.h"

struct lua_State;

namespace QOR {

class Texture;
class Renderer;
class MovieTexture;
class MovieExportJob;

namespace Platform {
class MovieDecoder;
class MovieEncoder;
}  // namespace Platform

class MovieIO : public MediaSingleton<MovieIO> {
public:
    static constexpr const char* SERVICE_NAME = "MovieIO";
    // A movie is looked at when more than this many milliseconds passed since it was last.
    static constexpr uint64_t UPDATE_SPACING_MS = 24;

    // True at once when initialised.
    // error, when given, receives the report of a failed start.
    static bool Initialize(ServiceError* error = nullptr);
    static void Terminate();

    // MOVIE_THREADED_EXPORT true: movie export encodes on a worker thread.
    static void RegisterPrefs();

    // Registers the script class QOR.MovieIO; 1 on success.
    static int RegisterClass(lua_State* state);

    // A texture that shows the movie at path, or null (logged) when it cannot be opened.
    Texture* ImportMovie(const std::string& path, bool loop);
    // Textures that are not movie textures are ignored (false for the query).
    bool IsMoviePlaying(Texture* texture) const;
    void PlayMovie(Texture* texture);
    void StopMovie(Texture* texture);
    // The per-frame pull of every movie.
    void UpdateMovies();

    // ".mov", ".movie", ".mpg", ".mpeg", ".mp4", ".mpg4", ".mpeg4", ".m4v", ".mv2", ".dv",
    // ".qt", ".avi", compared with the path's lower-cased extension.
    static int ListSupportedFileTypes(System::TokenList& extensions);
    static bool IsSupportedFileType(const std::string& path);

    // Opens the movie at path for decoding: an archive member is read into memory (logged
    // "Cannot load movie %s from archive\n" when it cannot be). Null with a media error code.
    static std::unique_ptr<Platform::MovieDecoder> OpenMovie(const std::string& path, int& error);
    // The bytes of the archive member at path (movies and sounds alike); false with the log
    // line above and ME_BAD_DATA in error when it cannot be read.
    static bool LoadArchiveMember(const std::string& path, std::vector<unsigned char>& bytes,
                                  int& error);

    // The number of movie textures (for tests and the log).
    size_t GetMovieCount() const { return m_movies.size(); }

    // ---- Export ---------------------------------------------------------------------------
    static constexpr int EXPORT_FRAME_RATE = 30;
    // Units of the display times of exported frames, per second.
    static constexpr int EXPORT_TIME_SCALE = 600;

    // False (logged) for a remote or archived path or a file that cannot be made.
    bool StartExport(Renderer* renderer, const std::string& path);
    void AddFrame(Renderer* renderer);
    // The export's frames per second; -1 (logged) without an export for the renderer.
    int GetRendererFrameRate(Renderer* renderer) const;
    // Encodes every frame added and completes the file; false (logged) without an export or
    // when the file cannot be completed (the export then stays).
    bool FinishExport(Renderer* renderer);

    // Opens the encoder of an export (the platform layer's unless a test sets another).
    using EncoderOpener = std::unique_ptr<Platform::MovieEncoder> (*)(const std::string& path,
                                                                      int width, int height,
                                                                      int rate, int& error);
    static EncoderOpener OpenEncoder;

private:
    friend class MediaSingleton<MovieIO>;
    MovieIO();
    ~MovieIO();

    static void OnTextureDestroyed(Texture& texture);
    MovieTexture* Find(Texture* texture) const;

    std::map<Texture*, std::unique_ptr<MovieTexture>> m_movies;
    std::map<Renderer*, std::shared_ptr<MovieExportJob>> m_exports;
};

}  // namespace QOR
