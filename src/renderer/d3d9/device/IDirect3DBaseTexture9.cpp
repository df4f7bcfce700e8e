/*
 * Keeps a texture's pixels in memory and mirrors them into one OpenGL texture. The constructor
 * builds the memory levels, Allocate creates the OpenGL storage and fills it, and LevelChanged
 * later sends a changed level through Upload. Lose and Restore re-specify the storage without and
 * with contents, and FreeGL ends the OpenGL side. Upload works on whatever texture is bound, so
 * its callers bind m_texture first.
 */
#include "renderer/d3d9/device/IDirect3DBaseTexture9.h"

#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "renderer/d3d9/device/IDirect3DSurface9.h"
#include "system/System.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace QOR::D3D9 {

namespace {

GLenum TargetOf(D3DRESOURCETYPE type) {
    return type == D3DRTYPE_CUBETEXTURE     ? GL_TEXTURE_CUBE_MAP
           : type == D3DRTYPE_VOLUMETEXTURE ? GL_TEXTURE_3D
                                            : GL_TEXTURE_2D;
}

// Addressing modes without a case of their own, plain wrapping among them, repeat the texture.
GLenum Wrap(DWORD address) {
    switch (address) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_REPEAT;
    }
}

}  // namespace

// The format must be one D3D9Format::Of knows, as its result is dereferenced unchecked. With
// automatic mip levels the requested count is ignored and the full chain is built, though
// GetLevelCount reports 1. No OpenGL call is made here; m_texture stays 0 until Allocate.
IDirect3DBaseTexture9::IDirect3DBaseTexture9(IDirect3DDevice9* device, D3DRESOURCETYPE type,
                                             D3DPOOL pool, DWORD usage, D3DFORMAT format,
                                             UINT width, UINT height, UINT depth, UINT levels)
    : D3D9Resource(device, type, pool, usage),
      m_description(*D3D9Format::Of(format)),
      m_format(format),
      m_target(TargetOf(type)),
      m_faces(type == D3DRTYPE_CUBETEXTURE ? 6 : 1),
      m_width(width),
      m_height(height),
      m_depth(depth),
      m_levels(LevelsFor(width, height, depth, (usage & D3DUSAGE_AUTOGENMIPMAP) != 0 ? 0 : levels)),
      m_automatic((usage & D3DUSAGE_AUTOGENMIPMAP) != 0) {
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level) {
            const UINT w = Side(width, level), h = Side(height, level), d = Side(depth, level);
            if (type == D3DRTYPE_VOLUMETEXTURE) {
                // A volume level is one block with its slices back to back, and no surfaces are
                // made. A 4 x 4 x 2 level at 4 bytes a pixel takes 128 bytes.
                m_slabs.emplace_back(std::size_t(w) * h * d * m_description.Bytes);
                continue;
            }
            auto* surface = new IDirect3DSurface9(device, w, h, format, pool, usage, 0, true);
            surface->AttachTo(this, face, level);
            // Surface() computes its index from this order, levels inside faces, so the two loops
            // must not be swapped.
            m_surfaces.push_back(surface);
        }
}

IDirect3DBaseTexture9::~IDirect3DBaseTexture9() {
    for (IDirect3DSurface9* surface : m_surfaces) Destroy(surface);
}

UINT IDirect3DBaseTexture9::LevelsFor(UINT width, UINT height, UINT depth, UINT requested) {
    UINT levels = 1;
    // The longest side sets the length: 256 x 64 x 1 halves eight times to reach 1, giving 9
    // levels. A request for 3 then yields 3, and one for 12 still yields 9.
    for (UINT side = std::max({width, height, depth}); side > 1; side /= 2) ++levels;
    return requested == 0 ? levels : std::min(levels, requested);
}

IDirect3DSurface9* IDirect3DBaseTexture9::Surface(UINT face, UINT level) const {
    // With 4 levels, face 2 level 1 is entry 2 * 4 + 1 = 9. There is no range check, so callers
    // keep to valid faces and levels; volume textures have no entries.
    return m_surfaces[std::size_t(face) * m_levels + level];
}

std::uint8_t* IDirect3DBaseTexture9::Level(UINT face, UINT level) {
    // Slabs exist only for volume textures, which have a single face, so `face` is ignored there.
    return m_slabs.empty() ? Surface(face, level)->GetMemory() : m_slabs[level].data();
}

bool IDirect3DBaseTexture9::Allocate() {
    // Clears errors left by earlier calls; otherwise an old out-of-memory error could be blamed on
    // this texture below.
    while (glGetError() != GL_NO_ERROR) {}
    glGenTextures(1, &m_texture);
    glBindTexture(m_target, m_texture);
    // OpenGL's default maximum level is 1000, so a chain cut short would count as incomplete and
    // not sample properly with mip filters.
    glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, GLint(m_levels - 1));
    if (m_format == D3DFMT_R32F) {
        // One-channel float textures read 1 in green and blue, as callers expect.
        glTexParameteri(m_target, GL_TEXTURE_SWIZZLE_G, GL_ONE);
        glTexParameteri(m_target, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    }
    const bool target = (GetUsage() & D3DUSAGE_RENDERTARGET) != 0;
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level) {
            // Surfaces of a render target are told which texture level, and for cubes which face,
            // they stand for. The six face constants are consecutive, so adding the face number
            // selects the right one.
            if (target)
                Surface(face, level)
                    ->UseTextureLevel(m_texture,
                                      m_target == GL_TEXTURE_CUBE_MAP
                                          ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face
                                          : m_target,
                                      level);
            Upload(face, level, true);
        }
    // On failure m_texture keeps its name, which FreeGL deletes.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        System::LogFunction("Direct3D device: no memory for a %ux%ux%u texture\n", m_width,
                            m_height, m_depth);
        return false;
    }
    return true;
}

void IDirect3DBaseTexture9::Upload(UINT face, UINT level, bool whole, bool contents) {
    const D3D9GL& gl = m_device->GetGL();
    const GLsizei w = GLsizei(GetLevelWidth(level)), h = GLsizei(GetLevelHeight(level));
    const GLenum layout = m_description.Layout, type = m_description.Type;
    // A null pointer asks OpenGL for storage with undefined contents, which makes sense only
    // together with `whole`.
    const void* pixels = contents ? Level(face, level) : nullptr;
    // Rows in memory are tightly packed. Under the default alignment of 4, a row of 1 pixel of 2
    // bytes would be read as 4 bytes and the following rows would be skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_target == GL_TEXTURE_3D) {
        const GLsizei d = GLsizei(GetLevelDepth(level));
        if (whole)
            gl.TexImage3D(m_target, GLint(level), GLint(m_description.Internal), w, h, d, 0, layout,
                          type, pixels);
        else
            gl.TexSubImage3D(m_target, GLint(level), 0, 0, 0, w, h, d, layout, type, pixels);
        return;
    }
    const GLenum target =
        m_target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : m_target;
    if (whole)
        glTexImage2D(target, GLint(level), GLint(m_description.Internal), w, h, 0, layout, type,
                     pixels);
    else
        glTexSubImage2D(target, GLint(level), 0, 0, w, h, layout, type, pixels);
}

void IDirect3DBaseTexture9::LevelChanged(UINT face, UINT level) {
    // Without a device or an OpenGL texture, the change simply stays in memory; Allocate uploads
    // from there.
    if (m_device == nullptr || m_texture == 0) return;
    m_device->MakeCurrent();
    m_device->TexturesChanged();
    glBindTexture(m_target, m_texture);
    // Replaces pixels in storage that already exists, so the size and format must be those
    // Allocate used.
    Upload(face, level, false);
    // Limited to level 0, the source of the rest of the chain.
    if (m_automatic && level == 0) GenerateMipSubLevels();
}

HRESULT IDirect3DBaseTexture9::GenerateMipSubLevels() {
    if (m_device == nullptr || m_texture == 0) return D3DERR_INVALIDCALL;
    m_device->MakeCurrent();
    m_device->TexturesChanged();
    glBindTexture(m_target, m_texture);
    // OpenGL builds the chain here, and the memory copies of the lower levels are left as they
    // were.
    if ((GetUsage() & D3DUSAGE_RENDERTARGET) != 0) {
        // What was drawn into the first level is only in OpenGL.
        m_device->GetGL().GenerateMipmap(m_target);
        return D3D_OK;
    }
    // Levels must go in ascending order, because each is filtered from the memory of the one just
    // made: level 2 reads level 1, not level 0.
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 1; level < m_levels; ++level) {
            m_description.Downsample(Level(face, level - 1), GetLevelWidth(level - 1),
                                     GetLevelHeight(level - 1), GetLevelDepth(level - 1),
                                     Level(face, level));
            Upload(face, level, false);
        }
    return D3D_OK;
}

// These settings are stored in the texture object and not in a sampler, so they must be applied
// again when the texture is used with other states. The texture has to be bound already.
void IDirect3DBaseTexture9::ApplySampler(const DWORD* states, float maxAnisotropy) const {
    glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GLint(Wrap(states[D3DSAMP_ADDRESSU])));
    glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GLint(Wrap(states[D3DSAMP_ADDRESSV])));
    if (m_target != GL_TEXTURE_2D)
        glTexParameteri(m_target, GL_TEXTURE_WRAP_R, GLint(Wrap(states[D3DSAMP_ADDRESSW])));
    // The comparison also takes in anisotropic filtering, whose value lies above linear; OpenGL
    // sets its degree separately, further down.
    const bool linearMag = states[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    const bool linearMin = states[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    // With a single level the mip filter is dropped, leaving plain GL_LINEAR or GL_NEAREST.
    const DWORD mip = m_levels > 1 ? states[D3DSAMP_MIPFILTER] : D3DTEXF_NONE;
    GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mip >= D3DTEXF_LINEAR)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    // The most detailed level sampled, and the level bias.
    glTexParameteri(m_target, GL_TEXTURE_BASE_LEVEL,
                    GLint(std::min<DWORD>(states[D3DSAMP_MAXMIPLEVEL], m_levels - 1)));
    // The state holds the bits of a float, so they are copied and not converted: 0x3F800000 means
    // a bias of 1.0, not 1065353216.
    float bias = 0;
    std::memcpy(&bias, &states[D3DSAMP_MIPMAPLODBIAS], sizeof bias);
    glTexParameterf(m_target, GL_TEXTURE_LOD_BIAS, bias);
    const D3DCOLOR border = states[D3DSAMP_BORDERCOLOR];
    // Reorders A8R8G8B8 into red, green, blue, alpha from 0 to 1: 0x80FF0000 becomes 1, 0, 0 and
    // about 0.502.
    const GLfloat rgba[4] = {float((border >> 16) & 0xFF) / 255.0f,
                             float((border >> 8) & 0xFF) / 255.0f, float(border & 0xFF) / 255.0f,
                             float(border >> 24) / 255.0f};
    glTexParameterfv(m_target, GL_TEXTURE_BORDER_COLOR, rgba);
    if (maxAnisotropy > 1.0f) {
        const bool anisotropic = states[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC ||
                                 states[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // A request for 16 on a device allowing 8 gives 8. Without an anisotropic filter, 1 is
        // still written, since the texture would otherwise keep the degree set by an earlier
        // sampler.
        const float level =
            anisotropic ? std::clamp(float(states[D3DSAMP_MAXANISOTROPY]), 1.0f, maxAnisotropy)
                        : 1.0f;
        glTexParameterf(m_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    }
}

// Leaves the memory levels alone, so Restore can upload them again. Neither method makes the
// context current, so that is up to the caller.
void IDirect3DBaseTexture9::Lose() {
    glBindTexture(m_target, m_texture);
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level) Upload(face, level, true, false);
    m_device->TexturesChanged();
}

void IDirect3DBaseTexture9::Restore() {
    glBindTexture(m_target, m_texture);
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level) Upload(face, level, true);
    m_device->TexturesChanged();
}

void IDirect3DBaseTexture9::FreeGL() {
    // Surfaces let go of the texture before its name is deleted.
    for (IDirect3DSurface9* surface : m_surfaces) surface->Detach();
    if (m_texture != 0) glDeleteTextures(1, &m_texture);
    // Zero makes LevelChanged and GenerateMipSubLevels return early from now on, and a second
    // FreeGL delete nothing.
    m_texture = 0;
}

}  // namespace QOR::D3D9
