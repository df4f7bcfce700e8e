// The movie and audio halves of the media component: the coders live in a module loaded at
// the first Open call (platform/MovieCodecs.h), so that starting the program does not load
// the codec libraries.
#include <mutex>

#include "platform/Media.h"
#include "platform/Modules.h"
#include "platform/MovieCodecs.h"

namespace QOR::Platform {

namespace {

const MovieCodecs* Codecs() {
    static std::once_flag once;
    static const MovieCodecs* codecs = nullptr;
    std::call_once(once, [] {
        auto entry = reinterpret_cast<MovieCodecsEntry>(
            FindModuleEntry(MOVIE_CODECS_MODULE, MOVIE_CODECS_ENTRY));
        // The module stays loaded: the coders it made may live as long as the program.
        codecs = entry ? entry(&GetMaxImagePixels) : nullptr;
    });
    return codecs;
}

}  // namespace

std::unique_ptr<MovieDecoder> OpenMovieFile(const std::string& path, int& error) {
    const MovieCodecs* codecs = Codecs();
    error = codecs ? ME_NONE : ME_UNSUPPORTED;
    return codecs ? codecs->openMovieFile(path, error) : nullptr;
}

std::unique_ptr<MovieDecoder> OpenMovieMemory(std::vector<unsigned char> bytes,
                                              const std::string& name, int& error) {
    const MovieCodecs* codecs = Codecs();
    error = codecs ? ME_NONE : ME_UNSUPPORTED;
    return codecs ? codecs->openMovieMemory(std::move(bytes), name, error) : nullptr;
}

std::unique_ptr<AudioDecoder> OpenAudioFile(const std::string& path, int channels, int& error) {
    const MovieCodecs* codecs = Codecs();
    error = codecs ? ME_NONE : ME_UNSUPPORTED;
    return codecs ? codecs->openAudioFile(path, channels, error) : nullptr;
}

std::unique_ptr<AudioDecoder> OpenAudioMemory(std::vector<unsigned char> bytes,
                                              const std::string& name, int channels, int& error) {
    const MovieCodecs* codecs = Codecs();
    error = codecs ? ME_NONE : ME_UNSUPPORTED;
    return codecs ? codecs->openAudioMemory(std::move(bytes), name, channels, error) : nullptr;
}

std::unique_ptr<MovieEncoder> OpenMovieEncoder(const std::string& path, int width, int height,
                                               int framesPerSecond, int& error) {
    const MovieCodecs* codecs = Codecs();
    error = codecs ? ME_NONE : ME_NO_ENCODER;
    return codecs ? codecs->openMovieEncoder(path, width, height, framesPerSecond, error) : nullptr;
}

}  // namespace QOR::Platform
