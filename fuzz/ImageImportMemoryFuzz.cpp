// Feeds arbitrary bytes to the image service's import from memory, which reaches every
// decoder: native image files, Radiance HDR, and through the media component PNG, JPEG,
// TIFF, GIF, JPEG 2000, TGA, BMP, PSD and SGI. The first byte picks the name the rest is
// imported under (its extension chooses HDR and TGA, which the content alone does not) and
// whether rows are inverted. Pictures are limited to a million pixels so that each input
// runs quickly; every byte of an image that loads is touched, and the image is released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "MediaFuzzSupport.h"
#include "graphics/Image.h"
#include "media/ImageIO.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "platform/Media.h"

namespace {

constexpr const char* NAMES[] = {"fuzz.png", "fuzz.jpg", "fuzz.tif",  "fuzz.gif",
                                 "fuzz.jp2", "fuzz.tga", "fuzz.bmp",  "fuzz.psd",
                                 "fuzz.sgi", "fuzz.hdr", "fuzz.qori", "fuzz.pict"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartMediaServices();
    QOR::Platform::SetMaxImagePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const char* name = NAMES[(data[0] & 0x7F) % std::size(NAMES)];
    const bool invert = (data[0] & 0x80) != 0;
    const QOR::ObjectPointer<QOR::Image> image = QOR::ImageIO::ImportFromMemory(
        reinterpret_cast<const char*>(data + 1), uint32_t(size - 1), name, invert);
    if (image && image->GetData()) {
        const uint64_t raw = image->GetRawSize();
        volatile unsigned char sum = 0;
        for (uint64_t i = 0; i < raw; ++i) sum = sum + image->GetData()[i];
    }
    return 0;
}
