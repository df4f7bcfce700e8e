// Feeds arbitrary text to the ASCII FBX field file reader: first-line versions, comments, line
// pieces, quotes, braces and nested blocks, tokens, escapes, arrays and base64 raw values.
// Input that does not start with a comment gets an FBX 7 first line, so that mutations spend
// their time in the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FbxFieldWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    if (size > 0 && data[0] == ';') {
        QOR::Fuzz::WalkFile(data, size);
        return 0;
    }
    std::string text = "; FBX 7.1.0 project file\n";
    text.append(reinterpret_cast<const char*>(data), size);
    QOR::Fuzz::WalkFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return 0;
}
