// String images: a text of a texture font drawn into a new image. The renderer draws it into
// a frame buffer (or the back buffer) and reads the pixels back; where that is not possible
// the text is rasterised in software from the glyphs' coverage bitmaps, each glyph's coverage
// added onto the background and clamped. Rows are stored bottom row first.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "graphics/FrameBuffer.h"
#include "graphics/Texture.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/Renderer.h"
#include "renderer/text/GlyphBitmap.h"
#include "renderer/text/TextureFont.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace {

// Images of texts longer or taller than this are cut to it.
constexpr int MAX_IMAGE_SIDE = 8192;

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
// Adding a half rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, while 1 gives 255.5,
// which is cut to 255. Clamping first keeps the cast in range.
uint8_t ToByte(float value) { return uint8_t(Clamp01(value) * 255.0f + 0.5f); }

// A new catalog image of the size (at least 1 x 1, at most MAX_IMAGE_SIDE on each side),
// named after its pixels' address and the time so that every image has a name of its own.
ObjectPointer<Image> NewStringImage(bool alpha, int width, int height, bool allowNPOT) {
    width = std::clamp(width, 1, MAX_IMAGE_SIDE);
    height = std::clamp(height, 1, MAX_IMAGE_SIDE);
    const int32_t format = alpha ? Image::IT_RGBA8888 : Image::IT_RGB888;
    const size_t bytes = size_t(Image::ComputeRawSize(format, width, height, 1));
    // The parentheses set every byte to zero. The array is handed to the new image and is not
    // freed here.
    auto* data = new unsigned char[bytes]();
    char name[96];
    std::snprintf(name, sizeof name, "FntRndImg_%p_%f", static_cast<void*>(data),
                  System::GetTime());
    return ObjectPointer<Image>(new Image(format, width, height, data, name, true, allowNPOT));
}

// Steps through the pixels 4 bytes at a time, so the image must have an alpha channel; on a 3-byte
// image it would run past the end. Both callers test for alpha first.
void InvertAlpha(Image& image) {
    unsigned char* data = image.GetData();
    const size_t pixels = size_t(image.GetWidth()) * size_t(image.GetHeight());
    for (size_t i = 0; i < pixels; ++i) data[4 * i + 3] = uint8_t(255 - data[4 * i + 3]);
}

// The smallest power of two that is not below the value: 100 gives 128, 128 stays 128, and values
// up to 1 give 1. The limit in the loop stops the doubling before an int overflows.
int NextPowerOfTwo(int value) {
    int power = 1;
    while (power < value && power < (1 << 30)) power *= 2;
    return power;
}

// These two overloads let the template below draw either kind of text with the same call; the
// character type picks the renderer's method.
void DrawTextWith(Renderer& renderer, int x, int y, const ColorRGBA& color, const char* text,
                  Font* font, bool additive) {
    renderer.DrawTextA(x, y, color, text, font, additive);
}
void DrawTextWith(Renderer& renderer, int x, int y, const ColorRGBA& color, const char16_t* text,
                  Font* font, bool additive) {
    renderer.DrawTextW(x, y, color, text, font, additive);
}

}  // namespace

// Measures the text, makes an image of that size, draws the text with the renderer and reads the
// pixels back. With full capabilities it draws into a frame buffer on a temporary texture,
// otherwise into the back buffer. It turns to Rasterize when there is no renderer, when
// rectangular textures are not supported, or when the text does not fit the back buffer.
template <class Char>
ObjectPointer<Image> TextureFont::RenderStringImage(const Char* text, const ColorRGBA& color,
                                                    const ColorRGBA& background, bool multiply,
                                                    bool alpha, bool alphaFont, bool invertAlpha) {
    Renderer* renderer = GetRenderer();
    if (!renderer || !Renderer::SupportsRectTextures())
        return Rasterize(text, color, background, alpha, alphaFont, invertAlpha);

    const bool full = renderer->GetCaps() && renderer->GetCaps()->IsAtLeastFull();
    // Below the full level the image gets an alpha channel even if the caller did not ask for one;
    // the software path taken further down follows the same choice.
    const bool withAlpha = alpha || !full;
    CurrentRenderer current(renderer);
    renderer->Begin2D();
    const Vector3f extent = GetTextExtent(text);
    renderer->End2D();
    const int width = ClampToInt(extent.x + 0.5f);
    // A negative descender adds room below the baseline: an extent of 16 and a descender of -4
    // give 20.5, cut to 20 rows.
    const int height = ClampToInt(extent.y + 0.5f - GetDescender());
    // Only the back buffer sets a limit here, as a frame buffer is made for the image. The
    // previous renderer is restored first because Rasterize makes its own switch.
    if (!full && (renderer->GetWidth() < width || renderer->GetHeight() < height)) {
        current.Restore();
        return Rasterize(text, color, background, withAlpha, alphaFont, invertAlpha);
    }

    ObjectPointer<Image> image = NewStringImage(withAlpha, width, height, false);
    renderer->BeginScene();
    ObjectPointer<Texture> texture;
    FrameBuffer* target = nullptr;
    if (full) {
        texture = new Texture(image->GetName().c_str(), image);
        texture->SetOffscreen(true);
        renderer->LoadTexture(texture);
        target = FrameBuffer::Create(withAlpha ? FrameBuffer::FORMAT_RGBA : FrameBuffer::FORMAT_RGB,
                                     0, 0, 0, 0, renderer, texture);
        // Without a target the result is an empty pointer, not a software image, so callers have
        // to check for it. The scene has been begun and must be ended on this way out too.
        if (!target) {
            renderer->EndScene();
            return ObjectPointer<Image>();
        }
        target->Enable(false);
    }

    // The background colour belongs to the renderer and is only borrowed for this clear; it is put
    // back at once so that later frames keep theirs.
    const ColorRGBA savedBackground = renderer->GetBackgroundColor();
    renderer->SetBackgroundColor(background);
    renderer->ClearBackBuffer();
    renderer->SetBackgroundColor(savedBackground);

    renderer->Begin2D();
    bool mask[4] = {true, true, true, true};
    // Unless the font is to write alpha, alpha writes are switched off while the text is drawn,
    // and the image keeps the alpha of the background. The mask found here is restored afterwards.
    const bool keepAlpha = withAlpha && !alphaFont;
    if (keepAlpha) {
        renderer->GetColorMask(mask[0], mask[1], mask[2], mask[3]);
        renderer->SetColorMask(true, true, true, false);
    }
    // In the back buffer the text is moved down by the height the image leaves unused. With an
    // extent of 16, an image of 20 rows and a window of 600, y is 16 + 580 = 596, which leaves 4
    // rows for the descender.
    const int y =
        ClampToInt(extent.y + 0.5f) + (full ? 0 : renderer->GetHeight() - image->GetHeight());
    DrawTextWith(*renderer, 0, y, color, text, this, !multiply);
    if (keepAlpha) renderer->SetColorMask(mask[0], mask[1], mask[2], mask[3]);
    renderer->End2D();

    if (full) {
        // The pixels are read back while the target is still enabled; only then is it disabled and
        // destroyed, and the texture let go.
        target->ReadBack(true);
        target->Disable(false);
        FrameBuffer::Destroy(target);
        texture = nullptr;
    } else {
        renderer->ReadBackBufferToImage(image);
    }
    renderer->EndScene();
    current.Restore();
    if (withAlpha && invertAlpha) InvertAlpha(*image);
    return image;
}

// Draws without the graphics hardware: fills the image with the background, then walks the text
// with a pen and adds the coverage of each glyph. The renderer may be null; it serves only for
// measuring and for the final scaling.
template <class Char>
ObjectPointer<Image> TextureFont::Rasterize(const Char* text, const ColorRGBA& color,
                                            const ColorRGBA& background, bool alpha, bool alphaFont,
                                            bool invertAlpha) {
    Renderer* renderer = GetRenderer();
    Vector3f extent;
    {
        CurrentRenderer current(renderer);
        if (renderer) renderer->Begin2D();
        extent = GetTextExtent(text);
        if (renderer) renderer->End2D();
    }
    // Cut to a whole number once, so that the image height and the row placement below use the
    // same value.
    const int descender = ClampToInt(GetDescender());
    const bool npot = !Renderer::SupportsRectTextures();
    ObjectPointer<Image> image = NewStringImage(
        alpha, ClampToInt(extent.x + 0.5f), ClampToInt(extent.y + 0.5f - float(descender)), npot);
    // Read back from the image because NewStringImage may have changed the size: a text that
    // measures nothing still gets 1 x 1, and a very long one is cut.
    const int width = image->GetWidth(), height = image->GetHeight();
    const int channels = alpha ? 4 : 3;
    unsigned char* data = image->GetData();
    const float back[4] = {background.r, background.g, background.b, background.a};
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        for (int k = 0; k < channels; ++k) data[i * channels + k] = ToByte(back[k]);
    }

    const float ink[4] = {Clamp01(color.r), Clamp01(color.g), Clamp01(color.b), Clamp01(color.a)};
    float penX = 0.0f;
    // Kept outside the loop so that its memory is reused; its content is valid only for the glyph
    // at hand.
    std::vector<uint8_t> again;
    for (const Char* c = text; c && *c; c += GlyphUnits(c)) {
        // The following character is needed for kerning; after the last one it is the terminator,
        // code 0. The step is counted in units, so the pair D83D DE00 is read as the one code
        // 1F600 and skipped as two units.
        const uint32_t code = GlyphCode(c), next = GlyphCode(c + GlyphUnits(c));
        const auto* glyph = static_cast<const TextureGlyph*>(GetGlyph(code));
        if (!glyph) continue;
        const std::vector<uint8_t>* coverage = &glyph->Bitmap;
        // A glyph that has a size but no stored coverage is rendered once more. If that fails, the
        // empty coverage stays and the size test below skips the drawing.
        if (coverage->empty() && glyph->BitmapWidth > 0 && glyph->BitmapRows > 0 &&
            RenderAgain(code, again)) {
            coverage = &again;
        }
        const size_t expected = size_t(glyph->BitmapWidth) * size_t(glyph->BitmapRows);
        // The loops index by the glyph's stored size, so coverage of any other length is not
        // drawn. The pen still moves on, as it does for a blank glyph.
        if (coverage->size() == expected) {
            for (int i = 0; i < glyph->BitmapRows; ++i) {
                // Glyph rows run from the top, image rows from the bottom. With height 20,
                // descender -4 and Top 12, row 0 is 4 rows from the top and lands in image row 15;
                // row 11, the last above the baseline, lands in row 4. The 64-bit sum cannot
                // overflow, and rows outside the image are dropped.
                const int64_t fromTop = int64_t(i) + descender + height - glyph->Top;
                if (fromTop < 0 || fromTop >= height) continue;
                const int row = int(height - fromTop - 1);
                for (int j = 0; j < glyph->BitmapWidth; ++j) {
                    const int x = ClampToInt(float(j) + float(glyph->Left) + penX);
                    if (x < 0 || x >= width) continue;
                    const float f = (*coverage)[size_t(i) * glyph->BitmapWidth + j] / 255.0f;
                    unsigned char* pixel = data + (size_t(row) * width + x) * channels;
                    for (int k = 0; k < channels; ++k) {
                        // With alphaFont the colour channels get the full ink over the whole glyph
                        // bitmap, and only alpha carries the shape. Otherwise coverage scales
                        // every channel.
                        const float add = alphaFont && k < 3 ? ink[k] : ink[k] * f;
                        // The sum saturates: white ink at coverage 128 takes a byte of 100 to 228
                        // and one of 200 to 255.
                        pixel[k] = ToByte(pixel[k] / 255.0f + add);
                    }
                }
            }
        }
        // Advance and kerning are in 1/64 pixel: 640 with a kerning of -32 moves the pen by 9.5
        // pixels. The fraction is kept in the pen and cut only when a pixel is placed.
        penX += (glyph->Advance.x + GetKerning(GetCharIndex(code), GetCharIndex(next)).x) / 64.0f;
    }
    if (alpha && invertAlpha) InvertAlpha(*image);
    // Where rectangular textures are not supported, the finished image is scaled up to powers of
    // two, for example 100 x 20 to 128 x 32. If scaling gives nothing, the unscaled image is
    // returned.
    if (npot && renderer) {
        const int w = NextPowerOfTwo(width), h = NextPowerOfTwo(height);
        if (w != width || h != height) {
            if (Image* scaled = renderer->ScaleImage(image, w, h, false)) image = scaled;
        }
    }
    return image;
}

// Renders the coverage of one character from its face. Index 0 is FreeType's missing glyph, so the
// fallback fonts are asked first; if none has the character, this font is used after all.
bool TextureFont::RenderAgain(uint32_t code, std::vector<uint8_t>& coverage) {
    uint32_t index = GetCharIndex(code);
    const Font* source = this;
    if (index == 0) source = FindFallback(code, index);
    if (!source) source = this;
    FT_Face face = source->GetFace();
    int width = 0, rows = 0;
    // Loading fills the glyph slot of the face, which RenderCoverage then reads, so the order
    // matters. The width and rows found are not passed on; Rasterize compares the length of the
    // coverage with the glyph's own size.
    return face && FT_Load_Glyph(face, index, PIXEL_GLYPH_LOAD_FLAGS) == 0 &&
           RenderCoverage(face->glyph, coverage, width, rows);
}

// The public overloads are plain functions, one for each character type, so the templates above
// can stay in this source file.
ObjectPointer<Image> TextureFont::CreateStringImage(const char* text, const ColorRGBA& color,
                                                    const ColorRGBA& background, bool multiply,
                                                    bool alpha, bool alphaFont, bool invertAlpha) {
    return RenderStringImage(text, color, background, multiply, alpha, alphaFont, invertAlpha);
}

ObjectPointer<Image> TextureFont::CreateStringImage(const char16_t* text, const ColorRGBA& color,
                                                    const ColorRGBA& background, bool multiply,
                                                    bool alpha, bool alphaFont, bool invertAlpha) {
    return RenderStringImage(text, color, background, multiply, alpha, alphaFont, invertAlpha);
}

// Goes straight to the software path, whatever the renderer can do. There is no multiply argument
// because that path always adds the ink to the background.
ObjectPointer<Image> TextureFont::RasterizeStringImage(const char* text, const ColorRGBA& color,
                                                       const ColorRGBA& background, bool alpha,
                                                       bool alphaFont, bool invertAlpha) {
    return Rasterize(text, color, background, alpha, alphaFont, invertAlpha);
}

ObjectPointer<Image> TextureFont::RasterizeStringImage(const char16_t* text, const ColorRGBA& color,
                                                       const ColorRGBA& background, bool alpha,
                                                       bool alphaFont, bool invertAlpha) {
    return Rasterize(text, color, background, alpha, alphaFont, invertAlpha);
}

}  // namespace QOR
