// LightWaveSceneImporter: turns one LightWave scene text (".lws") into one engine Node that
// holds the scene's objects, lights, cameras, nulls and bones with their motions. Scene I/O
// makes one importer per import, calls Load once and destroys it.
//
// What scene I/O relies on is here: the constructors, Load and the preference. Reading the
// scene comes with the LightWave scene import; until then Load fails with a log line.
#pragma once

#include <cstdint>
#include <string>

#include "object/ObjectPointer.h"

namespace QOR {

class Node;

class LightWaveSceneImporter {
public:
    // report: an unreadable scene is shown in a message box, not only logged.
    LightWaveSceneImporter(const std::string& path, bool report);
    // Over a block the caller keeps alive during Load; the name stands for the path.
    LightWaveSceneImporter(const std::string& name, const char* data, int32_t size, bool report);
    ~LightWaveSceneImporter();
    LightWaveSceneImporter(const LightWaveSceneImporter&) = delete;
    LightWaveSceneImporter& operator=(const LightWaveSceneImporter&) = delete;

    // The scene's root, or null.
    ObjectPointer<Node> Load();

    // LW_BAKE_ANIMATION false.
    static void RegisterPrefs();

private:
    std::string m_path;
};

}  // namespace QOR
