// Media: the component through which images (and, with the movie services, movies and sound)
// enter and leave the system. The image half reads PNG, JPEG, TIFF, GIF, JPEG 2000, TGA, BMP,
// PSD and SGI data from memory and writes the same formats to files, over libpng,
// libjpeg-turbo, libtiff, giflib, OpenJPEG and stb_image / stb_image_write, with a reader and
// writer of our own for SGI and a writer of our own for PSD. PICT and QTIF files have neither a
// reader nor a writer here.
//
// Importers mirror what the image service needs: Describe reads the header (size and the
// layout of the pixels it will deliver), the caller allocates, Draw decodes. Every decoder
// checks the declared size against GetMaxImagePixels before it allocates anything of that
// size, and reads only inside the block it was given; failures are error codes (MediaError),
// never a crash. Exporters are opened once per file type and keep their settings (quality,
// depth) from one export to the next.
//
// Movies and sound join this header as further sections when the movie services are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace QOR::Platform {

// ---- Results ------------------------------------------------------------------------------

enum MediaError : int {
    ME_NONE = 0,
    ME_UNKNOWN_FORMAT = 1,  // no codec recognises the data
    ME_BAD_HEADER = 2,      // the header cannot be read or contradicts itself
    ME_TOO_LARGE = 3,       // the declared size is 0, negative or above the pixel limit
    ME_BAD_DATA = 4,        // the pixel data is damaged or shorter than the header says
    ME_UNSUPPORTED = 5,     // a valid variant of the format that is not read or written here
    ME_CANNOT_WRITE = 6,    // the file cannot be created or written completely
    ME_NO_WRITER = 7,       // the file type has no writer
    ME_BAD_ARGUMENT = 8,    // no pixels, an empty size or an unknown layout
};

// ---- The image half -----------------------------------------------------------------------

// Byte order of the pixels that pass: one grey byte, or three or four colour bytes in the
// order of the name. Rows are packed (width x bytes per pixel, no padding), top row first.
enum class PixelLayout : uint8_t {
    GREY8,
    RGB8,
    BGR8,
    BGRA8,
    RGBA8
};
int BytesPerPixel(PixelLayout layout);

// Largest width x height that a decoder accepts (a pixel count, whatever the layout).
constexpr uint64_t DEFAULT_MAX_IMAGE_PIXELS = uint64_t(1) << 28;
void SetMaxImagePixels(uint64_t count);
uint64_t GetMaxImagePixels();

// Whether every image library answers with the interface version it was built against; the
// names of those that do not are appended to missing (separated by ", ").
bool CheckImageCodecs(std::string& missing);

struct ImageDescription {
    int width = 0;
    int height = 0;
    // GREY8 for grey without alpha, BGRA8 for anything with alpha (an alpha channel, a
    // transparent palette entry or colour), BGR8 for the rest.
    PixelLayout layout = PixelLayout::BGR8;
};

class ImageImporter {
public:
    virtual ~ImageImporter() = default;
    // Reads the header; ME_NONE when the description holds a size within the pixel limit.
    virtual int Describe(ImageDescription& description) = 0;
    // After a successful Describe: height rows of width x BytesPerPixel(layout) bytes, top
    // row first, into pixels. Palettes are expanded and 16-bit samples reduced to their high
    // byte; an animated image gives its first frame.
    virtual int Draw(unsigned char* pixels) = 0;
};

// The importer of a block, which it borrows (the block must outlive it): chosen by the
// block's signature, else (for TGA, which has none) by the extension of name. Null, with
// ME_UNKNOWN_FORMAT in error, when no codec reads it.
std::unique_ptr<ImageImporter> OpenImageImporter(const void* data, size_t size,
                                                 const std::string& name, int& error);

enum class ImageFileType : uint8_t {
    PSD,
    QTIF,
    JPEG,
    JP2,
    TIFF,
    TGA,
    BMP,
    PNG,
    PICT,
    GIF,
    SGI
};

class ImageExporter {
public:
    // Quality settings: LOSSLESS is refused by lossy writers (JPEG), MAXIMUM is accepted by
    // all. Writers that are always lossless accept every value.
    static constexpr int QUALITY_LOSSLESS = 1024;
    static constexpr int QUALITY_MAXIMUM = 1023;
    static constexpr int QUALITY_DEFAULT = 768;
    // Depth settings: AUTOMATIC writes the channels the pixels have; 24 drops alpha, 32
    // keeps it, GREY writes grey levels (colour pixels by their luma).
    static constexpr int DEPTH_AUTOMATIC = 0;
    static constexpr int DEPTH_GREY = 40;

    explicit ImageExporter(ImageFileType type) : m_type(type) {}

    ImageFileType GetType() const { return m_type; }
    // No writer here shows a settings dialog: fixed settings stand in for one.
    bool HasSettingsDialog() const { return false; }
    // False, the setting unchanged, for a value the writer cannot honour.
    bool SetQuality(int quality);
    int GetQuality() const { return m_quality; }
    // 8 and DEPTH_GREY, 24, 32 or DEPTH_AUTOMATIC; false for anything else.
    bool SetDepth(int depth);
    int GetDepth() const { return m_depth; }

    // Writes the pixels (rows top first) to the file at path, replacing it.
    int Export(const unsigned char* pixels, int width, int height, PixelLayout layout,
               const std::string& path) const;

private:
    ImageFileType m_type;
    int m_quality = QUALITY_DEFAULT;
    int m_depth = DEPTH_AUTOMATIC;
};

// The exporter of a file type, or null (ME_NO_WRITER) for PICT and QTIF.
std::unique_ptr<ImageExporter> OpenImageExporter(ImageFileType type);

// The two pixel-order conversions of 32-bit pixels, in place over count pixels: swap the
// first and third byte of each (BGRA <-> RGBA), and reverse the four bytes (ARGB <-> BGRA).
void SwapFirstAndThird(unsigned char* pixels, size_t count);
void ReversePixelBytes(unsigned char* pixels, size_t count);

}  // namespace QOR::Platform
