// Feeds arbitrary text to the ASCII FBX field file reader: first-line versions, comments, line
// pieces, quotes, braces and nested blocks, tokens, escapes, arrays and base64 raw values.
// Input that does not start with a comment gets an FBX 7 first line, so that mutations spend
// their time in the body. The text is read from memory and again from a file on disk, which
// is held whole and lends its bytes to the reader: both must read the same fields and values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FbxFieldWalk.h"

namespace {

void WalkBothWays(const uint8_t* data, size_t size) {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("qor_fuzz_ascii_" + std::to_string(getpid()) + ".fbx"))
                                        .string();
    std::string fromMemory, fromFile;
    QOR::Fuzz::WalkFile(data, size, &fromMemory);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return;
    QOR::Fuzz::WalkPath(path.c_str(), &fromFile);
    std::remove(path.c_str());
    if (fromMemory != fromFile) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    if (size > 0 && data[0] == ';') {
        WalkBothWays(data, size);
        return 0;
    }
    std::string text = "; FBX 7.1.0 project file\n";
    text.append(reinterpret_cast<const char*>(data), size);
    WalkBothWays(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return 0;
}
