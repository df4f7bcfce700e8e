// LightWaveObjectImporter: turns one LightWave object file (LWO2, LWOB or LXOB) into an
// engine scene: a Node per file holding a Node per layer. Scene I/O makes one importer per
// object file it opens; the LightWave scene importer keeps one for all the object files of a
// scene.
//
// What scene I/O relies on is here: the constructors, Load and the preferences. Reading and
// converting the object come with the LightWave object import; until then Load fails with a
// log line.
#pragma once

#include <cstdint>
#include <string>

#include "object/ObjectPointer.h"

namespace QOR {

class Node;
struct LightWaveObject;

class LightWaveObjectImporter {
public:
    // progress: report the import's progress; report: show failures in a message box.
    LightWaveObjectImporter(const std::string& path, bool progress, bool report);
    // Over a block the caller keeps alive during Load; the name stands for the path.
    LightWaveObjectImporter(const std::string& name, const char* data, int32_t size, bool progress,
                            bool report);
    ~LightWaveObjectImporter();
    LightWaveObjectImporter(const LightWaveObjectImporter&) = delete;
    LightWaveObjectImporter& operator=(const LightWaveObjectImporter&) = delete;

    // The root of the new scene, or null. record, when given, is set to null (and receives
    // the object record when the importer keeps it).
    ObjectPointer<Node> Load(LightWaveObject** record = nullptr);

    // LW_SWAP_Z_COORDINATE, LW_USE_ALPHATEST, LW_USE_DOUBLESIDED, LW_USE_BLENDMODE,
    // LW_USE_REFLECTIONS, LW_USE_REFRACTIONS and LW_DEFAULT_MATERIAL with their defaults.
    static void RegisterPrefs();

private:
    std::string m_path;
};

}  // namespace QOR
