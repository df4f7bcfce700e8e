// The font base: IDs, text extents against FreeType's own advances and kerning, sizes and
// character maps, the fallback to large Unicode faces, and glyphs that cannot be made.
#include "renderer/text/Font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/VertexBuffer.h"
#include "platform/TextConversion.h"
#include "renderer/text/TextureFont.h"
#include "renderer/text/VectorFont.h"
#include "scene/Geometry.h"
#include "support/LogCapture.h"
#include "support/RecordingTextureFont.h"
#include "support/TempDir.h"
#include "support/TextTestSupport.h"

namespace QOR {
namespace {

using ::QOR::Test::ReferenceFace;

// A font of the renderer whose glyphs for one character cannot be made.
class RefusingFont : public Font {
public:
    RefusingFont(Renderer* renderer, const std::string& face, uint32_t refused)
        : Font(renderer, face, 24, false, false), m_refused(GetCharIndex(refused)) {}
    int GetFontType() const override { return FT_VECTOR; }
    Glyph* CreateGlyph(uint32_t index) override {
        ++Made;
        if (index == m_refused || FT_Load_Glyph(GetFace(), index, FT_LOAD_NO_HINTING) != 0)
            return nullptr;
        return new Glyph(GetFace()->glyph);
    }
    Glyph* CreateGlyphFrom(Font*, uint32_t) override { return nullptr; }
    int Made = 0;

private:
    uint32_t m_refused;
};

class FontTest : public ::QOR::Test::TextTest {};

TEST_F(FontTest, IdentifiesFaceSizeAndStyle) {
    EXPECT_EQ(Font::GetID("Tahoma", 12, false, true), "Tahoma,12,false,true");
    EXPECT_EQ(Font::GetID("DejaVu Sans", 11, true, false), "DejaVu Sans,11,true,false");
    EXPECT_EQ(Font::GetID(std::string(400, 'x'), 1, true, true).size(), 255u);
}

// The extent of each string, computed from a face FreeType opens on its own: advances plus
// kerning with the next character (the last against glyph 0), each rounded; the height of the
// tallest outline box; ascender plus descender.
TEST_F(FontTest, ExtentsFollowFreeTypeAdvancesAndKerning) {
    Font* font = Renderer.CreateTextureFont("DejaVu Sans", 24, false, false);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->HasKerning());
    ReferenceFace own(font->GetFilePath(), 24);
    ASSERT_TRUE(own.IsOpen());

    const std::vector<std::u16string> texts = {u"AV",
                                               u"Hello, World",
                                               u"To wave: AVATAR.",
                                               u"\u00c5ngstr\u00f6m \u00e9t\u00e9",
                                               u"\u0141\u00f3d\u017a \u0119",
                                               u"",
                                               u"   ",
                                               u"\u4e2d\u6587 text"};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(Platform::Utf16ToUtf8(text));
        std::vector<float> expected;
        float width = 0.0f, height = 0.0f;
        bool skip = false;
        for (size_t i = 0; i < text.size(); ++i) {
            FT_UInt index = own.Index(text[i]);
            const FT_UInt next = i + 1 < text.size() ? own.Index(text[i + 1]) : 0;
            long advance = 0;
            FT_Face face = own.Get();
            std::string fallbackPath;
            if (index == 0) {
                uint32_t fallbackIndex = 0;
                // A character of no installed face is not measured here.
                font->GetGlyph(text[i]);
                Font* fallback = font->FindFallback(text[i], fallbackIndex);
                if (!fallback) {
                    skip = true;
                    break;
                }
                ReferenceFace other(fallback->GetFilePath(), 24);
                advance = other.Advance(fallbackIndex);
                FT_BBox box;
                FT_Outline_Get_CBox(&other.Get()->glyph->outline, &box);
                height = std::max(height, float(box.yMax - box.yMin));
            } else {
                advance = own.Advance(index);
                FT_BBox box;
                FT_Outline_Get_CBox(&face->glyph->outline, &box);
                height = std::max(height, float(box.yMax - box.yMin));
            }
            const float step = float(int(float(advance + own.Kerning(index, next)) / 64.0f + 0.5f));
            expected.push_back(step);
            width += step;
        }
        if (skip) {
            GTEST_LOG_(INFO) << "no installed face has every character; not measured";
            continue;
        }
        std::vector<float> advances = {99.0f};
        const Vector3f extent = font->GetTextExtent(text.c_str(), &advances);
        EXPECT_EQ(advances, expected);
        EXPECT_EQ(extent.x, width);
        EXPECT_FLOAT_EQ(extent.y, height / 64.0f);
        const FT_Size_Metrics& metrics = own.Get()->size->metrics;
        EXPECT_FLOAT_EQ(extent.z, metrics.ascender / 64.0f + metrics.descender / 64.0f);
    }
    // Kerning pulls "AV" together: its width is below the sum of the plain advances.
    std::vector<float> advances;
    const float kerned = font->GetTextExtent("AV", &advances).x;
    EXPECT_LT(kerned, float(int(own.Advance(own.Index('A')) / 64.0f + 0.5f) +
                            int(own.Advance(own.Index('V')) / 64.0f + 0.5f)));
    // Byte texts read each byte as a Latin-1 code.
    EXPECT_EQ(font->GetTextExtent("\xe9t\xe9").x, font->GetTextExtent(u"\u00e9t\u00e9").x);
}

// A surrogate pair is one character, asked of the font by its code point; a lone surrogate
// stands for itself.
TEST_F(FontTest, SurrogatePairsMeasureAsOneCharacter) {
    Font* font = Renderer.CreateTextureFont("DejaVu Sans", 24, false, false);
    ASSERT_NE(font, nullptr);
    const struct {
        std::u16string Text;
        std::size_t Characters;
        uint32_t Asked, NotAsked;
    } cases[] = {{u"A\U0001D400B", 3, 0x1D400, 0xD835},
                 {std::u16string(u"A") + char16_t(0xD835) + u"B", 3, 0xD835, 0},
                 {std::u16string(u"A") + char16_t(0xDC00), 2, 0xDC00, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Asked);
        std::vector<float> advances;
        font->GetTextExtent(c.Text.c_str(), &advances);
        EXPECT_EQ(advances.size(), c.Characters);
        EXPECT_TRUE(font->GetGlyphMap().Contains(c.Asked));
        if (c.NotAsked) EXPECT_FALSE(font->GetGlyphMap().Contains(c.NotAsked));
    }
}

TEST_F(FontTest, SizesChangeOnlyWhenValidAndClearGlyphsWhenAsked) {
    Font* font = Renderer.CreateTextureFont("DejaVu Sans", 12, false, false);
    ASSERT_NE(font, nullptr);
    font->GetTextExtent("abc");
    ASSERT_EQ(font->GetGlyphMap().GetQuantity(), 3);
    const Vector2f small = font->GetMaxGlyphSize();

    EXPECT_TRUE(font->SetSize(12, true, 72));
    EXPECT_EQ(font->GetGlyphMap().GetQuantity(), 3);
    for (int refused : {0, -4, Font::MAX_SIZE + 1}) {
        EXPECT_FALSE(font->SetSize(refused, true, 72)) << refused;
        EXPECT_EQ(font->GetSize(), 12);
        EXPECT_EQ(font->GetGlyphMap().GetQuantity(), 3);
    }
    EXPECT_TRUE(font->SetSize(24, false, 72));
    EXPECT_EQ(font->GetGlyphMap().GetQuantity(), 3);
    EXPECT_TRUE(font->SetSize(36, true, 72));
    EXPECT_EQ(font->GetGlyphMap().GetQuantity(), 0);
    EXPECT_NEAR(font->GetMaxGlyphSize().y, 3.0f * small.y, 0.01f * small.y);
    EXPECT_EQ(font->GetID(), "DejaVu Sans,36,false,false");
    // The cache finds the resized font under its new size only.
    EXPECT_EQ(TextureFont::FindInCache(&Renderer, "DejaVu Sans", 36, false, false), font);
    EXPECT_EQ(TextureFont::FindInCache(&Renderer, "DejaVu Sans", 12, false, false), nullptr);
}

TEST_F(FontTest, CharacterMapsAreSelectedByIndexOrEncoding) {
    Font* font = Renderer.CreateTextureFont("DejaVu Sans", 12, false, false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetEncoding(), Font::ENCODING_UNICODE);
    ASSERT_GT(font->GetMapQuantity(), 1);
    EXPECT_FALSE(font->SetMap(font->GetMapQuantity()));
    EXPECT_FALSE(font->SetMap(-1));

    int other = -1;
    for (int i = 0; i < font->GetMapQuantity(); ++i) {
        if (font->GetMapEncoding(i) != Font::ENCODING_UNICODE) other = i;
    }
    ASSERT_GE(other, 0);
    font->GetTextExtent("x");
    EXPECT_TRUE(font->SetMap(other));
    EXPECT_EQ(font->GetEncoding(), font->GetMapEncoding(other));
    EXPECT_EQ(font->GetGlyphMap().GetQuantity(), 0);
    // An encoding the face has no map for leaves the font without an encoding.
    EXPECT_FALSE(font->SetEncoding(0x12345678, true));
    EXPECT_EQ(font->GetEncoding(), 0u);
    EXPECT_TRUE(font->SetEncoding(Font::ENCODING_UNICODE, true));
}

TEST_F(FontTest, MissingCharactersComeFromFallbackFacesMadeOnce) {
    Font* mono = Renderer.CreateTextureFont("DejaVu Sans Mono", 20, false, false);
    ASSERT_NE(mono, nullptr);
    ReferenceFace sans(Renderer.CreateTextureFont("DejaVu Sans", 20, false, false)->GetFilePath(),
                       20);
    // Characters the mono face lacks and the proportional one has.
    std::vector<char16_t> missing;
    for (char16_t c = 0x100; c < 0x3000 && missing.size() < 2; ++c) {
        if (mono->GetCharIndex(c) == 0 && sans.Index(c) != 0) missing.push_back(c);
    }
    ASSERT_EQ(missing.size(), 2u);

    const size_t before = TextureFont::Cache().GetFonts(&Renderer).size();
    const Glyph* glyph = mono->GetGlyph(missing[0]);
    ASSERT_NE(glyph, nullptr);
    uint32_t index = 0;
    Font* fallback = mono->FindFallback(missing[0], index);
    ASSERT_NE(fallback, nullptr);
    ReferenceFace reference(fallback->GetFilePath(), 20);
    EXPECT_EQ(glyph->Advance.x, float(reference.Advance(index)));
    const size_t made = TextureFont::Cache().GetFonts(&Renderer).size();
    EXPECT_GT(made, before);

    // Later misses reuse the fallback fonts.
    EXPECT_NE(mono->GetGlyph(missing[1]), nullptr);
    EXPECT_EQ(TextureFont::Cache().GetFonts(&Renderer).size(), made);
    // A code no face has is the face's missing-glyph glyph.
    const Glyph* none = mono->GetGlyph(0xFFFF);
    ASSERT_NE(none, nullptr);
    ReferenceFace own(mono->GetFilePath(), 20);
    EXPECT_EQ(none->Advance.x, float(own.Advance(0)));

    // A fallback font that someone held and let go is deleted: it leaves the fallbacks, and
    // later misses ask the others.
    { FontPointer borrowed = fallback; }
    mono->ClearGlyphs();
    const Glyph* again = mono->GetGlyph(missing[1]);
    ASSERT_NE(again, nullptr);
    Font* other = mono->FindFallback(missing[1], index);
    EXPECT_NE(other, fallback);
}

TEST_F(FontTest, GlyphsThatCannotBeMadeAreSkippedAndNotTriedAgain) {
    RefusingFont font(&Renderer, "DejaVu Sans", 'B');
    ASSERT_TRUE(font.HasFace());
    std::vector<float> advances;
    const float abc = font.GetTextExtent("ABC", &advances).x;
    ASSERT_EQ(advances.size(), 3u);
    EXPECT_EQ(advances[1], 0.0f);
    EXPECT_EQ(abc, font.GetTextExtent("AC").x);
    EXPECT_EQ(font.GetGlyph('B'), nullptr);
    EXPECT_TRUE(font.GetGlyphMap().Contains('B'));
    const int made = font.Made;
    font.GetTextExtent("BBB");
    EXPECT_EQ(font.Made, made);
}

TEST_F(FontTest, FontWithoutFaceMeasuresNothing) {
    ::QOR::Test::LogCapture log;
    RefusingFont font(&Renderer, "", 'x');
    EXPECT_FALSE(font.HasFace());
    EXPECT_EQ(font.GetSize(), 0);
    EXPECT_EQ(font.GetMapQuantity(), 0);
    std::vector<float> advances;
    EXPECT_EQ(font.GetTextExtent("text", &advances), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(advances, std::vector<float>(4, 0.0f));
    EXPECT_EQ(font.GetMaxGlyphSize(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(font.GetGlyph('t'), nullptr);
    EXPECT_FALSE(font.SetSize(12, true, 72));
    EXPECT_EQ(font.Made, 0);
}

// A file looked up for a face is taken by the fonts of that face and style made while the
// lookup lives, and by no other font: the others look their own faces up.
TEST_F(FontTest, LookedUpFileGoesOnlyToTheFontOfItsFace) {
    const std::string sans = RefusingFont(&Renderer, "DejaVu Sans", 'x').GetFilePath();
    const std::string mono = RefusingFont(&Renderer, "DejaVu Sans Mono", 'x').GetFilePath();
    ASSERT_FALSE(sans.empty());
    ASSERT_NE(sans, mono);
    {
        const Font::FileLookup lookup("DejaVu Sans Mono", false, false);
        EXPECT_TRUE(lookup.Found());
        EXPECT_EQ(RefusingFont(&Renderer, "DejaVu Sans", 'x').GetFilePath(), sans);
        EXPECT_EQ(RefusingFont(&Renderer, "DejaVu Sans Mono", 'x').GetFilePath(), mono);
        EXPECT_TRUE(Font::FileLookup("DejaVu Sans Mono", false, false).Found());
        EXPECT_EQ(RefusingFont(&Renderer, "DejaVu Sans Mono", 'x').GetFilePath(), mono);
        EXPECT_EQ(RefusingFont(&Renderer, "DejaVu Sans", 'x').GetFilePath(), sans);
    }
    EXPECT_FALSE(Font::FileLookup(nullptr, false, false).Found());
    EXPECT_FALSE(Font::FileLookup("", false, false).Found());
    // The forms of the renderer open what they looked up.
    EXPECT_EQ(Renderer.CreateTextureFont("DejaVu Sans Mono", 13, false, false)->GetFilePath(),
              mono);
    EXPECT_EQ(VectorFont::Create(&Renderer, "DejaVu Sans", 13, false, false)->GetFilePath(), sans);
}

// Font files FreeType cannot read: the font has no face and says so; the renderer's forms
// answer no font at all; a face whose tables end early loses only the glyphs it cannot load.
TEST_F(FontTest, DamagedFontFilesGiveNoFontAndALogLine) {
    ::QOR::Test::TempDir folder;
    const std::string good =
        VectorFont::Create(&Renderer, "DejaVu Sans", 12, false, false)->GetFilePath();
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 4096u);
    struct Case {
        const char* name;
        std::string content;
    };
    const Case damaged[] = {
        {"empty.ttf", ""},
        {"text.ttf", "not a font at all"},
        {"header.ttf", bytes.substr(0, 12)},
        {"missing.ttf", "\x01"},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/" + c.name;
        if (std::string(c.name) != "missing.ttf")
            std::ofstream(path, std::ios::binary) << c.content;
        ::QOR::Test::LogCapture log;
        VectorFont vector(&Renderer, "Damaged", 12, false, false, path, 0);
        EXPECT_FALSE(vector.HasFace());
        EXPECT_EQ(::QOR::Test::LogCapture::Last(), "Font: FreeType cannot open \"" + path + "\"\n");
        EXPECT_EQ(vector.GetTextExtent("abc"), Vector3f(0.0f, 0.0f, 0.0f));
        Attributes layout;
        layout.SetPChannels(3);
        ObjectPointer<Geometry> built(
            vector.CreateTextGeometry("abc", layout, OutlineGlyph::VFRM_POLYGON, true, 5, 1));
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->GetVertices()->GetVertexQuantity(), 0);
        EXPECT_EQ(TextureFont::KeepIfOpened(
                      new ::QOR::Test::RecordingTextureFont(&Renderer, "Damaged", 12, path)),
                  nullptr);
        EXPECT_EQ(TextureFont::FindInCache(&Renderer, "Damaged", 12, false, false), nullptr);
    }
    // The tables cut in the middle: whatever FreeType makes of it, glyphs it cannot load are
    // skipped.
    const std::string cut = folder.Path() + "/cut.ttf";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    ::QOR::Test::LogCapture log;
    VectorFont vector(&Renderer, "Cut", 12, false, false, cut, 0);
    const Vector3f extent = vector.GetTextExtent("Wavy 8");
    EXPECT_TRUE(std::isfinite(extent.x) && extent.x >= 0.0f);
}

// The application stops FreeType before the scene that holds 3D texts goes: the fonts that
// outlive it have no face (its stop closed them), measure nothing and are deleted safely.
TEST_F(FontTest, FontsOutlivingFreeTypeHaveNoFace) {
    FontPointer held = Renderer.CreateVectorFont("DejaVu Sans", 14, false, false);
    ASSERT_TRUE(held);
    ASSERT_GT(held->GetTextExtent("before").x, 0.0f);
    ASSERT_TRUE(Font::TerminateFreeType());
    EXPECT_FALSE(held->HasFace());
    EXPECT_EQ(held->GetTextExtent("after"), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(held->GetKerning(1, 2), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(held->SetSize(20, true, 72));
    // Started again, FreeType does not make the old faces live again.
    ASSERT_TRUE(Font::InitializeFreeType());
    EXPECT_FALSE(held->HasFace());
    held.Reset();
    FontPointer fresh = Renderer.CreateVectorFont("DejaVu Sans", 15, false, false);
    ASSERT_TRUE(fresh);
    EXPECT_GT(fresh->GetTextExtent("again").x, 0.0f);
}

TEST_F(FontTest, ReferencesDeleteTheFontAtZero) {
    Font* font = Renderer.CreateTextureFont("DejaVu Sans", 15, false, false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetReferences(), 0);
    {
        FontPointer a = font, b = font;
        EXPECT_EQ(font->GetReferences(), 2);
    }
    // The last reference deleted it and took it out of the cache.
    EXPECT_EQ(TextureFont::FindInCache(&Renderer, "DejaVu Sans", 15, false, false), nullptr);
}

}  // namespace
}  // namespace QOR
