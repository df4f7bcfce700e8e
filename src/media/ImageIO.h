// ImageIO: the media service that turns image files and memory blocks into engine images
// and writes them back. MediaManager starts it third, after scene I/O and movies, and stops
// it second to last; scripts reach it through the static class QOR.ImageIO.
//
// Import reads native image files through Image, Radiance HDR through HdrImage and every
// other format through the media component of the platform layer. Once the singleton is
// made (initialised) it is the engine's loader of image names that are not native image
// files (ImageHooks::ExternalImageLoader): a name that fails is tried again against the base
// path of a remote scene, and a base path + name that fails there too is remembered and
// refused at once until the base path changes.
//
// Decoded files become IT_LUMINANCE8 (grey without alpha), IT_RGBA8888 (anything with
// alpha) or IT_BGR888 (the rest); a vertical cross of square power-of-two faces (3 s wide,
// 4 s high) becomes a cube image. With the invert flag the rows are turned upside down on
// the way in and out, since files store the top row first and engine images the bottom row.
//
// Export writes native image files (".qori", ".qoriz" compressed, ".deif"), HDR files from
// 3-float images, and the 14 file types of the exporter table through exporters that are
// opened on first use and kept until Terminate. Cube images are written as vertical crosses.
// While the export guard is up (from construction on), only catalog images are exported;
// ExportFrame lowers it for the frame it grabs.
//
// Everything here runs on the user-interface thread, but for EndDecode, which a worker may
// run for a block that DecodesApart accepts.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "media/MediaSingleton.h"
#include "media/ServiceError.h"
#include "platform/Media.h"
#include "system/System.h"

struct lua_State;

namespace QOR {

class Image;
class Renderer;

class ImageIO : public MediaSingleton<ImageIO> {
public:
    static constexpr const char* SERVICE_NAME = "ImageIO";
    // The error code of a failed start.
    static constexpr int START_ERROR = 2;

    // Checks that the image libraries answer; true at once when initialised. A failure shows
    // what is missing and reports it with START_ERROR.
    // error, when given, receives the report of a failed start.
    static bool Initialize(ServiceError* error = nullptr);
    // Closes the cached exporters and destroys the singleton, which forgets the base path
    // and the failed names and removes the image-load hook.
    static void Terminate();

    // IMAGE_STREAM_COMPRESSION false; LEGACY_MIPMAPS true unless the active renderer runs on
    // a Radeon.
    static void RegisterPrefs();

    // ---- Import --------------------------------------------------------------------------

    // A new catalog image from the file at path (local, in an archive or remote), named by
    // name or, when name is null, by the path (native and HDR) or the file name (others).
    // Null after a log line on failure.
    static Image* ImportFromFile(const std::string& path, bool invert, const char* name);
    // The same from a block: a native image file whatever the name, else HDR or another
    // format by the name's extension and content.
    static Image* ImportFromMemory(const char* data, uint32_t size, const std::string& name,
                                   bool invert);
    // ImportFromMemory of a PNG or JPEG block in steps, so that the decoding may run on
    // another thread: DecodesApart says whether the block is one; BeginDecode reads its
    // header and allocates the pixels (on the calling thread's heap, where freed blocks are
    // reused); EndDecode decodes into them (any thread: it logs nothing and makes no object);
    // MakeDecodedImage then makes the image, or logs what failed and answers null, as
    // ImportFromMemory would. The block must outlive EndDecode.
    struct DecodedPixels {
        std::unique_ptr<Platform::ImageImporter> importer;  // from BeginDecode to EndDecode
        std::unique_ptr<unsigned char[]> pixels;
        Platform::ImageDescription description;
        std::string failure;  // the log line of a failed decoding
    };
    static bool DecodesApart(const char* data, uint32_t size, const std::string& name);
    static void BeginDecode(const char* data, uint32_t size, const std::string& name,
                            DecodedPixels& decoded);
    static void EndDecode(DecodedPixels& decoded, bool invert);
    static Image* MakeDecodedImage(DecodedPixels& decoded, const std::string& name);
    // The engine's image loader: imports pathOrName (inverted, named requestedName), then
    // base path + pathOrName when the base path is remote, unless that failed before.
    static Image* LoadImageHook(const char* pathOrName, const char* requestedName);

    // The folder of the scene being imported; a new one forgets the names that failed.
    static void SetBasePath(const std::string& folder);
    static std::string GetBasePath();

    // The project folder of a path by its image folders ("images", "textures", "pictures",
    // "photos", "qori", "deif"), as SceneIO::FindSceneFolder.
    static std::string FindImageFolder(const std::string& path, bool add);

    // Appends the importable image extensions (".qori", ...) and answers how many.
    static int ListSupportedFileTypes(System::TokenList& extensions);
    // Whether the lower-cased extension of the path is one of them.
    static bool IsSupportedFileType(const std::string& path);

    // ---- Export --------------------------------------------------------------------------

    static bool ExportToFile(Image* image, const std::string& path, bool invert);
    // Grabs the renderer's frame (scaled by scaleX and scaleY unless both are 1) and exports
    // it upside down, as frames are read bottom row first.
    static bool ExportFrame(Renderer* renderer, const std::string& path, float scaleX,
                            float scaleY);
    // Gives the exporter of the path's type fixed settings (no writer shows a dialog): the
    // lossless quality, else the maximum one, and the depth of the image (32 without one,
    // 40 for grey and alpha images). False when the type has no exporter.
    static bool PrepareExporter(const std::string& path, bool dialog, const Image* image);

    // The script class QOR.ImageIO; 1 on success.
    static int RegisterClass(lua_State* state);

private:
    friend class MediaSingleton<ImageIO>;
    ImageIO();
    ~ImageIO();

    // The cached exporter of the path's extension, opened on first use; null when the
    // extension has no row in the exporter table or its type no writer.
    static Platform::ImageExporter* ExporterFor(const std::string& path);

    bool m_exportGuard = false;
    std::string m_basePath;
    // Base path + name of the images that could not be read from a remote base.
    std::set<std::string> m_failedNames;

    static std::map<Platform::ImageFileType, std::unique_ptr<Platform::ImageExporter>>*
        ms_exporters;
};

}  // namespace QOR
