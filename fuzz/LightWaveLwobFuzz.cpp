// Feeds arbitrary bytes to the LightWave object reader as the chunks of an LWOB form: points,
// polygons with surface numbers and details, surface names and the older surface chunks with
// their textures, image names and velocities. Whatever reads must be consistent
// (LightWaveFuzzSupport.h).
#include "LightWaveFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    QOR::Fuzz::ReadAndCheck(QOR::Fuzz::FormOf("LWOB", data, size));
    return 0;
}
