// IDirect3DBaseTexture9: what 2D, cube and volume textures share: their levels in memory
// (rows from the top, slices one after another), the OpenGL texture that Unlock brings up to
// date, box-filtered mip levels and the sampling the sampler states choose. A texture made
// with D3DUSAGE_AUTOGENMIPMAP shows one level and makes the others whenever it changes.
#pragma once

#include "renderer/d3d9/device/D3D9Format.h"
#include "renderer/d3d9/device/D3D9Resource.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace QOR::D3D9 {

class IDirect3DSurface9;

class IDirect3DBaseTexture9 : public D3D9Resource {
public:
    // The levels callers see (1 for a texture that makes its lower levels itself).
    DWORD GetLevelCount() const { return m_automatic ? 1 : m_levels; }
    // Fills every level below the first with box-filtered copies of the one above it.
    HRESULT GenerateMipSubLevels();

    D3DFORMAT GetFormat() const { return m_format; }
    GLenum GetTarget() const { return m_target; }
    GLuint GetTexture() const { return m_texture; }
    UINT GetLevelWidth(UINT level) const { return Side(m_width, level); }
    UINT GetLevelHeight(UINT level) const { return Side(m_height, level); }
    UINT GetLevelDepth(UINT level) const { return Side(m_depth, level); }

    // A level (of a face) changed in memory: OpenGL gets it, and the lower levels of a
    // texture that makes them itself are made again after the first.
    void LevelChanged(UINT face, UINT level);
    // Sets how OpenGL samples the texture from the states of a sampler (indexed by
    // D3DSAMPLERSTATETYPE); anisotropy up to `maxAnisotropy` (1: none).
    void ApplySampler(const DWORD* states, float maxAnisotropy) const;

    // The levels of a full chain for the size, or `requested` when that is fewer (0: all).
    static UINT LevelsFor(UINT width, UINT height, UINT depth, UINT requested);
    // Makes the OpenGL texture with every level (the device's context is current); false,
    // with a log line, when OpenGL has no memory for it.
    bool Allocate();

protected:
    IDirect3DBaseTexture9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage,
                          D3DFORMAT format, UINT width, UINT height, UINT depth, UINT levels);
    ~IDirect3DBaseTexture9() override;
    void FreeGL() override;
    void Lose() override;
    void Restore() override;

    // The surface of a level of a face (2D and cube textures).
    IDirect3DSurface9* Surface(UINT face, UINT level) const;
    // Whether a level (of a face) exists for the caller.
    bool Valid(UINT face, UINT level) const { return face < m_faces && level < GetLevelCount(); }
    // The pixels of a level of a face.
    std::uint8_t* Level(UINT face, UINT level);

    const D3D9Format& m_description;

private:
    static UINT Side(UINT size, UINT level) {
        return level >= 32 ? 1 : std::max(size >> level, 1u);
    }
    // Hands a level to OpenGL: all of its storage anew (`whole`) or its pixels; `pixels`
    // false hands storage without contents.
    void Upload(UINT face, UINT level, bool whole, bool pixels = true);

    D3DFORMAT m_format;
    GLenum m_target;
    UINT m_faces;
    UINT m_width, m_height, m_depth;
    UINT m_levels;
    bool m_automatic;
    GLuint m_texture = 0;
    std::vector<IDirect3DSurface9*> m_surfaces;      // face by face, levels in order
    std::vector<std::vector<std::uint8_t>> m_slabs;  // volume levels
};

}  // namespace QOR::D3D9
