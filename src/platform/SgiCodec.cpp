// SGI images, read and written by our own code.
//
// File layout (big-endian): a 512-byte header (magic 474, storage 0 plain or 1 run-length,
// bytes per channel 1 or 2, dimension, width, height, channel count, minimum and maximum
// pixel value, 4 unused bytes, an 80-byte name, colour-map kind 0 for plain pixels), then
// the channels as planes of rows, bottom row first. Plain storage holds the planes one after
// another. Run-length storage holds a table of each row's start and one of each row's byte
// length (height x channels 32-bit entries each, channel after channel), and each row as
// runs: a control item whose low 7 bits count (0 ends the row) and whose top bit says that
// that many literal items follow; without it, the next item is repeated that many times.
// Items are one byte, or two with 2 bytes per channel (reduced to their high byte here).
//
// Up to four channels are read (grey, grey and alpha, colour, colour and alpha); writing is
// plain, one byte a channel.
#include <algorithm>
#include <vector>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

constexpr uint16_t MAGIC = 474;
constexpr uint64_t HEADER_SIZE = 512;
constexpr int MAX_CHANNELS = 4;

struct SgiHeader {
    uint8_t storage = 0;
    uint8_t bytesPerChannel = 0;
    uint16_t dimension = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t channels = 0;
    uint32_t colourMap = 0;
};

bool ReadHeader(const CheckedBytes& bytes, SgiHeader& header) {
    uint16_t magic = 0;
    return bytes.Has(0, HEADER_SIZE) && bytes.ReadU16BE(0, magic) && magic == MAGIC &&
           bytes.ReadU8(2, header.storage) && bytes.ReadU8(3, header.bytesPerChannel) &&
           bytes.ReadU16BE(4, header.dimension) && bytes.ReadU16BE(6, header.width) &&
           bytes.ReadU16BE(8, header.height) && bytes.ReadU16BE(10, header.channels) &&
           bytes.ReadU32BE(104, header.colourMap);
}

class SgiImporter : public BlockImporter {
public:
    SgiImporter(const unsigned char* data, size_t size)
        : BlockImporter(data, size), m_bytes(data, size) {}

    int Describe(ImageDescription& description) override {
        if (!ReadHeader(m_bytes, m_header)) return ME_BAD_HEADER;
        SgiHeader& h = m_header;
        if (h.storage > 1 || h.bytesPerChannel < 1 || h.bytesPerChannel > 2 || h.dimension < 1 ||
            h.dimension > 3 || h.colourMap != 0)
            return ME_UNSUPPORTED;
        if (h.dimension == 1) h.height = 1;
        if (h.dimension < 3) h.channels = 1;
        if (h.channels < 1) return ME_BAD_HEADER;
        if (const int error = CheckSize(h.width, h.height)) return error;
        m_used = std::min<int>(h.channels, MAX_CHANNELS);
        description.width = h.width;
        description.height = h.height;
        description.layout = m_used == 1   ? PixelLayout::GREY8
                             : m_used == 3 ? PixelLayout::BGR8
                                           : PixelLayout::BGRA8;
        m_layout = description.layout;
        return ME_NONE;
    }

    int Draw(unsigned char* pixels) override {
        if (m_used == 0) return ME_BAD_ARGUMENT;
        const size_t width = m_header.width;
        std::vector<unsigned char> line(width * size_t(m_used));
        std::vector<unsigned char> plane(width);
        const size_t rowBytes = width * size_t(BytesPerPixel(m_layout));
        for (uint32_t y = 0; y < m_header.height; ++y) {
            for (int c = 0; c < m_used; ++c) {
                const int error =
                    m_header.storage == 1 ? ReadRunRow(y, c, plane) : ReadPlainRow(y, c, plane);
                if (error) return error;
                for (size_t x = 0; x < width; ++x) line[x * size_t(m_used) + size_t(c)] = plane[x];
            }
            const size_t target = size_t(m_header.height - 1 - y);
            StoreChannels(line.data(), m_used, width, m_layout, pixels + target * rowBytes);
        }
        return ME_NONE;
    }

private:
    // Item i of a span of items as a pixel value (the high byte of a 2-byte item) and as a
    // run control (the low byte).
    uint8_t Item(const unsigned char* span, size_t i) const {
        return span[i * m_header.bytesPerChannel];
    }
    uint8_t Control(const unsigned char* span, size_t i) const {
        return span[i * m_header.bytesPerChannel + m_header.bytesPerChannel - 1u];
    }

    int ReadPlainRow(uint32_t y, int channel, std::vector<unsigned char>& plane) const {
        const uint64_t items =
            uint64_t(channel) * m_header.height * m_header.width + uint64_t(y) * m_header.width;
        const unsigned char* span =
            m_bytes.View(HEADER_SIZE + items * m_header.bytesPerChannel,
                         uint64_t(m_header.width) * m_header.bytesPerChannel);
        if (!span) return ME_BAD_DATA;
        for (size_t x = 0; x < plane.size(); ++x) plane[x] = Item(span, x);
        return ME_NONE;
    }

    int ReadRunRow(uint32_t y, int channel, std::vector<unsigned char>& plane) const {
        const uint64_t entries = uint64_t(m_header.height) * m_header.channels;
        const uint64_t entry = uint64_t(channel) * m_header.height + y;
        uint32_t start = 0, length = 0;
        if (!m_bytes.ReadU32BE(HEADER_SIZE + entry * 4, start) ||
            !m_bytes.ReadU32BE(HEADER_SIZE + (entries + entry) * 4, length))
            return ME_BAD_DATA;
        const unsigned char* span = m_bytes.View(start, length);
        if (!span) return ME_BAD_DATA;
        const size_t items = length / m_header.bytesPerChannel;
        size_t in = 0, out = 0;
        while (in < items) {
            const uint8_t control = Control(span, in++);
            const size_t count = control & 0x7F;
            if (count == 0) break;
            if (count > plane.size() - out) return ME_BAD_DATA;
            if (control & 0x80) {
                if (count > items - in) return ME_BAD_DATA;
                for (size_t k = 0; k < count; ++k) plane[out++] = Item(span, in++);
            } else {
                if (in >= items) return ME_BAD_DATA;
                std::fill_n(plane.begin() + std::ptrdiff_t(out), count, Item(span, in++));
                out += count;
            }
        }
        return out == plane.size() ? ME_NONE : ME_BAD_DATA;
    }

    CheckedBytes m_bytes;
    SgiHeader m_header;
    int m_used = 0;
    PixelLayout m_layout = PixelLayout::GREY8;
};

}  // namespace

std::unique_ptr<ImageImporter> OpenSgiImporter(const unsigned char* data, size_t size) {
    uint16_t magic = 0;
    if (!CheckedBytes(data, size).ReadU16BE(0, magic) || magic != MAGIC) return nullptr;
    return std::make_unique<SgiImporter>(data, size);
}

int EncodeSgi(const EncoderInput& input, Bytes& output) {
    if (input.width > 0xFFFF || input.height > 0xFFFF) return ME_UNSUPPORTED;
    const size_t start = output.size();
    const size_t count = size_t(input.width) * size_t(input.height);
    output.reserve(start + HEADER_SIZE + count * size_t(input.channels));
    PutU16BE(output, MAGIC);
    output.push_back(0);  // plain storage
    output.push_back(1);  // one byte a channel
    PutU16BE(output, input.channels == 1 ? 2 : 3);
    PutU16BE(output, uint32_t(input.width));
    PutU16BE(output, uint32_t(input.height));
    PutU16BE(output, uint32_t(input.channels));
    PutU32BE(output, 0);                    // smallest pixel value
    PutU32BE(output, 255);                  // largest pixel value
    output.resize(start + HEADER_SIZE, 0);  // unused bytes, empty name, plain colour map
    const size_t rowBytes = size_t(input.width) * size_t(input.channels);
    for (int c = 0; c < input.channels; ++c)
        for (int y = input.height - 1; y >= 0; --y)
            for (int x = 0; x < input.width; ++x)
                output.push_back(input.pixels[size_t(y) * rowBytes +
                                              size_t(x) * size_t(input.channels) + size_t(c)]);
    return ME_NONE;
}

}  // namespace QOR::Platform::ImageCodecs
