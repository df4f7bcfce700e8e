// IDirect3DVertexBuffer9: vertices of a flexible vertex format, read by the draws through
// stream sources.
#pragma once

#include "renderer/d3d9/device/D3D9Buffer.h"

namespace QOR::D3D9 {

class IDirect3DVertexBuffer9 : public D3D9Buffer {
public:
    IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT size, DWORD usage, DWORD fvf,
                           D3DPOOL pool, GLuint name)
        : D3D9Buffer(device, D3DRTYPE_VERTEXBUFFER, pool, usage, size, name), m_fvf(fvf) {}

    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) const {
        if (desc == nullptr) return D3DERR_INVALIDCALL;
        *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, GetUsage(), GetPool(), GetSize(), m_fvf};
        return D3D_OK;
    }

private:
    DWORD m_fvf;
};

}  // namespace QOR::D3D9
