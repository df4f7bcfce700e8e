// IDirect3DVolumeTexture9: a 3D texture whose levels lock as boxes: rows from the top, slices
// from the front, with their pitches.
#pragma once

#include "renderer/d3d9/device/IDirect3DBaseTexture9.h"

namespace QOR::D3D9 {

class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
public:
    IDirect3DVolumeTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT depth,
                            UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : IDirect3DBaseTexture9(device, D3DRTYPE_VOLUMETEXTURE, pool, usage, format, width, height,
                                depth, levels) {}

    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) const;
    // D3DERR_INVALIDCALL for a null out pointer, an unknown level, a box that is empty or
    // outside the level, a level already locked or a texture whose device is gone.
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags);
    HRESULT UnlockBox(UINT level);
    // Every change reaches OpenGL on Unlock, so nothing is left to mark.
    HRESULT AddDirtyBox(const D3DBOX* /*box*/) { return D3D_OK; }

private:
    int m_lockedLevel = -1;
    DWORD m_lockFlags = 0;
};

}  // namespace QOR::D3D9
