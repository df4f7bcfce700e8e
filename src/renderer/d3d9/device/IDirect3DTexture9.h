// IDirect3DTexture9: a 2D texture; each level is a surface of the texture that locks like
// any system-memory surface and reaches OpenGL on Unlock.
#pragma once

#include "renderer/d3d9/device/IDirect3DBaseTexture9.h"
#include "renderer/d3d9/device/IDirect3DSurface9.h"

namespace QOR::D3D9 {

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool)
        : IDirect3DBaseTexture9(device, D3DRTYPE_TEXTURE, pool, usage, format, width, height, 1,
                                levels) {}

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
        return Valid(0, level) ? Surface(0, level)->GetDesc(desc) : D3DERR_INVALIDCALL;
    }
    // The surface of a level, with a reference the caller releases.
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
        if (surface != nullptr) *surface = nullptr;
        if (surface == nullptr || !Valid(0, level)) return D3DERR_INVALIDCALL;
        *surface = Surface(0, level);
        (*surface)->AddRef();
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
        if (locked != nullptr) *locked = {0, nullptr};
        return Valid(0, level) ? Surface(0, level)->LockRect(locked, rect, flags)
                               : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(UINT level) {
        return Valid(0, level) ? Surface(0, level)->UnlockRect() : D3DERR_INVALIDCALL;
    }
    // Every change reaches OpenGL on Unlock, so nothing is left to mark.
    HRESULT AddDirtyRect(const RECT* /*rect*/) { return D3D_OK; }
};

}  // namespace QOR::D3D9
