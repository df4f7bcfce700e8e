// TextureFont: a font whose glyphs FreeType renders into 8-bit coverage bitmaps, packed row
// by row into square or 2:1 textures (the glyph atlas) and drawn as one textured quad per
// glyph in screen space. The atlas logic is here; each back end derives a form that uploads a
// glyph into the atlas texture and draws it (UploadGlyph, DrawGlyph), and makes it through
// TextureFont::Create. A texture font also renders texts into new images (StringImage.cpp).
//
// Atlas: the first glyph of a font chooses the texture size from the largest glyph box,
// room for about a hundred glyphs of half that size (a power of two, square or twice as
// wide as high, at most MAX_ATLAS_SIDE); glyphs are placed left to right in rows with
// PADDING empty pixels around them; a row that does not fit below the previous ones starts a
// new texture of the same size. A glyph larger than a whole texture is not placed (it is
// measured and advances the pen, but draws nothing). Clearing the glyphs drops the textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "math/ColorRGBA.h"
#include "object/ObjectPointer.h"
#include "renderer/text/Font.h"

namespace QOR {

class Texture;

// A glyph of a texture font: where its bitmap went in the atlas, and the bitmap itself
// while the font keeps copies (see TextureFont::KeepsBitmaps).
class TextureGlyph : public Glyph {
public:
    explicit TextureGlyph(const FT_GlyphSlotRec_* slot);
    ~TextureGlyph() override;

    // The back end's handle of the glyph's quad; 0 until uploaded.
    uintptr_t Drawable = 0;
    // The atlas texture holding it (-1 until placed) and its top-left pixel there.
    int TextureIndex = -1;
    int AtlasX = 0, AtlasY = 0;
    // The bitmap's size and bearings in pixels (left of the pen, top above the baseline).
    int BitmapWidth = 0, BitmapRows = 0;
    int Left = 0, Top = 0;
    // Rows x width coverage bytes, top row first; empty when not kept.
    std::vector<uint8_t> Bitmap;
};

class TextureFont : public Font {
public:
    static constexpr int PADDING = 2;
    static constexpr int MAX_ATLAS_SIDE = 4096;

    // A back end's font of the renderer: the cached one of that face and style, else a new
    // Form when a font file is found for the face; null otherwise. Adds no reference.
    template <class Form>
    static TextureFont* Create(Renderer* renderer, const char* face, int size, bool bold,
                               bool italic) {
        if (TextureFont* cached = FindInCache(renderer, face, size, bold, italic)) return cached;
        const FileLookup file(face, bold, italic);
        if (!file.Found()) return nullptr;
        return KeepIfOpened(new Form(renderer, face, size, bold, italic));
    }
    // The font when FreeType opened its face; else it is deleted (its file is damaged, or
    // FreeType is not started) and the answer is null.
    static TextureFont* KeepIfOpened(TextureFont* font);
    // The cached font of the renderer and face, size and style, or null; adds no reference.
    static TextureFont* FindInCache(const Renderer* renderer, const char* face, int size, bool bold,
                                    bool italic);
    // Clears glyphs and textures of every cached texture font (a device reset).
    static void ClearCache();
    static FontCache& Cache();

    ~TextureFont() override;

    int GetFontType() const override { return FT_TEXTURE; }
    // Also drops the atlas textures.
    bool ClearGlyphs() override;
    Glyph* CreateGlyph(uint32_t glyphIndex) override;
    Glyph* CreateGlyphFrom(Font* other, uint32_t glyphIndex) override;

    // ---- Operations of the texture fonts, in this order --------------------------------
    // Starts the next atlas texture (choosing the size for the first).
    virtual bool NewGlyphTexture();
    // Places the glyph's bitmap (its coverage, rows x width bytes) in the atlas and has the
    // back end upload it; false when it was not uploaded (too large, or no renderer).
    virtual bool PlaceGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& coverage);
    // Writes the bitmap (pixels: BitmapWidth x BitmapRows RGBA, (255, 255, 255, coverage))
    // into the current atlas texture at the glyph's place and makes its quad.
    virtual bool UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) = 0;
    // Draws one glyph at the pen and moves the pen by its advance plus the kerning.
    virtual bool DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) = 0;
    // Draws a text at the current transformation; start, when given, is the pen's position
    // in window pixels (needed for clipping). Glyphs that end left of the renderer's scissor
    // rectangle are skipped; drawing stops at the first glyph past its right edge.
    virtual bool DrawTextW(const char16_t* text, const float* start);
    virtual bool DrawTextA(const char* text, const float* start);
    // The back end's scissor rectangle (x, y, width, height); false when none is set.
    virtual bool GetScissorRect(float rectangle[4]) const;

    // ---- String images (StringImage.cpp) ------------------------------------------------
    // The text drawn into a new catalog image by the renderer (a frame buffer or the back
    // buffer), or rasterised in software where that is not possible; null when a frame
    // buffer cannot be made.
    ObjectPointer<Image> CreateStringImage(const char* text, const ColorRGBA& color,
                                           const ColorRGBA& background, bool multiply, bool alpha,
                                           bool alphaFont, bool invertAlpha);
    ObjectPointer<Image> CreateStringImage(const char16_t* text, const ColorRGBA& color,
                                           const ColorRGBA& background, bool multiply, bool alpha,
                                           bool alphaFont, bool invertAlpha);
    // The software path: glyph coverage added onto the background, clamped.
    ObjectPointer<Image> RasterizeStringImage(const char* text, const ColorRGBA& color,
                                              const ColorRGBA& background, bool alpha,
                                              bool alphaFont, bool invertAlpha);
    ObjectPointer<Image> RasterizeStringImage(const char16_t* text, const ColorRGBA& color,
                                              const ColorRGBA& background, bool alpha,
                                              bool alphaFont, bool invertAlpha);

    // ---- Atlas state --------------------------------------------------------------------
    int GetTextureQuantity() const { return int(m_textures.size()); }
    Texture* GetTexture(int i) const;
    int GetCurrentTexture() const { return m_currentTexture; }
    int GetTextureWidth() const { return m_textureWidth; }
    int GetTextureHeight() const { return m_textureHeight; }
    int GetCursorX() const { return m_cursorX; }
    int GetCursorY() const { return m_cursorY; }
    int GetRowHeight() const { return m_rowHeight; }
    // Whether new glyphs keep a copy of their bitmap: not on a renderer whose profile is
    // fully accelerated while rectangle textures are missing (string images then render
    // through a frame buffer, and rasterising renders the bitmaps again).
    bool KeepsBitmaps() const;
    float GetPenX() const { return m_penX; }
    float GetPenY() const { return m_penY; }

protected:
    TextureFont(Renderer* renderer, const std::string& face, int size, bool bold, bool italic);
    // A font of a given file (see Font).
    TextureFont(Renderer* renderer, const std::string& face, int size, bool bold, bool italic,
                const std::string& filePath, int faceIndex);

    // The glyph's step (advance plus kerning, in pixels: x and y rounded, z not).
    static Vector3f GlyphStep(const TextureGlyph& glyph, const Vector3f& kerning);
    // While clipping: -1 when the text has passed the clip rectangle (stop), 0 when the glyph
    // ends left of it (skip, the pen advancing), 1 when it is drawn.
    int ClipGlyph(float stepX) const;
    // The back end deletes its glyph drawables (before the textures are dropped).
    virtual void DeleteDrawables() {}

    float m_penX = 0.0f, m_penY = 0.0f;
    bool m_clipping = false;
    float m_clip[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    template <class Char> bool DrawText(const Char* text, const float* start);
    template <class Char>
    ObjectPointer<Image> RenderStringImage(const Char* text, const ColorRGBA& color,
                                           const ColorRGBA& background, bool multiply, bool alpha,
                                           bool alphaFont, bool invertAlpha);
    template <class Char>
    ObjectPointer<Image> Rasterize(const Char* text, const ColorRGBA& color,
                                   const ColorRGBA& background, bool alpha, bool alphaFont,
                                   bool invertAlpha);
    Glyph* MakeGlyph(Font& source, uint32_t glyphIndex);
    void DropTextures();
    // The coverage of a character's glyph rendered again (for glyphs that keep no copy).
    bool RenderAgain(uint32_t code, std::vector<uint8_t>& coverage);

    std::vector<ObjectPointer<Texture>> m_textures;
    ObjectPointer<Image> m_blankImage;
    int m_currentTexture = -1;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    int m_cursorX = 0;
    int m_cursorY = 0;
    int m_rowHeight = 0;
};

}  // namespace QOR
