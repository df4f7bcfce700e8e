// ImageCodecs: what the codecs of the media component's image half share inside the platform
// layer: the base of the importers over a borrowed block, the size check every decoder makes
// before it allocates, the checked view through which our own readers take their bytes, the
// input of the encoders and the entry points of each codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Media.h"

namespace QOR::Platform::ImageCodecs {

using Bytes = std::vector<unsigned char>;

// An importer over a block it borrows.
class BlockImporter : public ImageImporter {
public:
    BlockImporter(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

protected:
    const unsigned char* m_data;
    size_t m_size;
};

// ME_NONE for a width and height of at least 1 whose product is within the pixel limit,
// else ME_TOO_LARGE.
int CheckSize(int64_t width, int64_t height);

// Random access to a block that never reaches outside it: every read names its offset and
// fails (false or null) when the bytes are not all there.
class CheckedBytes {
public:
    CheckedBytes(const unsigned char* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
    size_t GetSize() const { return m_size; }
    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= m_size && count <= m_size - offset;
    }
    const unsigned char* View(uint64_t offset, uint64_t count) const {
        return Has(offset, count) ? m_data + offset : nullptr;
    }
    bool ReadU8(uint64_t offset, uint8_t& value) const {
        const unsigned char* p = View(offset, 1);
        if (p) value = p[0];
        return p != nullptr;
    }
    bool ReadU16BE(uint64_t offset, uint16_t& value) const {
        const unsigned char* p = View(offset, 2);
        if (p) value = uint16_t(p[0] << 8 | p[1]);
        return p != nullptr;
    }
    bool ReadU32BE(uint64_t offset, uint32_t& value) const {
        const unsigned char* p = View(offset, 4);
        if (p) value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        return p != nullptr;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
};

// Big-endian values appended to a file being written.
inline void PutU16BE(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}
inline void PutU32BE(Bytes& out, uint32_t value) {
    PutU16BE(out, value >> 16);
    PutU16BE(out, value & 0xFFFF);
}

// What an encoder receives: rows top first, 1 (grey), 3 (RGB) or 4 (RGBA) bytes a pixel,
// and the exporter's quality setting.
struct EncoderInput {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    int quality = ImageExporter::QUALITY_DEFAULT;
};

// Swaps the first and third byte of each 3-byte pixel (RGB <-> BGR), in place.
void SwapFirstAndThird3(unsigned char* pixels, size_t count);
// Writes count pixels of 1 to 4 channels (grey, grey + alpha, RGB, RGBA) in the layout of
// the description (GREY8, BGR8 or BGRA8).
void StoreChannels(const unsigned char* source, int channels, size_t count, PixelLayout layout,
                   unsigned char* destination);

// The codecs. Each Open* answers an importer for data whose signature it has checked (null
// when the data is not of its format); each Encode* appends a whole file to output.
std::unique_ptr<ImageImporter> OpenPngImporter(const unsigned char* data, size_t size);
std::unique_ptr<ImageImporter> OpenJpegImporter(const unsigned char* data, size_t size);
std::unique_ptr<ImageImporter> OpenTiffImporter(const unsigned char* data, size_t size);
std::unique_ptr<ImageImporter> OpenGifImporter(const unsigned char* data, size_t size);
std::unique_ptr<ImageImporter> OpenJp2Importer(const unsigned char* data, size_t size);
std::unique_ptr<ImageImporter> OpenSgiImporter(const unsigned char* data, size_t size);
// TGA, BMP and PSD through stb_image (TGA has no signature: the caller decides).
std::unique_ptr<ImageImporter> OpenStbImporter(const unsigned char* data, size_t size);

int EncodePng(const EncoderInput& input, Bytes& output);
int EncodeJpeg(const EncoderInput& input, Bytes& output);
int EncodeTiff(const EncoderInput& input, Bytes& output);
int EncodeGif(const EncoderInput& input, Bytes& output);
int EncodeJp2(const EncoderInput& input, Bytes& output);
int EncodeSgi(const EncoderInput& input, Bytes& output);
int EncodePsd(const EncoderInput& input, Bytes& output);
int EncodeTga(const EncoderInput& input, Bytes& output);
int EncodeBmp(const EncoderInput& input, Bytes& output);

// The interface versions the libraries answer against those they were built with.
bool PngLinked();
bool JpegLinked();
bool TiffLinked();
bool GifLinked();
bool Jp2Linked();

}  // namespace QOR::Platform::ImageCodecs
