/*
 * Moves the pixels of six cube faces into or out of a vertical cross. Both directions share
 * Transfer, which walks the faces by CROSS_CELLS and lets a flag choose which buffer is written,
 * so the two layouts cannot drift apart. CrossToCube takes the pixel order from CROSS_FORMATS,
 * while CubeToCross derives it from the cube format. Each returns a new buffer that the caller
 * frees with delete[], or null for input it does not handle.
 */
#include "media/CubeCross.h"

#include <algorithm>
#include <cstring>

#include "graphics/Image.h"

namespace QOR {

namespace {

// Column and row count whole faces, not pixels; Transfer multiplies them by the side.
struct CrossCell {
    int column;
    int row;
    bool turned;
};
constexpr CrossCell CROSS_CELLS[6] = {{2, 2, true},  {0, 2, true},  {1, 3, false},
                                      {1, 1, false}, {1, 0, false}, {1, 2, true}};

// How the bytes of one pixel are copied.
enum class PixelOrder {
    KEEP,
    REVERSE_BYTES,
    REVERSE_FLOATS
};

// The order here serves CrossToCube alone. Several cross formats may share one cube format, so the
// table cannot be read backwards.
struct CrossFormat {
    int32_t format;
    int32_t cube;
    PixelOrder importOrder;
};
constexpr CrossFormat CROSS_FORMATS[] = {
    {Image::IT_RGB888, Image::IT_CUBE_RGB888, PixelOrder::REVERSE_BYTES},
    {Image::IT_BGR888, Image::IT_CUBE_RGB888, PixelOrder::REVERSE_BYTES},
    {Image::IT_RGBA8888, Image::IT_CUBE_RGBA8888, PixelOrder::KEEP},
    {Image::IT_ARGB8888, Image::IT_CUBE_RGBA8888, PixelOrder::KEEP},
    {Image::IT_BGRA8888, Image::IT_CUBE_RGBA8888, PixelOrder::KEEP},
    {Image::IT_RGB16, Image::IT_CUBE_RGB16, PixelOrder::KEEP},
    {Image::IT_RGB32, Image::IT_CUBE_RGB32, PixelOrder::KEEP},
    {Image::IT_RGBA16, Image::IT_CUBE_RGBA16, PixelOrder::REVERSE_FLOATS},
    {Image::IT_RGBA32, Image::IT_CUBE_RGBA32, PixelOrder::REVERSE_FLOATS},
};

void CopyPixel(unsigned char* destination, const unsigned char* source, int bytes,
               PixelOrder order) {
    switch (order) {
        case PixelOrder::KEEP:
            std::memcpy(destination, source, size_t(bytes));
            break;
        case PixelOrder::REVERSE_BYTES:
            std::reverse_copy(source, source + bytes, destination);
            break;
        case PixelOrder::REVERSE_FLOATS:
            // Moves groups of 4 bytes without touching the order inside them: a 16-byte pixel A B
            // C D becomes D C B A. Source and destination must not overlap.
            for (int i = 0; i < bytes; i += 4)
                std::memcpy(destination + i, source + bytes - 4 - i, 4);
            break;
    }
}

// Copies every face between the faces buffer and the cross, in the direction given.
void Transfer(unsigned char* faces, unsigned char* cross, int side, int bytes, PixelOrder order,
              bool toCube) {
    const size_t crossRow = size_t(side) * 3 * size_t(bytes);
    const size_t faceBytes = size_t(side) * size_t(side) * size_t(bytes);
    for (int face = 0; face < 6; ++face) {
        const CrossCell& cell = CROSS_CELLS[face];
        unsigned char* facePixels = faces + size_t(face) * faceBytes;
        for (int y = 0; y < side; ++y) {
            // A turned cell is walked backwards in both axes. With a side of 2, pixel (0, 0) of
            // face 0 lands at column 2 * 2 + 1 = 5 and row 2 * 2 + 1 = 5, the last pixel of its
            // cell.
            const int crossY = cell.row * side + (cell.turned ? side - 1 - y : y);
            for (int x = 0; x < side; ++x) {
                const int crossX = cell.column * side + (cell.turned ? side - 1 - x : x);
                unsigned char* f =
                    facePixels + (size_t(y) * size_t(side) + size_t(x)) * size_t(bytes);
                unsigned char* c =
                    cross + size_t(crossY) * crossRow + size_t(crossX) * size_t(bytes);
                if (toCube)
                    CopyPixel(f, c, bytes, order);
                else
                    CopyPixel(c, f, bytes, order);
            }
        }
    }
}

}  // namespace

bool IsVerticalCross(int width, int height) {
    // Ruling out heights below 4 keeps the side at 1 or more; a side of 0 would pass the
    // power-of-two test below.
    if (height < 4 || height % 4 != 0) return false;
    const int side = height / 4;
    // 768 x 1024 has the side 256 and passes, as 256 & 255 is 0 and 3 * 256 is 768. A height of
    // 768 gives 192, and 192 & 191 is 128, so it fails.
    return (side & (side - 1)) == 0 && width == 3 * side;
}

int32_t CubeFormatOfCross(int32_t format) {
    for (const CrossFormat& row : CROSS_FORMATS)
        if (row.format == format) return row.cube;
    return Image::IT_QUANTITY;
}

unsigned char* CrossToCube(int32_t format, const unsigned char* cross, int side) {
    const CrossFormat* row = nullptr;
    for (const CrossFormat& candidate : CROSS_FORMATS)
        if (candidate.format == format) row = &candidate;
    // Only a format found in the table goes on to index BYTES_PER_PIXEL.
    if (!row || !cross || side < 1) return nullptr;
    const int bytes = Image::BYTES_PER_PIXEL[format];
    auto* faces = new unsigned char[size_t(side) * size_t(side) * 6 * size_t(bytes)];
    // The cast is harmless because Transfer only reads the cross when toCube is true.
    Transfer(faces, const_cast<unsigned char*>(cross), side, bytes, row->importOrder, true);
    return faces;
}

unsigned char* CubeToCross(int32_t cubeFormat, const unsigned char* faces, int side) {
    if (!faces || side < 1 || !Image::IsCubeFormat(cubeFormat)) return nullptr;
    const int bytes = Image::BYTES_PER_PIXEL[cubeFormat];
    const PixelOrder order =
        Image::IsByteFormat(cubeFormat) ? PixelOrder::REVERSE_BYTES : PixelOrder::KEEP;
    // Twelve cells, 3 across and 4 down, of side x side pixels each.
    const size_t size = size_t(side) * size_t(side) * 12 * size_t(bytes);
    // The empty parentheses zero the buffer; six of the twelve cells are never written by
    // Transfer.
    auto* cross = new unsigned char[size]();
    Transfer(const_cast<unsigned char*>(faces), cross, side, bytes, order, false);
    return cross;
}

}  // namespace QOR
