/*
 * Renders glyphs through FreeType, packs their coverage into atlas textures and draws texts
 * character by character. MakeGlyph measures and renders a glyph and passes the coverage to
 * PlaceGlyph, which finds a free place, calls NewGlyphTexture when there is none, and leaves the
 * upload to the back end's UploadGlyph. The cursor, the row height and the current texture index
 * carry the packing state from one glyph to the next. DrawText fetches each glyph with its kerning
 * and relies on the back end's DrawGlyph to move the pen.
 */
#include "renderer/text/TextureFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/Texture.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/Renderer.h"
#include "renderer/text/GlyphBitmap.h"
#include "shading/RenderingCaps.h"

namespace QOR {

// ---- TextureGlyph ---------------------------------------------------------------------------

TextureGlyph::TextureGlyph(const FT_GlyphSlotRec_* slot) : Glyph(slot) {}
TextureGlyph::~TextureGlyph() = default;

// ---- Cache ----------------------------------------------------------------------------------

FontCache& TextureFont::Cache() {
    // Allocated once and not deleted, so a font destroyed late during program exit can still
    // remove itself.
    static auto* cache = new FontCache;
    return *cache;
}

TextureFont* TextureFont::FindInCache(const Renderer* renderer, const char* face, int size,
                                      bool bold, bool italic) {
    // A null face is looked up as the empty name. The cast relies on the constructors below
    // entering nothing but texture fonts.
    return static_cast<TextureFont*>(
        Cache().Find(renderer, GetID(face ? face : "", size, bold, italic)));
}

void TextureFont::ClearCache() {
    FontCache& cache = Cache();
    for (Renderer* renderer : cache.GetRenderers()) {
        // Clearing deletes drawables and releases textures that belong to this renderer, so it has
        // to be current first. The fonts are emptied, not deleted.
        renderer->MakeCurrent(true);
        for (Font* font : cache.GetFonts(renderer)) font->ClearGlyphs();
    }
}

// ---- Construction ---------------------------------------------------------------------------

TextureFont::TextureFont(Renderer* renderer, const std::string& face, int size, bool bold,
                         bool italic)
    : Font(renderer, face, size, bold, italic) {
    Cache().Insert(this);
}

TextureFont::TextureFont(Renderer* renderer, const std::string& face, int size, bool bold,
                         bool italic, const std::string& filePath, int faceIndex)
    : Font(renderer, face, size, bold, italic, filePath, faceIndex) {
    Cache().Insert(this);
}

TextureFont* TextureFont::KeepIfOpened(TextureFont* font) {
    // The constructor has already entered the font in the cache; deleting it runs the destructor,
    // which takes it out again, so a later lookup does not find a font without a face.
    if (font && !font->HasFace()) {
        delete font;
        return nullptr;
    }
    return font;
}

TextureFont::~TextureFont() {
    // The derived part is already destroyed here, so a call to DeleteDrawables would reach just
    // the empty version of this class. A back end has to delete its drawables in its own
    // destructor.
    DropTextures();
    Cache().Remove(this);
}

Texture* TextureFont::GetTexture(int i) const {
    // The range check also covers -1, the current index before the first atlas exists.
    return i >= 0 && i < GetTextureQuantity() ? m_textures[size_t(i)].Get() : nullptr;
}

void TextureFont::DropTextures() {
    // A width of 0 makes the next NewGlyphTexture choose the size anew. The blank image is kept on
    // purpose: it can serve again if the size comes out the same.
    m_textures.clear();
    m_currentTexture = -1;
    m_textureWidth = m_textureHeight = 0;
    m_cursorX = m_cursorY = m_rowHeight = 0;
}

bool TextureFont::ClearGlyphs() {
    // The drawables go first, while the glyphs holding their handles and the textures they use
    // still exist.
    DeleteDrawables();
    DropTextures();
    return Font::ClearGlyphs();
}

bool TextureFont::KeepsBitmaps() const {
    const Renderer* renderer = GetRenderer();
    // Without a renderer or its capabilities the answer is true, so bitmaps are kept.
    const bool full = renderer && renderer->GetCaps() && renderer->GetCaps()->IsAtLeastFull();
    return !(full && !Renderer::SupportsRectTextures());
}

// ---- Glyphs ---------------------------------------------------------------------------------

Glyph* TextureFont::CreateGlyph(uint32_t glyphIndex) { return MakeGlyph(*this, glyphIndex); }

Glyph* TextureFont::CreateGlyphFrom(Font* other, uint32_t glyphIndex) {
    if (!other || other->GetFontType() != FT_TEXTURE) return nullptr;
    return MakeGlyph(*other, glyphIndex);
}

// The source gives the face, while the atlas and the choice of keeping bitmaps are this font's.
// Null means the glyph could not be loaded at all; a glyph that loads but cannot be rendered or
// placed is still returned, so that its advance counts.
Glyph* TextureFont::MakeGlyph(Font& source, uint32_t glyphIndex) {
    FT_Face face = source.GetFace();
    if (!face || FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING) != 0) return nullptr;
    // The measures are the design's; the pixels come from the hinted outline.
    auto* glyph = new TextureGlyph(face->glyph);
    // This load overwrites the face's glyph slot, so the measures had to be copied into the glyph
    // before it.
    if (FT_Load_Glyph(face, glyphIndex, PIXEL_GLYPH_LOAD_FLAGS) != 0) {
        PlaceGlyph(glyph, {});
        return glyph;
    }
    std::vector<uint8_t> coverage;
    if (RenderCoverage(face->glyph, coverage, glyph->BitmapWidth, glyph->BitmapRows)) {
        glyph->Left = face->glyph->bitmap_left;
        glyph->Top = face->glyph->bitmap_top;
        if (KeepsBitmaps()) {
            glyph->Bitmap = std::move(coverage);
            // The coverage was moved from, so the glyph's own copy is passed on.
            PlaceGlyph(glyph, glyph->Bitmap);
            return glyph;
        }
    }
    PlaceGlyph(glyph, coverage);
    return glyph;
}

// ---- Atlas ----------------------------------------------------------------------------------

namespace {

// The catalog finds images by name alone, so format, size and the presence of data are checked
// before one is used.
bool IsBlankImage(const Image* image, int width, int height) {
    return image && image->GetFormat() == Image::IT_RGBA8888 && image->GetWidth() == width &&
           image->GetHeight() == height && image->GetData();
}

}  // namespace

bool TextureFont::NewGlyphTexture() {
    if (m_textureWidth == 0) {
        // Room for a hundred glyphs of half the largest size.
        // (A damaged face may give sizes that are negative or not numbers: no room of its own.)
        const Vector2f largest = GetMaxGlyphSize();
        // The comparison is false for a value that is not a number, which therefore gives 0 like a
        // negative one. The upper limit keeps the area finite.
        const auto half = [](float side) {
            return side > 0.0f ? 0.5 * std::min(double(side), double(MAX_ATLAS_SIDE)) : 0.0;
        };
        const double area = 100.0 * (half(largest.x) + PADDING) * (half(largest.y) + PADDING);
        const int exponent = std::clamp(int(std::floor(std::log2(std::sqrt(area)))), 0, 12);
        // g is the largest power of two whose square fits in the area, up to 4096; doubling the
        // width and then perhaps the height covers the rest. A largest box of 20 x 20 gives 100 *
        // 12 * 12 = 14400, so g = 64 and both sides double to 128. An empty box gives 400, g = 16
        // and a 32 x 16 texture.
        const double g = std::ldexp(1.0, exponent), m = g * g;
        int width = int(g), height = int(g);
        if (area >= m) width *= 2;
        if (area >= 2.0 * m) height *= 2;
        m_textureWidth = std::min(width, MAX_ATLAS_SIDE);
        m_textureHeight = std::min(height, MAX_ATLAS_SIDE);
    }
    // The blank image of that size: the font's own from an earlier atlas, else the one another
    // font entered in the active catalog, else a new one.
    char blankName[64];
    std::snprintf(blankName, sizeof blankName, "FontImageBlank_%d_%d", m_textureWidth,
                  m_textureHeight);
    if (!IsBlankImage(m_blankImage.Get(), m_textureWidth, m_textureHeight)) {
        ImageCatalog* catalog = ImageCatalog::GetActive();
        Image* listed = catalog ? catalog->Find(blankName, true) : nullptr;
        m_blankImage = IsBlankImage(listed, m_textureWidth, m_textureHeight) ? listed : nullptr;
    }
    if (!m_blankImage) {
        const size_t pixels = size_t(m_textureWidth) * size_t(m_textureHeight);
        auto* data = new unsigned char[4 * pixels];
        // White with zero alpha: uploaded glyphs are white too, so coverage in the alpha channel
        // is the sole difference.
        for (size_t i = 0; i < pixels; ++i) {
            data[4 * i] = data[4 * i + 1] = data[4 * i + 2] = 255;
            data[4 * i + 3] = 0;
        }
        m_blankImage = new Image(Image::IT_RGBA8888, m_textureWidth, m_textureHeight, data,
                                 blankName, true, !Renderer::SupportsRectTextures());
    }
    // Raised before the texture is appended, so the index matches its position in m_textures.
    ++m_currentTexture;
    m_cursorX = m_cursorY = PADDING;
    m_rowHeight = 0;

    char name[64];
    std::snprintf(name, sizeof name, "TextureFont_%p_%d", static_cast<void*>(this),
                  m_currentTexture);
    ObjectPointer<Texture> texture = new Texture(name, m_blankImage.Get());
    texture->SetFilterType(Texture::NEAREST);
    texture->SetAnisotropicLevel(Texture::OFF);
    texture->SetWrapType(0, Texture::CLAMP_EDGE);
    texture->SetWrapType(1, Texture::CLAMP_EDGE);
    if (Renderer* renderer = GetRenderer()) renderer->LoadTexture(texture);
    m_textures.push_back(texture);
    return true;
}

bool TextureFont::PlaceGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& coverage) {
    if (!glyph) return false;
    const int w = glyph->BitmapWidth, r = glyph->BitmapRows;
    if (m_textures.empty()) NewGlyphTexture();
    // Tested before the cursor moves: an oversized glyph keeps TextureIndex -1 and uses up no
    // room. It also guarantees that a glyph fits at the start of a fresh texture.
    if (w + 2 * PADDING > m_textureWidth || r + 2 * PADDING > m_textureHeight) return false;
    // In a texture 128 wide, a glyph of width 20 still fits at cursor 106 (106 + 20 + 2 = 128) but
    // wraps at 107. The next row starts below the tallest glyph of the old one.
    if (m_textureWidth < w + m_cursorX + PADDING) {
        m_cursorY += PADDING + m_rowHeight;
        m_cursorX = PADDING;
        m_rowHeight = r;
    }
    // Also a tall glyph late in a row must fit below.
    if (m_textureHeight < PADDING + m_cursorY + r) NewGlyphTexture();
    glyph->TextureIndex = m_currentTexture;
    glyph->AtlasX = m_cursorX;
    glyph->AtlasY = m_cursorY;

    bool uploaded = false;
    if (Renderer* renderer = GetRenderer()) {
        // All bytes start at 255 and just the alpha bytes are replaced by the coverage.
        std::vector<uint8_t> pixels(4 * coverage.size(), 255);
        for (size_t i = 0; i < coverage.size(); ++i) pixels[4 * i + 3] = coverage[i];
        CurrentRenderer current(renderer);
        renderer->EnableTexture(m_textures[size_t(m_currentTexture)]);
        uploaded = UploadGlyph(glyph, pixels);
        current.Restore();
    }
    // The place stays taken even when nothing was uploaded, so later glyphs do not depend on the
    // result.
    m_cursorX += PADDING + w;
    m_rowHeight = std::max(m_rowHeight, r);
    return uploaded;
}

// ---- Drawing --------------------------------------------------------------------------------

Vector3f TextureFont::GlyphStep(const TextureGlyph& glyph, const Vector3f& kerning) {
    // Kerning is added before rounding, so the sum is rounded once: an advance of 420 and a
    // kerning of -30 make 390 / 64 = 6.09, thus 6 pixels, where rounding them apart would give 7.
    return Vector3f(RoundedPixels(glyph.Advance.x + kerning.x),
                    RoundedPixels(glyph.Advance.y + kerning.y),
                    (glyph.Advance.z + kerning.z) / 64.0f);
}

// Clips horizontally, by the step and not by the bitmap's width. With a rectangle from x = 100 and
// 50 wide, a pen at 151 stops the text, a pen at 80 with a step of 15 skips the glyph, and a pen
// at 150 still draws.
int TextureFont::ClipGlyph(float stepX) const {
    if (!m_clipping) return 1;
    if (m_clip[0] + m_clip[2] < m_penX) return -1;
    if (m_clip[0] > m_penX + stepX) return 0;
    return 1;
}

// Without an override no text is clipped.
bool TextureFont::GetScissorRect(float[4]) const { return false; }

template <class Char> bool TextureFont::DrawText(const Char* text, const float* start) {
    m_clipping = GetScissorRect(m_clip);
    if (start) {
        m_penX = start[0];
        m_penY = start[1];
    }
    // Characters may take several units, so the walk advances by GlyphUnits. For the last
    // character, next is read from the terminator. A null text draws nothing and still succeeds.
    for (const Char* c = text; c && *c; c += GlyphUnits(c)) {
        const uint32_t code = GlyphCode(c), next = GlyphCode(c + GlyphUnits(c));
        auto* glyph = static_cast<TextureGlyph*>(GetGlyph(code));
        // A character without a glyph does not move the pen.
        if (!glyph) continue;
        // Once the text has passed the clip rectangle every later glyph has too.
        if (!DrawGlyph(glyph, GetKerning(GetCharIndex(code), GetCharIndex(next)))) break;
    }
    // Reset so that the next text without a start begins at 0 and direct DrawGlyph calls are not
    // clipped by an old rectangle.
    m_clipping = false;
    m_penX = m_penY = 0.0f;
    return true;
}

bool TextureFont::DrawTextW(const char16_t* text, const float* start) {
    return DrawText(text, start);
}

bool TextureFont::DrawTextA(const char* text, const float* start) { return DrawText(text, start); }

}  // namespace QOR
