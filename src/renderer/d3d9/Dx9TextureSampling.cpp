/*
 * Translates a texture's filter, wrap, anisotropy and border settings into Direct3D 9 sampler
 * states. The constructor works out the values from the texture and the profile without touching
 * the device, and Apply sends them to one unit through the state cache. Border colour and the
 * third address mode are sent only when flagged; otherwise the unit keeps what it had.
 */
#include "renderer/d3d9/Dx9TextureSampling.h"

#include <algorithm>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "renderer/d3d9/Dx9StateCache.h"

namespace QOR {

namespace R = D3D9;
using Dx9::DWORD;

namespace {

// Minification and mip filter by filter type (NEAREST to LINEAR_LINEAR).
struct FilterRow {
    DWORD Min, Mip;
};
// Indexed by filter type, so the rows must follow the order of Texture's constants.
const FilterRow FILTERS[Texture::FILTER_QUANTITY] = {
    {R::D3DTEXF_POINT, R::D3DTEXF_NONE},   {R::D3DTEXF_LINEAR, R::D3DTEXF_NONE},
    {R::D3DTEXF_POINT, R::D3DTEXF_POINT},  {R::D3DTEXF_POINT, R::D3DTEXF_LINEAR},
    {R::D3DTEXF_LINEAR, R::D3DTEXF_POINT}, {R::D3DTEXF_LINEAR, R::D3DTEXF_LINEAR}};

// Address mode by wrap type (CLAMP to CLAMP_EDGE).
const DWORD ADDRESSES[Texture::WRAP_QUANTITY] = {R::D3DTADDRESS_CLAMP, R::D3DTADDRESS_WRAP,
                                                 R::D3DTADDRESS_MIRROR, R::D3DTADDRESS_BORDER,
                                                 R::D3DTADDRESS_CLAMP};

DWORD Address(int32_t wrap) {
    return wrap >= 0 && wrap < Texture::WRAP_QUANTITY ? ADDRESSES[wrap] : R::D3DTADDRESS_CLAMP;
}

}  // namespace

Dx9TextureSampling::Dx9TextureSampling(const Texture& texture, const Profile& profile) {
    const Image* image = texture.GetImage();
    const bool depth = image && image->IsDepthImage();
    // The level is an exponent: level 3 asks for 1 << 3 = 8 samples. Depth images use level 0,
    // which gives 1 and so turns anisotropy off.
    const int32_t level =
        depth ? 0 : std::clamp(texture.GetAnisotropicLevel(), 0, int32_t(Texture::X16));
    const float anisotropy = float(1 << level);
    const bool anisotropic = profile.Anisotropy && anisotropy > 1.0f;
    // With 8 asked for and a device limit of 4 the result is 4; the outer max keeps it at 1 or
    // more if the limit is lower than that.
    MaxAnisotropy =
        anisotropic ? DWORD(std::max(1.0f, std::min(anisotropy, profile.MaxAnisotropy))) : 1;

    const int32_t filter = texture.GetFilterType();
    const FilterRow& row = FILTERS[filter >= 0 && filter < Texture::FILTER_QUANTITY ? filter : 0];
    // NEAREST keeps point magnification even when the minification below becomes anisotropic.
    if (filter == Texture::NEAREST) {
        MagFilter = R::D3DTEXF_POINT;
    } else {
        MagFilter = anisotropic && profile.MagnifyAnisotropically ? R::D3DTEXF_ANISOTROPIC
                                                                  : R::D3DTEXF_LINEAR;
    }
    MinFilter = anisotropic ? R::D3DTEXF_ANISOTROPIC : row.Min;
    // Anisotropic sampling blends between mip levels even if the filter type itself uses no
    // mipmaps.
    MipFilter = anisotropic ? R::D3DTEXF_LINEAR : row.Mip;
    const int32_t type = texture.GetTextureType();
    // Has to follow the line above, which would otherwise turn a mip filter back on for rectangle
    // textures.
    if (type == Texture::TEXTURE_RECT) MipFilter = R::D3DTEXF_NONE;

    const int32_t wrap0 = texture.GetWrapType(0), wrap1 = texture.GetWrapType(1);
    if (wrap0 == Texture::CLAMP_BORDER || wrap1 == Texture::CLAMP_BORDER) {
        SetsBorder = true;
        const ColorRGBA& c = texture.GetBorderColor();
        BorderColor = Dx9::ToD3DColor(c.r, c.g, c.b, c.a);
    }
    switch (type) {
        case Texture::TEXTURE_1D:
            AddressU = AddressV = Address(wrap0);
            break;
        case Texture::TEXTURE_2D: {
            // Replaces only the border mode, and only without device support; wrap and mirror pass
            // through unchanged.
            auto limit = [&profile](DWORD address) {
                return address == R::D3DTADDRESS_BORDER && !profile.ClampToBorder
                           ? DWORD(R::D3DTADDRESS_CLAMP)
                           : address;
            };
            AddressU = limit(Address(wrap0));
            AddressV = limit(Address(wrap1));
            break;
        }
        case Texture::TEXTURE_3D:
            AddressU = Address(wrap0);
            AddressV = Address(wrap1);
            AddressW = Address(texture.GetWrapType(2));
            SetsAddressW = true;
            break;
        default:  // cube and rectangle textures
            AddressU = AddressV = R::D3DTADDRESS_CLAMP;
            break;
    }
}

void Dx9TextureSampling::Apply(Dx9StateCache& cache, DWORD unit) const {
    cache.SetSamplerState(unit, Dx9::SAMP_MAXANISOTROPY, MaxAnisotropy);
    cache.SetSamplerState(unit, Dx9::SAMP_MAGFILTER, MagFilter);
    cache.SetSamplerState(unit, Dx9::SAMP_MINFILTER, MinFilter);
    cache.SetSamplerState(unit, Dx9::SAMP_MIPFILTER, MipFilter);
    if (SetsBorder) cache.SetSamplerState(unit, Dx9::SAMP_BORDERCOLOR, BorderColor);
    cache.SetSamplerState(unit, Dx9::SAMP_ADDRESSU, AddressU);
    cache.SetSamplerState(unit, Dx9::SAMP_ADDRESSV, AddressV);
    if (SetsAddressW) cache.SetSamplerState(unit, Dx9::SAMP_ADDRESSW, AddressW);
}

}  // namespace QOR
