#include "import/lightwave/LightWaveObjectImporter.h"

#include "media/MediaManager.h"
#include "scene/Node.h"
#include "system/System.h"

namespace QOR {

namespace {

// The object import's preferences with their defaults, in registration order.
struct LightWavePreference {
    const char* key;
    bool value;
};
constexpr LightWavePreference PREFERENCES[] = {
    {"LW_SWAP_Z_COORDINATE", true}, {"LW_USE_ALPHATEST", true},   {"LW_USE_DOUBLESIDED", true},
    {"LW_USE_BLENDMODE", false},    {"LW_USE_REFLECTIONS", true}, {"LW_USE_REFRACTIONS", true},
    {"LW_DEFAULT_MATERIAL", false},
};

}  // namespace

LightWaveObjectImporter::LightWaveObjectImporter(const std::string& path, bool, bool)
    : m_path(path) {}

LightWaveObjectImporter::LightWaveObjectImporter(const std::string& name, const char*, int32_t,
                                                 bool, bool)
    : m_path(name) {}

LightWaveObjectImporter::~LightWaveObjectImporter() = default;

ObjectPointer<Node> LightWaveObjectImporter::Load(LightWaveObject** record) {
    if (record) *record = nullptr;
    System::LogFunction("LightWave object import is not available: %s\n", m_path.c_str());
    return nullptr;
}

void LightWaveObjectImporter::RegisterPrefs() {
    for (const LightWavePreference& p : PREFERENCES) MediaManager::SetBoolPref(p.key, p.value);
}

}  // namespace QOR
