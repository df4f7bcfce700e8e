// ImageIO: the media service that turns image files and memory blocks into engine images
// and writes them back. MediaManager starts it third, after scene I/O and movies, and stops
// it second to last; scripts reach it through the static class QOR.ImageIO.
//
// What scene import relies on is here: the list of importable image extensions, the base
// path of the scene being imported (against which image names of a remote scene are tried
// again; changing it forgets the names that failed), the image-folder lookup and the
// preferences IMAGE_STREAM_COMPRESSION and LEGACY_MIPMAPS. Reading and writing the image
// formats and the engine's image-load hook come with the image import and export.
#pragma once

#include <set>
#include <string>

#include "media/MediaSingleton.h"
#include "system/System.h"

struct lua_State;

namespace QOR {

class ImageIO : public MediaSingleton<ImageIO> {
public:
    static constexpr const char* SERVICE_NAME = "ImageIO";

    // True at once when initialised.
    static bool Initialize();
    // Destroys the singleton, which forgets the base path and the failed names.
    static void Terminate();

    // IMAGE_STREAM_COMPRESSION false; LEGACY_MIPMAPS true unless the active renderer runs on
    // a Radeon.
    static void RegisterPrefs();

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

    // The script class QOR.ImageIO; 1 on success.
    static int RegisterClass(lua_State* state);

private:
    friend class MediaSingleton<ImageIO>;
    ImageIO() = default;

    std::string m_basePath;
    // Base path + name of the images that could not be read from a remote base.
    std::set<std::string> m_failedNames;
};

}  // namespace QOR
