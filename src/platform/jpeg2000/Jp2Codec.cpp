// JPEG 2000 over OpenJPEG: ".jp2" files and bare code streams are read, ".jp2" files are
// written, losslessly (the reversible wavelet and colour transform), one 8-bit component per
// channel. Images of 1 to 4 components are read: grey, grey with alpha, colour, colour with
// alpha; subsampled components are spread over the image grid, signed samples moved into
// the unsigned range and samples of other precisions scaled to 8 bits.
// The codec is a module of its own, loaded at the first JPEG 2000 block or export
// (platform/ImageCodecs.h).
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// OpenJPEG takes the end of the input from a result of -1, not from 0, so the end is tested before
// reading. A short read near the end returns the bytes there were.
OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->IsWriting() || file->IsAtEnd()) return OPJ_SIZE_T(-1);
    return OPJ_SIZE_T(file->Read(buffer, count));
}

// All or nothing: a write that fails is reported as -1, never as a smaller count.
OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* user) {
    return static_cast<MemoryFile*>(user)->Write(buffer, count) ? count : OPJ_SIZE_T(-1);
}

// The offset counts from the start of the file. A negative one is refused before the cast could
// make it a huge position.
OPJ_BOOL Seek(OPJ_OFF_T offset, void* user) {
    return offset >= 0 && static_cast<MemoryFile*>(user)->MoveTo(uint64_t(offset)) ? OPJ_TRUE
                                                                                   : OPJ_FALSE;
}

// The offset counts from the current position and may be negative; success returns the offset
// itself. From position 100, -40 moves to 60, while -120 would end at -20 and gives -1.
OPJ_OFF_T Skip(OPJ_OFF_T offset, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const int64_t target = int64_t(file->GetPosition()) + offset;
    return target >= 0 && file->MoveTo(uint64_t(target)) ? offset : -1;
}

// Drops OpenJPEG's messages; failures reach the callers through return values.
void Quiet(const char*, void*) {}

// The stream only borrows the memory file: no function to free it is registered, so the file must
// outlive the stream.
opj_stream_t* MakeStream(MemoryFile& memory, bool input) {
    opj_stream_t* stream =
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
    if (!stream) return nullptr;
    opj_stream_set_user_data(stream, &memory, nullptr);
    // When reading, this tells OpenJPEG how many bytes the input has.
    opj_stream_set_user_data_length(stream, memory.GetSize());
    opj_stream_set_read_function(stream, &Read);
    opj_stream_set_write_function(stream, &Write);
    opj_stream_set_seek_function(stream, &Seek);
    opj_stream_set_skip_function(stream, &Skip);
    return stream;
}

void SilenceCodec(opj_codec_t* codec) {
    opj_set_error_handler(codec, &Quiet, nullptr);
    opj_set_warning_handler(codec, &Quiet, nullptr);
    opj_set_info_handler(codec, &Quiet, nullptr);
}

// Describe reads the header only and keeps codec, stream and image; Draw goes on with the same
// three to decode the samples. Describe must therefore have succeeded before Draw.
class Jp2Importer : public BlockImporter {
public:
    Jp2Importer(const unsigned char* data, size_t size, bool boxed)
        : BlockImporter(data, size), m_boxed(boxed) {}
    ~Jp2Importer() override {
        if (m_image) opj_image_destroy(m_image);
        if (m_stream) opj_stream_destroy(m_stream);
        if (m_codec) opj_destroy_codec(m_codec);
    }

    int Describe(ImageDescription& description) override {
        m_codec = opj_create_decompress(m_boxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        m_stream = MakeStream(m_memory, true);
        // Whichever of the two was made is released by the destructor.
        if (!m_codec || !m_stream) return ME_BAD_HEADER;
        SilenceCodec(m_codec);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        // After this the image has its sizes and components but no samples yet, so everything
        // below is checked before the decoder allocates them.
        if (!opj_setup_decoder(m_codec, &parameters) ||
            !opj_read_header(m_stream, m_codec, &m_image) || !m_image)
            return ME_BAD_HEADER;
        // The corners are unsigned, so their order is tested before subtracting. The image need
        // not start at 0: corners 10 and 110 give a width of 100.
        if (m_image->x1 <= m_image->x0 || m_image->y1 <= m_image->y0) return ME_TOO_LARGE;
        m_width = int64_t(m_image->x1) - m_image->x0;
        m_height = int64_t(m_image->y1) - m_image->y0;
        if (const int error = CheckSize(m_width, m_height)) return error;
        if (m_image->numcomps < 1 || m_image->numcomps > 4) return ME_UNSUPPORTED;
        for (OPJ_UINT32 c = 0; c < m_image->numcomps; ++c) {
            // Sample relies on these limits: dx and dy are divisors there, and the precision is
            // used as a shift, once reduced by one.
            const opj_image_comp_t& comp = m_image->comps[c];
            if (comp.prec < 1 || comp.prec > 31 || comp.dx < 1 || comp.dy < 1)
                return ME_UNSUPPORTED;
        }
        // The number of components alone decides this: 2 is read as grey with alpha, 4 as colour
        // with alpha. Grey with alpha also becomes BGRA8.
        const bool alpha = m_image->numcomps == 2 || m_image->numcomps == 4;
        description.width = int(m_width);
        description.height = int(m_height);
        description.layout = alpha                    ? PixelLayout::BGRA8
                             : m_image->numcomps == 1 ? PixelLayout::GREY8
                                                      : PixelLayout::BGR8;
        m_layout = description.layout;
        return ME_NONE;
    }

    int Draw(unsigned char* pixels) override {
        if (!m_image) return ME_BAD_ARGUMENT;
        if (!opj_decode(m_codec, m_stream, m_image) || !opj_end_decompress(m_codec, m_stream))
            return ME_BAD_DATA;
        const int channels = int(m_image->numcomps);
        for (int c = 0; c < channels; ++c) {
            const opj_image_comp_t& comp = m_image->comps[c];
            // Besides guarding the data pointer, this keeps the upper bounds of the clamps in
            // Sample, w - 1 and h - 1, from falling below 0.
            if (!comp.data || comp.w < 1 || comp.h < 1) return ME_BAD_DATA;
        }
        unsigned char samples[4] = {};
        // One row of interleaved samples in the order of the components; StoreChannels turns it
        // into the layout that Describe announced.
        std::vector<unsigned char> line(size_t(m_width) * size_t(channels));
        const size_t rowBytes = size_t(m_width) * size_t(BytesPerPixel(m_layout));
        for (int64_t y = 0; y < m_height; ++y) {
            for (int64_t x = 0; x < m_width; ++x) {
                for (int c = 0; c < channels; ++c) samples[c] = Sample(m_image->comps[c], x, y);
                std::memcpy(&line[size_t(x) * size_t(channels)], samples, size_t(channels));
            }
            StoreChannels(line.data(), channels, size_t(m_width), m_layout,
                          pixels + size_t(y) * rowBytes);
        }
        return ME_NONE;
    }

private:
    // The component's sample over image pixel (x, y), as 8 bits.
    unsigned char Sample(const opj_image_comp_t& comp, int64_t x, int64_t y) const {
        // Goes from the image pixel to the reference grid, divides by the component's step and
        // subtracts its origin. With both origins 0 and dx 2, pixels 4 and 5 share column 2. With
        // an image origin of 1, dx 2 and a component origin of 1, pixel 0 gives 0 - 1 = -1, which
        // the clamp moves to column 0.
        const int64_t cx = std::clamp<int64_t>((int64_t(m_image->x0) + x) / comp.dx - comp.x0, 0,
                                               int64_t(comp.w) - 1);
        const int64_t cy = std::clamp<int64_t>((int64_t(m_image->y0) + y) / comp.dy - comp.y0, 0,
                                               int64_t(comp.h) - 1);
        int64_t v = comp.data[size_t(cy) * comp.w + size_t(cx)];
        // Adds half the range: signed 8-bit samples from -128 to 127 become 0 to 255.
        if (comp.sgnd) v += int64_t(1) << (comp.prec - 1);
        // The largest value of this precision. It maps to 255 either way below: 12 bits give 4095
        // >> 4 = 255, 4 bits give 15 * 255 / 15 = 255. A 4-bit 7 becomes 119.
        const int64_t top = (int64_t(1) << comp.prec) - 1;
        v = std::clamp<int64_t>(v, 0, top);
        if (comp.prec > 8)
            v >>= comp.prec - 8;
        else if (comp.prec < 8)
            v = v * 255 / top;
        return static_cast<unsigned char>(v);
    }

    bool m_boxed;
    // Reads from the base class's m_input, which is constructed before this member.
    MemoryFile m_memory{m_input};
    opj_codec_t* m_codec = nullptr;
    opj_stream_t* m_stream = nullptr;
    opj_image_t* m_image = nullptr;
    // The size on the reference grid, not that of a component, which may be smaller when
    // subsampled.
    int64_t m_width = 0;
    int64_t m_height = 0;
    PixelLayout m_layout = PixelLayout::BGR8;
};

opj_image_t* MakeImage(const EncoderInput& input) {
    // Room for four components, so input.channels must not exceed 4.
    opj_image_cmptparm_t parameters[4];
    std::memset(parameters, 0, sizeof parameters);
    for (int c = 0; c < input.channels; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = OPJ_UINT32(input.width);
        parameters[c].h = OPJ_UINT32(input.height);
        parameters[c].prec = 8;
        parameters[c].sgnd = 0;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(input.channels), parameters,
                                          input.channels == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!image) return nullptr;
    // The extent has to agree with the component sizes set above: origin 0 and a step of 1 make
    // grid and pixels the same.
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(input.width);
    image->y1 = OPJ_UINT32(input.height);
    // Marks the fourth component as opacity rather than colour.
    if (input.channels == 4) image->comps[3].alpha = 1;
    const size_t count = size_t(input.width) * size_t(input.height);
    // Splits the interleaved pixels into one plane a component: with 3 channels, the green of
    // pixel 2 comes from pixels[7].
    for (int c = 0; c < input.channels; ++c) {
        OPJ_INT32* data = image->comps[c].data;
        for (size_t i = 0; i < count; ++i)
            data[i] = input.pixels[i * size_t(input.channels) + size_t(c)];
    }
    return image;
}

int Compress(opj_codec_t* codec, opj_image_t* image, const EncoderInput& input, Bytes& file) {
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;  // lossless
    parameters.cp_disto_alloc = 1;
    parameters.irreversible = 0;
    // The colour transform works on the first three components, so grey goes without it and an
    // alpha channel is left as it is.
    parameters.tcp_mct = input.channels >= 3 ? 1 : 0;
    // Every resolution level needs at least one pixel.
    int levels = 1;
    while (levels < 6 && (std::min(input.width, input.height) >> levels) > 0) ++levels;
    // A shorter side of 5 gives 3 levels, since 5 >> 2 is 1 and 5 >> 3 is 0. A side of 1 gives 1
    // level, and from 32 upwards it is 6.
    parameters.numresolution = levels;
    if (!opj_setup_encoder(codec, &parameters, image)) return ME_CANNOT_WRITE;
    MemoryFile memory(file);
    opj_stream_t* stream = MakeStream(memory, false);
    if (!stream) return ME_CANNOT_WRITE;
    // Each step runs only if the one before it succeeded. The stream is destroyed in either case,
    // while the memory file it writes to still exists.
    const bool written = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                         opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    return written ? ME_NONE : ME_CANNOT_WRITE;
}

// Tells the two forms apart by their first bytes, because the decoder has to be created for one or
// the other. Null means the data is neither.
std::unique_ptr<ImageImporter> OpenJp2(const unsigned char* data, size_t size) {
    if (IsJp2File(data, size)) return std::make_unique<Jp2Importer>(data, size, true);
    if (IsJp2Codestream(data, size)) return std::make_unique<Jp2Importer>(data, size, false);
    return nullptr;
}

// The image and the codec are released on success and failure alike, and output receives bytes
// only once the whole file has been written.
int WriteJp2File(const EncoderInput& input, Bytes& output) {
    opj_image_t* image = MakeImage(input);
    if (!image) return ME_CANNOT_WRITE;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    int error = ME_CANNOT_WRITE;
    Bytes file;
    if (codec) {
        SilenceCodec(codec);
        error = Compress(codec, image, input, file);
        opj_destroy_codec(codec);
    }
    opj_image_destroy(image);
    if (error == ME_NONE) output.insert(output.end(), file.begin(), file.end());
    return error;
}

bool Jp2Linked() {
    // The version text is "major.minor.patch"; the interface of 2.x is what is built on.
    const char* version = opj_version();
    // The dot is tested as well, so that a longer major number starting with 2 does not pass.
    return version && version[0] == '2' && version[1] == '.';
}

}  // namespace

}  // namespace QOR::Platform::ImageCodecs

extern "C" __attribute__((visibility("default"))) const QOR::Platform::ImageCodecs::LibraryCodec*
qor_image_codec(uint64_t (*maxPixels)()) {
    using namespace QOR::Platform::ImageCodecs;
    // Static, so the table is still there after the function has returned its address to the
    // loader.
    static constexpr LibraryCodec CODEC = {&OpenJp2, &WriteJp2File, &Jp2Linked};
    return HandOutCodec(CODEC, maxPixels);
}
