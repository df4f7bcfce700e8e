/*
 * Describes pixel formats in a table and converts pixels by it. Of finds a description; Decode and
 * Encode use its Source indices to move between stored channels and red, green, blue, alpha.
 * Downsample averages the stored channels directly, without reordering them. All three conversions
 * go through ReadChannel and WriteChannel, which alone know how a channel is stored.
 */
#include "renderer/d3d9/device/D3D9Format.h"

#include <GL/glext.h>
#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QOR::D3D9 {

namespace {

struct Entry {
    D3DFORMAT Format;
    D3D9Format Description;
};

// Bytes, channel bytes, stored channel of red, green, blue and alpha, the values of missing
// channels, and the OpenGL internal format, layout and type.
const Entry FORMATS[] = {
    {D3DFMT_A8R8G8B8, {4, 1, {2, 1, 0, 3}, {0, 0, 0, 1}, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}},
    {D3DFMT_X8R8G8B8, {4, 1, {2, 1, 0, -1}, {0, 0, 0, 1}, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
    {D3DFMT_A8B8G8R8, {4, 1, {0, 1, 2, 3}, {0, 0, 0, 1}, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
    {D3DFMT_R8G8B8, {3, 1, {2, 1, 0, -1}, {0, 0, 0, 1}, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}},
    {D3DFMT_A8, {1, 1, {-1, -1, -1, 0}, {0, 0, 0, 1}, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE}},
    {D3DFMT_L8, {1, 1, {0, 0, 0, -1}, {0, 0, 0, 1}, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE}},
    {D3DFMT_R32F, {4, 4, {0, -1, -1, -1}, {0, 1, 1, 1}, GL_R32F, GL_RED, GL_FLOAT}},
    {D3DFMT_A16B16G16R16F, {8, 2, {0, 1, 2, 3}, {0, 0, 0, 1}, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT}},
    {D3DFMT_A32B32G32R32F, {16, 4, {0, 1, 2, 3}, {0, 0, 0, 1}, GL_RGBA32F, GL_RGBA, GL_FLOAT}},
};

// Any width other than 1 or 2 is read as a 4-byte float. The memcpy calls let a channel sit at any
// address, aligned or not.
float ReadChannel(const std::uint8_t* at, UINT bytes) {
    if (bytes == 1) return float(*at) / 255.0f;
    if (bytes == 2) {
        Imath::half value;
        std::uint16_t bits = 0;
        std::memcpy(&bits, at, 2);
        value.setBits(bits);
        return float(value);
    }
    float value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

void WriteChannel(float value, std::uint8_t* at, UINT bytes) {
    if (bytes == 1) {
        // NaN is replaced first because clamp would let it through and lround has no defined
        // result for it. Rounding takes 0.5 to 127.5 and then to 128.
        const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
        *at = std::uint8_t(std::lround(clamped * 255.0f));
    } else if (bytes == 2) {
        const std::uint16_t bits = Imath::half(value).bits();
        std::memcpy(at, &bits, 2);
    } else {
        std::memcpy(at, &value, 4);
    }
}

}  // namespace

const D3D9Format* D3D9Format::Of(D3DFORMAT format) {
    for (const Entry& entry : FORMATS)
        if (entry.Format == format) return &entry.Description;
    return nullptr;
}

void D3D9Format::Decode(const std::uint8_t* pixel, float rgba[4]) const {
    for (int i = 0; i < 4; ++i)
        rgba[i] = Source[i] < 0 ? Missing[i]
                                : ReadChannel(pixel + Source[i] * ChannelBytes, ChannelBytes);
}

// Red 1, green 0.5 and blue 0 in D3DFMT_X8R8G8B8 become the bytes 0, 128, 255, 255.
void D3D9Format::Encode(const float rgba[4], std::uint8_t* pixel) const {
    std::memset(pixel, 0, Bytes);
    // Where two colours share a channel (luminance) the first one, red, is kept.
    for (int i = 3; i >= 0; --i)
        if (Source[i] >= 0) WriteChannel(rgba[i], pixel + Source[i] * ChannelBytes, ChannelBytes);
    if (Source[3] < 0 && Bytes == 4 && ChannelBytes == 1 && Source[0] >= 0)
        pixel[3] = 0xFF;  // the unused byte of X8R8G8B8
}

void D3D9Format::Downsample(const std::uint8_t* source, UINT width, UINT height, UINT depth,
                            std::uint8_t* target) const {
    const UINT w = std::max<UINT>(width / 2, 1), h = std::max<UINT>(height / 2, 1);
    const UINT d = std::max<UINT>(depth / 2, 1);
    // The box covers two pixels only along sides longer than 1. A 5 x 1 image gives 2 x 1: columns
    // 0 to 3 are averaged in pairs and the odd last column is dropped.
    const UINT sx = width > 1 ? 2 : 1, sy = height > 1 ? 2 : 1, sz = depth > 1 ? 2 : 1;
    // Rows and slices are taken as tightly packed, with no padding, in source and target alike.
    const std::size_t row = std::size_t(width) * Bytes, slice = row * height;
    const UINT channels = Channels();
    for (UINT z = 0; z < d; ++z)
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                std::uint8_t* out = target + ((std::size_t(z) * h + y) * w + x) * Bytes;
                for (UINT c = 0; c < channels; ++c) {
                    float sum = 0;
                    for (UINT k = 0; k < sz; ++k)
                        for (UINT j = 0; j < sy; ++j)
                            for (UINT i = 0; i < sx; ++i)
                                sum += ReadChannel(
                                    source + (z * sz + k) * slice + (y * sy + j) * row +
                                        std::size_t(x * sx + i) * Bytes + c * ChannelBytes,
                                    ChannelBytes);
                    // Dividing by the actual box size keeps the mean right at the edges: 8-bit
                    // values 0, 0, 0, 255 average to 0.25 and are stored as 64.
                    WriteChannel(sum / float(sx * sy * sz), out + c * ChannelBytes, ChannelBytes);
                }
            }
}

}  // namespace QOR::D3D9
