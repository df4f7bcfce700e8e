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
constexpr uint64_t COLOUR_MAP_OFFSET = 104;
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

bool ReadHeader(ByteCursor cursor, SgiHeader& header) {
    uint16_t magic = 0;
    return cursor.GetSize() >= HEADER_SIZE && cursor.ReadU16(magic, true) && magic == MAGIC &&
           cursor.ReadU8(header.storage) && cursor.ReadU8(header.bytesPerChannel) &&
           cursor.ReadU16(header.dimension, true) && cursor.ReadU16(header.width, true) &&
           cursor.ReadU16(header.height, true) && cursor.ReadU16(header.channels, true) &&
           cursor.Seek(COLOUR_MAP_OFFSET) && cursor.ReadU32(header.colourMap, true);
}

class SgiImporter : public BlockImporter {
public:
    using BlockImporter::BlockImporter;

    int Describe(ImageDescription& description) override {
        if (!ReadHeader(m_input, m_header)) return ME_BAD_HEADER;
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
    // The next item: its pixel value (the high byte of a 2-byte item) and its run control
    // (the low byte).
    bool ReadItem(ByteCursor& cursor, uint8_t& value, uint8_t& control) const {
        if (m_header.bytesPerChannel == 1) {
            if (!cursor.ReadU8(value)) return false;
            control = value;
            return true;
        }
        uint16_t item = 0;
        if (!cursor.ReadU16(item, true)) return false;
        value = uint8_t(item >> 8);
        control = uint8_t(item);
        return true;
    }

    int ReadPlainRow(uint32_t y, int channel, std::vector<unsigned char>& plane) const {
        const uint64_t items =
            uint64_t(channel) * m_header.height * m_header.width + uint64_t(y) * m_header.width;
        ByteCursor row = m_input;
        if (!row.Seek(HEADER_SIZE + items * m_header.bytesPerChannel) ||
            row.GetRemaining() < uint64_t(m_header.width) * m_header.bytesPerChannel)
            return ME_BAD_DATA;
        uint8_t control = 0;
        for (unsigned char& value : plane) ReadItem(row, value, control);
        return ME_NONE;
    }

    int ReadRunRow(uint32_t y, int channel, std::vector<unsigned char>& plane) const {
        const uint64_t entries = uint64_t(m_header.height) * m_header.channels;
        const uint64_t entry = uint64_t(channel) * m_header.height + y;
        ByteCursor table = m_input;
        uint32_t start = 0, length = 0;
        if (!table.Seek(HEADER_SIZE + entry * 4) || !table.ReadU32(start, true) ||
            !table.Seek(HEADER_SIZE + (entries + entry) * 4) || !table.ReadU32(length, true))
            return ME_BAD_DATA;
        ByteCursor block = m_input;
        if (!block.Seek(start)) return ME_BAD_DATA;
        // The row's whole items; a last odd byte of a 2-byte row is no item.
        const char* bytes = block.View(length);
        if (!bytes) return ME_BAD_DATA;
        ByteCursor row(bytes, length - length % m_header.bytesPerChannel);
        size_t out = 0;
        uint8_t value = 0, control = 0;
        while (ReadItem(row, value, control)) {
            const size_t count = control & 0x7F;
            if (count == 0) break;
            if (count > plane.size() - out) return ME_BAD_DATA;
            if (control & 0x80) {
                if (count * m_header.bytesPerChannel > row.GetRemaining()) return ME_BAD_DATA;
                for (size_t k = 0; k < count; ++k) ReadItem(row, plane[out++], control);
            } else {
                if (!ReadItem(row, value, control)) return ME_BAD_DATA;
                std::fill_n(plane.begin() + std::ptrdiff_t(out), count, value);
                out += count;
            }
        }
        return out == plane.size() ? ME_NONE : ME_BAD_DATA;
    }

    SgiHeader m_header;
    int m_used = 0;
    PixelLayout m_layout = PixelLayout::GREY8;
};

}  // namespace

std::unique_ptr<ImageImporter> OpenSgiImporter(const unsigned char* data, size_t size) {
    uint16_t magic = 0;
    if (!CursorOver(data, size).ReadU16(magic, true) || magic != MAGIC) return nullptr;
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
