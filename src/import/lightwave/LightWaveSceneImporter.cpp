#include "import/lightwave/LightWaveSceneImporter.h"

#include "media/MediaManager.h"
#include "scene/Node.h"
#include "system/System.h"

namespace QOR {

LightWaveSceneImporter::LightWaveSceneImporter(const std::string& path, bool) : m_path(path) {}

LightWaveSceneImporter::LightWaveSceneImporter(const std::string& name, const char*, int32_t, bool)
    : m_path(name) {}

LightWaveSceneImporter::~LightWaveSceneImporter() = default;

ObjectPointer<Node> LightWaveSceneImporter::Load() {
    System::LogFunction("LightWave scene import is not available: %s\n", m_path.c_str());
    return nullptr;
}

void LightWaveSceneImporter::RegisterPrefs() {
    MediaManager::SetBoolPref("LW_BAKE_ANIMATION", false);
}

}  // namespace QOR
