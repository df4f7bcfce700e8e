// D3D9Shader: what vertex and pixel shaders share: their tokens (as made by the assembler)
// and the ARB program OpenGL runs for them (D3D9ShaderTranslator).
#pragma once

#include "renderer/d3d9/device/D3D9Resource.h"
#include "renderer/d3d9/device/D3D9ShaderTranslator.h"

#include <GL/gl.h>

#include <vector>

namespace QOR::D3D9 {

class D3D9Shader : public D3D9Resource {
public:
    D3D9Shader(IDirect3DDevice9* device, std::vector<DWORD> tokens, GLuint program,
               std::vector<D3D9ShaderInput> inputs)
        : D3D9Resource(device, D3DRESOURCETYPE(0), D3DPOOL_DEFAULT, 0),
          m_tokens(std::move(tokens)),
          m_program(program),
          m_inputs(std::move(inputs)) {}

    // The tokens, `size` receiving their bytes; with null `data` only the size.
    HRESULT GetFunction(void* data, UINT* size) const;
    GLuint GetProgram() const { return m_program; }
    const std::vector<D3D9ShaderInput>& GetInputs() const { return m_inputs; }

protected:
    void FreeGL() override;

private:
    std::vector<DWORD> m_tokens;
    GLuint m_program;
    std::vector<D3D9ShaderInput> m_inputs;
};

}  // namespace QOR::D3D9
