/*
 * Holds the pixels of one image either in memory or in an OpenGL texture or renderbuffer, and
 * lends them out through locks. A lock on a render target first reads the target into memory; the
 * unlock writes that memory back and then tells the containing texture, if there is one, that its
 * level changed. The Use methods move a surface from memory to OpenGL storage, which Attach then
 * binds to a frame buffer. Locking, attaching and freeing a renderbuffer go through the device.
 */
#include "renderer/d3d9/device/IDirect3DSurface9.h"

#include "renderer/d3d9/device/D3D9Format.h"
#include "renderer/d3d9/device/IDirect3DBaseTexture9.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "system/System.h"

namespace QOR::D3D9 {

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, UINT width, UINT height,
                                     D3DFORMAT format, D3DPOOL pool, DWORD usage, GLuint texture,
                                     bool lockable)
    : D3D9Resource(device, D3DRTYPE_SURFACE, pool, usage),
      m_width(width),
      m_height(height),
      m_format(format),
      m_pitch(width * BytesPerPixel(format)),
      m_texture(texture),
      m_lockable(lockable) {
    // Render targets get their copy on their first lock.
    if (texture == 0) m_memory.resize(std::size_t(m_pitch) * height);
}

UINT IDirect3DSurface9::BytesPerPixel(D3DFORMAT format) {
    const D3D9Format* description = D3D9Format::Of(format);
    // An unknown format gives 0, which also makes the pitch and the memory of a surface built with
    // it zero.
    return description != nullptr ? description->Bytes : 0;
}

void IDirect3DSurface9::AttachTo(IDirect3DBaseTexture9* texture, UINT face, UINT level) {
    m_container = texture;
    m_face = face;
    m_level = level;
    SetContainer(texture);
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) const {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_SURFACE, GetUsage(), GetPool(), m_width, m_height};
    return D3D_OK;
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (locked != nullptr) *locked = {0, nullptr};
    RECT area = {0, 0, std::int32_t(m_width), std::int32_t(m_height)};
    if (rect != nullptr) area = *rect;
    const bool inside = area.left >= 0 && area.top >= 0 && area.left < area.right &&
                        area.top < area.bottom && area.right <= std::int32_t(m_width) &&
                        area.bottom <= std::int32_t(m_height);
    // The result was zeroed above, so a refused caller holds a null pointer and not a stale one.
    if (locked == nullptr || m_device == nullptr || m_locked || !m_lockable || !inside) {
        System::LogFunction("Direct3D device: surface lock refused (%s)\n",
                            !m_lockable ? "not lockable"
                            : m_locked  ? "already locked"
                            : !inside   ? "rectangle outside the surface"
                                        : "bad call");
        return D3DERR_INVALIDCALL;
    }
    // The whole target is read even for a small rectangle, because the unlock writes all rows
    // back.
    if (IsRenderTarget()) {
        m_memory.resize(std::size_t(m_pitch) * m_height);
        m_device->ReadTarget(*this, m_memory.data());
    }
    m_locked = true;
    m_lockFlags = flags;
    locked->Pitch = std::int32_t(m_pitch);
    // With 4 bytes per pixel and a width of 64 the pitch is 256, so a rectangle at left 2, top 3
    // starts at byte 3 * 256 + 2 * 4 = 776.
    locked->pBits = m_memory.data() + std::size_t(area.top) * m_pitch +
                    std::size_t(area.left) * BytesPerPixel(m_format);
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    if (!m_locked || m_device == nullptr) return D3DERR_INVALIDCALL;
    m_locked = false;
    // The lock is already released here; only the write-back and the notice to the texture are
    // skipped.
    if ((m_lockFlags & D3DLOCK_READONLY) != 0) return D3D_OK;
    if (IsRenderTarget()) m_device->WriteTarget(*this, m_memory.data());
    if (m_container != nullptr) m_container->LevelChanged(m_face, m_level);
    return D3D_OK;
}

void IDirect3DSurface9::UseRenderbuffer(GLuint renderbuffer, UINT samples) {
    m_renderbuffer = renderbuffer;
    m_samples = samples;
    if (samples > 0) m_lockable = false;
    m_memory.clear();
}

void IDirect3DSurface9::UseTextureLevel(GLuint texture, GLenum target, UINT level) {
    m_texture = texture;
    m_textureTarget = target;
    m_textureLevel = level;
    // The texture owns this name, so FreeGL must not delete it.
    m_ownsTexture = false;
    m_lockable = false;
    m_memory.clear();
}

void IDirect3DSurface9::Attach(GLenum framebuffer, GLenum attachment) const {
    const D3D9GL& gl = m_device->GetGL();
    if (m_renderbuffer != 0)
        gl.FramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, m_renderbuffer);
    else
        gl.FramebufferTexture2D(framebuffer, attachment, m_textureTarget, m_texture,
                                GLint(m_textureLevel));
}

void IDirect3DSurface9::FreeGL() {
    if (m_texture != 0 && m_ownsTexture) glDeleteTextures(1, &m_texture);
    if (m_renderbuffer != 0) m_device->GetGL().DeleteRenderbuffers(1, &m_renderbuffer);
    // Zeroed names keep a second call from deleting again, and IsRenderTarget answers false from
    // here on.
    m_texture = m_renderbuffer = 0;
}

}  // namespace QOR::D3D9
