// The renderer's font pair and text measurement: a texture font for screen text and a vector
// font for text geometry, created through the process-wide font caches. The back ends differ
// only in the texture font they make (CreateTextureFont).
#include <utility>

#include "renderer/Renderer.h"
#include "renderer/text/TextureFont.h"
#include "renderer/text/VectorFont.h"

namespace QOR {

namespace {

// Measures with a texture unit chosen: measuring may create glyphs, which are uploaded.
template <class Char>
Vector3f MeasureWith(Renderer& renderer, Font* font, const Char* text,
                     std::vector<float>* advances) {
    // With no font, the extent is zero and the advances are emptied, so a caller never reads
    // widths left from an earlier measurement.
    if (!font) {
        if (advances) advances->clear();
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    const int unit = renderer.GetTextureUnit();
    // Unit 0 is chosen only for a texture font while no unit is set (a negative value); a unit
    // that the caller has already chosen stays in use.
    const bool chooseUnit = font->GetFontType() == Font::FT_TEXTURE && unit < 0;
    if (chooseUnit) renderer.SetTextureUnit(0);
    const Vector3f extent = font->GetTextExtent(text, advances);
    // Puts the negative value back, so that measuring leaves the renderer's choice of unit as it
    // found it.
    if (chooseUnit) renderer.SetTextureUnit(unit);
    return extent;
}

}  // namespace

// Replaces one font of the pair; every type other than FT_TEXTURE lands in the vector slot. The
// new font gains its reference before the old one loses its own, so storing the font that is
// already there cannot destroy it. A null font just empties the slot.
void Renderer::StoreFont(int fontType, Font* font) {
    Font*& slot = fontType == Font::FT_TEXTURE ? m_textureFont : m_vectorFont;
    if (font) font->IncrementReferences();
    if (Font* old = std::exchange(slot, font)) old->DecrementReferences();
}

// Empties both slots and has the font cache forget this renderer. The order depends on the device:
// while it lives, the pair lets go first and the cache follows.
void Renderer::ReleaseFonts(bool deviceAlive) {
    // Without the device, the fonts are detached before the pair lets them go.
    if (!deviceAlive) FontCache::ForgetRenderer(this, false);
    StoreFont(Font::FT_TEXTURE, nullptr);
    StoreFont(Font::FT_VECTOR, nullptr);
    if (deviceAlive) FontCache::ForgetRenderer(this, true);
}

Font* Renderer::CreateVectorFont(const char* face, int size, bool bold, bool italic) {
    return VectorFont::Create(this, face, size, bold, italic);
}

// Picks the creation method by type and answers null for an unknown one. The result is not put in
// the pair; that is left to StoreFont.
Font* Renderer::CreateFontByType(int type, const char* face, int size, bool bold, bool italic) {
    switch (type) {
        case Font::FT_TEXTURE:
            return CreateTextureFont(face, size, bold, italic);
        case Font::FT_VECTOR:
            return CreateVectorFont(face, size, bold, italic);
        default:
            return nullptr;
    }
}

// Hands out the pair's font without adding a reference, so the pointer may go stale once the slot
// is replaced or released.
Font* Renderer::GetFont(int fontType) {
    switch (fontType) {
        case Font::FT_TEXTURE:
            return m_textureFont;
        case Font::FT_VECTOR:
            return m_vectorFont;
        default:
            return nullptr;
    }
}

// Changes the face, size or style of one font of the pair. A null face keeps the current face and
// a size of 0 the current size, while bold and italic always apply. A new face or style needs a
// new font; a new size alone is set on the existing one.
bool Renderer::SetFont(int fontType, const char* face, int size, bool bold, bool italic) {
    Font* font = fontType == Font::FT_TEXTURE ? m_textureFont : m_vectorFont;
    auto* vector = static_cast<VectorFont*>(m_vectorFont);
    const std::string current = font ? font->GetFaceName() : std::string();
    const int currentSize = font ? font->GetSize() : 0;
    const bool currentBold = font && font->GetBold(), currentItalic = font && font->GetItalic();
    // Scale and curve steps are read up front, because storing the new font may destroy the old
    // one that holds them.
    const Vector3f scale = vector ? vector->GetScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const int steps = vector ? vector->GetCurveSteps() : VectorFont::DEFAULT_CURVE_STEPS;
    if (size == 0) size = currentSize;

    std::string wanted;
    bool replace;
    if (face) {
        wanted = face;
        replace = wanted != current || bold != currentBold || italic != currentItalic;
    } else {
        // Without a face given there must be a current one to keep, so an empty slot fails here.
        if (current.empty()) return false;
        wanted = current;
        replace = bold != currentBold || italic != currentItalic;
    }
    if (replace) {
        if (fontType == Font::FT_VECTOR) {
            auto* made =
                static_cast<VectorFont*>(CreateVectorFont(wanted.c_str(), size, bold, italic));
            // The result is stored even when it is null, so a failed creation leaves the slot
            // empty and the former font released.
            StoreFont(Font::FT_VECTOR, made);
            if (!made) return false;
            // A new vector font knows nothing of its predecessor's settings, so both are carried
            // over.
            made->SetCurveSteps(steps);
            made->SetScale(scale);
            return true;
        }
        if (fontType == Font::FT_TEXTURE) {
            Font* made = CreateTextureFont(wanted.c_str(), size, bold, italic);
            StoreFont(Font::FT_TEXTURE, made);
            return made != nullptr;
        }
        return false;
    }
    // Face and style match here. Going from size 12 to 16 therefore resizes the font in place
    // instead of making another.
    if (size != currentSize) return SetFontSize(fontType, size);
    return true;
}

bool Renderer::SetFontSize(int fontType, int size) {
    Font* font = fontType == Font::FT_TEXTURE ? m_textureFont : m_vectorFont;
    if (!font) return false;
    if (size == font->GetSize()) return true;
    return font->SetSize(size, true, 72);
}

// Selects a character map by its index and sets the encoding that belongs to it. With three maps,
// 0 to 2 are accepted; other indexes and an empty slot give false.
bool Renderer::SetFontMap(int fontType, int map) {
    Font* font = fontType == Font::FT_TEXTURE ? m_textureFont : m_vectorFont;
    if (!font || map < 0 || map >= font->GetMapQuantity()) return false;
    return font->SetEncoding(font->GetMapEncoding(map), true);
}

// The cast is unchecked, so the vector slot must hold nothing but a VectorFont; StoreFont accepts
// a plain Font and does not test this.
bool Renderer::SetVectorFontScale(const Vector3f& scale) {
    if (!m_vectorFont) return false;
    return static_cast<VectorFont*>(m_vectorFont)->SetScale(scale);
}

// Changes the curve steps by making the font anew, since glyphs already made keep their outlines.
// An equal count returns early and keeps the glyphs.
bool Renderer::SetVectorFontCurveSteps(int steps) {
    auto* vector = static_cast<VectorFont*>(m_vectorFont);
    if (steps <= 0 || !vector) return false;
    if (vector->GetCurveSteps() == steps) return true;
    if (vector->GetFaceName().empty()) return false;
    // Face, style, size and scale are copied out because the font may be gone after the slot is
    // emptied.
    const std::string face = vector->GetFaceName();
    const bool bold = vector->GetBold(), italic = vector->GetItalic();
    const int size = vector->GetSize();
    const Vector3f scale = vector->GetScale();
    // The slot is emptied before the creation; otherwise the pair's own reference would keep the
    // old font in the cache, and the cache would answer it again.
    StoreFont(Font::FT_VECTOR, nullptr);
    // The cache answers the same font while others hold it; its glyphs made so far keep the
    // outlines of the old count.
    auto* made = static_cast<VectorFont*>(CreateVectorFont(face.c_str(), size, bold, italic));
    StoreFont(Font::FT_VECTOR, made);
    if (!made) return false;
    made->SetScale(scale);
    return made->SetCurveSteps(steps);
}

Geometry* Renderer::CreateTextGeometry(const char* text, const Attributes& attributes, int mode,
                                       bool backFaces, float depth, float bevel) {
    if (!m_vectorFont) return nullptr;
    return static_cast<VectorFont*>(m_vectorFont)
        ->CreateTextGeometry(text, attributes, mode, backFaces, depth, bevel);
}

Vector3f Renderer::GetTextExtentW(Font* font, const char16_t* text, std::vector<float>* advances) {
    return MeasureWith(*this, font, text, advances);
}

Vector3f Renderer::GetTextExtentA(Font* font, const char* text, std::vector<float>* advances) {
    return MeasureWith(*this, font, text, advances);
}

// An unknown type or an empty slot gives a null font, which measures as zero with the advances
// cleared.
Vector3f Renderer::GetTextExtentByTypeW(int fontType, const char16_t* text,
                                        std::vector<float>* advances) {
    return GetTextExtentW(GetFont(fontType), text, advances);
}

Vector3f Renderer::GetTextExtentByTypeA(int fontType, const char* text,
                                        std::vector<float>* advances) {
    return GetTextExtentA(GetFont(fontType), text, advances);
}

// Packs three heights into one vector: x is the largest glyph height, y the descender and z the
// ascender. Without a font all three are zero.
Vector3f Renderer::GetFontHeight(Font* font) {
    if (!font) return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(font->GetMaxGlyphSize().y, font->GetDescender(), font->GetAscender());
}

Vector3f Renderer::GetFontHeightByType(int fontType) { return GetFontHeight(GetFont(fontType)); }

}  // namespace QOR
