// Dx9TextureSampling: the sampler states a texture is enabled with on a texture unit: the
// anisotropy (2 to the texture's level, none for depth images, limited by the device), the
// magnification, minification and mip filters by filter type, the border colour when the
// first two axes clamp to a border, and the address modes by texture type. Rectangle
// textures have no mip filter and clamp on both axes, as cube textures do; 2D textures clamp
// where a border is asked for and the device has no border addressing.
#pragma once

#include "renderer/d3d9/Dx9Device.h"

namespace QOR {

class Dx9StateCache;
class Texture;

class Dx9TextureSampling {
public:
    // What the device and the renderer offer for sampling.
    struct Profile {
        bool Anisotropy = false;              // the renderer samples anisotropically at all
        float MaxAnisotropy = 1.0f;           // the device's largest anisotropy
        bool MagnifyAnisotropically = false;  // CT_MAGANISO
        bool ClampToBorder = false;           // CT_CLAMPBORDER
    };

    Dx9TextureSampling(const Texture& texture, const Profile& profile);

    // Sets the states on `unit` through the cache (which drops unchanged ones).
    void Apply(Dx9StateCache& cache, Dx9::DWORD unit) const;

    Dx9::DWORD MaxAnisotropy = 1;
    Dx9::DWORD MagFilter = 0;
    Dx9::DWORD MinFilter = 0;
    Dx9::DWORD MipFilter = 0;
    bool SetsBorder = false;
    Dx9::D3DCOLOR BorderColor = 0;
    Dx9::DWORD AddressU = 0;
    Dx9::DWORD AddressV = 0;
    bool SetsAddressW = false;
    Dx9::DWORD AddressW = 0;
};

}  // namespace QOR
