// PNG: the common files (8 bits a sample, not interlaced) read by our own reader over zlib,
// everything else, and anything that reader finds amiss, over libpng. Errors leave libpng by
// longjmp back to the setjmp of the call that reached it; the functions that hold a setjmp
// keep their state in members, so nothing with a destructor is skipped and no local is
// changed between the jump's two ends.
#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// Bytes a chunk other than the image data may make libpng allocate.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = png_alloc_size_t(8) << 20;

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

class LibpngImporter : public BlockImporter {
public:
    using BlockImporter::BlockImporter;
    ~LibpngImporter() override {
        if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
    }

    int Describe(ImageDescription& description) override {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
        if (!m_png) return ME_BAD_HEADER;
        m_info = png_create_info_struct(m_png);
        if (!m_info) return ME_BAD_HEADER;
        if (setjmp(png_jmpbuf(m_png))) return ME_BAD_HEADER;
        png_set_read_fn(m_png, this, &Read);
        png_set_chunk_malloc_max(m_png, MAX_CHUNK_BYTES);
        png_read_info(m_png, m_info);
        return Prepare(description);
    }

    int Draw(unsigned char* pixels) override {
        if (!m_png || !m_info || m_rows.empty()) return ME_BAD_ARGUMENT;
        for (size_t y = 0; y < m_rows.size(); ++y) m_rows[y] = pixels + y * m_rowBytes;
        if (setjmp(png_jmpbuf(m_png))) return ME_BAD_DATA;
        png_read_image(m_png, m_rows.data());
        return ME_NONE;
    }

private:
    static void Read(png_structp png, png_bytep destination, png_size_t count) {
        auto* self = static_cast<LibpngImporter*>(png_get_io_ptr(png));
        if (count > UINT32_MAX || !self->m_input.Read(destination, uint32_t(count)))
            png_error(png, "truncated");
    }

    // The transforms that bring every colour type to the description's layout.
    int Prepare(ImageDescription& description) {
        const png_uint_32 width = png_get_image_width(m_png, m_info);
        const png_uint_32 height = png_get_image_height(m_png, m_info);
        if (const int error = CheckSize(width, height)) return error;
        const int colorType = png_get_color_type(m_png, m_info);
        const int bitDepth = png_get_bit_depth(m_png, m_info);
        const bool transparentEntry = png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0;
        const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparentEntry;
        const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;

        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(m_png);
        if (grey && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(m_png);
        if (transparentEntry) png_set_tRNS_to_alpha(m_png);
        if (bitDepth == 16) png_set_strip_16(m_png);
        if (grey && alpha) png_set_gray_to_rgb(m_png);
        const bool rgba = alpha && description.rgbaAccepted;
        if ((!grey || alpha) && !rgba) png_set_bgr(m_png);
        png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_info);

        description.width = int(width);
        description.height = int(height);
        description.layout = rgba    ? PixelLayout::RGBA8
                             : alpha ? PixelLayout::BGRA8
                             : grey  ? PixelLayout::GREY8
                                     : PixelLayout::BGR8;
        m_rowBytes = size_t(width) * size_t(BytesPerPixel(description.layout));
        if (png_get_rowbytes(m_png, m_info) != m_rowBytes) return ME_UNSUPPORTED;
        m_rows.assign(height, nullptr);
        return ME_NONE;
    }

    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    size_t m_rowBytes = 0;
    std::vector<png_bytep> m_rows;
};

// ---- Our own reader of the common PNGs ----------------------------------------------------

// Chunk types as their four bytes read big-endian.
constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}
constexpr uint32_t CHUNK_IHDR = ChunkType("IHDR");
constexpr uint32_t CHUNK_PLTE = ChunkType("PLTE");
constexpr uint32_t CHUNK_IDAT = ChunkType("IDAT");
// Bit 5 of a type's first byte: clear for a critical chunk, set for an ancillary one.
constexpr uint32_t ANCILLARY_BIT = uint32_t(0x20) << 24;
constexpr uint32_t LARGEST_CHUNK = 0x7FFFFFFF;

// Colour types of the header.
enum PngColorType : uint8_t {
    CT_GREY = 0,
    CT_RGB = 2,
    CT_PALETTE = 3,
    CT_GREY_ALPHA = 4,
    CT_RGBA = 6
};

// Row filters: the byte before each row names the one applied to it.
enum PngFilter : uint8_t {
    F_NONE,
    F_SUB,
    F_UP,
    F_AVERAGE,
    F_PAETH
};

// A chunk of the block: its type and where its data lies. The cursor has checked that the
// data and the checksum after it are inside the block.
struct PngChunk {
    uint32_t type = 0;
    const unsigned char* data = nullptr;
    uint32_t length = 0;
};

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The next chunk whose type is four letters, whose length is within limit and whose checksum
// (over type and data) is right; false for anything else, the cursor then anywhere.
bool ReadChunk(ByteCursor& input, uint32_t limit, PngChunk& chunk) {
    uint32_t length = 0;
    const unsigned char* typed = nullptr;
    if (!input.ReadU32(length, true) || length > limit) return false;
    typed = reinterpret_cast<const unsigned char*>(input.View(4));
    if (!typed || !input.Skip(length)) return false;
    uint32_t stored = 0;
    if (!input.ReadU32(stored, true)) return false;
    for (int i = 0; i < 4; ++i)
        if (!IsLetter(typed[i])) return false;
    if (uint32_t(crc32(0, typed, 4 + length)) != stored) return false;
    chunk.type = uint32_t(typed[0]) << 24 | uint32_t(typed[1]) << 16 | uint32_t(typed[2]) << 8 |
                 uint32_t(typed[3]);
    chunk.data = typed + 4;
    chunk.length = length;
    return true;
}

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The predictor of the Paeth filter: of left, up and upper-left, the one nearest to
// left + up - upper-left, ties going to left, then up.
inline int PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    return pc < std::min(pa, pb) ? c : ab;
}

#if defined(__SSE2__)
// One pixel of 3 or 4 bytes in the low lanes of a register, and back.
template <int BPP> inline __m128i LoadPixel(const unsigned char* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, BPP);
    return _mm_cvtsi32_si128(int(v));
}
template <int BPP> inline void StorePixel(unsigned char* p, __m128i pixel) {
    const uint32_t v = uint32_t(_mm_cvtsi128_si32(pixel));
    std::memcpy(p, &v, BPP);
}

// Sub, Average and Paeth depend on the pixel to the left: one pixel a step, every channel at
// once.
template <int BPP> void UnfilterSubPixels(unsigned char* row, size_t size) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < size; i += BPP) {
        left = _mm_add_epi8(LoadPixel<BPP>(row + i), left);
        StorePixel<BPP>(row + i, left);
    }
}

template <int BPP>
void UnfilterAveragePixels(unsigned char* row, const unsigned char* previous, size_t size) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < size; i += BPP) {
        const __m128i up = LoadPixel<BPP>(previous + i);
        // The byte average rounds up; the filter's rounds down.
        const __m128i mean =
            _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        left = _mm_add_epi8(LoadPixel<BPP>(row + i), mean);
        StorePixel<BPP>(row + i, left);
    }
}

// The predictor in 16-bit lanes, without branches. With lo and hi the smaller and larger of
// left and up, and c the upper-left: lo when 3c >= 2 hi + lo, else hi when 3c <= hi + 2 lo,
// else c -- the neighbour nearest to left + up - c, ties going to left, then up.
template <int BPP>
void UnfilterPaethPixels(unsigned char* row, const unsigned char* previous, size_t size) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    for (size_t i = 0; i < size; i += BPP) {
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<BPP>(previous + i), zero);
        const __m128i lo = _mm_min_epi16(a, b), hi = _mm_max_epi16(a, b);
        const __m128i sum = _mm_add_epi16(lo, hi);
        const __m128i thrice = _mm_add_epi16(_mm_add_epi16(c, c), c);
        const __m128i notLo = _mm_cmpgt_epi16(_mm_add_epi16(sum, hi), thrice);
        const __m128i notHi = _mm_cmpgt_epi16(thrice, _mm_add_epi16(sum, lo));
        const __m128i hiOrC = _mm_or_si128(_mm_and_si128(notHi, c), _mm_andnot_si128(notHi, hi));
        const __m128i nearest =
            _mm_or_si128(_mm_and_si128(notLo, hiOrC), _mm_andnot_si128(notLo, lo));
        const __m128i pixel =
            _mm_add_epi8(_mm_packus_epi16(nearest, nearest), LoadPixel<BPP>(row + i));
        StorePixel<BPP>(row + i, pixel);
        a = _mm_unpacklo_epi8(pixel, zero);
        c = b;
    }
}
#endif

// Undoes the filter of a row of size bytes, bpp bytes a pixel, given the row above it
// (zeros above the first). False for a filter that does not exist.
bool Unfilter(uint8_t filter, unsigned char* row, const unsigned char* previous, size_t size,
              int bpp) {
    switch (filter) {
        case F_NONE:
            return true;
        case F_UP:
            for (size_t i = 0; i < size; ++i) row[i] = uint8_t(row[i] + previous[i]);
            return true;
        case F_SUB:
#if defined(__SSE2__)
            if (bpp == 3) return UnfilterSubPixels<3>(row, size), true;
            if (bpp == 4) return UnfilterSubPixels<4>(row, size), true;
#endif
            for (size_t i = size_t(bpp); i < size; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
            return true;
        case F_AVERAGE:
#if defined(__SSE2__)
            if (bpp == 3) return UnfilterAveragePixels<3>(row, previous, size), true;
            if (bpp == 4) return UnfilterAveragePixels<4>(row, previous, size), true;
#endif
            for (size_t i = 0; i < size; ++i) {
                const int left = i >= size_t(bpp) ? row[i - bpp] : 0;
                row[i] = uint8_t(row[i] + ((left + previous[i]) >> 1));
            }
            return true;
        case F_PAETH:
#if defined(__SSE2__)
            if (bpp == 3) return UnfilterPaethPixels<3>(row, previous, size), true;
            if (bpp == 4) return UnfilterPaethPixels<4>(row, previous, size), true;
#endif
            for (size_t i = 0; i < size_t(bpp) && i < size; ++i)
                row[i] = uint8_t(row[i] + previous[i]);
            for (size_t i = size_t(bpp); i < size; ++i)
                row[i] =
                    uint8_t(row[i] + PaethPredictor(row[i - bpp], previous[i], previous[i - bpp]));
            return true;
        default:
            return false;
    }
}

// The PNGs read here without libpng: 8 bits a sample, not interlaced, grey, grey and alpha,
// RGB, RGBA, or a palette without transparent entries, every chunk before the image data
// checked and of a kind that does not change the pixels libpng gives for it. Any other file,
// and any error on the way, goes to libpng from its start, so that what libpng refuses is
// refused with the same result, and what it reads is read the same.
class FastPngReader {
public:
    FastPngReader(const unsigned char* data, size_t size) : m_input(CursorOver(data, size)) {}

    // True with the description filled when the file is one of those read here.
    bool Describe(ImageDescription& description) {
        if (!m_input.Skip(8)) return false;
        PngChunk chunk;
        if (!ReadChunk(m_input, LARGEST_CHUNK, chunk) || chunk.type != CHUNK_IHDR ||
            chunk.length != 13)
            return false;
        const unsigned char* header = chunk.data;
        m_width = BigEndian32(header);
        m_height = BigEndian32(header + 4);
        m_colorType = header[9];
        if (m_width < 1 || m_width > PNG_USER_WIDTH_MAX || m_height < 1 ||
            m_height > PNG_USER_HEIGHT_MAX || header[8] != 8 || header[10] != 0 ||
            header[11] != 0 || header[12] != 0)
            return false;
        switch (m_colorType) {
            case CT_GREY:
            case CT_PALETTE:
                m_bpp = 1;
                break;
            case CT_GREY_ALPHA:
                m_bpp = 2;
                break;
            case CT_RGB:
                m_bpp = 3;
                break;
            case CT_RGBA:
                m_bpp = 4;
                break;
            default:
                return false;
        }
        if (CheckSize(m_width, m_height) != ME_NONE) return false;
        bool palette = false;
        for (;;) {
            // The image data is checked as it is read, by Draw.
            const uint32_t start = m_input.GetPosition();
            ByteCursor next = m_input;
            uint32_t length = 0;
            const char* type = nullptr;
            if (!next.ReadU32(length, true) || !(type = next.View(4))) return false;
            if (BigEndian32(reinterpret_cast<const unsigned char*>(type)) == CHUNK_IDAT) {
                if ((m_colorType == CT_PALETTE && !palette) || length > ImageDataLimit())
                    return false;
                m_imageData = start;
                break;
            }
            if (!ReadChunk(m_input, uint32_t(MAX_CHUNK_BYTES), chunk)) return false;
            if (chunk.type == CHUNK_PLTE) {
                if (m_colorType != CT_PALETTE || palette || chunk.length == 0 ||
                    chunk.length % 3 != 0 || chunk.length > 3 * 256)
                    return false;
                // Entries past those given read as black, as in libpng.
                std::memcpy(m_palette, chunk.data, chunk.length);
                palette = true;
                continue;
            }
            // Other critical chunks, and the transparency that would add alpha, are
            // libpng's.
            if ((chunk.type & ANCILLARY_BIT) == 0 || chunk.type == ChunkType("tRNS")) return false;
        }
        const bool alpha = m_colorType == CT_GREY_ALPHA || m_colorType == CT_RGBA;
        m_layout = m_colorType == CT_GREY     ? PixelLayout::GREY8
                   : !alpha                   ? PixelLayout::BGR8
                   : description.rgbaAccepted ? PixelLayout::RGBA8
                                              : PixelLayout::BGRA8;
        description.width = int(m_width);
        description.height = int(m_height);
        description.layout = m_layout;
        return true;
    }

    // After Describe: true with every row in pixels when the image data is whole and sound.
    bool Draw(unsigned char* pixels) {
        if (m_imageData == 0 || !m_input.Seek(m_imageData)) return false;
        z_stream stream{};
        // A window of the size the stream's header gives, as libpng takes it.
        if (inflateInit2(&stream, 0) != Z_OK) return false;
        const bool drawn = DrawRows(stream, pixels);
        inflateEnd(&stream);
        return drawn;
    }

private:
    // The largest image chunk libpng accepts: the whole filtered image with the stream's
    // overhead, or the limit of other chunks when that is larger.
    uint32_t ImageDataLimit() const {
        const uint64_t rowFactor = uint64_t(m_width) * uint64_t(m_bpp) + 1;
        uint64_t limit = uint64_t(m_height) * rowFactor;
        limit += 6 + 5 * (limit / std::min<uint64_t>(rowFactor, 32566) + 1);
        limit = std::min<uint64_t>(limit, LARGEST_CHUNK);
        return uint32_t(std::max<uint64_t>(limit, MAX_CHUNK_BYTES));
    }

    // Gives the stream the data of the next image chunk; false when the chunk that follows
    // is not one, or is damaged.
    bool NextImageData(z_stream& stream) {
        PngChunk chunk;
        do {
            if (!ReadChunk(m_input, ImageDataLimit(), chunk) || chunk.type != CHUNK_IDAT)
                return false;
        } while (chunk.length == 0);
        // The window the stream's header asks for (8 to 15 bits) must hold everything the
        // image unpacks to, unless it is the largest: libpng unpacks a row at a time, and
        // a distance past a smaller window fails there wherever it lands in a row.
        for (uint32_t i = 0; i < chunk.length && m_headerBytes < 2; ++i)
            m_header[m_headerBytes++] = chunk.data[i];
        if (m_headerBytes == 2 && !m_headerChecked) {
            const int windowBits = (m_header[0] >> 4) + 8;
            const uint64_t unpacked = uint64_t(m_height) * (uint64_t(m_width) * m_bpp + 1);
            if (windowBits > 15 || (windowBits < 15 && unpacked > (uint64_t(1) << windowBits)))
                return false;
            m_headerChecked = true;
        }
        stream.next_in = const_cast<unsigned char*>(chunk.data);
        stream.avail_in = chunk.length;
        return true;
    }

    // Unpacks exactly size bytes into out, feeding the stream chunk after chunk.
    bool Inflate(z_stream& stream, unsigned char* out, uInt size) {
        stream.next_out = out;
        stream.avail_out = size;
        while (stream.avail_out > 0) {
            if (stream.avail_in == 0 && !NextImageData(stream)) return false;
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                m_ended = true;
                return stream.avail_out == 0;
            }
            if (result != Z_OK) return false;
        }
        return true;
    }

    bool DrawRows(z_stream& stream, unsigned char* pixels) {
        const size_t size = size_t(m_width) * size_t(m_bpp);
        const size_t outSize = size_t(m_width) * size_t(BytesPerPixel(m_layout));
        // The rows libpng gives as they are unpacked are unfiltered in place in the image,
        // the row above read back from it; the others in two rows of their own.
        const bool inPlace = m_layout == PixelLayout::GREY8 ||
                             (m_colorType == CT_RGBA && m_layout == PixelLayout::RGBA8);
        std::vector<unsigned char> rows(inPlace ? size : 2 * size, 0);
        unsigned char* previous = rows.data();
        for (uint32_t y = 0; y < m_height; ++y) {
            unsigned char* out = pixels + size_t(y) * outSize;
            unsigned char* row = inPlace ? out : rows.data() + (y % 2 == 0 ? size : 0);
            uint8_t filter = 0;
            if (!Inflate(stream, &filter, 1) || !Inflate(stream, row, uInt(size)) ||
                !Unfilter(filter, row, previous, size, m_bpp))
                return false;
            if (!inPlace) Convert(row, out);
            previous = row;
        }
        // The stream must end here, with its checksum right: libpng's own handling of
        // what follows depends on where its reads of the file fall.
        unsigned char extra = 0;
        while (!m_ended) {
            stream.next_out = &extra;
            stream.avail_out = 1;
            if (stream.avail_in == 0 && !NextImageData(stream)) return false;
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) return stream.avail_out == 1;
            if (result != Z_OK || stream.avail_out == 0) return false;
        }
        return true;
    }

    // A row of the file's samples in the layout described.
    void Convert(const unsigned char* row, unsigned char* out) const {
        const size_t count = m_width;
        switch (m_colorType) {
            case CT_RGB:
                for (size_t i = 0; i < count; ++i) {
                    out[3 * i] = row[3 * i + 2];
                    out[3 * i + 1] = row[3 * i + 1];
                    out[3 * i + 2] = row[3 * i];
                }
                break;
            case CT_RGBA:  // to BGRA8
                for (size_t i = 0; i < count; ++i) {
                    out[4 * i] = row[4 * i + 2];
                    out[4 * i + 1] = row[4 * i + 1];
                    out[4 * i + 2] = row[4 * i];
                    out[4 * i + 3] = row[4 * i + 3];
                }
                break;
            case CT_GREY_ALPHA:
                for (size_t i = 0; i < count; ++i) {
                    const unsigned char grey = row[2 * i];
                    out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = grey;
                    out[4 * i + 3] = row[2 * i + 1];
                }
                break;
            case CT_PALETTE:
                for (size_t i = 0; i < count; ++i) {
                    const unsigned char* entry = m_palette + 3 * size_t(row[i]);
                    out[3 * i] = entry[2];
                    out[3 * i + 1] = entry[1];
                    out[3 * i + 2] = entry[0];
                }
                break;
            default:
                break;
        }
    }

    ByteCursor m_input;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint8_t m_colorType = 0;
    int m_bpp = 0;
    PixelLayout m_layout = PixelLayout::GREY8;
    uint32_t m_imageData = 0;  // where the first image chunk starts
    unsigned char m_palette[3 * 256] = {};
    unsigned char m_header[2] = {};
    int m_headerBytes = 0;
    bool m_headerChecked = false;
    bool m_ended = false;
};

// Our reader alone, for the tests: ME_UNSUPPORTED for a file it leaves to libpng, ME_BAD_DATA
// for image data it gives up on.
class FastPngImporter : public ImageImporter {
public:
    FastPngImporter(const unsigned char* data, size_t size) : m_reader(data, size) {}
    int Describe(ImageDescription& description) override {
        m_read = m_reader.Describe(description);
        return m_read ? ME_NONE : ME_UNSUPPORTED;
    }
    int Draw(unsigned char* pixels) override {
        if (!m_read) return ME_BAD_ARGUMENT;
        return m_reader.Draw(pixels) ? ME_NONE : ME_BAD_DATA;
    }

private:
    FastPngReader m_reader;
    bool m_read = false;
};

// Our reader first; libpng for the files it leaves, from their start.
class PngImporter : public ImageImporter {
public:
    PngImporter(const unsigned char* data, size_t size)
        : m_data(data), m_size(size), m_reader(data, size) {}

    int Describe(ImageDescription& description) override {
        m_rgbaAccepted = description.rgbaAccepted;
        m_read = m_reader.Describe(description);
        return m_read ? ME_NONE : Library().Describe(description);
    }

    int Draw(unsigned char* pixels) override {
        if (!m_read) return m_library ? m_library->Draw(pixels) : ME_BAD_ARGUMENT;
        if (m_reader.Draw(pixels)) return ME_NONE;
        m_read = false;
        ImageDescription description;
        description.rgbaAccepted = m_rgbaAccepted;
        if (Library().Describe(description) != ME_NONE) return ME_BAD_DATA;
        return m_library->Draw(pixels);
    }

private:
    LibpngImporter& Library() {
        if (!m_library) m_library = std::make_unique<LibpngImporter>(m_data, m_size);
        return *m_library;
    }

    const unsigned char* m_data;
    size_t m_size;
    FastPngReader m_reader;
    bool m_read = false;
    bool m_rgbaAccepted = false;
    std::unique_ptr<LibpngImporter> m_library;
};

class PngEncoder {
public:
    PngEncoder(const EncoderInput& input, Bytes& output) : m_input(input), m_output(output) {
        m_rows.resize(size_t(input.height));
        const size_t rowBytes = size_t(input.width) * size_t(input.channels);
        for (size_t y = 0; y < m_rows.size(); ++y)
            m_rows[y] = const_cast<png_bytep>(input.pixels + y * rowBytes);
    }
    ~PngEncoder() {
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }

    int Run() {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
        if (!m_png) return ME_CANNOT_WRITE;
        m_info = png_create_info_struct(m_png);
        if (!m_info) return ME_CANNOT_WRITE;
        if (setjmp(png_jmpbuf(m_png))) return ME_CANNOT_WRITE;
        png_set_write_fn(m_png, this, &Write, nullptr);
        const int colorType = m_input.channels == 1   ? PNG_COLOR_TYPE_GRAY
                              : m_input.channels == 3 ? PNG_COLOR_TYPE_RGB
                                                      : PNG_COLOR_TYPE_RGB_ALPHA;
        png_set_IHDR(m_png, m_info, png_uint_32(m_input.width), png_uint_32(m_input.height), 8,
                     colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(m_png, m_info);
        png_write_image(m_png, m_rows.data());
        png_write_end(m_png, nullptr);
        return ME_NONE;
    }

private:
    static void Write(png_structp png, png_bytep data, png_size_t count) {
        auto* self = static_cast<PngEncoder*>(png_get_io_ptr(png));
        self->m_output.insert(self->m_output.end(), data, data + count);
    }

    const EncoderInput& m_input;
    Bytes& m_output;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::vector<png_bytep> m_rows;
};

}  // namespace

std::unique_ptr<ImageImporter> OpenPngImporter(const unsigned char* data, size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
    return std::make_unique<PngImporter>(data, size);
}

std::unique_ptr<ImageImporter> OpenFastPngImporter(const unsigned char* data, size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
    return std::make_unique<FastPngImporter>(data, size);
}

std::unique_ptr<ImageImporter> OpenLibpngImporter(const unsigned char* data, size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
    return std::make_unique<LibpngImporter>(data, size);
}

int EncodePng(const EncoderInput& input, Bytes& output) { return PngEncoder(input, output).Run(); }

bool PngLinked() { return png_access_version_number() / 100 == PNG_LIBPNG_VER / 100; }

}  // namespace QOR::Platform::ImageCodecs
