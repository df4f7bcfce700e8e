#include "media/AssimpAdapter.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include <assimp/Importer.hpp>

#include "media/AssimpIOSystem.h"
#include "media/FileTypes.h"
#include "media/MediaManager.h"
#include "scene/Spatial.h"

namespace QOR {

Assimp::Importer* AssimpAdapter::ms_importer = nullptr;

namespace {

// The preferences of the adapter, in registration order.
struct AssimpPreference {
    const char* key;
    bool isNumber;
    double value;
};
constexpr AssimpPreference PREFERENCES[] = {
    {"ASSIMP_HANDLE_RAZUZORO", false, 1.0},  {"ASSIMP_HANDLE_COLLADA", false, 1.0},
    {"ASSIMP_HANDLE_NEWTEK", false, 0.0},    {"ASSIMP_VALIDATE_DATA", false, 1.0},
    {"ASSIMP_FIND_DEGENERATES", false, 1.0}, {"ASSIMP_OPTIMIZE_MESHES", false, 1.0},
    {"ASSIMP_SMOOTH_NORMALS", false, 1.0},   {"ASSIMP_SMOOTHING_ANGLE", true, 45.0},
    {"ASSIMP_DEFAULT_MATERIAL", false, 0.0}, {"ASSIMP_IMPORT_CAMERAS", false, 1.0},
    {"ASSIMP_IMPORT_LIGHTS", false, 1.0},
};

// The preferences that give extensions of other importers to the library, and the
// extensions each one moves; ".mesh.xml" is never the library's.
constexpr const char* HANDLE_PREFERENCES[] = {"ASSIMP_HANDLE_RAZUZORO", "ASSIMP_HANDLE_COLLADA",
                                              "ASSIMP_HANDLE_NEWTEK"};
constexpr int NEVER = -1;
struct FilteredExtension {
    const char* extension;
    int preference;  // index into HANDLE_PREFERENCES, or NEVER
};
constexpr FilteredExtension FILTERED_EXTENSIONS[] = {
    {".3ds", 0}, {".obj", 0}, {".dxf", 0}, {".dae", 1},
    {".lwo", 2}, {".lxo", 2}, {".lws", 2}, {".mesh.xml", NEVER},
};

// The library's extensions in its own order, then the link files; read once.
std::vector<std::string>& ExtensionCache() {
    static std::vector<std::string> cache;
    return cache;
}

}  // namespace

AssimpAdapter::AssimpAdapter(const std::string& path, bool showErrors)
    : m_path(path), m_showErrors(showErrors) {}

AssimpAdapter::AssimpAdapter(const std::string& name, const char*, uint32_t, bool showErrors)
    : m_path(name), m_showErrors(showErrors) {}

AssimpAdapter::~AssimpAdapter() = default;

ObjectPointer<Spatial> AssimpAdapter::Import() {
    Report("the conversion of " + m_path + " into a scene is not available");
    return nullptr;
}

void AssimpAdapter::Report(const std::string& text) const {
    std::string message = "Assimp: " + text;
    if (text.find("Validation ") != std::string::npos ||
        text.find("FindInvalid") != std::string::npos) {
        message +=
            "\nYou might try to import this file again after turning off the 'Validate "
            "data structures' option.";
    }
    if (m_showErrors)
        DisplayMessage(message);
    else
        System::LogFunction("%s\n", message.c_str());
}

void AssimpAdapter::RegisterPrefs() {
    for (const AssimpPreference& p : PREFERENCES) {
        if (p.isNumber)
            MediaManager::SetNumberPref(p.key, p.value);
        else
            MediaManager::SetBoolPref(p.key, p.value != 0.0);
    }
}

int AssimpAdapter::ListFileTypes(System::TokenList& extensions) {
    std::vector<std::string>& cache = ExtensionCache();
    if (cache.empty()) {
        if (!ms_importer && !CreateImporter()) return 0;
        std::string patterns;
        ms_importer->GetExtensionList(patterns);
        size_t start = 0;
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            if (end > start + 1) cache.push_back(patterns.substr(start + 1, end - start - 1));
            start = end + 1;
        }
        cache.push_back(".kml");
        cache.push_back(".kmz");
    }
    bool handled[std::size(HANDLE_PREFERENCES)];
    for (size_t i = 0; i < std::size(HANDLE_PREFERENCES); ++i)
        handled[i] = MediaManager::GetBoolPref(HANDLE_PREFERENCES[i]);
    int appended = 0;
    for (const std::string& extension : cache) {
        const auto filter =
            std::find_if(std::begin(FILTERED_EXTENSIONS), std::end(FILTERED_EXTENSIONS),
                         [&](const FilteredExtension& f) { return extension == f.extension; });
        if (filter != std::end(FILTERED_EXTENSIONS) &&
            (filter->preference == NEVER || !handled[filter->preference]))
            continue;
        extensions.push_back(extension);
        ++appended;
    }
    return appended;
}

bool AssimpAdapter::IsSupportedFileType(const std::string& path) {
    return IsListedFileType(path, &ListFileTypes);
}

bool AssimpAdapter::CreateImporter() {
    DeleteImporter();
    try {
        ms_importer = new Assimp::Importer;
    } catch (const std::exception&) {
        ms_importer = nullptr;
        return false;
    }
    ms_importer->SetIOHandler(new AssimpIOSystem);
    return true;
}

void AssimpAdapter::DeleteImporter() {
    delete ms_importer;
    ms_importer = nullptr;
}

}  // namespace QOR
