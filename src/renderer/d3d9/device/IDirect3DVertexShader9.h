// IDirect3DVertexShader9: a vertex shader of the device (D3D9Shader).
#pragma once

#include "renderer/d3d9/device/D3D9Shader.h"

namespace QOR::D3D9 {

class IDirect3DVertexShader9 : public D3D9Shader {
public:
    using D3D9Shader::D3D9Shader;
};

}  // namespace QOR::D3D9
