// Feeds arbitrary bytes to the movie and audio decoders of the media platform layer, read from
// memory as an archive member is. The first byte picks the name (whose extension hints the
// container), whether rows are turned over and whether the sound is mono. Pictures are
// limited to a million pixels; a movie that opens is decoded for at most eight frames at its
// own size and rewound once, a sound for at most eight buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/Media.h"

namespace {

constexpr const char* NAMES[] = {"fuzz.mp4",  "fuzz.mov", "fuzz.avi", "fuzz.mpg",
                                 "fuzz.dv",   "fuzz.m4v", "fuzz.wav", "fuzz.mp3",
                                 "fuzz.aiff", "fuzz.au",  "fuzz.m4a", "fuzz"};

void Decode(QOR::Platform::MovieDecoder& decoder, bool bottomUp) {
    const size_t width = size_t(decoder.GetWidth()), height = size_t(decoder.GetHeight());
    if (width == 0 || height == 0 || width * height > (1u << 20)) std::abort();
    std::vector<unsigned char> pixels(width * height * 4);
    int64_t time = 0;
    for (int i = 0; i < 8; ++i)
        if (decoder.ReadFrame(pixels.data(), bottomUp, time) != QOR::Platform::ME_NONE) break;
}

void DecodeSound(QOR::Platform::AudioDecoder& decoder) {
    std::vector<int16_t> samples(4608 * 2);
    bool end = false;
    for (int i = 0; i < 8 && !end; ++i) {
        const int frames = decoder.ReadFrames(samples.data(), 4608, end);
        if (frames < 0 || frames > 4608) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Platform::SetMaxImagePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const char* name = NAMES[(data[0] & 0x3F) % std::size(NAMES)];
    const bool flag = (data[0] & 0x80) != 0;
    int error = QOR::Platform::ME_NONE;
    if (data[0] & 0x40) {
        auto sound =
            QOR::Platform::OpenAudioMemory({data + 1, data + size}, name, flag ? 1 : 2, error);
        if (!sound) {
            if (error == QOR::Platform::ME_NONE) std::abort();
            return 0;
        }
        DecodeSound(*sound);
        if (sound->Rewind()) DecodeSound(*sound);
        return 0;
    }
    auto decoder = QOR::Platform::OpenMovieMemory({data + 1, data + size}, name, error);
    if (!decoder) {
        if (error == QOR::Platform::ME_NONE) std::abort();
        return 0;
    }
    Decode(*decoder, flag);
    if (decoder->Rewind()) Decode(*decoder, flag);
    return 0;
}
