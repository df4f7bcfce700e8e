// What the fonts share in reading FreeType's glyph slots and texts: the coverage bitmap of a
// rendered glyph as rows x width bytes, and the character codes of byte and UTF-16 texts.
// Internal to the fonts (it includes FreeType's headers).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace QOR {

// How glyphs that become pixels are loaded: lightly hinted, so that horizontal stems and bars
// snap to whole pixel rows. Unhinted, a bar one pixel thick (the stroke of '-', '=', '+', '_')
// falls across two rows at half coverage and all but vanishes at interface sizes on a grey
// ground. Light hinting moves outlines up and down only; a glyph's measures (advance, box)
// are still taken from the unhinted outline, so text extents and layouts do not change.
constexpr FT_Int32 PIXEL_GLYPH_LOAD_FLAGS = FT_LOAD_TARGET_LIGHT;

// Bitmaps larger than this on either side are refused (a damaged face or an absurd size);
// outlines are measured before they are rendered, so that none is rasterised at such a size.
constexpr unsigned MAX_GLYPH_BITMAP_SIDE = 4096;

// Renders the slot (an outline is rasterised with 8-bit coverage; a slot that already holds a
// bitmap is read as it is) and copies its coverage, top row first, whatever the bitmap's row
// pitch. Grey bitmaps of other depths are scaled to 0..255 and 1-bit ones become 0 or 255.
// False, with empty coverage and zero sizes, when nothing can be rendered or read.
inline bool RenderCoverage(FT_GlyphSlot slot, std::vector<uint8_t>& coverage, int& width,
                           int& rows) {
    coverage.clear();
    width = rows = 0;
    if (!slot) return false;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        const double limit = 64.0 * MAX_GLYPH_BITMAP_SIDE;
        if (double(box.xMax) - double(box.xMin) > limit ||
            double(box.yMax) - double(box.yMin) > limit) {
            return false;
        }
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP || bitmap.width > MAX_GLYPH_BITMAP_SIDE ||
        bitmap.rows > MAX_GLYPH_BITMAP_SIDE) {
        return false;
    }
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!gray && !mono) return false;
    const unsigned w = bitmap.width, r = bitmap.rows;
    const unsigned pitch = unsigned(std::abs(bitmap.pitch));
    if (w * r != 0 && (!bitmap.buffer || pitch < (gray ? w : (w + 7) / 8))) return false;
    const unsigned levels = gray && bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    coverage.resize(size_t(w) * r);
    for (unsigned i = 0; i < r; ++i) {
        // A negative pitch stores the rows bottom first.
        const unsigned char* row =
            bitmap.buffer + size_t(bitmap.pitch >= 0 ? i : r - 1 - i) * pitch;
        if (gray && levels == 255) {
            std::copy_n(row, w, coverage.begin() + std::ptrdiff_t(size_t(i) * w));
            continue;
        }
        for (unsigned j = 0; j < w; ++j) {
            unsigned value = gray ? row[j] : ((row[j / 8] >> (7 - j % 8)) & 1) * 255;
            if (gray && levels != 255) value = std::min(value, levels) * 255 / levels;
            coverage[size_t(i) * w + j] = uint8_t(value);
        }
    }
    width = int(w);
    rows = int(r);
    return true;
}

// A measure as an int, clamped to the int range (0 for NaN): the advances and boxes of a
// damaged face can go past it.
inline int ClampToInt(double value) {
    if (!(value == value)) return 0;
    return int(std::clamp(value, -2147483648.0, 2147483647.0));
}
// A 26.6 measure in whole pixels, rounded as the pen moves: half up, then truncated.
inline float RoundedPixels(float units) { return float(ClampToInt(units / 64.0f + 0.5f)); }

// The character at c of a text: a byte as its code (byte texts are not decoded), a UTF-16
// unit, or a surrogate pair combined into the code point it stands for; GlyphUnits is the
// number of units it takes (a lone surrogate stands for itself).
inline uint32_t GlyphCode(const char* c) { return static_cast<unsigned char>(*c); }
inline int GlyphUnits(const char*) { return 1; }
inline bool IsSurrogatePair(const char16_t* c) {
    return c[0] >= 0xD800 && c[0] < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000;
}
inline uint32_t GlyphCode(const char16_t* c) {
    if (!IsSurrogatePair(c)) return c[0];
    return 0x10000 + ((uint32_t(c[0]) - 0xD800) << 10) + (uint32_t(c[1]) - 0xDC00);
}
inline int GlyphUnits(const char16_t* c) { return IsSurrogatePair(c) ? 2 : 1; }

}  // namespace QOR
