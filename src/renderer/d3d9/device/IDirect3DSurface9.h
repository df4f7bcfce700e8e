// IDirect3DSurface9: a two-dimensional image. A render target lives in an OpenGL texture
// (a level of a render-target texture, or one of its own) or, multisampled, in a
// renderbuffer, that the device draws into, stored top row first; a depth-stencil surface
// lives in a renderbuffer; a system-memory surface lives in memory only. Locks hand out rows
// from the top with their pitch; a render target locks only when it was made lockable and is
// not multisampled, through a copy that Unlock writes back (not after READONLY).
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
    bool IsRenderTarget() const {
        return !IsDepthStencil() && (m_texture != 0 || m_renderbuffer != 0);
    }
    bool IsDepthStencil() const {
        return m_format == D3DFMT_D16 || m_format == D3DFMT_D24X8 || m_format == D3DFMT_D24S8;
    }
    GLuint GetTexture() const { return m_texture; }
    GLenum GetTextureTarget() const { return m_textureTarget; }
    UINT GetTextureLevel() const { return m_textureLevel; }
    UINT GetSamples() const { return m_samples; }

    // Makes the surface a multisampled render target or a depth-stencil surface held in the
    // renderbuffer (which it then frees).
    void UseRenderbuffer(GLuint renderbuffer, UINT samples);
    // Makes the surface a render target drawn into a texture of its own (which it then frees).
    void UseTexture(GLuint texture) {
        m_texture = texture;
        m_memory.clear();
    }
    // Makes the surface a level of (a face of) a render-target texture: it draws into the
    // texture's level and frees nothing of it.
    void UseTextureLevel(GLuint texture, GLenum target, UINT level);
    // Attaches the surface's OpenGL storage to the bound frame buffer (as `attachment`).
    void Attach(GLenum framebuffer, GLenum attachment) const;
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
    GLuint m_renderbuffer = 0;
    GLenum m_textureTarget = GL_TEXTURE_2D;
    UINT m_textureLevel = 0;
    UINT m_samples = 0;
    bool m_ownsTexture = true;
    bool m_lockable;
    bool m_locked = false;
    DWORD m_lockFlags = 0;
    std::vector<std::uint8_t> m_memory;
    IDirect3DBaseTexture9* m_container = nullptr;
    UINT m_face = 0;
    UINT m_level = 0;
};

}  // namespace QOR::D3D9
