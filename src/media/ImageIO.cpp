/*
 * Brings image files and memory blocks in as engine images and writes engine images out. Native
 * formats go to the engine's own loader and saver, HDR formats to HdrImage, and the rest to the
 * platform's importers and exporters. Decoding through the platform has three steps, run in order
 * on one DecodedPixels: BeginDecode, EndDecode, MakeDecodedImage. Exporters live in one map
 * between Initialize and Terminate, so PrepareExporter and ExportToFile reach the same object for
 * a file type. The instance holds the base path for remote loads, the remote names that failed and
 * the guard that limits exports to catalog images.
 */
#include "media/ImageIO.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>

#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "graphics/ImageImportPowerOfTwo.h"
#include "graphics/ImageVersion.h"
#include "media/CubeCross.h"
#include "media/FileTypes.h"
#include "media/FlipRows.h"
#include "media/FolderSearch.h"
#include "media/HdrImage.h"
#include "media/MediaManager.h"
#include "object/ObjectPointer.h"
#include "platform/FileSystem.h"
#include "platform/Media.h"
#include "renderer/Renderer.h"
#include "system/FormatText.h"
#include "ui/MediaHooks.h"

namespace QOR {

// Null except between a successful Initialize and Terminate; ExporterFor then answers null. The
// map owns the exporters, so a pointer from ExporterFor dies with it.
std::map<Platform::ImageFileType, std::unique_ptr<Platform::ImageExporter>>* ImageIO::ms_exporters =
    nullptr;

namespace {

using Platform::ImageFileType;
using Platform::PixelLayout;

// The application writes image drag files through these (filled before the program entry).
[[maybe_unused]] const bool g_dragHooksInstalled = [] {
    MediaHooks::PrepareImageExporter = &ImageIO::PrepareExporter;
    MediaHooks::ExportImage = &ImageIO::ExportToFile;
    // Imports through this hook keep the row order the codec delivers (invert is false), whereas
    // LoadImageHook asks for inverted rows.
    MediaHooks::ImportImage = [](const std::string& path, const std::string& name) {
        return ImageIO::ImportFromFile(path, false, name.c_str());
    };
    MediaHooks::IsImageFile = &ImageIO::IsSupportedFileType;
    MediaHooks::FindImageFolder = [](const std::string& folder, std::string& found) {
        found = ImageIO::FindImageFolder(folder, true);
        return !found.empty();
    };
    // The value only gives the constant something to hold; the assignments above are its purpose
    // and run while it is initialised.
    return true;
}();

// Lower case with the dot, the form LowerExtension results are compared with elsewhere. This list
// covers import and is wider than EXPORT_TYPES: ".jfif", for example, can be read but has no row
// there.
constexpr const char* IMAGE_EXTENSIONS[] = {".qori", ".qoriz", ".deif", ".deiz", ".hdr",   ".rgbe",
                                            ".xyze", ".psd",   ".qtif", ".jpg",  ".jpeg",  ".jp2",
                                            ".jfif", ".tif",   ".tiff", ".tga",  ".targa", ".bmp",
                                            ".png",  ".pict",  ".gif",  ".sgi"};

struct ExportType {
    const char* extension;
    ImageFileType type;
};
// Extensions that share a type also share one cached exporter, because ExporterFor keys its map by
// type: settings made for a ".jpg" target act on the object that writes ".jpeg" too.
constexpr ExportType EXPORT_TYPES[] = {
    {".psd", ImageFileType::PSD},   {".qtif", ImageFileType::QTIF}, {".jpg", ImageFileType::JPEG},
    {".jpeg", ImageFileType::JPEG}, {".jp2", ImageFileType::JP2},   {".tif", ImageFileType::TIFF},
    {".tiff", ImageFileType::TIFF}, {".tga", ImageFileType::TGA},   {".targa", ImageFileType::TGA},
    {".bmp", ImageFileType::BMP},   {".png", ImageFileType::PNG},   {".pict", ImageFileType::PICT},
    {".gif", ImageFileType::GIF},   {".sgi", ImageFileType::SGI},
};

// How an export hands an engine format to the media component, and how the bytes of each
// pixel are brought to that layout.
enum class Reorder {
    NONE,
    // For 4-byte pixels: bytes 0 1 2 3 become 2 1 0 3, which turns RGBA into BGRA.
    SWAP_FIRST_AND_THIRD,
    // The same exchange for 3-byte pixels: 0 1 2 becomes 2 1 0.
    SWAP_FIRST_AND_THIRD_3,
    // Bytes 0 1 2 3 become 1 2 3 0.
    ROTATE_LEFT,
    // Bytes 0 1 2 3 become 3 2 1 0, which turns ARGB into BGRA.
    REVERSE
};
struct ExportFormat {
    int32_t format;
    PixelLayout layout;
    Reorder reorder;
};
// A format without a row is refused by ExportToFile. The reorder must suit the pixel size of its
// format, as ReorderPixels does not check it. Cube rows differ from their 2D counterparts:
// IT_RGB888 goes out unchanged, IT_CUBE_RGB888 with bytes 0 and 2 exchanged, so a change to one
// does not carry over to the other.
constexpr ExportFormat EXPORT_FORMATS[] = {
    {Image::IT_RGB888, PixelLayout::RGB8, Reorder::NONE},
    {Image::IT_RGBA8888, PixelLayout::BGRA8, Reorder::SWAP_FIRST_AND_THIRD},
    {Image::IT_ARGB8888, PixelLayout::BGRA8, Reorder::REVERSE},
    {Image::IT_BGRA8888, PixelLayout::BGRA8, Reorder::NONE},
    {Image::IT_CUBE_RGB888, PixelLayout::RGB8, Reorder::SWAP_FIRST_AND_THIRD_3},
    {Image::IT_CUBE_RGBA8888, PixelLayout::BGRA8, Reorder::ROTATE_LEFT},
    {Image::IT_BGR888, PixelLayout::BGR8, Reorder::NONE},
    {Image::IT_ALPHA8, PixelLayout::GREY8, Reorder::NONE},
    {Image::IT_LUMINANCE8, PixelLayout::GREY8, Reorder::NONE},
};

constexpr const char* START_FAILURE =
    "ImageIO cannot access the movie/image compressor/decompressor component(s)!\n";

// Expects an extension already in lower case, as LowerExtension returns it.
bool IsNativeExtension(const std::string& extension) {
    return extension == ".deif" || extension == ".deiz" || extension == ".qori" ||
           extension == ".qoriz";
}

bool IsHdrExtension(const std::string& extension) {
    return extension == ".hdr" || extension == ".rgbe" || extension == ".xyze";
}

bool IsLocalPath(const std::string& path) {
    // StripFileURL gets a copy because it works on the string it is given; only its verdict is
    // wanted here.
    std::string local = path;
    return System::StripFileURL(local);
}

// The engine's image loader is kept away while a native image is read, so that a failing
// native load does not come back here.
class HookSuspension {
public:
    HookSuspension() : m_saved(ImageHooks::ExternalImageLoader) {
        // The old loader is saved before this line clears it, and the destructor puts it back on
        // every way out of the scope. Nested suspensions unwind correctly, since an inner one
        // saves and restores null.
        ImageHooks::ExternalImageLoader = nullptr;
    }
    ~HookSuspension() { ImageHooks::ExternalImageLoader = m_saved; }
    // A copy would restore the loader a second time, possibly while another suspension is still
    // meant to hold it off.
    HookSuspension(const HookSuspension&) = delete;
    HookSuspension& operator=(const HookSuspension&) = delete;

private:
    ImageHooks::LoaderFunction m_saved;
};

// A whole file read through the system layer (local, archive member or download).
struct FileBlock {
    // Released with delete[], so LoadFile has to deliver a buffer from new char[].
    std::unique_ptr<char[]> data;
    uint32_t size = 0;
    int error = 0;

    bool Load(const std::string& path) {
        char* bytes = nullptr;
        // Cleared first so that a stale code from some earlier call is not reported as the reason
        // of this failure, and read straight after the load, before later calls can change it.
        errno = 0;
        const bool loaded = System::LoadFile(path, bytes, size);
        error = errno;
        data.reset(bytes);
        return loaded;
    }
};

Image* NativeFromMemory(const char* data, uint32_t size, const std::string& name) {
    // Lives until the function returns, so the hook stays cleared for the whole load.
    HookSuspension suspension;
    return Image::LoadFromMemory(data, size, name);
}

// Without rectangle textures a 2D image must have power-of-two sides: the active renderer,
// else the master renderer, resamples it.
void FitRenderer(Image& image) {
    if (Renderer::SupportsRectTextures()) return;
    // Sides only grow: 300 x 256 becomes 512 x 256, while 512 x 256 is left alone by the
    // comparison below. With neither an active renderer nor a ScaleImage hook the image keeps its
    // size.
    const int width = System::RoundUpToPowerOfTwo(image.GetWidth());
    const int height = System::RoundUpToPowerOfTwo(image.GetHeight());
    if (width == image.GetWidth() && height == image.GetHeight()) return;
    if (Renderer* renderer = Renderer::GetActive())
        renderer->ScaleImage(&image, width, height, false);
    else if (ImageHooks::ScaleImage)
        ImageHooks::ScaleImage(image, width, height, false);
}

// A catalog image of decoded pixels (top-level buffer of the description's size).
Image* MakeImage(std::unique_ptr<unsigned char[]> pixels,
                 const Platform::ImageDescription& description, const std::string& name) {
    const int width = description.width, height = description.height;
    // A placeholder: each case that goes on past the switch sets a real format, and any other
    // layout returns null, with the pixels freed by their unique_ptr.
    int32_t format = Image::IT_QUANTITY;
    switch (description.layout) {
        case PixelLayout::GREY8:
            format = Image::IT_LUMINANCE8;
            break;
        case PixelLayout::BGR8:
            format = Image::IT_BGR888;
            break;
        case PixelLayout::BGRA8:
            // Exchanged in place, because the engine image is made as RGBA whichever of the two
            // 4-byte layouts was decoded.
            Platform::SwapFirstAndThird(pixels.get(), size_t(width) * size_t(height));
            format = Image::IT_RGBA8888;
            break;
        case PixelLayout::RGBA8:
            format = Image::IT_RGBA8888;
            break;
        default:
            return nullptr;
    }
    // A colour picture laid out as a vertical cross becomes a cube image; a grey one of the same
    // shape stays a 2D image. The cross is four faces high, so 384 x 512 gives faces of 128 x 128.
    if (format != Image::IT_LUMINANCE8 && IsVerticalCross(width, height)) {
        const int side = height / 4;
        // The faces are a buffer of their own that goes to the new image; the cross itself still
        // belongs to pixels and is freed on return.
        unsigned char* faces = CrossToCube(format, pixels.get(), side);
        return new Image(CubeFormatOfCross(format), side, side, faces, name, true, true);
    }
    // release() gives the buffer to the image, so nothing here may free it afterwards.
    auto* image =
        new Image(format, width, height, pixels.release(), name, true, ImageImportPowerOfTwo);
    // Only 2D images are fitted to the renderer; the cube branch has already returned.
    FitRenderer(*image);
    return image;
}

Image* MakeHdrImage(HdrImage& hdr, const std::string& name) {
    const int width = hdr.GetWidth(), height = hdr.GetHeight();
    // The codec object gives up its buffer here, which lets it be destroyed after the import
    // without taking the pixels along. The buffer comes from new unsigned char[], which matches
    // the delete[] of this pointer.
    std::unique_ptr<unsigned char[]> pixels(hdr.TakePixels(true));
    if (IsVerticalCross(width, height)) {
        const int side = height / 4;
        unsigned char* faces = CrossToCube(Image::IT_RGB16, pixels.get(), side);
        return new Image(Image::IT_CUBE_RGB16, side, side, faces, name, true, true);
    }
    // The float triples go in as IT_RGB16, one of the formats ExportHdr accepts. Unlike MakeImage,
    // this path does not call FitRenderer.
    return new Image(Image::IT_RGB16, width, height, pixels.release(), name, true,
                     ImageImportPowerOfTwo);
}

Image* ReadHdrMemory(const char* data, uint32_t size, const std::string& name) {
    // Prepared for the one failure that ReadMemory cannot report: a size beyond INT32_MAX, which
    // would turn negative in its int32_t parameter. Any smaller size clears the record, and
    // ReadMemory fills it if it fails.
    ImportError error(ImportError::BAD_DATA, ImportError::NO_OFFSET, "the data is too large");
    std::unique_ptr<HdrImage> hdr;
    if (size <= uint32_t(INT32_MAX)) {
        error.Clear();
        // Read bottom-up, as ImportFromFile reads HDR files, so both routes give the same row
        // order.
        hdr = HdrImage::ReadMemory(data, int32_t(size), true, &error);
    }
    if (!hdr) {
        System::LogFunction("Cannot read HDR image %s: %s\n", name.c_str(),
                            error.Describe().c_str());
        return nullptr;
    }
    return MakeHdrImage(*hdr, name);
}

// Opens a block through the media component, reads its header and allocates its pixels.
// label names the block in the failure's log line, typeName gives the extension the component
// may need (TGA has no signature).
void BeginDecodeOf(const char* data, uint32_t size, const std::string& label,
                   const std::string& typeName, ImageIO::DecodedPixels& decoded) {
    // On return decoded holds either an importer and a pixel buffer, or neither of them and a
    // failure text. EndDecode and MakeDecodedImage rely on this.
    int error = 0;
    decoded.importer = Platform::OpenImageImporter(data, size, typeName, error);
    if (!decoded.importer) {
        decoded.failure =
            FormatText("Cannot find graphics importer for %s (%d)\n", label.c_str(), error);
        return;
    }
    Platform::ImageDescription& description = decoded.description;
    // Must be set before Describe is called: MakeImage can take RGBA8 pixels as they are, without
    // the exchange that BGRA8 needs.
    description.rgbaAccepted = true;
    if (decoded.importer->Describe(description) != Platform::ME_NONE) {
        // Without an importer, EndDecode returns at once and the failure text set here survives
        // until MakeDecodedImage logs it.
        decoded.importer.reset();
        decoded.failure = "Error while retrieving image description!\n";
        return;
    }
    // Computed in size_t, so that large sides do not overflow int: 1920 x 1080 at 4 bytes gives
    // rows of 7680 bytes and 8294400 in all. The nothrow allocation turns a size that memory
    // cannot satisfy into a logged failure instead of an exception.
    const size_t rowBytes = size_t(description.width) * size_t(BytesPerPixel(description.layout));
    decoded.pixels.reset(new (std::nothrow) unsigned char[rowBytes * size_t(description.height)]);
    if (!decoded.pixels) {
        decoded.importer.reset();
        decoded.failure = "Error while getting bitmap data: no valid buffer found!\n";
    }
}

Image* DecodeBlock(const char* data, uint32_t size, const std::string& label,
                   const std::string& typeName, bool invert, const std::string& name) {
    // No check is needed between the three steps: a failure in one makes the next do nothing, and
    // MakeDecodedImage logs the text and returns null.
    ImageIO::DecodedPixels decoded;
    BeginDecodeOf(data, size, label, typeName, decoded);
    ImageIO::EndDecode(decoded, invert);
    return ImageIO::MakeDecodedImage(decoded, name);
}

// The bytes of each pixel brought to the layout the component is given.
void ReorderPixels(unsigned char* pixels, size_t count, Reorder reorder) {
    // count is in pixels, not bytes, and the work is done in place, so callers pass a copy of an
    // image's data.
    switch (reorder) {
        case Reorder::NONE:
            break;
        case Reorder::SWAP_FIRST_AND_THIRD:
            Platform::SwapFirstAndThird(pixels, count);
            break;
        case Reorder::SWAP_FIRST_AND_THIRD_3:
            for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 3], pixels[i * 3 + 2]);
            break;
        case Reorder::ROTATE_LEFT:
            for (size_t i = 0; i < count; ++i)
                std::rotate(pixels + i * 4, pixels + i * 4 + 1, pixels + i * 4 + 4);
            break;
        case Reorder::REVERSE:
            Platform::ReversePixelBytes(pixels, count);
            break;
    }
}

bool ExportNative(const Image& image, const std::string& path, const std::string& extension) {
    std::string name, folder, base, ignored;
    System::ParsePath(path, name, folder);
    System::ParseExtension(path, base, ignored, true);
    // A path without an extension gets the native one: "art/wall" is written as "art/wall.qori".
    const std::string target = folder + base + (extension.empty() ? ".qori" : extension);
    Platform::RemoveFile(target);
    if (extension != ".qoriz") return image.Save(target.c_str());
    // CompressFile works from file to file, so the image is first saved beside the target, with
    // the last letter replaced: "wall.qoriz" goes through "wall.qori_". The temporary file is
    // removed once the compressed one exists.
    std::string temporary = target;
    temporary.back() = '_';
    if (!image.Save(temporary.c_str()) || !System::CompressFile(temporary, target)) return false;
    Platform::RemoveFile(temporary);
    return true;
}

bool ExportHdr(const Image& image, const std::string& path) {
    Platform::RemoveFile(path);
    const int32_t format = image.GetFormat();
    const bool threeFloats = format == Image::IT_RGB16 || format == Image::IT_RGB32 ||
                             format == Image::IT_CUBE_RGB16 || format == Image::IT_CUBE_RGB32;
    // Cube images must report dimension 2 as well to pass, since they are told apart only below.
    if (!threeFloats || !image.GetData() || image.GetDimension() != 2) {
        System::LogFunction("Cannot export %s as HDR: its pixels are not three floats (%s)\n",
                            path.c_str(), image.GetFormatName());
        return false;
    }
    if (image.IsCubeImage()) {
        const int side = image.GetWidth();
        // The cross is a new buffer, 3 x 4 faces in size, which the HdrImage owns and deletes
        // (last argument true).
        HdrImage cross(3 * side, 4 * side, CubeToCross(format, image.GetData(), side), true);
        return HdrImage::WriteFile(path, &cross, true);
    }
    // Here the pixels stay the engine image's property, so the HdrImage must not delete them (last
    // argument false). Writing bottom-up mirrors the bottom-up reading on import, so a picture
    // keeps its orientation on a round trip.
    HdrImage pixels(image.GetWidth(), image.GetHeight(), image.GetData(), false);
    return HdrImage::WriteFile(path, &pixels, true);
}

}  // namespace

// ---- The singleton, start and stop --------------------------------------------------------

ImageIO::ImageIO() : m_exportGuard(ms_initialized) {
    if (ms_initialized) ImageHooks::ExternalImageLoader = &LoadImageHook;
}

ImageIO::~ImageIO() {
    // Clears the hook only while it is still this class's own function, so a loader that someone
    // else has installed stays in place.
    if (ImageHooks::ExternalImageLoader == &LoadImageHook)
        ImageHooks::ExternalImageLoader = nullptr;
}

// Calling it again after success does nothing. After a failure no state has changed, so a later
// call checks the codecs afresh.
bool ImageIO::Initialize(ServiceError* error) {
    if (ms_initialized) return true;
    std::string missing;
    if (!Platform::CheckImageCodecs(missing)) {
        DisplayMessage(std::string(START_FAILURE) + "The image libraries " + missing +
                       " do not answer as this program expects.\nPlease install the "
                       "application again, then run it once more.\nThank you.");
        // The text goes in as an argument of "%s", so that it is not itself read as a format.
        const ServiceError report = MediaManager::ReportError(START_ERROR, "%s", START_FAILURE);
        if (error) *error = report;
        return false;
    }
    ms_exporters = new std::map<ImageFileType, std::unique_ptr<Platform::ImageExporter>>;
    ms_initialized = true;
    return true;
}

// Deletes every cached exporter with the map and nulls the pointer, which makes ExporterFor answer
// null and lets a later Initialize build a new map.
void ImageIO::Terminate() {
    if (!ms_initialized) return;
    delete ms_exporters;
    ms_exporters = nullptr;
    DestroyInstance();
    ms_initialized = false;
}

void ImageIO::RegisterPrefs() {
    MediaManager::SetBoolPref("IMAGE_STREAM_COMPRESSION", false);
    const Renderer* renderer = Renderer::GetActive();
    // False only when the active renderer is a Radeon; without any renderer the preference is
    // true.
    MediaManager::SetBoolPref("LEGACY_MIPMAPS", !(renderer && renderer->IsRadeon()));
}

// ---- Import -------------------------------------------------------------------------------

Image* ImageIO::ImportFromFile(const std::string& path, bool invert, const char* name) {
    // invert takes effect only on the last route, through the platform's codecs; native and HDR
    // files ignore it.
    const std::string absolute = System::AbsolutePath(path);
    const bool local = IsLocalPath(absolute);
    const bool inArchive = System::IsArchivePath(absolute);
    const std::string extension = LowerExtension(absolute);
    const std::string imageName = name ? name : absolute;

    if (IsNativeExtension(extension)) {
        const bool compressed = extension == ".deiz" || extension == ".qoriz";
        // Image::Load is used only for plain local files. Remote files, archive members and
        // compressed files are read whole through the system layer and parsed from memory.
        if (!local || inArchive || compressed) {
            FileBlock block;
            if (!block.Load(absolute)) return nullptr;
            return NativeFromMemory(block.data.get(), block.size, imageName);
        }
        HookSuspension suspension;
        // Loads by the requested name when there is one, else by the absolute path.
        return Image::Load(imageName);
    }

    if (IsHdrExtension(extension)) {
        if (!local || inArchive) {
            FileBlock block;
            if (!block.Load(absolute)) return nullptr;
            return ImportFromMemory(block.data.get(), block.size, imageName, false);
        }
        // Through the search directories, or where the path itself points.
        const char* found = System::GetPath(imageName.c_str(), System::SM_READ);
        const std::string file = found ? std::string(found) : absolute;
        // Gives up only if the search directories have no such file and the absolute path is not a
        // file either.
        if (!found && !System::IsFile(absolute)) {
            System::LogFunction("Cannot find HDR image %s\n", imageName.c_str());
            return nullptr;
        }
        ImportError error;
        const std::unique_ptr<HdrImage> hdr = HdrImage::ReadFile(file, true, &error);
        if (!hdr) {
            System::LogFunction("Cannot read HDR image %s: %s\n", absolute.c_str(),
                                error.Describe().c_str());
            return nullptr;
        }
        return MakeHdrImage(*hdr, imageName);
    }

    FileBlock block;
    if (!block.Load(absolute)) {
        if (inArchive) {
            System::LogFunction("Cannot access file %s\n", absolute.c_str());
        } else {
            // The code is the errno that FileBlock kept. Existence is tested only for local paths;
            // a remote one is reported as "no" without a test.
            System::LogFunction("Cannot obtain data reference for %s (%d) (file exists: %s)\n",
                                absolute.c_str(), block.error,
                                local && System::FileExists(absolute) ? "yes" : "no");
        }
        return nullptr;
    }
    // Serves as the type hint for formats without a signature and as the default image name. So
    // "/art/wall.png" is named "wall.png" here, while native and HDR imports default to the
    // absolute path.
    const std::string fileName = System::GetLastComponent(absolute);
    return DecodeBlock(block.data.get(), block.size, absolute, fileName, invert,
                       name ? std::string(name) : fileName);
}

// Content decides before the name: a block with a valid native header is tried as a native image
// whatever it is called, and falls through to the other readers if that load fails. Only then does
// the extension select HDR. For the rest, the name is also the type hint, so a TGA block needs its
// extension in it.
Image* ImageIO::ImportFromMemory(const char* data, uint32_t size, const std::string& name,
                                 bool invert) {
    if (!data || size == 0) {
        System::LogFunction("Cannot import image %s from an empty block\n", name.c_str());
        return nullptr;
    }
    if (ImageVersion::FromHeader(data, size).IsValid()) {
        if (Image* image = NativeFromMemory(data, size, name)) return image;
    }
    if (IsHdrExtension(LowerExtension(name))) return ReadHdrMemory(data, size, name);
    return DecodeBlock(data, size, name, name, invert, name);
}

// Tells whether a block may be decoded with BeginDecode and EndDecode away from the usual import.
// Native and HDR blocks are excluded because ImportFromMemory has other readers for them. The
// minimum of 8 bytes keeps the longer signature comparison below inside the block.
bool ImageIO::DecodesApart(const char* data, uint32_t size, const std::string& name) {
    if (!data || size < 8 || ImageVersion::FromHeader(data, size).IsValid() ||
        IsHdrExtension(LowerExtension(name)))
        return false;
    // The codecs of these two are built in and keep no state between blocks.
    static constexpr unsigned char PNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr unsigned char JPEG[] = {0xFF, 0xD8, 0xFF};
    return std::memcmp(data, PNG, sizeof PNG) == 0 || std::memcmp(data, JPEG, sizeof JPEG) == 0;
}

void ImageIO::BeginDecode(const char* data, uint32_t size, const std::string& name,
                          DecodedPixels& decoded) {
    BeginDecodeOf(data, size, name, name, decoded);
}

// Afterwards the importer is gone in every case, and pixels is set only if drawing succeeded. A
// failed BeginDecode passes through untouched, with its failure text.
void ImageIO::EndDecode(DecodedPixels& decoded, bool invert) {
    if (!decoded.importer) return;
    const int error = decoded.importer->Draw(decoded.pixels.get());
    decoded.importer.reset();
    if (error != Platform::ME_NONE) {
        decoded.pixels.reset();
        decoded.failure = FormatText("Error %d while importing image!\n", error);
        return;
    }
    const Platform::ImageDescription& description = decoded.description;
    // Reverses the order of the rows, with the row length taken from the decoded layout, before
    // MakeImage may change the byte order of the pixels.
    if (invert)
        FlipRows(decoded.pixels.get(), description.height,
                 size_t(description.width) * size_t(BytesPerPixel(description.layout)));
}

// Call it after EndDecode, and once per block, as the pixels are moved out. Unlike the two
// decoding steps it may use the renderer, through MakeImage and FitRenderer.
Image* ImageIO::MakeDecodedImage(DecodedPixels& decoded, const std::string& name) {
    if (!decoded.pixels) {
        System::LogFunction("%s", decoded.failure.c_str());
        return nullptr;
    }
    return MakeImage(std::move(decoded.pixels), decoded.description, name);
}

// Tries the name as given, then once more below the base path, but only if that is a remote
// location.
Image* ImageIO::LoadImageHook(const char* pathOrName, const char* requestedName) {
    if (!pathOrName) return nullptr;
    if (Image* image = ImportFromFile(pathOrName, true, requestedName)) return image;
    ImageIO* self = GetInstance();
    if (self->m_basePath.empty() || IsLocalPath(self->m_basePath)) return nullptr;
    // Plain concatenation: the base path has to end with its own separator, as in "base/" +
    // "wall.png".
    const std::string remote = self->m_basePath + pathOrName;
    // A remote name that failed once is not requested again until SetBasePath changes the folder,
    // which spares a repeated download attempt for each use of a missing image.
    if (self->m_failedNames.count(remote) != 0) return nullptr;
    Image* image = ImportFromFile(remote, true, requestedName);
    if (!image) self->m_failedNames.insert(remote);
    return image;
}

void ImageIO::SetBasePath(const std::string& folder) {
    ImageIO* instance = GetInstance();
    // Setting the same folder again keeps the list of failed names; only a different one clears
    // it, since the names in it begin with the old folder.
    if (instance->m_basePath == folder) return;
    instance->m_basePath = folder;
    instance->m_failedNames.clear();
}

std::string ImageIO::GetBasePath() { return GetInstance()->m_basePath; }

std::string ImageIO::FindImageFolder(const std::string& path, bool add) {
    return FindEnclosingFolder(path, {"images", "textures", "pictures", "photos", "qori", "deif"},
                               add);
}

// Appends to the list without clearing it and returns the number of extensions added, not the
// length of the list.
int ImageIO::ListSupportedFileTypes(System::TokenList& extensions) {
    extensions.insert(extensions.end(), std::begin(IMAGE_EXTENSIONS), std::end(IMAGE_EXTENSIONS));
    return int(std::size(IMAGE_EXTENSIONS));
}

bool ImageIO::IsSupportedFileType(const std::string& path) {
    return IsListedFileType(path, &ListSupportedFileTypes);
}

// ---- Export -------------------------------------------------------------------------------

Platform::ImageExporter* ImageIO::ExporterFor(const std::string& path) {
    // Null for an extension without a row, outside Initialize and Terminate, or when the platform
    // has no exporter to give. The map keeps ownership of the result.
    const std::string extension = LowerExtension(path);
    const auto row = std::find_if(std::begin(EXPORT_TYPES), std::end(EXPORT_TYPES),
                                  [&](const ExportType& t) { return extension == t.extension; });
    if (row == std::end(EXPORT_TYPES) || !ms_exporters) return nullptr;
    // The lookup creates an empty entry for a new type. If opening fails the entry stays empty,
    // and the next call tries again.
    std::unique_ptr<Platform::ImageExporter>& cached = (*ms_exporters)[row->type];
    if (!cached) cached = Platform::OpenImageExporter(row->type);
    return cached.get();
}

bool ImageIO::ExportToFile(Image* image, const std::string& path, bool invert) {
    if (!image) return false;
    // While the guard is up, only catalog images may leave; ExportFrame lowers it for its own
    // image.
    if (GetInstance()->m_exportGuard && !image->IsCatalogImage()) {
        System::LogFunction("ImageIO exports catalog images only: %s is not one\n",
                            image->GetName().c_str());
        return false;
    }
    const std::string extension = LowerExtension(path);
    // No extension counts as native, and ExportNative then appends one. Neither this route nor the
    // HDR one below uses invert.
    if (extension.empty() || extension == ".deif" || extension == ".qori" || extension == ".qoriz")
        return ExportNative(*image, path, extension);
    if (IsHdrExtension(extension)) return ExportHdr(*image, path);

    // Through the media component. A target on a network share is written to the
    // temporary folder first and copied there.
    const std::string absolute = System::AbsolutePath(path);
    // Stays equal to absolute unless the target is on a network share; the comparison near the end
    // uses this to tell whether a copy is still due.
    std::string written = absolute;
    if (System::IsUNCPath(absolute)) {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) {
            System::LogFunction("Cannot access temporary path for '%s': error = %d\n",
                                absolute.c_str(), error.value());
            return false;
        }
        written = (temporary / System::GetLastComponent(absolute)).string();
    }
    const std::string folder = System::RemoveLastComponent(written);
    // Missing folders are not created: the export fails. For a network share this tests the
    // temporary folder, not the share.
    if (!folder.empty() && !System::IsDirectory(folder)) {
        System::LogFunction("Cannot create path for '%s': error = %d\n", written.c_str(), ENOENT);
        return false;
    }

    const int32_t format = image->GetFormat();
    const auto row = std::find_if(std::begin(EXPORT_FORMATS), std::end(EXPORT_FORMATS),
                                  [&](const ExportFormat& f) { return f.format == format; });
    if (row == std::end(EXPORT_FORMATS) || !image->GetData() || image->GetDimension() != 2) {
        System::LogFunction("Cannot export %s images to '%s'\n", image->GetFormatName(),
                            absolute.c_str());
        return false;
    }
    const bool cube = image->IsCubeImage();
    // A cube goes out as a vertical cross, three faces wide and four high: faces of 128 x 128 give
    // a picture of 384 x 512.
    const int width = cube ? 3 * image->GetWidth() : image->GetWidth();
    const int height = cube ? 4 * image->GetWidth() : image->GetHeight();
    const size_t rowBytes = size_t(width) * size_t(image->GetBytesPerPixel());
    std::unique_ptr<unsigned char[]> pixels;
    if (cube) {
        pixels.reset(CubeToCross(format, image->GetData(), image->GetWidth()));
    } else {
        // The reordering and flipping below work in place, so they get a copy and the engine image
        // stays as it is. CubeToCross already returns a new buffer.
        pixels.reset(new unsigned char[rowBytes * size_t(height)]);
        std::copy_n(image->GetData(), rowBytes * size_t(height), pixels.get());
    }
    ReorderPixels(pixels.get(), size_t(width) * size_t(height), row->reorder);
    if (invert) FlipRows(pixels.get(), height, rowBytes);

    Platform::ImageExporter* exporter = ExporterFor(path);
    if (!exporter) {
        System::LogFunction("No image exporter writes '%s'\n", absolute.c_str());
        return false;
    }
    // Uses the cached exporter that PrepareExporter sets up, and writes to the temporary file when
    // there is one.
    const int error = exporter->Export(pixels.get(), width, height, row->layout, written);
    pixels.reset();
    if (error != Platform::ME_NONE) {
        System::LogFunction("Cannot export image to '%s': error = %d\n", absolute.c_str(), error);
        return false;
    }
    if (written == absolute) return true;
    const bool copied = System::FileCopy(written, absolute);
    // The temporary file goes whether or not the copy succeeded; the result reports the copy.
    Platform::RemoveFile(written);
    return copied;
}

bool ImageIO::ExportFrame(Renderer* renderer, const std::string& path, float scaleX, float scaleY) {
    if (!renderer) return false;
    const int width = renderer->GetWidth(), height = renderer->GetHeight();
    if (width < 1 || height < 1) return false;
    std::string base, extension;
    System::ParseExtension(path, base, extension, false);
    // The parentheses zero the buffer, so any pixel the renderer does not fill has a defined
    // value.
    auto* data = new unsigned char[size_t(width) * size_t(height) * 4]();
    ObjectPointer<Image> image = new Image(Image::IT_ARGB8888, width, height, data, base, true);
    // The image was built over this buffer before it is filled, so the code relies on the image
    // still using the same memory.
    renderer->ReadBackBuffer(data);
    if (scaleX != 1.0f || scaleY != 1.0f) {
        // Fractions are dropped: 1366 x 768 scaled by 0.5 x 0.3 gives 683 x 230.
        const double newWidth = std::trunc(double(width) * double(scaleX));
        const double newHeight = std::trunc(double(height) * double(scaleY));
        // Phrased as what must hold, so that a NaN scale, for which every comparison is false, is
        // refused too. The product is formed in double, where it cannot overflow an integer before
        // it is compared.
        if (!(newWidth >= 1 && newHeight >= 1 && newWidth * newHeight <= double(INT32_MAX))) {
            System::LogFunction("Cannot scale the frame for '%s' by %g x %g\n", path.c_str(),
                                double(scaleX), double(scaleY));
            return false;
        }
        auto* scaled = new unsigned char[size_t(newWidth) * size_t(newHeight) * 4];
        Image::Resample(4, width, height, false, data, int(newWidth), int(newHeight), false,
                        scaled);
        // Comes after Resample because the image's earlier buffer is the source of the scaling.
        image->SetData(scaled, int(newWidth), int(newHeight));
    }
    ImageIO* self = GetInstance();
    // Lowered for this one call so that the frame passes the catalog check in ExportToFile, then
    // raised again.
    self->m_exportGuard = false;
    const bool exported = ExportToFile(image, path, true);
    self->m_exportGuard = true;
    return exported;
}

// Sets up the cached exporter that a later ExportToFile of the same type will use. True means that
// an exporter exists, not that it accepted each setting.
bool ImageIO::PrepareExporter(const std::string& path, bool dialog, const Image* image) {
    Platform::ImageExporter* exporter = ExporterFor(path);
    if (!exporter) return false;
    (void)dialog;  // no exporter shows a settings dialog: the fixed settings below stand in
    // Lossless is tried first; an exporter that refuses it is asked for its maximum quality
    // instead.
    if (!exporter->SetQuality(Platform::ImageExporter::QUALITY_LOSSLESS))
        exporter->SetQuality(Platform::ImageExporter::QUALITY_MAXIMUM);
    int depth = 32;
    if (image) {
        const int32_t format = image->GetFormat();
        // One-channel formats ask for the grey depth; others give their pixel size in bits, so a
        // 3-byte format gives 24. Without an image the depth stays 32.
        depth = format == Image::IT_ALPHA8 || format == Image::IT_LUMINANCE8
                    ? Platform::ImageExporter::DEPTH_GREY
                    : 8 * image->GetBytesPerPixel();
    }
    exporter->SetDepth(depth);
    return true;
}

}  // namespace QOR
