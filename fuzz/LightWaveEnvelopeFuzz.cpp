// Feeds arbitrary bytes to the LightWave envelope reader as the data of an ENVL chunk, then
// evaluates what it read at times before, inside and after its keys and at times the input
// gives (infinite and NaN ones included): every evaluation must end, whatever the shapes,
// handles and behaviour codes.
#include <cstring>
#include <limits>

#include "LightWaveFuzzSupport.h"
#include "import/lightwave/LightWaveChunkReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    QOR::ByteReader bytes(reinterpret_cast<const char*>(data), int32_t(size), true);
    QOR::LightWaveChunkReader chunk(bytes);
    const auto envelope = QOR::LightWaveObjectReader::ReadEnvelope(chunk);
    if (!envelope) return 0;
    for (size_t k = 1; k < envelope->keys.size(); ++k)
        QOR::Fuzz::Check(!(envelope->keys[k].time < envelope->keys[k - 1].time));
    constexpr float INF = std::numeric_limits<float>::infinity();
    for (float time : {-1e9f, -2.5f, 0.0f, 0.25f, 1.0f, 3.75f, 1e9f, INF, -INF,
                       std::numeric_limits<float>::quiet_NaN()})
        (void)envelope->Evaluate(time);
    for (size_t at = 0; at + 4 <= size && at < 64; at += 4) {
        float time = 0.0f;
        std::memcpy(&time, data + at, 4);
        (void)envelope->Evaluate(time);
    }
    return 0;
}
