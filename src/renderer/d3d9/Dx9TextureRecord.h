// Dx9TextureRecord: what a texture keeps for one Direct3D 9 renderer (its identifier there):
// the device's texture (2D, cube or volume; null when it could not be made) and the texture
// it was made for (not counted), with the size and format it was made with, so that a later
// copy into it knows what it holds.
//
// Choice describes how a texture is made: format, usage, pool and levels, from the texture,
// its image, the prepared pixels and what the device offers. Textures drawn into (offscreen)
// and often-updated (dynamic) ones live in the default pool, which a device reset empties;
// static ones in the managed pool.
#pragma once

#include "renderer/Renderer.h"
#include "renderer/d3d9/Dx9Device.h"

namespace QOR {

class Image;
class Texture;

struct Dx9TextureRecord {
    void* Texture = nullptr;
    QOR::Texture* Source = nullptr;
    Dx9::UINT Width = 0;
    Dx9::UINT Height = 0;
    Dx9::D3DFORMAT Format = D3D9::D3DFMT_UNKNOWN;

    // The record behind an identifier (null for 0).
    static Dx9TextureRecord* From(ResourceId identifier) {
        return reinterpret_cast<Dx9TextureRecord*>(identifier);
    }
    // The record a texture holds for a renderer; null when it has none.
    static Dx9TextureRecord* Of(const QOR::Texture& texture, const Renderer* renderer);

    // What the device offers for making textures.
    struct Offer {
        int DepthTextures = 0;  // CT_TEXDEPTH: 0 none, 1 D24X8, 2 or more D16
        bool AutoMipmaps = false;
    };
    struct Choice {
        Dx9::D3DFORMAT Format = D3D9::D3DFMT_UNKNOWN;
        Dx9::DWORD Usage = 0;
        Dx9::D3DPOOL Pool = D3D9::D3DPOOL_MANAGED;
        // Levels asked of the device for a 2D texture (0: all).
        Dx9::UINT Levels = 0;
    };
    // `prepared` is the format of the prepared pixels (ignored for offscreen textures).
    static Choice Choose(const QOR::Texture& texture, const Image& image, Dx9::D3DFORMAT prepared,
                         bool mipmaps, const Offer& offer);
};

}  // namespace QOR
