// Decoding a block through one image importer, as the image service does, so that two
// importers' answers (results, descriptions and pixels) can be held against each other.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Media.h"

namespace QOR::Test {

using Bytes = std::vector<unsigned char>;
using ImageOpener = std::unique_ptr<Platform::ImageImporter> (*)(const unsigned char*, size_t);

struct Decoded {
    int described = Platform::ME_NONE;
    int drawn = Platform::ME_NONE;
    Platform::ImageDescription description;
    Bytes pixels;

    // The first failure, or ME_NONE when the image was read whole.
    int Result() const { return described != Platform::ME_NONE ? described : drawn; }
};

inline Decoded Decode(ImageOpener open, const Bytes& file, bool rgbaAccepted) {
    Decoded out;
    out.description.rgbaAccepted = rgbaAccepted;
    std::unique_ptr<Platform::ImageImporter> importer = open(file.data(), file.size());
    if (!importer) {
        out.described = Platform::ME_UNKNOWN_FORMAT;
        return out;
    }
    if ((out.described = importer->Describe(out.description)) != Platform::ME_NONE) return out;
    out.pixels.assign(size_t(out.description.width) * size_t(out.description.height) *
                          size_t(Platform::BytesPerPixel(out.description.layout)),
                      0);
    out.drawn = importer->Draw(out.pixels.data());
    if (out.drawn != Platform::ME_NONE) out.pixels.clear();
    return out;
}

inline bool SameDecoding(const Decoded& a, const Decoded& b) {
    return a.described == b.described && a.drawn == b.drawn &&
           a.description.width == b.description.width &&
           a.description.height == b.description.height &&
           a.description.layout == b.description.layout && a.pixels == b.pixels;
}

}  // namespace QOR::Test
