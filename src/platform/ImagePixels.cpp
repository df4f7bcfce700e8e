// The pixel helpers that every image codec uses: the bytes of a layout, the size check before
// a decoder allocates and the spreading of decoded channels into a layout. Each codec module
// (platform/tiff/, platform/gif/, platform/jpeg2000/) is built with its own copy of this file,
// as it sees nothing of the program; there it also keeps the pixel limit it is handed.
#include "platform/ImageCodecs.h"
#include "platform/Media.h"

namespace QOR::Platform {

#ifdef QOR_IMAGE_CODEC_MODULE
namespace {

uint64_t (*g_maxPixels)() = nullptr;

}  // namespace

uint64_t GetMaxImagePixels() { return g_maxPixels(); }

const ImageCodecs::LibraryCodec* ImageCodecs::HandOutCodec(const LibraryCodec& codec,
                                                           uint64_t (*maxPixels)()) {
    if (!maxPixels) return nullptr;
    g_maxPixels = maxPixels;
    return &codec;
}
#endif

int BytesPerPixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::GREY8:
            return 1;
        case PixelLayout::RGB8:
        case PixelLayout::BGR8:
            return 3;
        case PixelLayout::BGRA8:
        case PixelLayout::RGBA8:
            return 4;
    }
    return 0;
}

namespace ImageCodecs {

int CheckSize(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return ME_TOO_LARGE;
    return uint64_t(width) * uint64_t(height) <= GetMaxImagePixels() ? ME_NONE : ME_TOO_LARGE;
}

void StoreChannels(const unsigned char* source, int channels, size_t count, PixelLayout layout,
                   unsigned char* destination) {
    const int bytes = BytesPerPixel(layout);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* s = source + i * size_t(channels);
        unsigned char* d = destination + i * size_t(bytes);
        const bool colour = channels >= 3;
        const unsigned char r = s[0], g = colour ? s[1] : s[0], b = colour ? s[2] : s[0];
        const unsigned char a = channels == 2 ? s[1] : channels == 4 ? s[3] : 255;
        if (bytes == 1) {
            d[0] = r;
            continue;
        }
        d[0] = b;
        d[1] = g;
        d[2] = r;
        if (bytes == 4) d[3] = a;
    }
}

}  // namespace ImageCodecs

}  // namespace QOR::Platform
