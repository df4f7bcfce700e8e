// Feeds arbitrary bytes to the LightWave object reader twice: as the chunks of an LWO2 form
// (LXOB forms are read the same way), and as a whole file, header included. Whatever reads
// must be consistent (LightWaveFuzzSupport.h).
#include "LightWaveFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    QOR::Fuzz::ReadAndCheck(QOR::Fuzz::FormOf("LWO2", data, size));
    QOR::Fuzz::ReadAndCheck(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
