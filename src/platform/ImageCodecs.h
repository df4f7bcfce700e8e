// ImageCodecs: what the codecs of the media component's image half share inside the platform
// layer: the base of the importers over a borrowed block, the size check every decoder makes
// before it allocates, the cursor through which our own readers take their bytes, the memory
// file that a library reads or writes through callbacks, the input of the encoders, the
// entry points of each codec and what a codec module hands out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ByteCursor.h"
#include "platform/Media.h"

namespace QOR::Platform::ImageCodecs {

using Bytes = std::vector<unsigned char>;

// A cursor over a block that a codec reads. Its positions are 32-bit: over a larger block
// (which OpenImageImporter refuses) it holds nothing, and every read fails.
inline ByteCursor CursorOver(const unsigned char* data, size_t size) {
    if (size > UINT32_MAX) return ByteCursor(nullptr, 0);
    return ByteCursor(reinterpret_cast<const char*>(data), uint32_t(size));
}

// True when the block begins with the bytes of signature.
inline bool StartsWith(const unsigned char* data, size_t size, std::string_view signature) {
    ByteCursor cursor = CursorOver(data, size);
    const char* head = cursor.View(uint32_t(signature.size()));
    return head && std::memcmp(head, signature.data(), signature.size()) == 0;
}

// The signatures of the formats that the codec modules read: the program looks for them
// before it loads a module, so that a block of another format loads nothing.
// TIFF: "II" and a little-endian, "MM" and a big-endian 42 (classic) or 43 (BigTIFF).
inline bool IsTiffBlock(const unsigned char* data, size_t size) {
    using namespace std::string_view_literals;
    return StartsWith(data, size, "II*\0"sv) || StartsWith(data, size, "II+\0"sv) ||
           StartsWith(data, size, "MM\0*"sv) || StartsWith(data, size, "MM\0+"sv);
}
inline bool IsGifBlock(const unsigned char* data, size_t size) {
    return size >= 6 && StartsWith(data, size, "GIF8");
}
// JPEG 2000: a ".jp2" file (the code stream in boxes) or a bare code stream.
inline bool IsJp2File(const unsigned char* data, size_t size) {
    using namespace std::string_view_literals;
    return StartsWith(data, size, "\0\0\0\x0CjP  \r\n\x87\n"sv);
}
inline bool IsJp2Codestream(const unsigned char* data, size_t size) {
    using namespace std::string_view_literals;
    return StartsWith(data, size, "\xFF\x4F\xFF\x51"sv);
}

// An importer over a block it borrows: the block as a whole for a library that takes it so,
// and as a cursor for our own reading and the procedures that feed a library.
class BlockImporter : public ImageImporter {
public:
    BlockImporter(const unsigned char* data, size_t size)
        : m_data(data), m_size(size), m_input(CursorOver(data, size)) {}

protected:
    const unsigned char* m_data;
    size_t m_size;
    ByteCursor m_input;
};

// The file a library reads or writes through callbacks: a borrowed block when reading
// (input), a growing buffer when writing (output, written at its own position).
class MemoryFile {
public:
    explicit MemoryFile(ByteCursor input) : m_input(input) {}
    explicit MemoryFile(Bytes& output) : m_output(&output) {}

    bool IsWriting() const { return m_output != nullptr; }
    uint64_t GetSize() const { return m_output ? m_output->size() : m_input.GetSize(); }
    uint64_t GetPosition() const { return m_output ? m_position : m_input.GetPosition(); }
    bool IsAtEnd() const { return GetPosition() >= GetSize(); }

    // Copies up to count bytes of the block being read and answers how many (0 at its end
    // and when writing).
    uint64_t Read(void* buffer, uint64_t count) {
        if (m_output) return 0;
        return m_input.ReadUpTo(buffer, uint32_t(std::min<uint64_t>(count, UINT32_MAX)));
    }
    // Writes count bytes at the position, growing the buffer; false when reading.
    bool Write(const void* buffer, uint64_t count) {
        if (!m_output) return false;
        const uint64_t end = m_position + count;
        if (end > m_output->size()) m_output->resize(size_t(end));
        if (count > 0) std::memcpy(m_output->data() + m_position, buffer, size_t(count));
        m_position = end;
        return true;
    }
    // Moves to target: a written file may grow past its end; a read one has nothing there,
    // so a move past its end fails, as the read that follows it would.
    bool MoveTo(uint64_t target) {
        if (!m_output) return m_input.Seek(target);
        m_position = target;
        return true;
    }

private:
    ByteCursor m_input{nullptr, 0};
    Bytes* m_output = nullptr;
    uint64_t m_position = 0;
};

// ME_NONE for a width and height of at least 1 whose product is within the pixel limit,
// else ME_TOO_LARGE.
int CheckSize(int64_t width, int64_t height);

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
// when the data is not of its format); each Encode* appends a whole file to output. TIFF, GIF
// and JPEG 2000 go to the format's module (below), loaded at its first block or export;
// without the module such a block reads as a damaged file of its format (Describe gives
// ME_BAD_HEADER) and such an export fails with ME_CANNOT_WRITE.
std::unique_ptr<ImageImporter> OpenPngImporter(const unsigned char* data, size_t size);
// The two halves of OpenPngImporter, for the tests that hold one against the other: its own
// reader of the common PNGs (Describe answers ME_UNSUPPORTED for a file it leaves to libpng,
// Draw ME_BAD_DATA for image data it gives up on) and libpng's road, which takes those files
// from their start.
std::unique_ptr<ImageImporter> OpenFastPngImporter(const unsigned char* data, size_t size);
std::unique_ptr<ImageImporter> OpenLibpngImporter(const unsigned char* data, size_t size);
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

// ---- The codec modules --------------------------------------------------------------------

// The codecs over libtiff, giflib and OpenJPEG live each in a module of its own (platform/tiff/,
// platform/gif/, platform/jpeg2000/): those libraries, and the many that libtiff loads in turn,
// serve only their own format, and a start that never reads or writes it should not load
// them. A module is refused when its library does not answer with the interface it was built
// against.
struct LibraryCodec {
    std::unique_ptr<ImageImporter> (*open)(const unsigned char* data, size_t size);
    int (*encode)(const EncoderInput& input, Bytes& output);
    bool (*linked)();
};

// Each module's one exported function: its codec, given the program's pixel limit (the module
// sees nothing of the program but what it is handed).
using LibraryCodecEntry = const LibraryCodec* (*)(uint64_t (*maxPixels)());
constexpr const char* LIBRARY_CODEC_ENTRY = "qor_image_codec";

// Inside a module: the pixel limit handed to it, read through GetMaxImagePixels, and its
// codec, returned by the module's entry (null without a limit).
const LibraryCodec* HandOutCodec(const LibraryCodec& codec, uint64_t (*maxPixels)());

}  // namespace QOR::Platform::ImageCodecs
