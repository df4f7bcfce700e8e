// TGA, BMP and PSD read through stb_image, TGA (run-length encoded) and BMP written through
// stb_image_write. stb_image takes sizes and counts as int, so larger blocks and images are
// refused before they reach it.
#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// A PSD file's signature, and the offset of its channel count (big-endian, after the
// signature, version and reserved bytes).
constexpr std::string_view PSD_SIGNATURE = "8BPS";
constexpr uint32_t PSD_CHANNELS_OFFSET = 12;

class StbImporter : public BlockImporter {
public:
    using BlockImporter::BlockImporter;

    int Describe(ImageDescription& description) override {
        if (m_size > size_t(INT_MAX)) return ME_TOO_LARGE;
        // stb_image recognises formats by their content whatever the name says; Radiance
        // files have a codec of their own, and stb's reader of them can run without end on
        // a damaged one.
        if (stbi_is_hdr_from_memory(m_data, int(m_size))) return ME_BAD_HEADER;
        int width = 0, height = 0, channels = 0;
        if (!stbi_info_from_memory(m_data, int(m_size), &width, &height, &channels))
            return ME_BAD_HEADER;
        if (const int error = CheckSize(width, height)) return error;
        if (uint64_t(width) * uint64_t(height) * 4 > uint64_t(INT_MAX)) return ME_TOO_LARGE;
        // The PSD reader always answers four channels; the header tells whether the fourth
        // is there.
        uint16_t psdChannels = 0;
        ByteCursor header = m_input;
        if (StartsWith(m_data, m_size, PSD_SIGNATURE) && header.Skip(PSD_CHANNELS_OFFSET) &&
            header.ReadU16(psdChannels, true))
            channels = psdChannels >= 4 ? 4 : 3;
        description.width = width;
        description.height = height;
        description.layout = channels == 1   ? PixelLayout::GREY8
                             : channels == 3 ? PixelLayout::BGR8
                                             : PixelLayout::BGRA8;
        m_description = description;
        return ME_NONE;
    }

    int Draw(unsigned char* pixels) override {
        if (m_description.width < 1) return ME_BAD_ARGUMENT;
        const int wanted = BytesPerPixel(m_description.layout);
        int width = 0, height = 0, channels = 0;
        stbi_uc* decoded =
            stbi_load_from_memory(m_data, int(m_size), &width, &height, &channels, wanted);
        if (!decoded) return ME_BAD_DATA;
        const bool same = width == m_description.width && height == m_description.height;
        if (same) {
            const size_t count = size_t(width) * size_t(height);
            std::memcpy(pixels, decoded, count * size_t(wanted));
            if (wanted == 3) SwapFirstAndThird3(pixels, count);
            if (wanted == 4) SwapFirstAndThird(pixels, count);
        }
        stbi_image_free(decoded);
        return same ? ME_NONE : ME_BAD_DATA;
    }

private:
    ImageDescription m_description;
};

void Append(void* context, void* data, int size) {
    auto* output = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    output->insert(output->end(), bytes, bytes + size);
}

bool FitsStb(const EncoderInput& input) {
    return uint64_t(input.width) * uint64_t(input.height) * 4 + 1024 <= uint64_t(INT_MAX);
}

}  // namespace

std::unique_ptr<ImageImporter> OpenStbImporter(const unsigned char* data, size_t size) {
    if (!data || size == 0) return nullptr;
    return std::make_unique<StbImporter>(data, size);
}

int EncodeTga(const EncoderInput& input, Bytes& output) {
    if (!FitsStb(input)) return ME_UNSUPPORTED;
    return stbi_write_tga_to_func(&Append, &output, input.width, input.height, input.channels,
                                  input.pixels)
               ? ME_NONE
               : ME_CANNOT_WRITE;
}

int EncodeBmp(const EncoderInput& input, Bytes& output) {
    if (!FitsStb(input)) return ME_UNSUPPORTED;
    return stbi_write_bmp_to_func(&Append, &output, input.width, input.height, input.channels,
                                  input.pixels)
               ? ME_NONE
               : ME_CANNOT_WRITE;
}

}  // namespace QOR::Platform::ImageCodecs
