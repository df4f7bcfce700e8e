// Feeds arbitrary bytes to the Radiance HDR reader. The first byte picks the memory reader
// or the file reader (over a scratch file of the rest) and the row order. A picture that
// loads is written back and must read again as its pixels encoded and decoded once more
// (the encoding does not keep every value that files hold, such as those below 1e-32). A
// picture that does not load says why, at an offset inside the data (none for a missing
// file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuietLog.h"
#include "media/HdrImage.h"
#include "system/System.h"

namespace {

std::string ScratchPath(const char* suffix) {
    return "hdr_fuzz_" + std::to_string(getpid()) + suffix;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &QOR::Fuzz::QuietLog;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const bool fromFile = (data[0] & 1) != 0;
    const bool bottomUp = (data[0] & 2) != 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int32_t length = int32_t(size - 1);
    std::unique_ptr<QOR::HdrImage> image;
    QOR::ImportError error;
    if (fromFile) {
        const std::string path = ScratchPath(".hdr");
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return 0;
        std::fwrite(bytes, 1, size_t(length), file);
        std::fclose(file);
        image = QOR::HdrImage::ReadFile(path, bottomUp, &error);
        std::remove(path.c_str());
    } else {
        image = QOR::HdrImage::ReadMemory(bytes, length, bottomUp, &error);
    }
    if (!image && (!error.IsSet() || error.offset > length)) std::abort();
    if (image && error.IsSet()) std::abort();
    if (!image || uint64_t(image->GetWidth()) * uint64_t(image->GetHeight()) > (1u << 16)) return 0;

    const std::string copy = ScratchPath("_copy.hdr");
    if (!QOR::HdrImage::WriteFile(copy, image.get(), bottomUp)) std::abort();
    const std::unique_ptr<QOR::HdrImage> again = QOR::HdrImage::ReadFile(copy, bottomUp);
    std::remove(copy.c_str());
    if (!again) std::abort();
    const size_t count = size_t(image->GetWidth()) * size_t(image->GetHeight());
    for (size_t i = 0; i < count; ++i) {
        unsigned char rgbe[4];
        float expected[3];
        QOR::HdrImage::Encode(image->GetPixels() + i * 3, rgbe);
        QOR::HdrImage::Decode(rgbe, expected);
        if (std::memcmp(expected, again->GetPixels() + i * 3, sizeof expected) != 0) std::abort();
    }
    return 0;
}
