/*
 * Looks up the record a texture holds for a renderer and decides how its device texture is to be
 * made. Choose calls no device; it works from the texture, its image and the offer alone, testing
 * for offscreen textures first.
 */
#include "renderer/d3d9/Dx9TextureRecord.h"

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "renderer/d3d9/Dx9TexturePixels.h"

namespace QOR {

namespace R = D3D9;

Dx9TextureRecord* Dx9TextureRecord::Of(const QOR::Texture& texture, const Renderer* renderer) {
    return From(texture.GetIdentifier(renderer));
}

Dx9TextureRecord::Choice Dx9TextureRecord::Choose(const QOR::Texture& texture, const Image& image,
                                                  Dx9::D3DFORMAT prepared, bool mipmaps,
                                                  const Offer& offer) {
    Choice choice;
    const bool depthImage = image.IsDepthImage();
    const bool dynamic = texture.IsDynamic();
    const Dx9::DWORD autoGenerate = mipmaps ? R::D3DUSAGE_AUTOGENMIPMAP : 0;
    if (texture.IsOffscreen()) {
        choice.Format = Dx9TexturePixels::BaseFormat(image.GetFormat());
        choice.Pool = R::D3DPOOL_DEFAULT;
        if (depthImage && offer.DepthTextures > 0) {
            choice.Format = offer.DepthTextures == 1 ? R::D3DFMT_D24X8 : R::D3DFMT_D16;
            choice.Usage = R::D3DUSAGE_DEPTHSTENCIL | autoGenerate;
        } else {
            choice.Usage = R::D3DUSAGE_RENDERTARGET | autoGenerate;
        }
    } else {
        // Pixels kept as they are in B,G,R,A order are uploaded as A8R8G8B8.
        choice.Format = prepared == R::D3DFMT_A8B8G8R8 ? R::D3DFMT_A8R8G8B8 : prepared;
        // Volume textures get neither dynamic usage nor generated mipmaps; being dynamic changes
        // only their pool.
        if (image.GetDimension() == 3) {
            choice.Pool = dynamic ? R::D3DPOOL_DEFAULT : R::D3DPOOL_MANAGED;
        } else if (dynamic) {
            // Direct3D 9 does not allow dynamic usage in the managed pool, so the two settings go
            // together.
            choice.Usage = R::D3DUSAGE_DYNAMIC;
            choice.Pool = R::D3DPOOL_DEFAULT;
        } else if (mipmaps && offer.AutoMipmaps) {
            choice.Usage = R::D3DUSAGE_AUTOGENMIPMAP;
        }
    }
    // Applies to offscreen textures too: an offscreen depth image gets one level even when mipmaps
    // are requested.
    const bool single =
        texture.GetTextureType() == QOR::Texture::TEXTURE_RECT || dynamic || depthImage;
    choice.Levels = single ? 1 : 0;
    return choice;
}

}  // namespace QOR
