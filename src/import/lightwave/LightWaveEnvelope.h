// LightWaveEnvelope: a scalar animation curve of LightWave objects and scenes: keys of
// (time, value) joined by spans of several shapes (TCB, Hermite, Bezier, BEZ2, linear,
// stepped), and a behaviour for times before the first key and after the last. Object files
// carry envelopes in ENVL chunks, the LWOB reader makes them from texture velocities, and
// the scene importer fills them from scene text; Evaluate gives the value at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/lightwave/LightWaveObject.h"

namespace QOR {

struct LightWaveKey {
    float value = 0.0f;
    float time = 0.0f;  // seconds
    // Shape of the span that ends at this key (TCB, HERM, BEZI, LINE, STEP or BEZ2); the
    // first key's shape still gives its outgoing tangent.
    uint32_t shape = 0;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    // HERM and BEZI: [0] incoming, [1] outgoing tangent. BEZ2: ([0], [1]) the incoming and
    // ([2], [3]) the outgoing handle, each as (time offset, value offset).
    float params[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Key order: by time.
    static bool Compare(const LightWaveKey& a, const LightWaveKey& b) { return a.time < b.time; }
};

struct LightWaveEnvelope {
    // What happens before the first key and after the last. Codes above BH_LINEAR act as
    // BH_CONSTANT.
    enum Behavior : int32_t {
        BH_RESET = 0,          // the value is 0
        BH_CONSTANT = 1,       // the value of the first or last key
        BH_REPEAT = 2,         // the time wraps into the key range
        BH_OSCILLATE = 3,      // the time wraps, mirrored on odd cycles
        BH_OFFSET_REPEAT = 4,  // the time wraps; each cycle adds last value - first value
        BH_LINEAR = 5          // along the tangent of the first or last key
    };

    int32_t index = 0;  // the number surfaces, textures and clips refer to it by
    int32_t type = 0;
    std::string name;
    std::vector<LightWaveKey> keys;  // sorted by time, equal times in arrival order
    int32_t preBehavior = 0;
    int32_t postBehavior = 0;
    std::vector<LightWavePlugin> channelFilters;

    // Inserts the key after every key whose time is not greater than its own.
    LightWaveKey& InsertKey(const LightWaveKey& key);
    // The value at a time in seconds; 0 without keys. Single-precision arithmetic.
    float Evaluate(float time) const;

    static void Free(LightWaveEnvelope* envelope) { delete envelope; }
};

}  // namespace QOR
