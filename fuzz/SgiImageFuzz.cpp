// Feeds arbitrary bytes to our own SGI reader, through the media component's importer (the
// SGI signature chooses it). Pictures are limited to a million pixels so that each input
// runs quickly; every byte of a decoded picture is touched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Media.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Platform::SetMaxImagePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The reader answers for SGI data only: other signatures are not its concern.
    if (size < 2 || data[0] != 0x01 || data[1] != 0xDA) return 0;
    int error = 0;
    std::unique_ptr<QOR::Platform::ImageImporter> importer =
        QOR::Platform::OpenImageImporter(data, size, "fuzz.sgi", error);
    QOR::Platform::ImageDescription description;
    if (!importer || importer->Describe(description) != QOR::Platform::ME_NONE) return 0;
    std::vector<unsigned char> pixels(size_t(description.width) * size_t(description.height) *
                                      size_t(QOR::Platform::BytesPerPixel(description.layout)));
    if (importer->Draw(pixels.data()) == QOR::Platform::ME_NONE) {
        volatile unsigned char sum = 0;
        for (const unsigned char p : pixels) sum = sum + p;
    }
    return 0;
}
