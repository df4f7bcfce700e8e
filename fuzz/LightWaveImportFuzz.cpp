// Feeds arbitrary bytes to the LightWave object import: the reader and the conversion into
// an engine scene together. The first byte chooses the seven LW_ preferences (one bit
// each) and whether the rest is a whole file (bit 7 clear) or the chunks of an LWO2 form
// (bit 7 set, so that mutations reach the chunks). The scene that comes back must survive
// both update passes; an import that gives none says why, at an offset inside the data when
// it names one. Every object the input made is released afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LightWaveFuzzSupport.h"
#include "MediaFuzzSupport.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "scene/Node.h"

namespace {

const char* const PREFERENCES[] = {
    "LW_SWAP_Z_COORDINATE", "LW_USE_ALPHATEST",   "LW_USE_DOUBLESIDED", "LW_USE_BLENDMODE",
    "LW_USE_REFLECTIONS",   "LW_USE_REFRACTIONS", "LW_DEFAULT_MATERIAL"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartMediaServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    for (int bit = 0; bit < 7; ++bit)
        QOR::MediaManager::SetBoolPref(PREFERENCES[bit], (data[0] >> bit & 1) != 0);
    const std::string bytes = (data[0] & 0x80) != 0
                                  ? QOR::Fuzz::FormOf("LWO2", data + 1, size - 1)
                                  : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint32_t firstID = QOR::Object::PeekNextID();
    {
        QOR::LightWaveObjectImporter importer("fuzz.lwo", bytes.data(), int32_t(bytes.size()),
                                              false, false);
        QOR::ImportError error;
        QOR::ObjectPointer<QOR::Node> scene = importer.Load(nullptr, &error);
        if (scene) {
            scene->UpdateGS(1.0);
            scene->UpdateRS();
        } else if (!error.IsSet() || error.offset > int64_t(bytes.size())) {
            std::abort();
        }
    }
    QOR::Fuzz::ReleaseObjectsSince(firstID);
    return 0;
}
