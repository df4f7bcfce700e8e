// D3D9Format: what the device knows of each pixel format: its size, the OpenGL format that
// holds it, and the per-pixel conversions the mip chains and surface loads need. Pixels are
// stored as the callers write them (A8R8G8B8 as the bytes blue, green, red, alpha; the
// floating-point formats red first), 8-bit channels as fractions of 255, 16-bit ones as
// half floats.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

#include <GL/gl.h>

#include <cstdint>

namespace QOR::D3D9 {

struct D3D9Format {
    UINT Bytes = 0;         // per pixel
    UINT ChannelBytes = 0;  // 1 (fraction of 255), 2 (half float) or 4 (float)
    // The stored channel that gives red, green, blue and alpha; -1 for a channel the format
    // lacks, which reads as Missing[i].
    std::int8_t Source[4] = {-1, -1, -1, -1};
    float Missing[4] = {0, 0, 0, 1};
    GLenum Internal = 0, Layout = 0, Type = 0;

    UINT Channels() const { return ChannelBytes == 0 ? 0 : Bytes / ChannelBytes; }
    // Whether OpenGL draws into the format.
    bool Renderable() const { return Internal != GL_ALPHA8 && Internal != GL_LUMINANCE8; }

    // The description of a format textures and surfaces hold; null for others.
    static const D3D9Format* Of(D3DFORMAT format);

    // One pixel as red, green, blue and alpha, and back (channels the format lacks are
    // dropped; 8-bit channels are clamped and rounded).
    void Decode(const std::uint8_t* pixel, float rgba[4]) const;
    void Encode(const float rgba[4], std::uint8_t* pixel) const;

    // The next mip level of a width x height x depth image: each pixel the mean of the box of
    // up to 2 x 2 x 2 pixels above it (a side of 1 stays 1).
    void Downsample(const std::uint8_t* source, UINT width, UINT height, UINT depth,
                    std::uint8_t* target) const;
};

}  // namespace QOR::D3D9
