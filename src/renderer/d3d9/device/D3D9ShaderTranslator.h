// D3D9ShaderTranslator: turns the device's shader tokens (D3D9ShaderAssembler) into an ARB
// vertex or fragment program with the same meaning where ARB differs: cmp selects on >= 0,
// texkill looks at x, y and z only, pow and log take the absolute value, the scalar
// instructions read the component their swizzle names (w without one), and a vertex shader's
// position is moved into the device's clip space (rows top first, depth 0 to 1, pixel centres
// on integers) by program.local[0] = (1 / width, 1 / height, 0, 0). Constants c# are
// program.env[#] unless defined in the shader. Vertex inputs take the conventional arrays of
// their usage (position, normal, colours, texture coordinates n on unit n). Vertex shaders
// read constants relative to a0.x (mova rounds to the nearest) and compute sincos from a
// series, as vertex programs have no sine or cosine; flow control is not translated.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace QOR::D3D9 {

// A vertex input a shader declares: its usage, usage index and register.
struct D3D9ShaderInput {
    DWORD Usage, Index, Register;
};

class D3D9ShaderTranslator {
public:
    // The program text for tokens read up to `count` or the end token; false (with a reason
    // in `error`) for tokens that are malformed or use what the translation lacks.
    static bool Translate(const DWORD* tokens, std::size_t count, std::string& program,
                          std::vector<D3D9ShaderInput>& inputs, std::string& error);
};

}  // namespace QOR::D3D9
