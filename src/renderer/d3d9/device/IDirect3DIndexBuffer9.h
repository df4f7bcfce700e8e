// IDirect3DIndexBuffer9: 16- or 32-bit indices for the indexed draws.
#pragma once

#include "renderer/d3d9/device/D3D9Buffer.h"

namespace QOR::D3D9 {

// Adds an index format to the size, usage and pool that D3D9Buffer keeps, and reports them
// together as a description.
class IDirect3DIndexBuffer9 : public D3D9Buffer {
public:
    IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT size, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, GLuint name)
        : D3D9Buffer(device, D3DRTYPE_INDEXBUFFER, pool, usage, size, name), m_format(format) {}

    D3DFORMAT GetFormat() const { return m_format; }
    // Any format other than D3DFMT_INDEX32 counts as 2 bytes, so 300 indices span 600 bytes, or
    // 1200 with D3DFMT_INDEX32.
    UINT GetIndexSize() const { return m_format == D3DFMT_INDEX32 ? 4 : 2; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) const {
        if (desc == nullptr) return D3DERR_INVALIDCALL;
        *desc = {m_format, D3DRTYPE_INDEXBUFFER, GetUsage(), GetPool(), GetSize()};
        return D3D_OK;
    }

private:
    D3DFORMAT m_format;
};

}  // namespace QOR::D3D9
