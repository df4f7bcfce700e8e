// Shader tokens as callers hand them to the device: the translation must read only the tokens
// given, refuse malformed ones with a reason, and otherwise write a whole program.
#include "renderer/d3d9/device/D3D9ShaderTranslator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace QOR::D3D9;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<DWORD> tokens(size / sizeof(DWORD));
    if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * sizeof(DWORD));
    std::string program, error;
    std::vector<D3D9ShaderInput> inputs;
    if (D3D9ShaderTranslator::Translate(tokens.data(), tokens.size(), program, inputs, error)) {
        if (program.rfind("!!ARB", 0) != 0 || program.size() < 5 ||
            program.compare(program.size() - 4, 4, "END\n") != 0)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
