/*
 * Opens FreeType faces for fonts, keeps their size, character map and kerning, measures texts and
 * finds fonts by renderer. FreeType must be started before a font is constructed, or the font gets
 * no face. A character code goes through the active map to a glyph index and then to a glyph
 * cached by code; codes the face lacks go to fallback fonts shared by the process. A shared
 * generation number lets GetFace refuse faces that a stop of FreeType has closed. When a renderer
 * goes, its fonts leave the caches and fallback lists before one is deleted.
 */
#include "renderer/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "platform/FontFiles.h"
#include "renderer/Renderer.h"
#include "renderer/text/GlyphBitmap.h"
#include "renderer/text/TextureFont.h"
#include "renderer/text/VectorFont.h"
#include "system/System.h"

namespace QOR {

namespace {

FT_Library g_library = nullptr;
// Counts the stops of FreeType: faces opened before the last stop were closed by it.
uint32_t g_generation = 0;

// Large Unicode faces asked, in this order, for characters a face lacks.
constexpr const char* FALLBACK_FACES[] = {
    "Arial Unicode", "Meiryo", "Microsoft YaHei", "MingLiu", "FangSong", "MS PMincho", "MS Mincho"};

// The fallback fonts, made once at the first missing character. Never destroyed, so that
// fonts deleted by static destructors still find them.
struct Fallbacks {
    // Stays set even when no face could be made, so that a failed attempt is not repeated at the
    // next missing character.
    bool made = false;
    // Both lists keep the order of FALLBACK_FACES, which is the order of preference in
    // FindFallback. They add no reference; a font takes itself out in its destructor.
    std::vector<Font*> texture;
    std::vector<Font*> vector;
};
Fallbacks& FallbackFonts() {
    static auto* fallbacks = new Fallbacks;
    return *fallbacks;
}

// The fallbacks take the renderer, size and style of the font that first lacked a character, and
// other fonts then share them.
void MakeFallbackFonts(const Font& font) {
    Fallbacks& fallbacks = FallbackFonts();
    // Set before the fonts are made, so that a missing character met meanwhile cannot start this
    // again.
    fallbacks.made = true;
    Renderer* renderer = font.GetRenderer();
    if (!renderer) return;
    for (const char* face : FALLBACK_FACES) {
        if (Font* made =
                renderer->CreateTextureFont(face, font.GetSize(), font.GetBold(), font.GetItalic()))
            fallbacks.texture.push_back(made);
        if (Font* made =
                renderer->CreateVectorFont(face, font.GetSize(), font.GetBold(), font.GetItalic()))
            fallbacks.vector.push_back(made);
    }
}

}  // namespace

// ---- Glyph ----------------------------------------------------------------------------------

Glyph::Glyph(const FT_GlyphSlotRec_* slot) {
    if (!slot) return;
    Advance = Vector3f(float(slot->advance.x), float(slot->advance.y), 0.0f);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        // The control box encloses the outline's control points as well, so it can be larger than
        // the exact bounds of the curves, but it needs no curve to be solved.
        FT_Outline_Get_CBox(const_cast<FT_Outline*>(&slot->outline), &box);
        X = float(box.xMin);
        Y = float(box.yMin);
        Width = float(box.xMax - box.xMin);
        Height = float(box.yMax - box.yMin);
    } else {
        X = float(slot->metrics.horiBearingX);
        // The bearing is the top edge above the baseline, so the height is taken off to get the
        // bottom edge: a bearing of 640 and a height of 768 give -128, two pixels below the
        // baseline.
        Y = float(slot->metrics.horiBearingY - slot->metrics.height);
        Width = float(slot->metrics.width);
        Height = float(slot->metrics.height);
    }
}

Glyph::~Glyph() = default;

// ---- GlyphMap -------------------------------------------------------------------------------

GlyphMap::~GlyphMap() = default;

// Whatever this finds is stored under the code asked for, a fallback's glyph or the missing-glyph
// glyph included, and stands until Clear.
Glyph* GlyphMap::Get(uint32_t code, Font* font) {
    if (!font || !font->HasFace()) return nullptr;
    if (code < LATIN && m_latinKnown[code]) return m_latin[code];
    const auto found = m_glyphs.find(code);
    if (found != m_glyphs.end()) {
        if (code < LATIN) {
            m_latin[code] = found->second.get();
            m_latinKnown.set(code);
        }
        return found->second.get();
    }

    Glyph* glyph = nullptr;
    // Index 0 means that the active map lacks the character.
    if (const uint32_t index = font->GetCharIndex(code)) {
        glyph = font->CreateGlyph(index);
    } else {
        if (!FallbackFonts().made) MakeFallbackFonts(*font);
        uint32_t sourceIndex = 0;
        Font* source = font->FindFallback(code, sourceIndex);
        // The font itself makes the glyph from the fallback's face, so the result is of this
        // font's own glyph class and lives in its map.
        glyph = source ? font->CreateGlyphFrom(source, sourceIndex) : font->CreateGlyph(0);
    }
    // The map owns the glyph and the Latin table borrows the pointer, so the two must be filled
    // and cleared together.
    m_glyphs[code].reset(glyph);
    if (code < LATIN) {
        m_latin[code] = glyph;
        m_latinKnown.set(code);
    }
    return glyph;
}

Font* Font::FindFallback(uint32_t code, uint32_t& glyphIndex) const {
    const Fallbacks& fallbacks = FallbackFonts();
    for (Font* candidate : GetFontType() != FT_TEXTURE ? fallbacks.vector : fallbacks.texture) {
        // A fallback font can itself lack a character and come here; it has already looked in its
        // own map.
        if (candidate == this || !candidate->HasFace()) continue;
        if ((glyphIndex = candidate->GetCharIndex(code)) != 0) return candidate;
    }
    glyphIndex = 0;
    return nullptr;
}

// ---- FreeType -------------------------------------------------------------------------------

bool Font::InitializeFreeType() {
    if (g_library) return true;
    // Goes through a local, so that g_library stays null after a failed start.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        System::LogFunction("Font: FreeType cannot be started\n");
        return false;
    }
    g_library = library;
    return true;
}

bool Font::TerminateFreeType() {
    if (!g_library) return true;
    if (FT_Done_FreeType(g_library) == 0) {
        g_library = nullptr;
        // Makes the face pointers of existing fonts stale: a font opened in generation 0 has no
        // face in generation 1, even after FreeType is started again.
        ++g_generation;
    }
    return true;
}

FT_FaceRec_* Font::GetFace() const {
    return g_library && m_generation == g_generation ? m_face : nullptr;
}

bool Font::IsFreeTypeStarted() { return g_library != nullptr; }

// ---- Construction ---------------------------------------------------------------------------

namespace {

// The file that the outermost living FileLookup of this thread found.
struct LookedUpFile {
    // Null when nothing is held. It is compared with the address of a dying FileLookup, never
    // followed.
    const Font::FileLookup* owner = nullptr;
    std::string face;
    bool bold = false, italic = false;
    Platform::FontFileMatch match;

    bool Holds(const std::string& name, bool wantBold, bool wantItalic) const {
        return owner && face == name && bold == wantBold && italic == wantItalic;
    }
};
thread_local LookedUpFile t_lookedUp;

}  // namespace

Font::FileLookup::FileLookup(const char* face, bool bold, bool italic) {
    if (!face) return;
    // A lookup inside another one for the same face and style reuses its file and does not become
    // the owner, so its end leaves the file in place.
    if (t_lookedUp.Holds(face, bold, italic)) {
        m_found = true;
        return;
    }
    Platform::FontFileMatch match;
    m_found = Platform::FindFontFile(face, bold, italic, match);
    // The first successful lookup keeps the place. An inner lookup of another face reports its
    // result without storing it, and fonts made for that face search again.
    if (m_found && !t_lookedUp.owner) t_lookedUp = {this, face, bold, italic, std::move(match)};
}

Font::FileLookup::~FileLookup() {
    if (t_lookedUp.owner == this) t_lookedUp = LookedUpFile();
}

Font::Font(Renderer* renderer, const std::string& face, int size, bool bold, bool italic)
    : m_renderer(renderer), m_faceName(face), m_bold(bold), m_italic(italic) {
    // A font without a face keeps size 0 and answers measures with zeros.
    if (!g_library) return;
    Platform::FontFileMatch file;
    if (t_lookedUp.Holds(face, bold, italic)) {
        file = t_lookedUp.match;
    } else if (!Platform::FindFontFile(face, bold, italic, file)) {
        System::LogFunction("Font: no font file for the face \"%s\"\n", face.c_str());
        return;
    }
    OpenFace(file.path, file.index, size);
}

Font::Font(Renderer* renderer, const std::string& face, int size, bool bold, bool italic,
           const std::string& filePath, int faceIndex)
    : m_renderer(renderer), m_faceName(face), m_bold(bold), m_italic(italic) {
    if (g_library) OpenFace(filePath, faceIndex, size);
}

void Font::OpenFace(const std::string& filePath, int faceIndex, int size) {
    FT_Face opened = nullptr;
    if (FT_New_Face(g_library, filePath.c_str(), faceIndex, &opened) != 0) {
        System::LogFunction("Font: FreeType cannot open \"%s\"\n", filePath.c_str());
        return;
    }
    m_face = opened;
    // Must be set together with m_face, since GetFace returns the face just while this equals the
    // current generation.
    m_generation = g_generation;
    m_filePath = filePath;
    m_glyphCount = int(opened->num_glyphs);
    m_hasKerning = FT_HAS_KERNING(opened);
    for (int i = 0; i < opened->num_charmaps; ++i)
        m_encodings.push_back(uint32_t(opened->charmaps[i]->encoding));
    if (opened->charmap) {
        m_encoding = uint32_t(opened->charmap->encoding);
    } else if (opened->num_charmaps > 0) {
        // FreeType selected no map on opening, so the first one serves GetCharIndex. The encoding
        // stays 0 unless the Unicode selection below succeeds.
        FT_Set_Charmap(opened, opened->charmaps[0]);
    }
    // At 72 dpi a point is a pixel: size 12 becomes 768 in 26.6 units, an em of 12 pixels. A size
    // out of range or refused leaves m_size at 0.
    if (size >= MIN_SIZE && size <= MAX_SIZE &&
        FT_Set_Char_Size(opened, 0, FT_F26Dot6(size) * 64, 72, 72) == 0) {
        m_size = size;
    }
    if (m_encoding != ENCODING_UNICODE)
        m_encoding = FT_Select_Charmap(opened, FT_ENCODING_UNICODE) == 0 ? ENCODING_UNICODE : 0;
}

Font::~Font() {
    // A fallback font may be deleted when someone who held it lets it go.
    Fallbacks& fallbacks = FallbackFonts();
    // Leaves the lists first, so that FindFallback cannot hand out a font that is being destroyed.
    std::erase(fallbacks.texture, this);
    std::erase(fallbacks.vector, this);
    ReleaseScript();
    // Left to the member's own destructor, the glyphs would outlive the face closed below.
    m_glyphs.Clear();
    // (A stop of FreeType closed the faces it had.)
    if (FT_Face face = GetFace()) FT_Done_Face(face);
    m_face = nullptr;
}

void Font::DecrementReferences() {
    // A release at count 0 does nothing, so a font that was never held is not deleted here. The
    // caller must not touch the font after the last release.
    if (m_references > 0 && --m_references == 0) delete this;
}

std::string Font::GetID(const std::string& face, int size, bool bold, bool italic) {
    // Face "Sans" at size 12, bold and upright, gives "Sans,12,true,false".
    char id[256];
    std::snprintf(id, sizeof id, "%s,%u,%s,%s", face.c_str(), unsigned(size),
                  bold ? "true" : "false", italic ? "true" : "false");
    return id;
}

// ---- Size and character maps ----------------------------------------------------------------

bool Font::ClearGlyphs() {
    m_glyphs.Clear();
    return true;
}

bool Font::SetSize(int size, bool clearGlyphs, int dpi) {
    if (size == m_size) return true;
    // Kept pairs are measured at the old size. Dropping them before the checks is harmless on
    // failure, as they are asked for again when needed.
    m_asciiKerning.clear();
    const FT_Face face = GetFace();
    if (!face || size < MIN_SIZE || size > MAX_SIZE || dpi < 1) return false;
    // The dpi scales points to pixels: size 12 at 144 dpi gives an em of 24 pixels.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, FT_UInt(dpi), FT_UInt(dpi)) != 0)
        return false;
    m_size = size;
    // Without clearing, glyphs already cached keep the measures of the old size beside new ones
    // made at the new size.
    return clearGlyphs ? ClearGlyphs() : true;
}

bool Font::SetEncoding(uint32_t encoding, bool clearGlyphs) {
    if (encoding == m_encoding) return true;
    m_asciiKerning.clear();
    // Glyphs are cached by character code, and a code can mean another glyph under another map.
    if (clearGlyphs) ClearGlyphs();
    const FT_Face face = GetFace();
    if (!face || FT_Select_Charmap(face, FT_Encoding(encoding)) != 0) {
        // With 0 here, a later call with a nonzero encoding is not mistaken for the current one
        // and tries the selection again.
        m_encoding = 0;
        return false;
    }
    m_encoding = encoding;
    return true;
}

bool Font::SetMap(int index) {
    if (index < 0 || index >= GetMapQuantity()) return false;
    const uint32_t encoding = m_encodings[size_t(index)];
    if (encoding == m_encoding) return true;
    ClearGlyphs();
    // The glyphs are already cleared, so SetEncoding is told not to do it. A map whose encoding is
    // current returns earlier and keeps them.
    return SetEncoding(encoding, false);
}

uint32_t Font::GetMapEncoding(int index) const {
    return index >= 0 && index < GetMapQuantity() ? m_encodings[size_t(index)] : 0;
}

// ---- Measures -------------------------------------------------------------------------------

Vector3f Font::GetKerning(uint32_t left, uint32_t right) const {
    FT_Vector kerning{0, 0};
    const FT_Face face = GetFace();
    if (!face || !m_hasKerning ||
        FT_Get_Kerning(face, left, right, FT_KERNING_UNFITTED, &kerning) != 0) {
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return Vector3f(float(kerning.x), float(kerning.y), 0.0f);
}

uint32_t Font::GetCharIndex(uint32_t code) const {
    const FT_Face face = GetFace();
    return face ? FT_Get_Char_Index(face, code) : 0;
}

float Font::GetCodeKerningX(uint32_t left, uint32_t right) {
    constexpr uint32_t KEPT = ASCII_KERNING;
    if (!m_hasKerning || !GetFace()) return 0.0f;
    if (left >= KEPT || right >= KEPT) return GetKerning(GetCharIndex(left), GetCharIndex(right)).x;
    if (m_asciiKerning.empty()) {
        // The table of 128 * 128 = 16384 pairs is made at the first pair that needs it, so fonts
        // without kerning never pay for it.
        m_asciiKerning.assign(size_t(KEPT * KEPT), std::numeric_limits<float>::quiet_NaN());
    }
    // One row per left code: left 65 and right 86 are at 65 * 128 + 86 = 8406.
    float& kept = m_asciiKerning[size_t(left * KEPT + right)];
    if (std::isnan(kept)) kept = GetKerning(GetCharIndex(left), GetCharIndex(right)).x;
    return kept;
}

// A null or empty text gives zero width and height and no advances. Without a face each character
// still gets an entry of 0, so the entries keep matching the text.
template <class Char> Vector3f Font::MeasureText(const Char* text, std::vector<float>* advances) {
    if (advances) advances->clear();
    float width = 0.0f, height = 0.0f;
    // Without a face no glyph is found; the face stays while a text is measured.
    const bool face = HasFace();
    for (const Char* c = text; c && *c; c += GlyphUnits(c)) {
        // After the last character, next is read from the terminator, so the text must end with a
        // zero.
        const uint32_t code = GlyphCode(c), next = GlyphCode(c + GlyphUnits(c));
        float advance = 0.0f;
        if (const Glyph* glyph = face ? m_glyphs.GetWithFace(code, this) : nullptr) {
            // An advance of 640 with a kerning of -64 gives 576, which is 9 pixels. Rounding each
            // character keeps the width equal to the sum of the entries.
            advance = RoundedPixels(glyph->Advance.x + GetCodeKerningXWithFace(code, next));
            height = std::max(height, glyph->Height);
        }
        width += advance;
        if (advances) advances->push_back(advance);
    }
    // The height was gathered in 26.6 units and is converted here, while the width is already in
    // pixels. An ascender of 12 and a descender of -3 give a depth of 9.
    return Vector3f(width, height / 64.0f, GetAscender() + GetDescender());
}

Vector3f Font::GetTextExtent(const char* text, std::vector<float>* advances) {
    return MeasureText(text, advances);
}

Vector3f Font::GetTextExtent(const char16_t* text, std::vector<float>* advances) {
    return MeasureText(text, advances);
}

Vector2f Font::GetMaxGlyphSize() const {
    const FT_Face face = GetFace();
    if (!face || !face->size || m_size == 0) return Vector2f(0.0f, 0.0f);
    const FT_Size_Metrics& metrics = face->size->metrics;
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        const float em = float(face->units_per_EM);
        // The box is in font units, so it is scaled by pixels per em: 2400 units at 2000 units per
        // em and 20 pixels per em give 24 pixels.
        return Vector2f(float(face->bbox.xMax - face->bbox.xMin) * metrics.x_ppem / em,
                        float(face->bbox.yMax - face->bbox.yMin) * metrics.y_ppem / em);
    }
    // Bitmap faces have no scalable box, so the largest advance and the line height stand in for
    // it.
    return Vector2f(float(metrics.max_advance) / 64.0f, float(metrics.height) / 64.0f);
}

float Font::GetAscender() const {
    const FT_Face face = GetFace();
    return face && face->size ? float(face->size->metrics.ascender) / 64.0f : 0.0f;
}

float Font::GetDescender() const {
    const FT_Face face = GetFace();
    return face && face->size ? float(face->size->metrics.descender) / 64.0f : 0.0f;
}

// ---- FontCache ------------------------------------------------------------------------------

void FontCache::Insert(Font* font) {
    // Filed under the renderer the font has now. Remove looks under the same key, so a font must
    // leave the cache before its renderer is detached.
    if (font) m_fonts[font->GetRenderer()].push_back(font);
}

Font* FontCache::Find(const Renderer* renderer, const std::string& id) const {
    const auto fonts = m_fonts.find(const_cast<Renderer*>(renderer));
    if (fonts == m_fonts.end()) return nullptr;
    // Walks from the newest entry back, which gives a later font of the same ID its precedence.
    for (auto font = fonts->second.rbegin(); font != fonts->second.rend(); ++font) {
        if ((*font)->GetID() == id) return *font;
    }
    return nullptr;
}

void FontCache::Remove(Font* font) {
    if (!font) return;
    const auto fonts = m_fonts.find(font->GetRenderer());
    if (fonts == m_fonts.end()) return;
    std::erase(fonts->second, font);
    // Empty lists are dropped, so that IsEmpty and GetRenderers count just the renderers that have
    // fonts.
    if (fonts->second.empty()) m_fonts.erase(fonts);
}

std::vector<Renderer*> FontCache::GetRenderers() const {
    std::vector<Renderer*> renderers;
    for (const auto& entry : m_fonts) renderers.push_back(entry.first);
    return renderers;
}

std::vector<Font*> FontCache::GetFonts(const Renderer* renderer) const {
    const auto found = m_fonts.find(const_cast<Renderer*>(renderer));
    // The list is a copy, so a caller can go through it while fonts enter or leave the cache.
    return found != m_fonts.end() ? found->second : std::vector<Font*>();
}

void FontCache::ForgetRenderer(Renderer* renderer, bool deviceAlive) {
    if (!renderer) return;
    std::vector<Font*> fonts;
    for (FontCache* cache : {&TextureFont::Cache(), &VectorFont::Cache()}) {
        const auto found = cache->m_fonts.find(renderer);
        if (found == cache->m_fonts.end()) continue;
        // The fonts are gathered and their entries erased first, so that no deletion below can
        // change a list being walked.
        fonts.insert(fonts.end(), found->second.begin(), found->second.end());
        cache->m_fonts.erase(found);
    }
    // The fallback fonts of a dead renderer go; when none is left, the next missing
    // character makes them again on a living renderer.
    Fallbacks& fallbacks = FallbackFonts();
    // Tells lists emptied by this renderer's end from lists that were empty before; the latter do
    // not cause another attempt.
    const bool hadFallbacks = !fallbacks.texture.empty() || !fallbacks.vector.empty();
    for (std::vector<Font*>* list : {&fallbacks.texture, &fallbacks.vector}) {
        // Must come before the detaching below, which sets to null the renderer compared here.
        std::erase_if(*list, [renderer](Font* font) { return font->GetRenderer() == renderer; });
    }
    if (hadFallbacks && fallbacks.texture.empty() && fallbacks.vector.empty())
        fallbacks.made = false;
    for (Font* font : fonts) {
        // Held fonts always lose the renderer, as they outlive it. Unheld ones keep it while the
        // device is alive, for use in their destructors.
        if (!deviceAlive || font->GetReferences() > 0) font->DetachRenderer();
    }
    for (Font* font : fonts) {
        // Fonts still held are left to DecrementReferences, which deletes them at the last
        // release.
        if (font->GetReferences() == 0) delete font;
    }
}

}  // namespace QOR
