// Font: the common base of the fonts renderers make: texture fonts, whose glyphs are bitmaps
// packed into textures and drawn as screen quads (TextureFont), and vector fonts, whose glyphs
// are outlines built into 3D geometry (VectorFont). The base owns one FreeType face opened
// from a font file found by face name, its size and character map, the cache of glyphs by
// character code, kerning, and the measurement of texts. It also holds the process-wide
// FreeType library and the fallback to large Unicode faces for characters a face lacks.
//
// Units: glyph measures are FreeType's 26.6 fixed point (64 units to the pixel at the font's
// size); text extents are in pixels. Byte texts use each byte as a character code of the
// selected map (Latin-1 under Unicode); UTF-16 texts use each 16-bit unit as a code.
//
// A font is not an engine Object: it is counted by its own reference count (the renderer's
// font pair, texts and styles hold references; the caches hold none) and lives in the
// process-wide font caches of its kind, keyed by its renderer and its ID "face,size,bold,
// italic". A renderer that dies takes its unreferenced fonts with it and leaves the others
// without a renderer (FontCache::ForgetRenderer). Script class QOR.Font: FontScript.cpp.
#pragma once

#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "math/Vector2.h"
#include "math/Vector3.h"
#include "scene/ScriptAddressBox.h"

struct FT_FaceRec_;
struct FT_GlyphSlotRec_;
struct lua_State;

namespace QOR {

class Font;
class Renderer;
class VirtualMachine;

// A cached glyph, measured right after FreeType loaded it into the face's glyph slot.
class Glyph {
public:
    explicit Glyph(const FT_GlyphSlotRec_* slot);
    virtual ~Glyph();
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // (advance x, advance y, 0), 26.6 units.
    Vector3f Advance;
    // The bounding box of the outline (the bitmap's for bitmap glyphs), 26.6 units.
    float X = 0.0f, Y = 0.0f, Width = 0.0f, Height = 0.0f;
};

// The glyphs of one font by character code. A glyph that could not be made is cached as
// null, so that it is not tried again.
class GlyphMap {
public:
    virtual ~GlyphMap();

    // The glyph of a character: the cached one, else one made by the font from its own face,
    // else from the first fallback face that has the character, else the face's missing-glyph
    // glyph. Null without a font or a face.
    Glyph* Get(uint32_t code, Font* font);
    // Get for a font whose face is known to be there: a Latin glyph asked for before is
    // read from its index here.
    Glyph* GetWithFace(uint32_t code, Font* font) {
        if (code < LATIN && m_latinKnown[code]) return m_latin[code];
        return Get(code, font);
    }
    void Clear() {
        m_glyphs.clear();
        m_latin.fill(nullptr);
        m_latinKnown.reset();
    }
    int GetQuantity() const { return int(m_glyphs.size()); }
    bool Contains(uint32_t code) const { return m_glyphs.count(code) != 0; }

private:
    // Texts are mostly Latin: the glyphs of the first LATIN codes, once in the map, are
    // found by index (known tells a cached null from a code not asked for yet).
    static constexpr uint32_t LATIN = 256;

    std::map<uint32_t, std::unique_ptr<Glyph>> m_glyphs;
    std::array<Glyph*, LATIN> m_latin{};
    std::bitset<LATIN> m_latinKnown;
};

class Font {
public:
    enum FontType : int {
        FT_TEXTURE = 0,
        FT_VECTOR = 1
    };
    // FreeType's encoding tag of Unicode maps ('unic').
    static constexpr uint32_t ENCODING_UNICODE = 0x756E6963;
    // Sizes in points that a font accepts.
    static constexpr int MIN_SIZE = 1;
    static constexpr int MAX_SIZE = 2048;

    // ---- Virtual operations, in this order ----------------------------------------------
    virtual ~Font();
    virtual int GetFontType() const = 0;
    // Null once the renderer died.
    virtual Renderer* GetRenderer() const { return m_renderer; }
    // Deletes every cached glyph; true.
    virtual bool ClearGlyphs();
    // True at once for the current size; false (nothing changed) for a size outside
    // MIN_SIZE..MAX_SIZE or one FreeType refuses; else the glyphs are cleared when asked.
    virtual bool SetSize(int size, bool clearGlyphs, int dpi);
    // A glyph of this font's face (glyph index, not character code), or null.
    virtual Glyph* CreateGlyph(uint32_t glyphIndex) = 0;
    // A glyph of another font's face (a fallback font of the same kind), or null.
    virtual Glyph* CreateGlyphFrom(Font* other, uint32_t glyphIndex) = 0;
    // The font's box (QOR.Font) on the machine's stack; its stack index, or 0.
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // ---- The FreeType library ------------------------------------------------------------
    // Starts the library once; false when it cannot be started.
    static bool InitializeFreeType();
    // Stops it (true also when it was not started).
    static bool TerminateFreeType();
    static bool IsFreeTypeStarted();

    // The font file of a face, looked up once for the fonts made while this lives: on the
    // same thread, fonts of that face and style (and lookups of it) take the file found here
    // instead of looking the face up again.
    class FileLookup {
    public:
        FileLookup(const char* face, bool bold, bool italic);
        ~FileLookup();
        FileLookup(const FileLookup&) = delete;
        FileLookup& operator=(const FileLookup&) = delete;
        // Whether a font file exists for the face (an empty name has none).
        bool Found() const { return m_found; }

    private:
        bool m_found = false;
    };

    // "face,size,bold,italic" with "true" / "false"; at most 255 characters.
    static std::string GetID(const std::string& face, int size, bool bold, bool italic);
    std::string GetID() const { return GetID(m_faceName, m_size, m_bold, m_italic); }

    // Selects the character map of that encoding; on failure the encoding becomes 0.
    bool SetEncoding(uint32_t encoding, bool clearGlyphs);
    // Selects the face's character map of that index (always clearing the glyphs); false for
    // an index that is not a map of the face.
    bool SetMap(int index);
    // The encoding of the face's map of that index, or 0.
    uint32_t GetMapEncoding(int index) const;

    // Kerning of two glyph indices in 26.6 units (x, y, 0); zero without kerning.
    Vector3f GetKerning(uint32_t left, uint32_t right) const;
    // The glyph index of a character code in the active map (0 for none).
    uint32_t GetCharIndex(uint32_t code) const;
    // Horizontal kerning of two character codes in 26.6 units: GetKerning of their glyph
    // indices, kept for pairs of codes below 128 until the size or the map changes.
    float GetCodeKerningX(uint32_t left, uint32_t right);
    // (width, height, depth) in pixels: the width sums the per-character advances, each
    // rounded after its kerning with the next character; the height is the tallest glyph
    // box; the depth is ascender + descender. advances (when given) receives one entry per
    // character. A character whose glyph cannot be made adds nothing (its entry is 0).
    Vector3f GetTextExtent(const char* text, std::vector<float>* advances = nullptr);
    Vector3f GetTextExtent(const char16_t* text, std::vector<float>* advances = nullptr);
    // The face's bounding box in pixels at the current size; (0, 0) without a size.
    Vector2f GetMaxGlyphSize() const;
    // The size's ascender and descender (negative) in pixels; 0 without a size.
    float GetAscender() const;
    float GetDescender() const;

    Glyph* GetGlyph(uint32_t code) { return m_glyphs.Get(code, this); }
    // The first fallback font of this font's kind whose face has the character, with the
    // glyph index there; null when none has it.
    Font* FindFallback(uint32_t code, uint32_t& glyphIndex) const;
    GlyphMap& GetGlyphMap() { return m_glyphs; }

    // The second deletes the font when the count drops from 1 to 0.
    void IncrementReferences() { ++m_references; }
    void DecrementReferences();
    int GetReferences() const { return m_references; }

    const std::string& GetFaceName() const { return m_faceName; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int GetSize() const { return m_size; }
    uint32_t GetEncoding() const { return m_encoding; }
    int GetMapQuantity() const { return int(m_encodings.size()); }
    int GetGlyphCount() const { return m_glyphCount; }
    bool HasKerning() const { return m_hasKerning; }
    // The face, while FreeType runs: a font outliving TerminateFreeType has none.
    bool HasFace() const { return GetFace() != nullptr; }
    FT_FaceRec_* GetFace() const;
    // The file the face was opened from ("" without a face).
    const std::string& GetFilePath() const { return m_filePath; }

    // ---- Script class (FontScript.cpp) ---------------------------------------------------
    static bool RegisterClass(VirtualMachine* machine);
    // The font boxed at the index (registry metatable "Font"), or null.
    static Font* FromLua(lua_State* state, int index);
    ScriptAddressBox& ScriptBox() { return m_scriptBox; }

    // Registers QOR.Font, QOR.OutlineText and QOR.SolidText in this order, stopping at the
    // first failure with "VirtualMachine cannot instantiate QOR.%s class!"; the application's
    // loader of script classes calls it. True when all three are registered.
    static bool RegisterTextClasses(VirtualMachine* machine);

protected:
    // Opens the face of the file found for the face name and style, sets the size and selects
    // the Unicode map where the face has one. Without FreeType or a file the font has no face.
    Font(Renderer* renderer, const std::string& face, int size, bool bold, bool italic);
    // The same over a given font file and face index in it (face names the font only). A
    // file FreeType cannot open leaves the font without a face, with a log line.
    Font(Renderer* renderer, const std::string& face, int size, bool bold, bool italic,
         const std::string& filePath, int faceIndex);

    // The font's renderer died (FontCache::ForgetRenderer).
    void DetachRenderer() { m_renderer = nullptr; }
    friend class FontCache;

    Renderer* m_renderer;

private:
    void ReleaseScript();
    // GetTextExtent over either kind of text.
    template <class Char> Vector3f MeasureText(const Char* text, std::vector<float>* advances);
    // GetCodeKerningX for a font whose face is known to be there: a kept pair is read here.
    float GetCodeKerningXWithFace(uint32_t left, uint32_t right) {
        if (!m_hasKerning) return 0.0f;
        if (left < ASCII_KERNING && right < ASCII_KERNING && !m_asciiKerning.empty()) {
            const float kept = m_asciiKerning[left * ASCII_KERNING + right];
            if (!std::isnan(kept)) return kept;
        }
        return GetCodeKerningX(left, right);
    }
    // Opens the face, sets the size and selects the Unicode map where the face has one.
    void OpenFace(const std::string& filePath, int faceIndex, int size);

    std::string m_faceName;
    bool m_bold;
    bool m_italic;
    int m_size = 0;
    uint32_t m_encoding = 0;
    FT_FaceRec_* m_face = nullptr;
    uint32_t m_generation = 0;  // the FreeType start that opened the face
    std::vector<uint32_t> m_encodings;
    int m_glyphCount = 0;
    bool m_hasKerning = false;
    // GetCodeKerningX's pairs of codes below ASCII_KERNING (NaN: not asked yet); empty when
    // unused.
    static constexpr uint32_t ASCII_KERNING = 128;
    std::vector<float> m_asciiKerning;
    std::string m_filePath;
    GlyphMap m_glyphs;
    int m_references = 0;
    ScriptAddressBox m_scriptBox;
};

// A counted reference to a font (null allowed).
class FontPointer {
public:
    FontPointer() = default;
    FontPointer(Font* font) : m_font(font) {  // NOLINT: converts like a pointer
        if (m_font) m_font->IncrementReferences();
    }
    FontPointer(const FontPointer& other) : FontPointer(other.m_font) {}
    ~FontPointer() { Reset(); }
    FontPointer& operator=(const FontPointer& other) { return *this = other.m_font; }
    FontPointer& operator=(Font* font) {
        if (font) font->IncrementReferences();
        Font* old = m_font;
        m_font = font;
        if (old) old->DecrementReferences();
        return *this;
    }
    void Reset() { *this = nullptr; }
    Font* Get() const { return m_font; }
    Font* operator->() const { return m_font; }
    explicit operator bool() const { return m_font != nullptr; }

private:
    Font* m_font = nullptr;
};

// The process-wide fonts of one kind, by renderer and font ID. A cache holds no reference:
// a font enters it when made and leaves it when it dies or its renderer dies. Lookups compare
// the fonts' IDs as they are now, so a font resized in place is found under its new size.
class FontCache {
public:
    // Enters the font under its renderer; a later font of the same ID takes precedence.
    void Insert(Font* font);
    // The font of the renderer and ID entered last, or null.
    Font* Find(const Renderer* renderer, const std::string& id) const;
    void Remove(Font* font);
    // The fonts of a renderer, in the order they were entered; the renderers with fonts.
    std::vector<Font*> GetFonts(const Renderer* renderer) const;
    std::vector<Renderer*> GetRenderers() const;
    bool IsEmpty() const { return m_fonts.empty(); }

    // A renderer goes: its fonts leave the texture-font and vector-font caches and the
    // fallback lists; those nobody holds are deleted, the others lose their renderer. With
    // deviceAlive (the back end's teardown) the fonts deleted still reach their renderer to
    // free their device objects; otherwise they are detached first.
    static void ForgetRenderer(Renderer* renderer, bool deviceAlive);

private:
    std::map<Renderer*, std::vector<Font*>> m_fonts;
};

}  // namespace QOR
