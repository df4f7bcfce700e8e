// TIFF over libtiff, read from and written to memory through client procedures. The first
// image of a file is read. Plain 8-bit grey and RGB strips (with or without one extra
// sample taken as alpha) are read as they are stored; every other kind goes through the
// library's RGBA conversion, which expands palettes, reduces 16-bit samples, applies the
// orientation and converts YCbCr, CMYK and inverted grey. The library's messages stay
// inside the codec.
// The codec is a module of its own, loaded at the first TIFF block or export
// (platform/ImageCodecs.h).
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// Largest single block the library may allocate for one strip or tile.
constexpr tmsize_t MAX_SINGLE_ALLOCATION = tmsize_t(256) << 20;

// The client procedures get the MemoryFile as their handle. Reading is refused while the file is
// being written, and a negative count is turned away before it would be cast to a huge unsigned
// one.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count < 0 || file->IsWriting()) return -1;
    return tmsize_t(file->Read(buffer, uint64_t(count)));
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count < 0 || !file->Write(buffer, uint64_t(count))) return -1;
    return count;
}

// toff_t is unsigned, so a backward step arrives as a wrapped value and is read back as signed.
// From the end of a 100-byte file an offset of -8 gives 92. A step to before the start, or one
// that MoveTo refuses, returns -1 as libtiff expects.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const uint64_t base = whence == SEEK_CUR   ? file->GetPosition()
                          : whence == SEEK_END ? file->GetSize()
                                               : 0;
    const auto signedOffset = static_cast<int64_t>(offset);
    if (signedOffset < 0 && uint64_t(-signedOffset) > base) return toff_t(-1);
    const uint64_t target = base + uint64_t(signedOffset);
    return file->MoveTo(target) ? target : toff_t(-1);
}

// The MemoryFile belongs to whoever called OpenMemory, so closing the TIFF releases nothing here.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->GetSize(); }
// Returning 0 says that mapping is not available, and the library then reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// The nonzero result marks the message as handled, so libtiff does not pass it on to its
// process-wide handlers.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens file for reading or writing by mode, or returns null. The handle keeps the address of
// file, so file must outlive the TIFF. "memory" is only a label.
TIFF* OpenMemory(MemoryFile& file, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    // The handlers and the limit are given as open options because opening already parses the
    // header, where the first messages and allocations can occur. They apply to this handle alone.
    // The limit is 268435456 bytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MAX_SINGLE_ALLOCATION);
    TIFFOpenOptionsSetErrorHandlerExtR(options, &Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &Quiet, nullptr);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, &ReadProc, &WriteProc, &SeekProc,
                                   &CloseProc, &SizeProc, &MapProc, &UnmapProc, options);
    // The library copies the options while opening, so they are freed whether or not that
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

class TiffImporter : public BlockImporter {
public:
    using BlockImporter::BlockImporter;
    // Closing happens in the destructor body, while m_file, which the handle points to, still
    // exists.
    ~TiffImporter() override {
        if (m_tiff) TIFFClose(m_tiff);
    }

    // Opens the file, settles the size and pixel layout, and chooses between the two ways of
    // drawing. It must succeed before Draw, which depends on m_tiff, m_description and m_direct.
    int Describe(ImageDescription& description) override {
        // The m in the mode turns off memory mapping.
        m_tiff = OpenMemory(m_file, "rm");
        if (!m_tiff) return ME_BAD_HEADER;
        uint32_t width = 0, height = 0;
        if (!TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height))
            return ME_BAD_HEADER;
        if (const int error = CheckSize(width, height)) return error;

        uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISWHITE,
                 planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, extras = 0;
        uint16_t* extraKinds = nullptr;
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ORIENTATION, &orientation);
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_EXTRASAMPLES, &extras, &extraKinds);
        // This tag has no default in the library, so a file without it is judged by its sample
        // count: three or more samples count as RGB, fewer as grey with 0 as black.
        if (!TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &photometric))
            photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

        const bool greyKind =
            photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
        const bool alpha = extras > 0;
        const bool grey = greyKind && samples == 1 + extras;
        description.width = int(width);
        description.height = int(height);
        // An extra sample decides first, so grey with alpha becomes BGRA8 too. Palette and other
        // colour kinds without one become BGR8.
        description.layout = alpha  ? PixelLayout::BGRA8
                             : grey ? PixelLayout::GREY8
                                    : PixelLayout::BGR8;
        m_description = description;

        const int colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
        // The samples per pixel expected in a stored row: 1 for grey, 2 for grey with alpha, 3 for
        // RGB, 4 for RGB with alpha. Comparing samples with it sends files whose tags disagree,
        // such as four RGB samples with no extra declared, to the conversion.
        m_channels = colours + (alpha ? 1 : 0);
        // Each condition names something DrawScanlines does not handle: other depths, separate
        // planes, tiles, turned images, several extra samples. White-is-zero grey is left out as
        // well, since its values would have to be inverted.
        m_direct = bits == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(m_tiff) &&
                   orientation == ORIENTATION_TOPLEFT && extras <= 1 && samples == m_channels &&
                   (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK);
        // The conversion does not cover every kind of TIFF, so the library is asked now and an
        // unsupported file fails here instead of in Draw. The reason it writes to message is not
        // used.
        if (!m_direct) {
            char message[1024] = {};
            if (!TIFFRGBAImageOK(m_tiff, message)) return ME_UNSUPPORTED;
        }
        return ME_NONE;
    }

    // pixels must hold width times height times the bytes per pixel of the described layout, with
    // no padding between rows; both ways write the top row first.
    int Draw(unsigned char* pixels) override {
        if (!m_tiff) return ME_BAD_ARGUMENT;
        return m_direct ? DrawScanlines(pixels) : DrawConverted(pixels);
    }

private:
    int DrawScanlines(unsigned char* pixels) {
        const size_t width = size_t(m_description.width);
        const tmsize_t scanline = TIFFScanlineSize(m_tiff);
        // StoreChannels is given width pixels of m_channels bytes from the row buffer, so a
        // scanline shorter than that is refused before anything is read.
        if (scanline < tmsize_t(width * size_t(m_channels))) return ME_BAD_DATA;
        std::vector<unsigned char> row(static_cast<size_t>(scanline));
        const size_t rowBytes = width * size_t(BytesPerPixel(m_description.layout));
        // Rows are read in ascending order, which compressed strips need, as a row can only be
        // decoded after those before it.
        for (uint32_t y = 0; y < uint32_t(m_description.height); ++y) {
            if (TIFFReadScanline(m_tiff, row.data(), y, 0) < 0) return ME_BAD_DATA;
            StoreChannels(row.data(), m_channels, width, m_description.layout,
                          pixels + y * rowBytes);
        }
        return ME_NONE;
    }

    int DrawConverted(unsigned char* pixels) {
        const size_t count = size_t(m_description.width) * size_t(m_description.height);
        std::vector<uint32_t> raster(count);
        // Asking for top-left puts the top row first; the library's plain RGBA call would start at
        // the bottom. The final 0 tells it not to stop at the first decoding error.
        if (!TIFFReadRGBAImageOriented(m_tiff, uint32_t(m_description.width),
                                       uint32_t(m_description.height), raster.data(),
                                       ORIENTATION_TOPLEFT, 0))
            return ME_BAD_DATA;
        const int bytes = BytesPerPixel(m_description.layout);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = raster[i];
            unsigned char* d = pixels + i * size_t(bytes);
            // Grey converts to equal red, green and blue, so red alone is the grey value.
            if (bytes == 1) {
                d[0] = static_cast<unsigned char>(TIFFGetR(p));
                continue;
            }
            // The raster packs each pixel into a 32-bit word, and the macros pick the channels out
            // by shifting. Storing blue first gives the BGR order of the layout whatever the
            // machine's byte order.
            d[0] = static_cast<unsigned char>(TIFFGetB(p));
            d[1] = static_cast<unsigned char>(TIFFGetG(p));
            d[2] = static_cast<unsigned char>(TIFFGetR(p));
            if (bytes == 4) d[3] = static_cast<unsigned char>(TIFFGetA(p));
        }
        return ME_NONE;
    }

    // Built from the base class's m_input, which is ready because bases are constructed before
    // members.
    MemoryFile m_file{m_input};
    TIFF* m_tiff = nullptr;
    ImageDescription m_description;
    int m_channels = 0;
    bool m_direct = false;
};

// Writes an 8-bit image in LZW strips, with one channel as grey and the others as RGB. The tags
// must be set before the first scanline, because the library lays out its strips from them.
int WriteTiff(TIFF* tiff, const EncoderInput& input) {
    const bool grey = input.channels == 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(input.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(input.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(input.channels));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // A fourth sample has to be declared, or readers would not know its meaning. Unassociated
    // alpha means that the colours are not multiplied by it.
    if (input.channels == 4) {
        const uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), kinds);
    }
    // The default strip height is worked out from the bytes in a scanline, so width, depth and
    // sample count have to be set by now.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // The library may change the row it is given, so each row goes through a copy.
    const size_t rowBytes = size_t(input.width) * size_t(input.channels);
    std::vector<unsigned char> row(rowBytes);
    for (uint32_t y = 0; y < uint32_t(input.height); ++y) {
        std::memcpy(row.data(), input.pixels + y * rowBytes, rowBytes);
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) return ME_CANNOT_WRITE;
    }
    // TIFFClose returns nothing, so the flush is the place where a failure to write the last strip
    // or the directory can be seen.
    return TIFFFlush(tiff) ? ME_NONE : ME_CANNOT_WRITE;
}

// Null means that the block is not a TIFF. Only IsTiffBlock looks at the data here; the header is
// parsed in Describe.
std::unique_ptr<ImageImporter> OpenTiff(const unsigned char* data, size_t size) {
    if (!IsTiffBlock(data, size)) return nullptr;
    return std::make_unique<TiffImporter>(data, size);
}

int WriteTiffFile(const EncoderInput& input, Bytes& output) {
    // The image is built in a buffer of its own and appended only when complete, so after an error
    // output is as it was.
    Bytes file;
    MemoryFile memory(file);
    TIFF* tiff = OpenMemory(memory, "w");
    if (!tiff) return ME_CANNOT_WRITE;
    const int error = WriteTiff(tiff, input);
    // Closed before the error is tested, so the handle is freed either way, and before file is
    // read, because closing may still write.
    TIFFClose(tiff);
    if (error) return error;
    output.insert(output.end(), file.begin(), file.end());
    return ME_NONE;
}

bool TiffLinked() {
    // The version text begins "LIBTIFF, Version 4."; the interface of 4.x is what is built on.
    const char* version = TIFFGetVersion();
    return version && std::strstr(version, "Version 4.") != nullptr;
}

}  // namespace

}  // namespace QOR::Platform::ImageCodecs

extern "C" __attribute__((visibility("default"))) const QOR::Platform::ImageCodecs::LibraryCodec*
qor_image_codec(uint64_t (*maxPixels)()) {
    using namespace QOR::Platform::ImageCodecs;
    static constexpr LibraryCodec CODEC = {&OpenTiff, &WriteTiffFile, &TiffLinked};
    return HandOutCodec(CODEC, maxPixels);
}
