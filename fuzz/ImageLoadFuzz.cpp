// Feeds arbitrary bytes to the native image file reader (Image::LoadFromMemory). Rectangle
// textures count as unsupported, so every 2D image that loads is also resampled to
// power-of-two sides through the scaling hook, which exercises Image::Resample on the
// sizes and pixel values that the input chooses. Images enter a catalog that the target
// empties after each input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "QuietLog.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "object/ObjectPointer.h"
#include "system/System.h"

namespace {

QOR::Image* Scale(QOR::Image& image, int width, int height, bool) {
    const bool bytes = QOR::Image::IsByteFormat(image.GetFormat());
    const int channels = bytes ? image.GetBytesPerPixel() : image.GetBytesPerPixel() / 4;
    if (image.IsCubeImage() || !image.GetData()) return &image;
    const size_t size = size_t(width) * size_t(height) * size_t(image.GetBytesPerPixel());
    auto* data = new unsigned char[size];
    QOR::Image::Resample(channels, image.GetWidth(), image.GetHeight(), !bytes, image.GetData(),
                         width, height, !bytes, data);
    image.SetData(data, width, height);
    return &image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &QOR::Fuzz::QuietLog;
    QOR::ImageCatalog::SetActive(new QOR::ImageCatalog("Fuzz"));
    QOR::ImageHooks::ScaleImage = &Scale;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const QOR::ObjectPointer<QOR::Image> image =
        QOR::Image::LoadFromMemory(reinterpret_cast<const char*>(data), uint32_t(size), "fuzz");
    if (image && image->GetData()) {
        // Touch every byte the image claims to hold.
        const uint64_t raw = image->GetRawSize();
        volatile unsigned char sum = 0;
        for (uint64_t i = 0; i < raw; ++i) sum = sum + image->GetData()[i];
    }
    return 0;
}
