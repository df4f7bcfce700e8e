// Feeds arbitrary bytes to the movie decoder of the media platform layer, read from memory as
// an archive member is. The first byte picks the name (whose extension hints the container)
// and whether rows are turned over. Pictures are limited to a million pixels; a movie that
// opens is decoded for at most eight frames at its own size and rewound once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/Media.h"

namespace {

constexpr const char* NAMES[] = {"fuzz.mp4", "fuzz.mov", "fuzz.avi", "fuzz.mpg",
                                 "fuzz.dv",  "fuzz.m4v", "fuzz.qt",  "fuzz"};

void Decode(QOR::Platform::MovieDecoder& decoder, bool bottomUp) {
    const size_t width = size_t(decoder.GetWidth()), height = size_t(decoder.GetHeight());
    if (width == 0 || height == 0 || width * height > (1u << 20)) std::abort();
    std::vector<unsigned char> pixels(width * height * 4);
    int64_t time = 0;
    for (int i = 0; i < 8; ++i)
        if (decoder.ReadFrame(pixels.data(), bottomUp, time) != QOR::Platform::ME_NONE) break;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Platform::SetMaxImagePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const char* name = NAMES[(data[0] & 0x7F) % std::size(NAMES)];
    const bool bottomUp = (data[0] & 0x80) != 0;
    int error = QOR::Platform::ME_NONE;
    auto decoder = QOR::Platform::OpenMovieMemory({data + 1, data + size}, name, error);
    if (!decoder) {
        if (error == QOR::Platform::ME_NONE) std::abort();
        return 0;
    }
    Decode(*decoder, bottomUp);
    if (decoder->Rewind()) Decode(*decoder, bottomUp);
    return 0;
}
