// Image: the pixels of a texture, a 1D, 2D or 3D block or the six faces of a cube map, in one
// of twenty pixel formats. A catalog image enters the active ImageCatalog under its name, is
// written into native object files and can be fetched by scripts; a private image lives only
// as long as the objects that hold it. The class also owns the pixel-format tables by which
// the rest of the system sizes and interprets pixel data, the resampling routine used to
// rescale it, and the native image file (".qori", see ImageFile.cpp).
//
// Pixel layout: components in the order the format's name gives (IT_ARGB8888: alpha, red,
// green, blue); rows one after another without gaps, the first bound varying fastest; the
// slices of a 3D image follow one another; a cube image holds six faces of width x height
// pixels in the order +X, -X, +Y, -Y, +Z, -Z. The 8-bit formats hold one unsigned byte per
// component, all others (depth and "16" formats included) one 32-bit float per component.
//
// Invariant: the pixel buffer is null or holds at least GetRawSize() bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Stream;
class StreamLink;
class StreamVersion;
class StringTree;

class Image : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Image)

public:
    enum Format : int32_t {
        IT_RGB888 = 0,
        IT_RGBA8888 = 1,
        IT_DEPTH16 = 2,
        IT_DEPTH24 = 3,
        IT_DEPTH32 = 4,
        IT_CUBE_RGB888 = 5,
        IT_CUBE_RGBA8888 = 6,
        IT_RGB32 = 7,
        IT_RGBA32 = 8,
        IT_ARGB8888 = 9,
        IT_BGR888 = 10,
        IT_BGRA8888 = 11,
        IT_ALPHA8 = 12,
        IT_LUMINANCE8 = 13,
        IT_RGB16 = 14,
        IT_RGBA16 = 15,
        IT_CUBE_RGB16 = 16,
        IT_CUBE_RGBA16 = 17,
        IT_CUBE_RGB32 = 18,
        IT_CUBE_RGBA32 = 19,
        IT_QUANTITY = 20  // also the format of a factory-made image whose record is unread
    };

    // The pixel-format tables, indexed by format.
    static const int BYTES_PER_PIXEL[IT_QUANTITY];
    static const int COMPONENTS_PER_PIXEL[IT_QUANTITY];
    static const char* const FORMAT_NAMES[IT_QUANTITY];

    static bool IsValidFormat(int32_t format) { return format >= 0 && format < IT_QUANTITY; }
    static bool IsDepthFormat(int32_t format) {
        return format >= IT_DEPTH16 && format <= IT_DEPTH32;
    }
    static bool IsCubeFormat(int32_t format) {
        return format == IT_CUBE_RGB888 || format == IT_CUBE_RGBA8888 ||
               (format >= IT_CUBE_RGB16 && format <= IT_CUBE_RGBA32);
    }
    // One unsigned byte per component (the formats that are not float).
    static bool IsByteFormat(int32_t format);
    // The formats with an alpha channel (IT_BGRA8888 is not counted among them).
    static bool HasAlpha(int32_t format) {
        switch (format) {
            case IT_RGBA8888:
            case IT_CUBE_RGBA8888:
            case IT_RGBA32:
            case IT_ARGB8888:
            case IT_ALPHA8:
            case IT_RGBA16:
            case IT_CUBE_RGBA16:
            case IT_CUBE_RGBA32:
                return true;
            default:
                return false;
        }
    }
    // Bytes of format x width x height x depth pixels, times six for cube formats; 0 for an
    // invalid format or a negative bound.
    static uint64_t ComputeRawSize(int32_t format, int width, int height, int depth);
    // width x height x depth when all are at least 0 and the product fits a signed 32-bit
    // pixel count; -1 otherwise.
    static int32_t CountPixels(int width, int height, int depth);

    // Each constructor adopts the pixel buffer (made with new[], may be null), stores the
    // name, sets the mipmaps flag and, for a catalog image, enters the active catalog.
    Image(int32_t format, int width, unsigned char* data, const std::string& name, bool catalog);
    // allowsNPOT = allowNPOT and catalog and a format that is neither depth nor cube.
    Image(int32_t format, int width, int height, unsigned char* data, const std::string& name,
          bool catalog, bool allowNPOT = false);
    Image(int32_t format, int width, int height, int depth, unsigned char* data,
          const std::string& name, bool catalog);
    ~Image() override;

    // Keeps the catalog entry under the image's name: a catalog image is listed again under
    // the new name (unless that is the name of a fixed image).
    void SetName(const std::string& name) override;

    QOR_DECLARE_STREAM_OVERRIDES

    // Only for a 2D image (false otherwise, nothing changed): new size, the old buffer freed
    // and the new one adopted; a null buffer gives a new uninitialised one of the raw size.
    // False, nothing changed, for a negative size or one whose pixel count overflows.
    bool SetData(unsigned char* data, int width, int height);
    // Stores a valid format (an invalid one is refused with a log line). A format that needs
    // more bytes than the buffer holds grows it, zero-filled. IT_ALPHA8 also enters the
    // name among the active catalog's alpha names.
    void SetFormat(int32_t format);

    int32_t GetFormat() const { return m_format; }
    // The format's IT_ name ("" for an unread factory image).
    const char* GetFormatName() const;
    int GetBytesPerPixel() const;
    int GetComponentsPerPixel() const;
    int GetDimension() const { return m_dimension; }
    // Bound 0 to 2; 0 outside that range.
    int GetBound(int i) const { return i >= 0 && i < 3 ? m_bound[i] : 0; }
    int GetQuantity() const { return m_quantity; }
    int GetWidth() const { return m_bound[0]; }
    int GetHeight() const { return m_bound[1]; }
    unsigned char* GetData() const { return m_data; }
    // Bytes per pixel x quantity, times six for cube formats.
    uint64_t GetRawSize() const;

    bool IsCatalogImage() const { return m_catalog; }
    // Whether the pixels in memory are current: true for images loaded or built in memory,
    // false for the targets that frame buffers render into (their mipmap levels are then
    // made from the texture, never from the memory copy).
    bool HasCpuData() const { return m_cpuData; }
    void SetCpuData(bool current) { m_cpuData = current; }
    bool GetMipmaps() const { return m_mipmaps; }
    void SetMipmaps(bool mipmaps) { m_mipmaps = mipmaps; }
    bool AllowsNPOT() const { return m_allowsNPOT; }

    bool IsDepthImage() const { return IsDepthFormat(m_format); }
    bool IsCubeImage() const { return IsCubeFormat(m_format); }
    // True when either value is 0 or not a power of two.
    static bool IsNonPowerOfTwoSize(int width, int height);
    // Brings the size of a render target to powers of two (each side on its own) unless
    // a side is 0, the current renderer can draw into rectangle textures, or keep is set.
    // Negative sides and sides above 2^30, which have no power of two in an int, stay as
    // they are. width and height may name the same variable.
    static void RoundSizeToPowerOfTwo(int& width, int& height, bool keep);
    // False for a cube image, else IsNonPowerOfTwoSize(width, height).
    bool IsNonPowerOfTwo() const;

    // Rescales channels x width x height values (floats, or bytes read as b / 255) to
    // newWidth x newHeight, first along the width, then along the height, each pass only
    // when that size changes: a reduction averages the source over each output interval,
    // an enlargement interpolates linearly. The result holds floats, or bytes (255 above 1,
    // 0 below 0, else v x 255 truncated). The caller owns both buffers. False, writing
    // nothing, for a null buffer or a size or channel count below 1.
    static bool Resample(int channels, int width, int height, bool sourceIsFloat,
                         const void* source, int newWidth, int newHeight, bool resultIsFloat,
                         void* result);

    // The native image file (ImageFile.cpp). Save writes a catalog image; false for a private
    // image (not written), an empty name or a file that cannot be written completely.
    bool Save(const char* fileName) const;
    // Parses a native image file held in memory into a new catalog image named name; null
    // for anything that is not a complete, well-formed file.
    static Image* LoadFromMemory(const char* data, uint32_t size, const std::string& name);
    // Finds an image file by name through the search directories and reads it; files that
    // are not native go to the external image loader.
    static Image* Load(const std::string& name);
    // Load for a file already found through the search directories: the image of that name
    // read from path.
    static Image* LoadFound(const std::string& name, const std::string& path);

protected:
    // The factory's image: format IT_QUANTITY, no pixels, mipmaps set.
    Image();

private:
    void Initialize(int32_t format, int dimension, int width, int height, int depth,
                    unsigned char* data, const std::string& name, bool catalog);
    // The pixel bytes as a record stores them: packed (packedSize > 0) when the stream
    // compresses and zlib makes them smaller, else raw (packedSize 0, empty buffer).
    void PackPixels(bool compress, std::unique_ptr<char[]>& packed, uint32_t& packedSize) const;

    int32_t m_format = IT_QUANTITY;
    int32_t m_dimension = 0;
    int32_t m_bound[3] = {0, 0, 0};
    int32_t m_quantity = 0;
    unsigned char* m_data = nullptr;
    bool m_catalog = false;
    bool m_cpuData = true;
    bool m_mipmaps = true;
    bool m_allowsNPOT = false;
};

}  // namespace QOR
