// PNG over libpng. Errors leave the library by longjmp back to the setjmp of the call that
// reached it; the functions that hold a setjmp keep their state in members, so nothing with
// a destructor is skipped and no local is changed between the jump's two ends.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// Bytes a chunk other than the image data may make libpng allocate.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = png_alloc_size_t(8) << 20;

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

class PngImporter : public BlockImporter {
public:
    using BlockImporter::BlockImporter;
    ~PngImporter() override {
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
        auto* self = static_cast<PngImporter*>(png_get_io_ptr(png));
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

int EncodePng(const EncoderInput& input, Bytes& output) { return PngEncoder(input, output).Run(); }

bool PngLinked() { return png_access_version_number() / 100 == PNG_LIBPNG_VER / 100; }

}  // namespace QOR::Platform::ImageCodecs
