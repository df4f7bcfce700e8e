// IDirect3DSurface9: a two-dimensional image. A render target lives in an OpenGL texture
// that the device draws into, stored top row first; a system-memory surface lives in memory
// only. Locks hand out rows from the top with their pitch; a render target locks only when
// it was made lockable, through a copy that Unlock writes back (not after READONLY).
#pragma once

#include "renderer/d3d9/device/D3D9Resource.h"

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace QOR::D3D9 {

class IDirect3DBaseTexture9;

class IDirect3DSurface9 : public D3D9Resource {
public:
    IDirect3DSurface9(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                      D3DPOOL pool, DWORD usage, GLuint texture, bool lockable);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    // D3DERR_INVALIDCALL for a null out pointer, a rectangle that is empty or outside the
    // surface, a surface already locked or not lockable.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    UINT GetWidth() const { return m_width; }
    UINT GetHeight() const { return m_height; }
    D3DFORMAT GetFormat() const { return m_format; }
    bool IsLocked() const { return m_locked; }
    bool IsRenderTarget() const { return m_texture != 0; }
    GLuint GetTexture() const { return m_texture; }
    UINT GetPitch() const { return m_pitch; }
    std::uint8_t* GetMemory() { return m_memory.data(); }
    const std::uint8_t* GetMemory() const { return m_memory.data(); }

    // A level (of a face) of a texture: the texture owns the surface, which counts its
    // references on the texture and hands the texture its pixels on Unlock.
    void AttachTo(IDirect3DBaseTexture9* texture, UINT face, UINT level);
    IDirect3DBaseTexture9* GetContainer() const { return m_container; }

    // Bytes per pixel of a format the surfaces hold; 0 for others.
    static UINT BytesPerPixel(D3DFORMAT format);

protected:
    void FreeGL() override;

private:
    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    UINT m_pitch;
    GLuint m_texture;
    bool m_lockable;
    bool m_locked = false;
    DWORD m_lockFlags = 0;
    std::vector<std::uint8_t> m_memory;
    IDirect3DBaseTexture9* m_container = nullptr;
    UINT m_face = 0;
    UINT m_level = 0;
};

}  // namespace QOR::D3D9
