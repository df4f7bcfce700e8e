// Feeds arbitrary bytes to the PNG importer and holds its result against libpng's road on
// the same bytes: the same result from Describe and Draw, the same description and the same
// pixels, whether our own reader reads the file or leaves it. The first byte picks whether
// the caller accepts RGBA and whether every chunk's checksum is made right first, so that
// mutations reach past the checksums into the chunks and the image data. Pictures are
// limited to a million pixels so that each input runs quickly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "platform/ImageCodecs.h"
#include "platform/Media.h"
#include "support/ImageDecoding.h"

namespace {

using namespace QOR::Platform;
using QOR::Test::Bytes;
using QOR::Test::Decode;
using QOR::Test::Decoded;

// Writes the right checksum after each whole chunk that follows the signature.
void MendChecksums(Bytes& file) {
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 |
                              size_t(file[at + 2]) << 8 | size_t(file[at + 3]);
        if (length > file.size() - at - 12) break;
        const uint32_t crc = uint32_t(crc32(0, file.data() + at + 4, uInt(length + 4)));
        for (int i = 0; i < 4; ++i)
            file[at + 8 + length + size_t(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMaxImagePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const bool rgbaAccepted = (data[0] & 1) != 0;
    Bytes file(data + 1, data + size);
    if ((data[0] & 2) != 0) MendChecksums(file);
    const Decoded library = Decode(&ImageCodecs::OpenLibpngImporter, file, rgbaAccepted);
    if (!QOR::Test::SameDecoding(Decode(&ImageCodecs::OpenPngImporter, file, rgbaAccepted),
                                 library))
        std::abort();
    // What our reader reads by itself it reads as libpng does.
    const Decoded own = Decode(&ImageCodecs::OpenFastPngImporter, file, rgbaAccepted);
    if (own.described == ME_NONE && own.drawn == ME_NONE && !QOR::Test::SameDecoding(own, library))
        std::abort();
    return 0;
}
