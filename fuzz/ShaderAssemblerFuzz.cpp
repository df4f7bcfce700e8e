// Shader assembly text: the assembler must stay inside the text, refuse with at least one
// error line, and on success end its tokens with the end marker after the version word.
#include "renderer/d3d9/device/D3D9ShaderAssembler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace QOR::D3D9;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so reading past it is caught.
    std::vector<char> text(data, data + size);
    std::vector<DWORD> tokens;
    std::string messages;
    const bool assembled =
        D3D9ShaderAssembler::Assemble(text.data(), text.size(), tokens, messages);
    if (assembled &&
        (tokens.size() < 2 || tokens.back() != D3D9_SHADER_END || (tokens.front() >> 16) < 0xFFFE))
        std::abort();
    if (!assembled && (messages.find("error: ") == std::string::npos || !tokens.empty()))
        std::abort();
    return 0;
}
