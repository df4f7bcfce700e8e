/*
 * Converts an image's pixels into a layout that a Direct3D 9 texture can take. All the work
 * happens in the constructor: the FORMATS table gives the base format and the kind of preparation,
 * and the support flags then decide whether float, alpha and luminance pixels keep that format or
 * become four bytes each. The result lies either in m_converted or, for unchanged formats, in the
 * image itself, so the image's data must outlive this object in that case.
 */
#include "renderer/d3d9/Dx9TexturePixels.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>

#include "graphics/Image.h"

namespace QOR {

namespace R = D3D9;

namespace {

// How the pixels of each image format are prepared.
enum class Preparation {
    UNCHANGED,
    BYTES,
    FLOATS,
    ALPHA,
    LUMINANCE
};

struct FormatRow {
    R::D3DFORMAT Base;
    Preparation How;
};

// Indexed directly by the image format, so the rows must stay in the order of the IT_ constants.
// Base is the format before preparation; the constructor replaces it when the device lacks
// support.
const FormatRow FORMATS[Image::IT_QUANTITY] = {
    {R::D3DFMT_X8R8G8B8, Preparation::BYTES},         // IT_RGB888
    {R::D3DFMT_A8R8G8B8, Preparation::BYTES},         // IT_RGBA8888
    {R::D3DFMT_R32F, Preparation::UNCHANGED},         // IT_DEPTH16
    {R::D3DFMT_R32F, Preparation::UNCHANGED},         // IT_DEPTH24
    {R::D3DFMT_R32F, Preparation::UNCHANGED},         // IT_DEPTH32
    {R::D3DFMT_X8R8G8B8, Preparation::BYTES},         // IT_CUBE_RGB888
    {R::D3DFMT_A8R8G8B8, Preparation::BYTES},         // IT_CUBE_RGBA8888
    {R::D3DFMT_A32B32G32R32F, Preparation::FLOATS},   // IT_RGB32
    {R::D3DFMT_A32B32G32R32F, Preparation::FLOATS},   // IT_RGBA32
    {R::D3DFMT_A8R8G8B8, Preparation::UNCHANGED},     // IT_ARGB8888
    {R::D3DFMT_X8R8G8B8, Preparation::BYTES},         // IT_BGR888
    {R::D3DFMT_A8B8G8R8, Preparation::UNCHANGED},     // IT_BGRA8888
    {R::D3DFMT_A8, Preparation::ALPHA},               // IT_ALPHA8
    {R::D3DFMT_L8, Preparation::LUMINANCE},           // IT_LUMINANCE8
    {R::D3DFMT_A16B16G16R16F, Preparation::FLOATS},   // IT_RGB16
    {R::D3DFMT_A16B16G16R16F, Preparation::FLOATS},   // IT_RGBA16
    {R::D3DFMT_A16B16G16R16F, Preparation::FLOATS},   // IT_CUBE_RGB16
    {R::D3DFMT_A16B16G16R16F, Preparation::FLOATS},   // IT_CUBE_RGBA16
    {R::D3DFMT_A32B32G32R32F, Preparation::FLOATS},   // IT_CUBE_RGB32
    {R::D3DFMT_A32B32G32R32F, Preparation::FLOATS}};  // IT_CUBE_RGBA32

std::uint8_t FloatToByte(float value) {
    // Written as a negated comparison because every comparison with NaN is false; testing value <=
    // 0 would let NaN through to the integer conversion. Above zero, 0.5 gives 127 (127.5
    // truncated) and 2.0 gives 255.
    if (!(value > 0.0f)) return 0;  // negative values and NaN
    return std::uint8_t(std::min(value, 1.0f) * 255.0f);
}

}  // namespace

R::D3DFORMAT Dx9TexturePixels::BaseFormat(int32_t imageFormat) {
    return Image::IsValidFormat(imageFormat) ? FORMATS[imageFormat].Base : R::D3DFMT_UNKNOWN;
}

Dx9TexturePixels::Dx9TexturePixels(const Image& image, const Support& support) {
    const int32_t format = image.GetFormat();
    m_format = BaseFormat(format);
    const std::uint8_t* source = image.GetData();
    if (!source || m_format == R::D3DFMT_UNKNOWN) return;
    const std::size_t pixels = std::size_t(std::max(image.GetQuantity(), 0));
    const std::size_t faces = Image::IsCubeFormat(format) ? 6 : 1;
    // Cube faces follow one another in the source, so one loop over this count converts them all,
    // while m_faceBytes stays the size of a single face.
    const std::size_t all = pixels * faces;
    // At least 1, since the row count below divides by it.
    const unsigned width = unsigned(std::max(image.GetWidth(), 1));
    const int sourceBytes = image.GetBytesPerPixel();
    m_rowLength = width;

    switch (FORMATS[format].How) {
        // Returns here because the shared ending would point m_data at the empty m_converted.
        case Preparation::UNCHANGED:
            m_data = source;
            m_pixelBytes = 4;
            m_faceBytes = pixels * 4;
            return;
        case Preparation::BYTES:
            // R,G,B(,A) or, for IT_BGR888, B,G,R: to B,G,R,A.
            m_converted.resize(all * 4);
            for (std::size_t i = 0; i < all; ++i) {
                // The source advances by 3 or 4 bytes, the target always by 4: the RGB pixel 10,
                // 20, 30 becomes 30, 20, 10, 255.
                const std::uint8_t* from = source + i * std::size_t(sourceBytes);
                std::uint8_t* to = &m_converted[i * 4];
                const bool reversed = format == Image::IT_BGR888;
                to[0] = reversed ? from[0] : from[2];
                to[1] = from[1];
                to[2] = reversed ? from[2] : from[0];
                to[3] = sourceBytes == 4 ? from[3] : 255;
            }
            m_pixelBytes = 4;
            break;
        case Preparation::FLOATS: {
            const bool alpha = Image::HasAlpha(format);
            // Read before the fallback below overwrites m_format.
            const bool half = m_format == R::D3DFMT_A16B16G16R16F;
            const std::size_t components = alpha ? 4 : 3;
            // The source components are full floats even when the target holds halves. Copying the
            // bytes avoids reading a float through a byte pointer.
            auto component = [source, components](std::size_t pixel, std::size_t c) {
                float value;
                std::memcpy(&value, source + (pixel * components + c) * sizeof(float),
                            sizeof value);
                return value;
            };
            if (support.FullHDR) {
                m_float = true;
                m_pixelBytes = half ? 8 : 16;
                m_converted.resize(all * m_pixelBytes);
                for (std::size_t i = 0; i < all; ++i) {
                    for (std::size_t c = 0; c < 4; ++c) {
                        // Formats without alpha get an opaque fourth component. With halves,
                        // component 3 of pixel 2 lands at byte 2 × 8 + 3 × 2 = 22.
                        const float value = c < components ? component(i, c) : 1.0f;
                        std::uint8_t* to = &m_converted[i * m_pixelBytes + c * (half ? 2 : 4)];
                        if (half) {
                            const std::uint16_t bits = Imath::half(value).bits();
                            std::memcpy(to, &bits, sizeof bits);
                        } else {
                            std::memcpy(to, &value, sizeof value);
                        }
                    }
                }
            } else {
                // Without float textures the format itself changes and m_float stays false. The
                // colour (1.0, 0.5, 0.0) without alpha becomes the bytes 0, 127, 255, 255.
                m_format = R::D3DFMT_A8R8G8B8;
                m_pixelBytes = 4;
                m_converted.resize(all * 4);
                for (std::size_t i = 0; i < all; ++i) {
                    std::uint8_t* to = &m_converted[i * 4];
                    to[0] = FloatToByte(component(i, 2));
                    to[1] = FloatToByte(component(i, 1));
                    to[2] = FloatToByte(component(i, 0));
                    to[3] = alpha ? FloatToByte(component(i, 3)) : 255;
                }
            }
            break;
        }
        case Preparation::ALPHA:
        case Preparation::LUMINANCE: {
            const bool luminance = FORMATS[format].How == Preparation::LUMINANCE;
            if (luminance ? support.Luminance : support.Alpha) {
                // One byte per pixel, each row padded with 255 to a multiple of 4 bytes.
                m_pixelBytes = 1;
                // Rounds up to a multiple of 4: a width of 5 gives 8, and 8 stays 8.
                m_rowLength = (width + 3) / 4 * 4;
                const std::size_t rows = pixels / width;
                m_converted.assign(rows * m_rowLength, 255);
                for (std::size_t row = 0; row < rows; ++row) {
                    std::memcpy(&m_converted[row * m_rowLength], source + row * width, width);
                }
                // Counts the padding, which the shared ending would leave out: three rows of width
                // 5 take 24 bytes, not 15. Hence the early return.
                m_faceBytes = m_converted.size();
                m_data = m_converted.data();
                return;
            }
            // Widening keeps the meaning of the single byte: 128 becomes 128, 128, 128, 255 as
            // luminance, but 0, 0, 0, 128 as alpha.
            m_format = luminance ? R::D3DFMT_X8R8G8B8 : R::D3DFMT_A8R8G8B8;
            m_pixelBytes = 4;
            m_converted.resize(all * 4);
            for (std::size_t i = 0; i < all; ++i) {
                const std::uint8_t value = source[i];
                std::uint8_t* to = &m_converted[i * 4];
                to[0] = to[1] = to[2] = luminance ? value : 0;
                to[3] = luminance ? 255 : value;
            }
            break;
        }
    }
    m_faceBytes = pixels * m_pixelBytes;
    // Taken only after the last resize, which may move the storage.
    m_data = m_converted.data();
}

}  // namespace QOR
