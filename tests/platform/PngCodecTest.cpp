// The PNG importer's own reader of the common files against libpng's road, on PNGs made here:
// every colour type it reads, every row filter, odd widths, image data in many chunks, and
// damaged files. Whatever the reader leaves or gives up on must come out exactly as libpng's
// road gives it: the same result, description and pixels.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageCodecs.h"
#include "platform/Media.h"
#include "support/ImageDecoding.h"

namespace QOR::Platform::ImageCodecs {
namespace {

using Test::Decode;
using Test::Decoded;

// Pixels are compared inside a plain truth check, so a mismatch does not print whole buffers.
void ExpectSame(const Decoded& a, const Decoded& b) {
    EXPECT_EQ(a.described, b.described);
    EXPECT_EQ(a.drawn, b.drawn);
    EXPECT_EQ(a.description.width, b.description.width);
    EXPECT_EQ(a.description.height, b.description.height);
    EXPECT_EQ(a.description.layout, b.description.layout);
    EXPECT_TRUE(a.pixels == b.pixels);
}

// ---- Making PNGs --------------------------------------------------------------------------

enum ColorType : uint8_t {
    // These are the codes PNG stores in its header, hence the gaps at 1 and 5; Png writes them
    // unchanged.
    GREY = 0,
    RGB = 2,
    PALETTE = 3,
    GREY_ALPHA = 4,
    RGBA = 6
};

// Samples per pixel, which at 8 bits is also the bytes per pixel that the filters need. GREY and
// PALETTE take the default of one.
int Channels(uint8_t colorType) {
    switch (colorType) {
        case RGB:
            return 3;
        case GREY_ALPHA:
            return 2;
        case RGBA:
            return 4;
        default:
            return 1;
    }
}

// The length counts the data alone, while the checksum covers type and data. A chunk without data,
// such as IEND, therefore takes 12 bytes. The type must have at least four characters.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutU32BE(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutU32BE(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// Samples that are smooth in places and noisy in others, so that the Paeth predictor picks
// each of its neighbours.
Bytes Samples(uint32_t width, uint32_t height, int channels, uint32_t seed) {
    Bytes samples(size_t(width) * height * size_t(channels));
    // The same seed gives the same samples on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps by design.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const size_t x = (i / size_t(channels)) % width, y = i / (size_t(width) * channels);
        // The top four bits choose: 6 of their 16 values give a noisy sample, the other 10 a
        // gradient over column and row.
        samples[i] = (state >> 28) < 6 ? uint8_t(state >> 16) : uint8_t(x * 37 + y * 11 + i % 3);
    }
    return samples;
}

// The rows with the filter filters(y) applied to row y, each after its filter byte.
Bytes FilterRows(const Bytes& samples, uint32_t width, int bpp,
                 const std::function<uint8_t(uint32_t)>& filters) {
    const size_t size = size_t(width) * size_t(bpp);
    // The height follows from the sample count, so the samples must fill whole rows: 1512 bytes at
    // width 21 and 6 bytes per pixel make 12 rows of 126.
    const uint32_t height = uint32_t(samples.size() / size);
    Bytes out;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = filters(y);
        out.push_back(filter);
        for (size_t i = 0; i < size; ++i) {
            const int x = samples[y * size + i];
            // The left neighbour is the same byte of the previous pixel, so it lies bpp bytes
            // back. Neighbours outside the image count as 0. All three come from the unfiltered
            // samples, since a decoder predicts from bytes it has already restored.
            const int a = i >= size_t(bpp) ? samples[y * size + i - size_t(bpp)] : 0;
            const int b = y > 0 ? samples[(y - 1) * size + i] : 0;
            const int c = y > 0 && i >= size_t(bpp) ? samples[(y - 1) * size + i - size_t(bpp)] : 0;
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 3) predicted = (a + b) / 2;
            if (filter == 4) {
                // The distances of a, b and c from a + b - c, simplified. With a = 10, b = 20, c =
                // 12 they are 8, 2 and 6, so b is chosen. Ties must go to a, then b, then c, or a
                // decoder would pick another neighbour.
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The difference is kept modulo 256: 3 - 250 is stored as 9, and a decoder adding 250
            // gets 259, which wraps back to 3.
            out.push_back(uint8_t(x - predicted));
        }
    }
    return out;
}

Bytes Compress(const Bytes& raw, int windowBits = 15) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // With room for the worst case, a single deflate call with Z_FINISH completes the stream; the
    // buffer is then cut to what was produced.
    Bytes out(deflateBound(&stream, uLong(raw.size())));
    stream.next_in = const_cast<unsigned char*>(raw.data());
    stream.avail_in = uInt(raw.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The header fields and the stream are independent: changing the depth or size here does not
// rebuild the stream, so a caller who wants a consistent file must replace both.
struct PngParts {
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t bitDepth = 8;
    uint8_t colorType = RGB;
    uint8_t interlace = 0;
    std::vector<std::pair<std::string, Bytes>> before;  // chunks between IHDR and IDAT
    Bytes stream;                                       // the compressed image data
    size_t piece = 0;                                   // image chunks of this size (0: one)
};

Bytes Png(const PngParts& parts) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutU32BE(header, parts.width);
    PutU32BE(header, parts.height);
    // The two zeros are the compression and filter methods, for which PNG defines no other value.
    header.insert(header.end(), {parts.bitDepth, parts.colorType, 0, 0, parts.interlace});
    PutChunk(png, "IHDR", header);
    for (const auto& [type, data] : parts.before) PutChunk(png, type.c_str(), data);
    // Without a piece size the step is the whole stream and one chunk results. A stream of 10
    // bytes in pieces of 7 gives chunks of 7 and 3.
    const size_t piece = parts.piece ? parts.piece : std::max<size_t>(parts.stream.size(), 1);
    for (size_t at = 0; at < parts.stream.size(); at += piece) {
        const size_t end = std::min(parts.stream.size(), at + piece);
        PutChunk(png, "IDAT",
                 Bytes(parts.stream.begin() + long(at), parts.stream.begin() + long(end)));
        // An empty chunk after each piece checks that a chunk without data does not end or upset
        // the image data.
        if (parts.piece) PutChunk(png, "IDAT", {});
    }
    PutChunk(png, "IEND", {});
    return png;
}

// Entry 2 is 14, 253, 7. The middle value differs for every index up to 255, so a wrong index
// shows as a wrong colour.
Bytes Palette(int entries) {
    Bytes palette;
    for (int i = 0; i < entries; ++i)
        palette.insert(palette.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1)});
    return palette;
}

// An 8-bit image of the colour type, rows filtered by filters.
PngParts Image(uint8_t colorType, uint32_t width, uint32_t height,
               const std::function<uint8_t(uint32_t)>& filters) {
    PngParts parts;
    parts.width = width;
    parts.height = height;
    parts.colorType = colorType;
    const int channels = Channels(colorType);
    // Colour types are below 16, so each pair of width and type gets its own seed: width 3 in RGB
    // gives 50.
    parts.stream = Compress(FilterRows(Samples(width, height, channels, width * 16 + colorType),
                                       width, channels, filters));
    // A full palette gives every possible byte an entry. It goes before the image data, where PNG
    // requires it.
    if (colorType == PALETTE) parts.before.push_back({"PLTE", Palette(256)});
    return parts;
}

// Our reader alone reads the file, and as libpng does, through the importer as well.
void ExpectReadAsLibpngReadsIt(const Bytes& file) {
    for (const bool rgbaAccepted : {false, true}) {
        SCOPED_TRACE(rgbaAccepted ? "RGBA accepted" : "BGRA");
        const Decoded library = Decode(&OpenLibpngImporter, file, rgbaAccepted);
        // Two importers failing alike would compare as equal, so libpng must first succeed. The
        // assertion leaves only this helper, not the calling test.
        ASSERT_EQ(library.Result(), ME_NONE);
        ExpectSame(Decode(&OpenFastPngImporter, file, rgbaAccepted), library);
        ExpectSame(Decode(&OpenPngImporter, file, rgbaAccepted), library);
    }
}

TEST(PngCodec, EveryColourTypeFilterAndWidthReadsAsLibpngReadsIt) {
    for (const uint8_t colorType : {GREY, RGB, PALETTE, GREY_ALPHA, RGBA}) {
        // Rows run from 1 to 68 bytes, covering many row ends. The first row's filter is width %
        // 5, so every filter also meets a row with nothing above it.
        for (uint32_t width = 1; width <= 17; ++width) {
            SCOPED_TRACE("colour type " + std::to_string(colorType) + ", width " +
                         std::to_string(width));
            // Each filter after each other one, the first row included.
            const auto filters = [width](uint32_t y) { return uint8_t((y + width) % 5); };
            ExpectReadAsLibpngReadsIt(Png(Image(colorType, width, 11, filters)));
        }
    }
    // Wider rows, each in one filter.
    for (const uint8_t colorType : {GREY, RGB, GREY_ALPHA, RGBA})
        for (uint8_t filter = 0; filter < 5; ++filter) {
            SCOPED_TRACE("colour type " + std::to_string(colorType) + ", filter " +
                         std::to_string(filter));
            ExpectReadAsLibpngReadsIt(
                Png(Image(colorType, 301, 7, [filter](uint32_t) { return filter; })));
        }
}

TEST(PngCodec, ImageDataInManyChunksAndAncillaryChunksAreRead) {
    PngParts parts = Image(RGBA, 13, 9, [](uint32_t y) { return uint8_t(y % 5); });
    // In pieces of one byte even the two-byte zlib header is split, so decompression must carry
    // its state across chunks.
    for (const size_t piece : {size_t(1), size_t(2), size_t(7)}) {
        parts.piece = piece;
        SCOPED_TRACE(piece);
        ExpectReadAsLibpngReadsIt(Png(parts));
    }
    // Chunks that change nothing libpng gives here, known to it or not.
    parts.piece = 0;
    // An RGBA file needs no palette, so the whole list can be replaced. The small first letter of
    // each type marks a chunk that a reader may skip.
    parts.before = {{"gAMA", {0, 0, 0x45, 0x2C}},
                    {"sBIT", {3, 3, 3, 3}},
                    {"tEXt", {'a', 0, 'b'}},
                    {"abCd", {1, 2, 3}}};
    ExpectReadAsLibpngReadsIt(Png(parts));
    // Indices past a short palette read as black.
    PngParts indexed = Image(PALETTE, 9, 4, [](uint32_t y) { return uint8_t(y % 5); });
    // The assignment drops the 256-entry palette, while the samples still hold values far above 2.
    indexed.before = {{"PLTE", Palette(3)}};
    ExpectReadAsLibpngReadsIt(Png(indexed));
}

// A file changed after it was made: its bytes, the image data's offset in them and size.
using Change = std::function<void(Bytes& file, size_t data, size_t size)>;

TEST(PngCodec, FilesTheReaderLeavesOrGivesUpOnComeOutAsLibpngGivesThem) {
    const auto rotating = [](uint32_t y) { return uint8_t(y % 5); };
    const PngParts rgb = Image(RGB, 21, 12, rotating);
    // IHDR takes 25 bytes: length, type, 13 of data and checksum. The sum, 41, holds only if no
    // chunk stands before the image data.
    const size_t data = 8 + 25 + 8;  // signature, IHDR, the image chunk's length and type
    // Filtered rows kept uncompressed, so that cases can spoil the rows and still have a valid
    // zlib stream around them.
    const Bytes raw = FilterRows(Samples(rgb.width, rgb.height, 3, 99), rgb.width, 3, rotating);
    const auto withStream = [&rgb](Bytes stream) {
        PngParts parts = rgb;
        parts.stream = std::move(stream);
        return Png(parts);
    };
    const auto withChunk = [&rgb](const char* type, Bytes chunk) {
        PngParts parts = rgb;
        parts.before.push_back({type, std::move(chunk)});
        return Png(parts);
    };
    PngParts sixteen = rgb, interlaced = rgb, transparent = Image(PALETTE, 5, 5, rotating);
    sixteen.bitDepth = 16;
    // Two bytes for each of three channels make six bytes per pixel, so the rows are filtered anew
    // at that distance.
    sixteen.stream = Compress(FilterRows(Samples(21, 12, 6, 1), 21, 6, rotating));
    interlaced.interlace = 1;
    transparent.before.push_back({"tRNS", {0, 128}});
    Bytes badFilter = raw;
    // The very first byte is row 0's filter; 5 is one past the last filter PNG defines.
    badFilter[0] = 5;
    Bytes extra = raw;
    // A row takes 64 bytes with its filter byte, so the surplus is less than one row.
    extra.insert(extra.end(), 40, 0);
    const Bytes whole = Png(rgb);

    // A case without a change uses its file as built. The fixed offsets count from the file's
    // start: 29 is the first checksum byte of IHDR, and 33 is where the next chunk begins.
    const struct {
        const char* name;
        Bytes file;
        Change change;
        bool ourReaderReadsIt;
    } cases[] = {
        {"whole", whole, nullptr, true},
        {"cut after the image data", whole,
         [](Bytes& f, size_t, size_t) { f.resize(f.size() - 12); }, true},
        {"cut in the image data", whole,
         [](Bytes& f, size_t at, size_t size) { f.resize(at + size / 2); }, false},
        {"cut in the header", whole, [](Bytes& f, size_t, size_t) { f.resize(20); }, false},
        {"image data checksum", whole, [](Bytes& f, size_t at, size_t size) { f[at + size] ^= 1; },
         false},
        {"header checksum", whole, [](Bytes& f, size_t, size_t) { f[29] ^= 1; }, false},
        {"damaged stream", whole,
         [](Bytes& f, size_t at, size_t size) {
             f[at + size / 3] ^= 0x55;
             // The checksum is made anew, starting at the type four bytes before the data, so the
             // chunk itself passes and only the stream inside is bad.
             const uint32_t crc = uint32_t(crc32(0, f.data() + at - 4, uInt(size + 4)));
             for (int i = 0; i < 4; ++i) f[at + size + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
         },
         false},
        {"stream checksum", whole,
         [](Bytes& f, size_t at, size_t size) {
             // The stream ends with zlib's own checksum of the rows, so the pixels decompress
             // correctly and only this last test fails.
             f[at + size - 1] ^= 1;
             const uint32_t crc = uint32_t(crc32(0, f.data() + at - 4, uInt(size + 4)));
             for (int i = 0; i < 4; ++i) f[at + size + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
         },
         false},
        {"no such filter", withStream(Compress(badFilter)), nullptr, false},
        {"more data than the image", withStream(Compress(extra)), nullptr, false},
        {"less data than the image", withStream(Compress(Bytes(raw.begin(), raw.end() - 9))),
         nullptr, false},
        {"small window", withStream(Compress(raw, 9)), nullptr, false},
        {"ancillary checksum", withChunk("tIME", {7, 0xE6, 1, 2, 3, 4, 5}),
         [](Bytes& f, size_t, size_t) { f[33 + 8 + 2] ^= 1; }, false},
        {"unknown critical chunk", withChunk("ABCD", {1}), nullptr, false},
        {"palette in an RGB image", withChunk("PLTE", Palette(4)), nullptr, false},
        {"transparent entries", Png(transparent), nullptr, false},
        {"16 bits", Png(sixteen), nullptr, false},
        {"interlaced", Png(interlaced), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        // Read before the change, which may cut the file. In files with an added chunk this is
        // that chunk's length, which their changes ignore.
        const size_t size = size_t(file[data - 8]) << 24 | size_t(file[data - 7]) << 16 |
                            size_t(file[data - 6]) << 8 | size_t(file[data - 5]);
        if (c.change) c.change(file, data, size);
        const Decoded library = Decode(&OpenLibpngImporter, file, true);
        ExpectSame(Decode(&OpenPngImporter, file, true), library);
        // A success of our reader alone also fails a case marked false, even if the pixels agree.
        EXPECT_EQ(Decode(&OpenFastPngImporter, file, true).Result() == ME_NONE, c.ourReaderReadsIt);
    }
}

}  // namespace
}  // namespace QOR::Platform::ImageCodecs
