// IDirect3DCubeTexture9: six square faces (D3DCUBEMAP_FACES order), each with its levels as
// surfaces of the texture.
#pragma once

#include "renderer/d3d9/device/IDirect3DBaseTexture9.h"
#include "renderer/d3d9/device/IDirect3DSurface9.h"

namespace QOR::D3D9 {

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    IDirect3DCubeTexture9(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool)
        : IDirect3DBaseTexture9(device, D3DRTYPE_CUBETEXTURE, pool, usage, format, edge, edge, 1,
                                levels) {}

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
        return Valid(0, level) ? Surface(0, level)->GetDesc(desc) : D3DERR_INVALIDCALL;
    }
    // The surface of a level of a face, with a reference the caller releases.
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
        if (surface != nullptr) *surface = nullptr;
        if (surface == nullptr || !Valid(face, level)) return D3DERR_INVALIDCALL;
        *surface = Surface(face, level);
        (*surface)->AddRef();
        return D3D_OK;
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) {
        if (locked != nullptr) *locked = {0, nullptr};
        return Valid(face, level) ? Surface(face, level)->LockRect(locked, rect, flags)
                                  : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
        return Valid(face, level) ? Surface(face, level)->UnlockRect() : D3DERR_INVALIDCALL;
    }
    // Every change reaches OpenGL on Unlock, so nothing is left to mark.
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES /*face*/, const RECT* /*rect*/) { return D3D_OK; }
};

}  // namespace QOR::D3D9
