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
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "media/MediaSingleton.h"
#include "system/System.h"

struct lua_State;

namespace QOR {

class Texture;
class MovieTexture;

namespace Platform {
class MovieDecoder;
}

class MovieIO : public MediaSingleton<MovieIO> {
public:
    static constexpr const char* SERVICE_NAME = "MovieIO";
    // A movie is looked at when more than this many milliseconds passed since it was last.
    static constexpr uint64_t UPDATE_SPACING_MS = 24;

    // True at once when initialised.
    static bool Initialize();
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

    // The number of movie textures (for tests and the log).
    size_t GetMovieCount() const { return m_movies.size(); }

private:
    friend class MediaSingleton<MovieIO>;
    MovieIO();
    ~MovieIO();

    static void OnTextureDestroyed(Texture& texture);
    MovieTexture* Find(Texture* texture) const;

    std::map<Texture*, std::unique_ptr<MovieTexture>> m_movies;
};

}  // namespace QOR
