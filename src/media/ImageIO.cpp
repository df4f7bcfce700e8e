#include "media/ImageIO.h"

#include <algorithm>
#include <iterator>

#include "media/FileTypes.h"
#include "media/FolderSearch.h"
#include "media/MediaManager.h"
#include "media/MediaScript.h"
#include "renderer/Renderer.h"

namespace QOR {

namespace {

constexpr const char* IMAGE_EXTENSIONS[] = {".qori", ".qoriz", ".deif", ".deiz", ".hdr",   ".rgbe",
                                            ".xyze", ".psd",   ".qtif", ".jpg",  ".jpeg",  ".jp2",
                                            ".jfif", ".tif",   ".tiff", ".tga",  ".targa", ".bmp",
                                            ".png",  ".pict",  ".gif",  ".sgi"};

int ScriptGetSupportedFileTypes(lua_State* L) {
    System::TokenList extensions;
    ImageIO::ListSupportedFileTypes(extensions);
    return PushTextSequence(L, extensions);
}

constexpr ClassFunction FUNCTIONS[] = {
    {"GetSupportedFileTypes", &ScriptGetSupportedFileTypes},
    {nullptr, nullptr},
};

}  // namespace

bool ImageIO::Initialize() {
    ms_initialized = true;
    return true;
}

void ImageIO::Terminate() {
    if (!ms_initialized) return;
    DestroyInstance();
    ms_initialized = false;
}

void ImageIO::RegisterPrefs() {
    MediaManager::SetBoolPref("IMAGE_STREAM_COMPRESSION", false);
    const Renderer* renderer = Renderer::GetActive();
    MediaManager::SetBoolPref("LEGACY_MIPMAPS", !(renderer && renderer->IsRadeon()));
}

void ImageIO::SetBasePath(const std::string& folder) {
    ImageIO* instance = GetInstance();
    if (instance->m_basePath == folder) return;
    instance->m_basePath = folder;
    instance->m_failedNames.clear();
}

std::string ImageIO::GetBasePath() { return GetInstance()->m_basePath; }

std::string ImageIO::FindImageFolder(const std::string& path, bool add) {
    return FindEnclosingFolder(path, {"images", "textures", "pictures", "photos", "qori", "deif"},
                               add);
}

int ImageIO::ListSupportedFileTypes(System::TokenList& extensions) {
    extensions.insert(extensions.end(), std::begin(IMAGE_EXTENSIONS), std::end(IMAGE_EXTENSIONS));
    return int(std::size(IMAGE_EXTENSIONS));
}

bool ImageIO::IsSupportedFileType(const std::string& path) {
    return IsListedFileType(path, &ListSupportedFileTypes);
}

int ImageIO::RegisterClass(lua_State* state) {
    return RegisterStaticClass(state, "ImageIO", FUNCTIONS) ? 1 : 0;
}

}  // namespace QOR
