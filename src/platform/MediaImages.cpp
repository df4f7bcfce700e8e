// The image half of the media component: choosing a codec for a block, the exporters and
// their settings, the pixel limit, the pixel-order conversions the codecs share and the
// loading of the codec modules.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ImageCodecs.h"
#include "platform/Media.h"
#include "platform/Modules.h"

namespace QOR::Platform {

namespace {

// Blocks enter through OpenImageImporter, which offers them to the signature codecs in turn, then
// to stb_image, and hands back the first importer it gets. Pixels leave through
// ImageExporter::Export, which reorders them, encodes a whole file in memory and then writes it
// out, with the WRITERS table deciding which types have a writer and which quality values they
// take. TIFF, GIF and JPEG 2000 pass through thin functions that load a module on first need and
// share the outcome from then on. The pixel limit is one atomic value, which the modules receive
// as a getter, not as a number.
std::atomic<uint64_t> g_maxPixels{DEFAULT_MAX_IMAGE_PIXELS};

using Opener = std::unique_ptr<ImageImporter> (*)(const unsigned char*, size_t);

// Codecs recognised by their signature, in the order they are asked.
constexpr Opener SIGNATURE_OPENERS[] = {
    &ImageCodecs::OpenPngImporter,  &ImageCodecs::OpenJpegImporter, &ImageCodecs::OpenGifImporter,
    &ImageCodecs::OpenTiffImporter, &ImageCodecs::OpenJp2Importer,  &ImageCodecs::OpenSgiImporter,
};

// Signatures of the formats that stb_image reads: BMP and PSD.
bool HasStbSignature(const unsigned char* data, size_t size) {
    // Two letters are a weak test for a BMP, so OpenImageImporter asks it only after the signature
    // codecs have declined the block.
    return ImageCodecs::StartsWith(data, size, "BM") || ImageCodecs::StartsWith(data, size, "8BPS");
}

// The result keeps its dot: "Photo.TGA" gives ".tga". A dot that belongs to a directory does not
// count, so "a.b/photo" gives an empty string.
std::string LowerExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return "";
    std::string extension = name.substr(dot);
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

using Encoder = int (*)(const ImageCodecs::EncoderInput&, ImageCodecs::Bytes&);

struct WriterRow {
    ImageFileType type;
    Encoder encode;  // null: no writer
    bool lossless;   // always lossless: every quality setting is accepted
};

// Rows are found by their type, so their order is free except for the second one: WriterOf falls
// back to WRITERS[1], which must stay a row without an encoder.
constexpr WriterRow WRITERS[] = {
    {ImageFileType::PSD, &ImageCodecs::EncodePsd, true},
    {ImageFileType::QTIF, nullptr, true},
    {ImageFileType::JPEG, &ImageCodecs::EncodeJpeg, false},
    {ImageFileType::JP2, &ImageCodecs::EncodeJp2, true},
    {ImageFileType::TIFF, &ImageCodecs::EncodeTiff, true},
    {ImageFileType::TGA, &ImageCodecs::EncodeTga, true},
    {ImageFileType::BMP, &ImageCodecs::EncodeBmp, true},
    {ImageFileType::PNG, &ImageCodecs::EncodePng, true},
    {ImageFileType::PICT, nullptr, true},
    {ImageFileType::GIF, &ImageCodecs::EncodeGif, true},
    {ImageFileType::SGI, &ImageCodecs::EncodeSgi, true},
};

const WriterRow& WriterOf(ImageFileType type) {
    for (const WriterRow& row : WRITERS)
        if (row.type == type) return row;
    // A value outside the table gets the QTIF row, whose null encoder makes the callers treat it
    // as a type without a writer.
    return WRITERS[1];
}

int SourceChannels(PixelLayout layout) {
    return layout == PixelLayout::GREY8 ? 1 : BytesPerPixel(layout);
}

// The pixels in the encoders' order (grey, RGB or RGBA) with the channels the depth asks for.
std::vector<unsigned char> EncoderPixels(const unsigned char* pixels, size_t count,
                                         PixelLayout layout, int depth, int& channels) {
    const int source = SourceChannels(layout);
    const bool bgr = layout == PixelLayout::BGR8 || layout == PixelLayout::BGRA8;
    channels = source;
    // Depth only ever removes channels. BGRA8 gives 3 at depth 24 and stays at 4 at depth 32,
    // while GREY8 stays at 1 and BGR8 never gains an alpha channel.
    if (depth == 24 && source == 4) channels = 3;
    if ((depth == 8 || depth == ImageExporter::DEPTH_GREY) && source > 1) channels = 1;
    std::vector<unsigned char> out(count * size_t(channels));
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* s = pixels + i * size_t(source);
        unsigned char* d = out.data() + i * size_t(channels);
        if (source == 1) {
            d[0] = s[0];
            continue;
        }
        const unsigned char r = bgr ? s[2] : s[0], g = s[1], b = bgr ? s[0] : s[2];
        if (channels == 1) {
            // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 +
            // 500) / 1000 = 76, and white gives 255500 / 1000 = 255, so the result fits a byte.
            // Alpha has no part in it.
            d[0] = static_cast<unsigned char>((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
            continue;
        }
        d[0] = r;
        d[1] = g;
        d[2] = b;
        if (channels == 4) d[3] = s[3];
    }
    return out;
}

// The codecs that live in modules of their own, by their library.
enum LibraryCodecIndex {
    LC_TIFF,
    LC_GIF,
    LC_JPEG2000,
    LC_QUANTITY
};

struct LibraryCodecModule {
    const char* fileName;
    const char* library;
    const char* format;
};

// Indexed by LibraryCodecIndex, so the rows must keep the order of that enum.
constexpr LibraryCodecModule LIBRARY_CODEC_MODULES[LC_QUANTITY] = {
    {"qor_tiff_codec.so", "libtiff", "TIFF"},
    {"qor_gif_codec.so", "giflib", "GIF"},
    {"qor_jpeg2000_codec.so", "OpenJPEG", "JPEG 2000"},
};

// The codec of that module, loaded at the first call; null, with a line on the error output
// the first time, when the module cannot be loaded or its library does not answer as
// expected.
const ImageCodecs::LibraryCodec* LoadLibraryCodec(LibraryCodecIndex index) {
    // One flag for each module, so that asking for a TIFF does not load the other two. Threads
    // that arrive during the first load wait in call_once and then read the finished entry. A
    // failed load uses up the flag as well: the entry stays null and later calls neither try again
    // nor print.
    static std::once_flag once[LC_QUANTITY];
    static const ImageCodecs::LibraryCodec* codecs[LC_QUANTITY] = {};
    std::call_once(once[index], [index] {
        const LibraryCodecModule& module = LIBRARY_CODEC_MODULES[index];
        auto entry = reinterpret_cast<ImageCodecs::LibraryCodecEntry>(
            FindModuleEntry(module.fileName, ImageCodecs::LIBRARY_CODEC_ENTRY));
        // The module stays loaded: the importers it made may live as long as the program.
        const ImageCodecs::LibraryCodec* codec = entry ? entry(&GetMaxImagePixels) : nullptr;
        if (!codec) {
            std::fprintf(stderr,
                         "Images: cannot load the module %s; %s images are neither read "
                         "nor written\n",
                         module.fileName, module.format);
        } else if (!codec->linked()) {
            std::fprintf(stderr,
                         "Images: the image library %s does not answer as this program "
                         "expects; %s images are neither read nor written\n",
                         module.library, module.format);
        } else {
            codecs[index] = codec;
        }
    });
    return codecs[index];
}

// A block of a module's format when the module is missing: it reads as a file of that format
// whose header cannot be read.
class UnreadableImporter : public ImageImporter {
public:
    // The failure shows here and not at opening, since OpenImageImporter has already answered
    // ME_NONE for the block.
    int Describe(ImageDescription&) override { return ME_BAD_HEADER; }
    // Draw is only valid after a successful Describe, which this importer never gives.
    int Draw(unsigned char*) override { return ME_BAD_ARGUMENT; }
};

std::unique_ptr<ImageImporter> OpenInModule(LibraryCodecIndex index, const unsigned char* data,
                                            size_t size) {
    const ImageCodecs::LibraryCodec* codec = LoadLibraryCodec(index);
    // An importer and not null, because null would make OpenImageImporter go on to the other
    // codecs and, for a name ending in .tga, try a recognised TIFF as a TGA.
    if (!codec) return std::make_unique<UnreadableImporter>();
    return codec->open(data, size);
}

int EncodeInModule(LibraryCodecIndex index, const ImageCodecs::EncoderInput& input,
                   ImageCodecs::Bytes& output) {
    const ImageCodecs::LibraryCodec* codec = LoadLibraryCodec(index);
    // The type does have a row with an encoder in WRITERS, so OpenImageExporter succeeds without
    // the module; its absence is found only here, during Export.
    return codec ? codec->encode(input, output) : ME_CANNOT_WRITE;
}

bool WriteWholeFile(const std::string& path, const ImageCodecs::Bytes& bytes) {
    FILE* file = OpenFile(path, "wb");
    if (!file) return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after
    // fwrite has reported success. The file is closed after a short write too.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

void SetMaxImagePixels(uint64_t count) { g_maxPixels = count; }
uint64_t GetMaxImagePixels() { return g_maxPixels; }

bool CheckImageCodecs(std::string& missing) {
    const struct {
        const char* name;
        bool (*linked)();
    } libraries[] = {{"libpng", &ImageCodecs::PngLinked}, {"libjpeg", &ImageCodecs::JpegLinked}};
    bool all = true;
    for (const auto& library : libraries) {
        if (library.linked()) continue;
        // The caller's text is kept and extended: if both libraries fail, an empty string becomes
        // "libpng, libjpeg".
        if (!missing.empty()) missing += ", ";
        missing += library.name;
        all = false;
    }
    return all;
}

std::unique_ptr<ImageImporter> OpenImageImporter(const void* data, size_t size,
                                                 const std::string& name, int& error) {
    // Set first, so that a null block, an empty one and one that no codec claims all return this
    // error without further code.
    error = ME_UNKNOWN_FORMAT;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || size == 0) return nullptr;
    // The codecs read through a cursor of 32-bit positions.
    if (size > UINT32_MAX) {
        error = ME_TOO_LARGE;
        return nullptr;
    }
    std::unique_ptr<ImageImporter> importer;
    for (const Opener open : SIGNATURE_OPENERS)
        if ((importer = open(bytes, size))) break;
    if (!importer && HasStbSignature(bytes, size))
        importer = ImageCodecs::OpenStbImporter(bytes, size);
    // The name is consulted last, so a PNG that is called picture.tga still opens as a PNG.
    if (!importer) {
        const std::string extension = LowerExtension(name);
        if (extension == ".tga" || extension == ".targa")
            importer = ImageCodecs::OpenStbImporter(bytes, size);
    }
    // This says only that a codec has claimed the block; a damaged header is reported by Describe.
    if (importer) error = ME_NONE;
    return importer;
}

bool ImageExporter::SetQuality(int quality) {
    if (quality < 0 || quality > QUALITY_LOSSLESS) return false;
    // JPEG is the one writer in the table that is not lossless: it takes 1023 but refuses 1024,
    // and the earlier setting remains.
    if (quality == QUALITY_LOSSLESS && !WriterOf(m_type).lossless) return false;
    m_quality = quality;
    return true;
}

bool ImageExporter::SetDepth(int depth) {
    // The file type plays no part in this check; EncoderPixels applies the depth to the pixels at
    // export.
    if (depth != DEPTH_AUTOMATIC && depth != 8 && depth != 24 && depth != 32 && depth != DEPTH_GREY)
        return false;
    m_depth = depth;
    return true;
}

int ImageExporter::Export(const unsigned char* pixels, int width, int height, PixelLayout layout,
                          const std::string& path) const {
    const Encoder encode = WriterOf(m_type).encode;
    // The constructor is public, so an exporter can exist for a type that OpenImageExporter would
    // refuse. This test comes before the arguments are checked, so such a type answers
    // ME_NO_WRITER even for null pixels.
    if (!encode) return ME_NO_WRITER;
    // The sizes must be positive before they are cast to size_t below, where -1 would turn into an
    // enormous count.
    if (!pixels || width < 1 || height < 1 || BytesPerPixel(layout) == 0) return ME_BAD_ARGUMENT;
    ImageCodecs::EncoderInput input;
    // EncoderPixels also fills in input.channels. The vector has to live until encode returns,
    // because input only points into it.
    const std::vector<unsigned char> converted =
        EncoderPixels(pixels, size_t(width) * size_t(height), layout, m_depth, input.channels);
    input.pixels = converted.data();
    input.width = width;
    input.height = height;
    input.quality = m_quality;
    ImageCodecs::Bytes file;
    // The file is opened only after encoding has succeeded, so a failed encode leaves an existing
    // file at path untouched.
    if (const int error = encode(input, file)) return error;
    return WriteWholeFile(path, file) ? ME_NONE : ME_CANNOT_WRITE;
}

std::unique_ptr<ImageExporter> OpenImageExporter(ImageFileType type) {
    if (!WriterOf(type).encode) return nullptr;
    return std::make_unique<ImageExporter>(type);
}

// The count is in pixels, not bytes. A second call restores the original order.
void SwapFirstAndThird(unsigned char* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// Swapping the outer pair and then the inner one turns A R G B into B G R A, and the same call
// turns it back.
void ReversePixelBytes(unsigned char* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        unsigned char* p = pixels + i * 4;
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

namespace ImageCodecs {

std::unique_ptr<ImageImporter> OpenTiffImporter(const unsigned char* data, size_t size) {
    // The signature is tested before the module is touched, so the module is loaded only once a
    // block of its format, or an export to it, turns up.
    return IsTiffBlock(data, size) ? OpenInModule(LC_TIFF, data, size) : nullptr;
}

std::unique_ptr<ImageImporter> OpenGifImporter(const unsigned char* data, size_t size) {
    return IsGifBlock(data, size) ? OpenInModule(LC_GIF, data, size) : nullptr;
}

std::unique_ptr<ImageImporter> OpenJp2Importer(const unsigned char* data, size_t size) {
    // JPEG 2000 data comes either wrapped in a file format or as a bare codestream; the same
    // module opens both.
    const bool known = IsJp2File(data, size) || IsJp2Codestream(data, size);
    return known ? OpenInModule(LC_JPEG2000, data, size) : nullptr;
}

int EncodeTiff(const EncoderInput& input, Bytes& output) {
    return EncodeInModule(LC_TIFF, input, output);
}

int EncodeGif(const EncoderInput& input, Bytes& output) {
    return EncodeInModule(LC_GIF, input, output);
}

int EncodeJp2(const EncoderInput& input, Bytes& output) {
    return EncodeInModule(LC_JPEG2000, input, output);
}

// The counterpart of SwapFirstAndThird for packed pixels of three bytes: BGR becomes RGB or the
// reverse, with green left in place.
void SwapFirstAndThird3(unsigned char* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 3], pixels[i * 3 + 2]);
}

}  // namespace ImageCodecs

}  // namespace QOR::Platform
