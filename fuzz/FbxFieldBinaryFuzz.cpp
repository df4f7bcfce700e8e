// Feeds arbitrary bytes to the binary FBX field file reader: header, header extension, the
// enciphered body of protected files, sections and footers, records, values, nested blocks and
// compressed arrays.
#include <cstddef>
#include <cstdint>

#include "FbxFieldWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs add nothing but time: compressed arrays inflate at most 1032 to 1.
    if (size > (1u << 16)) return 0;
    QOR::Fuzz::WalkFile(data, size);
    return 0;
}
