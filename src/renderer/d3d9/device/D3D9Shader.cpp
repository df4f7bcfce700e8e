/*
 * Hands out a shader's tokens and deletes its OpenGL program through the device.
 */
#include "renderer/d3d9/device/D3D9Shader.h"

#include "renderer/d3d9/device/IDirect3DDevice9.h"

#include <cstring>

namespace QOR::D3D9 {

HRESULT D3D9Shader::GetFunction(void* data, UINT* size) const {
    if (size == nullptr) return D3DERR_INVALIDCALL;
    const UINT bytes = UINT(m_tokens.size() * sizeof(DWORD));
    if (data != nullptr) {
        // A buffer that is too small is refused before anything is copied, and the caller's size
        // stays as it was.
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, m_tokens.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

void D3D9Shader::FreeGL() {
    if (m_program != 0) m_device->GetGL().DeletePrograms(1, &m_program);
    m_program = 0;
}

}  // namespace QOR::D3D9
