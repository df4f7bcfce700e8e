// TextTestSupport: what the font and text tests share: FreeType started, fresh image and
// texture catalogs, a recording renderer, and a reference face (FreeType opened on its own
// over the file a font uses) to measure and render glyphs independently of the fonts.
#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "renderer/text/Font.h"
#include "support/FontFilesReady.h"
#include "support/ImageTestSupport.h"
#include "support/RecordingRenderer.h"

namespace QOR::Test {

class TextTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Font::InitializeFreeType()); }

    // Declared first: the renderer releases its fonts' textures into these catalogs.
    CatalogScope Catalogs;
    RecordingRenderer Renderer;
};

class ReferenceFace {
public:
    ReferenceFace(const std::string& path, int size) {
        FT_Init_FreeType(&m_library);
        if (FT_New_Face(m_library, path.c_str(), 0, &m_face) == 0)
            FT_Set_Char_Size(m_face, 0, size * 64, 72, 72);
    }
    ~ReferenceFace() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;

    bool IsOpen() const { return m_face != nullptr; }
    FT_UInt Index(uint32_t code) const { return FT_Get_Char_Index(m_face, code); }
    // The unhinted advance of a glyph, 26.6 units.
    long Advance(FT_UInt index) const {
        return FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING) == 0 ? m_face->glyph->advance.x : 0;
    }
    long Kerning(FT_UInt left, FT_UInt right) const {
        FT_Vector k{0, 0};
        if (FT_HAS_KERNING(m_face)) FT_Get_Kerning(m_face, left, right, FT_KERNING_UNFITTED, &k);
        return k.x;
    }
    struct Bitmap {
        int width = 0, rows = 0, left = 0, top = 0;
        std::vector<uint8_t> coverage;
    };
    // The coverage of a glyph as fonts draw it: lightly hinted, so bars sit on whole rows.
    Bitmap Render(FT_UInt index) const {
        Bitmap out;
        if (FT_Load_Glyph(m_face, index, FT_LOAD_TARGET_LIGHT) != 0 ||
            FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return out;
        }
        const FT_Bitmap& b = m_face->glyph->bitmap;
        out.width = int(b.width);
        out.rows = int(b.rows);
        out.left = m_face->glyph->bitmap_left;
        out.top = m_face->glyph->bitmap_top;
        for (unsigned i = 0; i < b.rows; ++i) {
            const unsigned char* row = b.buffer + long(i) * b.pitch;
            out.coverage.insert(out.coverage.end(), row, row + b.width);
        }
        return out;
    }
    FT_Face Get() const { return m_face; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

}  // namespace QOR::Test
