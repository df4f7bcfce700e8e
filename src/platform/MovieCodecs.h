// The table of the movie and audio coders, which live in a module of their own: the codec
// libraries behind them are many and large, and a program that never opens a movie or a sound
// file should not load them. The module is loaded at the first Open call of platform/Media.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Media.h"

namespace QOR::Platform {

struct MovieCodecs {
    std::unique_ptr<MovieDecoder> (*openMovieFile)(const std::string& path, int& error);
    std::unique_ptr<MovieDecoder> (*openMovieMemory)(std::vector<unsigned char> bytes,
                                                     const std::string& name, int& error);
    std::unique_ptr<AudioDecoder> (*openAudioFile)(const std::string& path, int channels,
                                                   int& error);
    std::unique_ptr<AudioDecoder> (*openAudioMemory)(std::vector<unsigned char> bytes,
                                                     const std::string& name, int channels,
                                                     int& error);
    std::unique_ptr<MovieEncoder> (*openMovieEncoder)(const std::string& path, int width,
                                                      int height, int framesPerSecond, int& error);
};

// The module's one exported function: its table, given the program's pixel limit (the
// module sees nothing of the program but what it is handed).
using MovieCodecsEntry = const MovieCodecs* (*)(uint64_t (*maxPixels)());
constexpr const char* MOVIE_CODECS_ENTRY = "qor_movie_codecs";
constexpr const char* MOVIE_CODECS_MODULE = "qor_movie_codecs.so";

}  // namespace QOR::Platform
