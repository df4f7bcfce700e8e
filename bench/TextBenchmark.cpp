// Texture fonts against FreeType alone, on the same face (DejaVu Sans) and the same glyphs.
//
// Atlas: the glyphs of the printable ASCII range (32 to 126) made from scratch at 11, 24 and
// 72 pixels: each loaded, rendered to coverage, turned into the atlas's pixels and placed in
// the font's atlas texture (its blank image, made at the first build, serves the later ones
// of that size; the back end's upload itself is left out: the form here only counts the
// pixels handed to it). The peer loads and renders
// the same glyphs with FreeType and copies each coverage bitmap into one new 8-bit buffer of
// the atlas's size, packed in rows.
//
// Layout: the extent of a text of 100,000 characters (printable ASCII, glyphs cached): per
// character the cached glyph, the kerning with the next character and the rounded advance.
// The peer does the same with FreeType alone: the glyph index, the advance from a table by
// glyph index, FT_Get_Kerning and the same rounding.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "renderer/text/TextureFont.h"
#include "support/RecordingRenderer.h"

namespace QOR::Bench {
namespace {

constexpr const char* FACE = "DejaVu Sans";
constexpr int FIRST = 32, LAST = 126;
constexpr int TEXT_LENGTH = 100000;

struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path, int size) {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
            FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// A texture font whose upload only counts the pixels it is handed.
class CountingFont : public TextureFont {
public:
    CountingFont(Renderer* renderer, const std::string& face, int size, bool bold, bool italic)
        : TextureFont(renderer, face, size, bold, italic) {}
    bool UploadGlyph(TextureGlyph*, const std::vector<uint8_t>& pixels) override {
        Pixels += pixels.size();
        return true;
    }
    bool DrawGlyph(TextureGlyph*, const Vector3f&) override { return true; }
    size_t Pixels = 0;
};

std::string Text() {
    std::string text;
    text.reserve(TEXT_LENGTH);
    for (int i = 0; i < TEXT_LENGTH; ++i)
        text.push_back(char(FIRST + (i * 7) % (LAST - FIRST + 1)));
    return text;
}

// The font of the face at the size on the renderer; null, the benchmark skipped, without one.
TextureFont* MakeFont(Renderer& renderer, int size, benchmark::State& state) {
    Font::InitializeFreeType();
    TextureFont* font = TextureFont::Create<CountingFont>(&renderer, FACE, size, false, false);
    if (!font) state.SkipWithError("no font file");
    return font;
}

void Atlas_TextureFont(benchmark::State& state) {
    Test::RecordingRenderer renderer;
    TextureFont* font = MakeFont(renderer, int(state.range(0)), state);
    if (!font) return;
    for (auto _ : state) {
        font->ClearGlyphs();
        renderer.Clear();
        for (int c = FIRST; c <= LAST; ++c) benchmark::DoNotOptimize(font->GetGlyph(uint32_t(c)));
    }
    state.counters["textures"] = font->GetTextureQuantity();
    state.counters["width"] = font->GetTextureWidth();
    state.counters["height"] = font->GetTextureHeight();
}

void Atlas_FreeType(benchmark::State& state) {
    Test::RecordingRenderer renderer;
    TextureFont* font = MakeFont(renderer, int(state.range(0)), state);
    if (!font) return;
    FreeTypeFace peer(font->GetFilePath(), int(state.range(0)));
    // The size of the font's atlas.
    font->GetGlyph('A');
    const int side = font->GetTextureWidth(), height = font->GetTextureHeight();
    for (auto _ : state) {
        std::vector<unsigned char> buffer(size_t(side) * size_t(height), 0);
        int x = 2, y = 2, rowHeight = 0;
        for (int c = FIRST; c <= LAST; ++c) {
            if (FT_Load_Char(peer.face, FT_ULong(c), FT_LOAD_NO_HINTING) != 0 ||
                FT_Render_Glyph(peer.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
                continue;
            }
            const FT_Bitmap& bitmap = peer.face->glyph->bitmap;
            const int w = int(bitmap.width), r = int(bitmap.rows);
            if (x + w + 2 > side) {
                x = 2;
                y += rowHeight + 2;
                rowHeight = 0;
            }
            for (int i = 0; i < r && y + i < height && x + w <= side; ++i) {
                std::copy_n(bitmap.buffer + i * bitmap.pitch, w,
                            buffer.begin() + (size_t(y + i) * side + size_t(x)));
            }
            x += w + 2;
            rowHeight = std::max(rowHeight, r);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}

void Layout_TextureFont(benchmark::State& state) {
    Test::RecordingRenderer renderer;
    TextureFont* font = MakeFont(renderer, 11, state);
    if (!font) return;
    const std::string text = Text();
    font->GetTextExtent(text.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(font->GetTextExtent(text.c_str()));
    state.SetItemsProcessed(int64_t(state.iterations()) * TEXT_LENGTH);
}

void Layout_FreeType(benchmark::State& state) {
    Test::RecordingRenderer renderer;
    TextureFont* font = MakeFont(renderer, 11, state);
    if (!font) return;
    FreeTypeFace peer(font->GetFilePath(), 11);
    std::vector<FT_Pos> advances(size_t(peer.face->num_glyphs), 0);
    for (FT_Long i = 0; i < peer.face->num_glyphs; ++i) {
        if (FT_Load_Glyph(peer.face, FT_UInt(i), FT_LOAD_NO_HINTING) == 0)
            advances[size_t(i)] = peer.face->glyph->advance.x;
    }
    const std::string text = Text();
    const bool kerning = FT_HAS_KERNING(peer.face);
    for (auto _ : state) {
        float width = 0.0f;
        for (size_t i = 0; i < text.size(); ++i) {
            const FT_UInt index = FT_Get_Char_Index(peer.face, (unsigned char)text[i]);
            const FT_UInt next =
                FT_Get_Char_Index(peer.face, i + 1 < text.size() ? (unsigned char)text[i + 1] : 0);
            FT_Vector k{0, 0};
            if (kerning) FT_Get_Kerning(peer.face, index, next, FT_KERNING_UNFITTED, &k);
            width += float(int(float(advances[index] + k.x) / 64.0f + 0.5f));
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * TEXT_LENGTH);
}

BENCHMARK(Atlas_TextureFont)->Arg(11)->Arg(24)->Arg(72)->Unit(benchmark::kMicrosecond);
BENCHMARK(Atlas_FreeType)->Arg(11)->Arg(24)->Arg(72)->Unit(benchmark::kMicrosecond);
BENCHMARK(Layout_TextureFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(Layout_FreeType)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace QOR::Bench

BENCHMARK_MAIN();
