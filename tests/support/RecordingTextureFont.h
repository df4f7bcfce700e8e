// RecordingTextureFont: the texture-font form of the recording back end. Uploads copy each
// glyph's pixels into a shadow of its atlas texture (Atlases, RGBA, top row first, starting
// white and transparent as the blank image) and hand out drawables 1, 2, 3, ...; drawing a
// glyph enables its atlas texture and logs "DrawGlyph <texture> <pen x> <pen y>". A test sets
// Scissor to give the font a clip rectangle.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Texture.h"
#include "renderer/Renderer.h"
#include "renderer/text/TextureFont.h"

namespace QOR::Test {

class RecordingTextureFont : public TextureFont {
public:
    RecordingTextureFont(Renderer* renderer, const std::string& face, int size, bool bold,
                         bool italic)
        : TextureFont(renderer, face, size, bold, italic) {}
    // The font of a given file.
    RecordingTextureFont(Renderer* renderer, const std::string& face, int size,
                         const std::string& filePath)
        : TextureFont(renderer, face, size, false, false, filePath, 0) {}
    ~RecordingTextureFont() override { DeleteDrawables(); }

    std::vector<std::vector<uint8_t>> Atlases;
    std::vector<std::string> Log;
    std::optional<std::array<float, 4>> Scissor;
    int Uploads = 0;
    int DrawablesDeleted = 0;

    bool UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) override {
        const size_t texture = size_t(glyph->TextureIndex);
        const int width = GetTextureWidth(), height = GetTextureHeight();
        while (Atlases.size() <= texture) {
            std::vector<uint8_t> blank(4 * size_t(width) * size_t(height), 255);
            for (size_t i = 3; i < blank.size(); i += 4) blank[i] = 0;
            Atlases.push_back(std::move(blank));
        }
        std::vector<uint8_t>& atlas = Atlases[texture];
        for (int i = 0; i < glyph->BitmapRows; ++i) {
            for (int j = 0; j < glyph->BitmapWidth; ++j) {
                const size_t to = 4 * (size_t(glyph->AtlasY + i) * width + glyph->AtlasX + j);
                const size_t from = 4 * (size_t(i) * glyph->BitmapWidth + j);
                for (int k = 0; k < 4; ++k) atlas[to + k] = pixels[from + k];
            }
        }
        glyph->Drawable = ++m_nextDrawable;
        ++Uploads;
        return true;
    }

    bool DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) override {
        const Vector3f step = GlyphStep(*glyph, kerning);
        const int clip = ClipGlyph(step.x);
        if (clip < 0) return false;
        if (clip > 0) {
            if (GetRenderer() && GetTexture(glyph->TextureIndex))
                GetRenderer()->EnableTexture(GetTexture(glyph->TextureIndex));
            char line[96];
            std::snprintf(line, sizeof line, "DrawGlyph %d %g %g", glyph->TextureIndex,
                          double(m_penX), double(m_penY));
            Log.push_back(line);
        }
        m_penX += step.x;
        m_penY += step.y;
        return true;
    }

    bool GetScissorRect(float rectangle[4]) const override {
        if (!Scissor) return false;
        for (int i = 0; i < 4; ++i) rectangle[i] = (*Scissor)[size_t(i)];
        return true;
    }

protected:
    void DeleteDrawables() override {
        if (m_nextDrawable > 0) ++DrawablesDeleted;
        m_nextDrawable = 0;
        Atlases.clear();
    }

private:
    uintptr_t m_nextDrawable = 0;
};

}  // namespace QOR::Test
