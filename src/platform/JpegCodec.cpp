// JPEG over libjpeg-turbo. Errors leave the library by longjmp back to the setjmp of the
// call that reached it; the state lives in members, so the jump skips no destructor.
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// Memory the decoder may use besides the output rows (progressive files keep every
// coefficient of the image).
constexpr long MAX_DECODER_MEMORY = 512L << 20;

struct ErrorManager {
    // Must stay the first member: the library only knows a pointer to this part, and OnError casts
    // that pointer back to the whole ErrorManager to reach the jump buffer.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// The library requires that its error_exit never returns, since it would carry on with a broken
// state; the jump makes the setjmp of the running call return 1.
[[noreturn]] void OnError(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
// Replaces the default handler, which prints to stderr. Warnings about damaged data end here too,
// so a file that only causes warnings still decodes.
void OnMessage(j_common_ptr, int) {}

// Has to run before the create call, which already reports its own errors through info.err.
void InstallErrors(jpeg_common_struct& info, ErrorManager& errors) {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = &OnError;
    errors.base.emit_message = &OnMessage;
}

class JpegImporter : public BlockImporter {
public:
    using BlockImporter::BlockImporter;
    ~JpegImporter() override {
        if (m_created) jpeg_destroy_decompress(&m_info);
    }

    int Describe(ImageDescription& description) override {
        InstallErrors(*reinterpret_cast<jpeg_common_struct*>(&m_info), m_errors);
        // A jump target is valid only while the function that called setjmp is still running, so
        // Draw sets its own instead of relying on this one.
        if (setjmp(m_errors.jump)) return ME_BAD_HEADER;
        jpeg_create_decompress(&m_info);
        // Set only after creation has returned, so the destructor leaves a structure alone whose
        // creation failed.
        m_created = true;
        m_info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
        jpeg_mem_src(&m_info, m_data, static_cast<unsigned long>(m_size));
        // TRUE makes a stream that holds only tables and no image an error, which ends as
        // ME_BAD_HEADER.
        jpeg_read_header(&m_info, TRUE);
        return Prepare(description);
    }

    int Draw(unsigned char* pixels) override {
        // m_rowBytes stays 0 until Prepare has accepted the size, so drawing without a successful
        // Describe is refused.
        if (!m_created || m_rowBytes == 0) return ME_BAD_ARGUMENT;
        m_pixels = pixels;
        if (setjmp(m_errors.jump)) return ME_BAD_DATA;
        jpeg_start_decompress(&m_info);
        // The row size was fixed in Prepare from the expected components; a different count would
        // make the library write rows of another length than the caller's buffer has.
        if (m_info.output_components != m_components) longjmp(m_errors.jump, 1);
        // CMYK lines take 4 bytes a pixel where the caller's row has 3 (400 against 300 for a
        // width of 100), so they are decoded here first.
        m_scanline.resize(m_cmyk ? size_t(m_info.output_width) * 4 : 0);
        while (m_info.output_scanline < m_info.output_height) {
            unsigned char* row = m_pixels + size_t(m_info.output_scanline) * m_rowBytes;
            JSAMPROW target = m_cmyk ? m_scanline.data() : row;
            // The library advances output_scanline itself; a call that delivers no line would
            // otherwise repeat this loop forever.
            if (jpeg_read_scanlines(&m_info, &target, 1) != 1) longjmp(m_errors.jump, 1);
            if (m_cmyk) StoreCmyk(row);
        }
        jpeg_finish_decompress(&m_info);
        return ME_NONE;
    }

private:
    int Prepare(ImageDescription& description) {
        if (const int error = CheckSize(m_info.image_width, m_info.image_height)) return error;
        const bool grey = m_info.num_components == 1;
        m_cmyk = m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
        // Must be chosen between reading the header and starting decompression. The library turns
        // YCCK into CMYK itself, but the step from CMYK to BGR is left to StoreCmyk.
        m_info.out_color_space = grey ? JCS_GRAYSCALE : m_cmyk ? JCS_CMYK : JCS_EXT_BGR;
        m_components = grey ? 1 : m_cmyk ? 4 : 3;
        description.width = int(m_info.image_width);
        description.height = int(m_info.image_height);
        description.layout = grey ? PixelLayout::GREY8 : PixelLayout::BGR8;
        m_rowBytes = size_t(m_info.image_width) * size_t(grey ? 1 : 3);
        return ME_NONE;
    }

    // Files with an Adobe marker store CMYK inverted, as most CMYK JPEG files do.
    void StoreCmyk(unsigned char* row) const {
        const bool inverted = m_info.saw_Adobe_marker;
        for (size_t x = 0; x < m_info.output_width; ++x) {
            const unsigned char* s = &m_scanline[x * 4];
            // Both k and v count the light left rather than the ink: 255 is no ink, 0 full ink.
            unsigned int k = inverted ? s[3] : 255u - s[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned int v = inverted ? s[c] : 255u - s[c];
                // Cyan, magenta and yellow land in red, green and blue, stored in reverse as BGR.
                // Inverted samples 255, 128, 0 with k 255 give the bytes 0, 128, 255; with k 128
                // they give 0, 64, 128.
                row[x * 3 + 2 - c] = static_cast<unsigned char>(v * k / 255u);
            }
        }
    }

    jpeg_decompress_struct m_info{};
    ErrorManager m_errors{};
    bool m_created = false;
    bool m_cmyk = false;
    int m_components = 0;
    size_t m_rowBytes = 0;
    unsigned char* m_pixels = nullptr;
    std::vector<unsigned char> m_scanline;
};

// Quality 0..QUALITY_MAXIMUM to the library's 1..100.
int LibraryQuality(int quality) {
    // Adding half the maximum rounds to the nearest step; quality 0 comes out as 0 and is raised
    // to 1.
    return std::clamp(
        (quality * 100 + ImageExporter::QUALITY_MAXIMUM / 2) / ImageExporter::QUALITY_MAXIMUM, 1,
        100);
}

class JpegEncoder {
public:
    JpegEncoder(const EncoderInput& input, Bytes& output) : m_input(input), m_output(output) {}
    ~JpegEncoder() {
        if (m_created) jpeg_destroy_compress(&m_info);
        // The library allocates this buffer with malloc and does not free it when the compressor
        // is destroyed.
        std::free(m_buffer);
    }

    int Run() {
        InstallErrors(*reinterpret_cast<jpeg_common_struct*>(&m_info), m_errors);
        if (setjmp(m_errors.jump)) return ME_CANNOT_WRITE;
        jpeg_create_compress(&m_info);
        m_created = true;
        jpeg_mem_dest(&m_info, &m_buffer, &m_bufferSize);
        m_info.image_width = JDIMENSION(m_input.width);
        m_info.image_height = JDIMENSION(m_input.height);
        m_info.input_components = m_input.channels;
        // Needed before jpeg_set_defaults, which derives the file's colour space and components
        // from it.
        m_info.in_color_space = m_input.channels == 1   ? JCS_GRAYSCALE
                                : m_input.channels == 3 ? JCS_RGB
                                                        : JCS_EXT_RGBX;  // alpha is dropped
        jpeg_set_defaults(&m_info);
        // Follows jpeg_set_defaults, which would reset the quality; TRUE keeps the quantisation
        // tables within baseline JPEG's 8-bit range.
        jpeg_set_quality(&m_info, LibraryQuality(m_input.quality), TRUE);
        // Full colour resolution: textures and frames have fine colour detail.
        for (int c = 0; c < m_info.num_components; ++c)
            m_info.comp_info[c].h_samp_factor = m_info.comp_info[c].v_samp_factor = 1;
        jpeg_start_compress(&m_info, TRUE);
        const size_t rowBytes = size_t(m_input.width) * size_t(m_input.channels);
        while (m_info.next_scanline < m_info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(m_input.pixels + m_info.next_scanline * rowBytes);
            jpeg_write_scanlines(&m_info, &row, 1);
        }
        jpeg_finish_compress(&m_info);
        // Buffer and size are final only after jpeg_finish_compress. Appending last also means
        // that a library error leaves output as it was.
        m_output.insert(m_output.end(), m_buffer, m_buffer + m_bufferSize);
        return ME_NONE;
    }

private:
    const EncoderInput& m_input;
    Bytes& m_output;
    jpeg_compress_struct m_info{};
    ErrorManager m_errors{};
    bool m_created = false;
    unsigned char* m_buffer = nullptr;
    unsigned long m_bufferSize = 0;
};

}  // namespace

std::unique_ptr<ImageImporter> OpenJpegImporter(const unsigned char* data, size_t size) {
    if (!StartsWith(data, size, "\xFF\xD8\xFF")) return nullptr;
    // The importer keeps the pointer without copying, so the block must outlive it.
    return std::make_unique<JpegImporter>(data, size);
}

int EncodeJpeg(const EncoderInput& input, Bytes& output) {
    return JpegEncoder(input, output).Run();
}

bool JpegLinked() {
    // The library refuses a structure of another size or version with an error.
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    InstallErrors(*reinterpret_cast<jpeg_common_struct*>(&info), errors);
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace QOR::Platform::ImageCodecs
