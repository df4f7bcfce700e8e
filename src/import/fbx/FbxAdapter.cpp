#include "import/fbx/FbxAdapter.h"

#include "media/FileTypes.h"
#include "media/MediaManager.h"
#include "scene/Spatial.h"

namespace QOR {

namespace {

// The FBX_* preferences with their defaults, in registration order.
struct FbxPreference {
    const char* key;
    bool value;
};
constexpr FbxPreference PREFERENCES[] = {
    {"FBX_CONVERT_UNITS", false},    {"FBX_SINGLE_CHANNEL_UVS", false},
    {"FBX_USE_BLENDMODE", false},    {"FBX_ALT_TRIANGULATE", false},
    {"FBX_DEFAULT_MATERIAL", false}, {"FBX_EXTEND_TIMESPANS", true},
    {"FBX_IMPORT_CAMERAS", false},   {"FBX_IMPORT_LIGHTS", false},
};

}  // namespace

FbxAdapter::FbxAdapter(const std::string& path, bool interactive)
    : m_path(path), m_interactive(interactive) {}

FbxAdapter::~FbxAdapter() = default;

ObjectPointer<Spatial> FbxAdapter::Import() {
    Report("FBX: Cannot import " + m_path + ": the scene conversion is not available");
    return nullptr;
}

bool FbxAdapter::Export(Spatial*) {
    Report("FBX: Cannot export " + m_path + ": the scene conversion is not available");
    return false;
}

void FbxAdapter::Report(const std::string& text) const {
    if (m_interactive)
        DisplayMessage(text);
    else
        System::LogFunction("%s\n", text.c_str());
}

void FbxAdapter::RegisterPrefs() {
    for (const FbxPreference& p : PREFERENCES) MediaManager::SetBoolPref(p.key, p.value);
}

int FbxAdapter::ListFileTypes(System::TokenList&) {
    // The conversion is not built: every format of the toolkit opens through the Assimp
    // library meanwhile.
    return 0;
}

bool FbxAdapter::IsSupportedFileType(const std::string& path) {
    return IsListedFileType(path, &ListFileTypes);
}

}  // namespace QOR
