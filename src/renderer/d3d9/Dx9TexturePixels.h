// Dx9TexturePixels: the pixels of an image prepared for upload into a Direct3D 9 texture, by
// the image's format: byte formats reordered to B,G,R,A (formats without alpha get 255),
// float formats kept as four floats or four half floats when the device takes high dynamic
// range textures and turned into bytes otherwise, alpha and luminance bytes kept one per
// pixel when the device takes such textures (rows padded with 255 to a multiple of 4 bytes)
// and widened to four bytes otherwise. Depth images and the formats the device reads as they
// are stay unchanged. Cube images keep their six faces one after another.
//
// Float components become bytes clamped to [0, 1] (× 255, truncated); a value that is not a
// number becomes 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/d3d9/Dx9Device.h"

namespace QOR {

class Image;

class Dx9TexturePixels {
public:
    // Which texture formats the device takes, from its capability profile.
    struct Support {
        bool FullHDR = false;    // four-float and four-half-float textures
        bool Alpha = false;      // CT_TEXALPHA: D3DFMT_A8
        bool Luminance = false;  // CT_TEXLUMINANCE: D3DFMT_L8
    };

    // Prepares the pixels of `image`; without pixel data, Data() is null and nothing else is
    // set but the format.
    Dx9TexturePixels(const Image& image, const Support& support);

    // The format of a texture of this image format before preparation (the one render
    // targets keep); D3DFMT_UNKNOWN for an invalid format.
    static Dx9::D3DFORMAT BaseFormat(int32_t imageFormat);

    // The prepared bytes: the image's own when unchanged; null without pixel data.
    const std::uint8_t* Data() const { return m_data; }
    // The format of the prepared pixels.
    Dx9::D3DFORMAT Format() const { return m_format; }
    // Bytes of one face (of the whole image when it is not a cube).
    std::size_t FaceBytes() const { return m_faceBytes; }
    // Bytes per prepared pixel: 1, 4, 8 or 16.
    unsigned PixelBytes() const { return m_pixelBytes; }
    // Pixels per row, padding included.
    unsigned RowLength() const { return m_rowLength; }
    // Whether the pixels stayed half or full floats.
    bool IsFloat() const { return m_float; }

private:
    std::vector<std::uint8_t> m_converted;
    const std::uint8_t* m_data = nullptr;
    Dx9::D3DFORMAT m_format = D3D9::D3DFMT_UNKNOWN;
    std::size_t m_faceBytes = 0;
    unsigned m_pixelBytes = 4;
    unsigned m_rowLength = 0;
    bool m_float = false;
};

}  // namespace QOR
