// MovieIO: the media service that plays movie files into textures and records what a
// renderer draws as a movie. MediaManager starts it second, after scene I/O, and stops it
// second to first.
//
// What the media manager relies on is here: the start and stop, the singleton and the
// preference MOVIE_THREADED_EXPORT. Playback, export and the script class QOR.MovieIO come
// with movie playback and export.
#pragma once

#include "media/MediaSingleton.h"

struct lua_State;

namespace QOR {

class MovieIO : public MediaSingleton<MovieIO> {
public:
    static constexpr const char* SERVICE_NAME = "MovieIO";

    // True at once when initialised.
    static bool Initialize();
    static void Terminate();

    // MOVIE_THREADED_EXPORT true: movie export encodes on a worker thread.
    static void RegisterPrefs();

    // Registers the script class of the service; 1 on success (nothing to register yet).
    static int RegisterClass(lua_State* state);

private:
    friend class MediaSingleton<MovieIO>;
    MovieIO() = default;
};

}  // namespace QOR
