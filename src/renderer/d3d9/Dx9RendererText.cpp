// Dx9Renderer: text drawn with a texture font, the copy of raw pixels into the back buffer,
// and the texture fonts of this back end.
//
// Text takes its colour from the texture factor, modulated by the glyph atlas on stage 0, and
// blends as "AlphaTransparency" (or adds, when asked); afterwards the alpha state that was in
// force is applied again. When none was, the blend and alpha-test states found before the
// text are put back, so that text never leaves blending switched on behind it.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "graphics/AlphaState.h"
#include "graphics/GlobalState.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "renderer/d3d9/Dx9TextureFont.h"
#include "renderer/d3d9/device/D3DX9.h"

namespace QOR {

namespace R = D3D9;

namespace {

// The states "AlphaTransparency" and additive text change, in the order they are put back.
constexpr Dx9::DWORD BLEND_STATES[] = {R::D3DRS_ALPHABLENDENABLE, R::D3DRS_SRCBLEND,
                                       R::D3DRS_DESTBLEND,        R::D3DRS_ALPHATESTENABLE,
                                       R::D3DRS_ALPHAFUNC,        R::D3DRS_ALPHAREF};

}  // namespace

Font* Dx9Renderer::CreateTextureFont(const char* face, int size, bool bold, bool italic) {
    return TextureFont::Create<Dx9TextureFont>(this, face, size, bold, italic);
}

void Dx9Renderer::ReleaseFontDrawables() {
    // Fonts that others still hold outlive the renderer without a device: their glyph quads
    // and atlas textures go now, while the device can release them.
    for (Font* font : TextureFont::Cache().GetFonts(this)) font->ClearGlyphs();
}

template <class Char>
void Dx9Renderer::DrawTextWith(int x, int y, const ColorRGBA& color, const Char* text, Font* font,
                               bool additive) {
    auto* textureFont = dynamic_cast<TextureFont*>(font ? font : GetTextureFont());
    if (!text || !textureFont || !m_stateCache || !m_device) return;
    const bool bracket = m_drawingMode != 1 && m_drawingMode != 2;
    if (bracket) BeginScreenSpace();
    Dx9StateCache& cache = *m_stateCache;
    cache.SetTextureFactor(color);
    const ObjectPointer<GlobalState> keptAlpha = GetState(GlobalState::ALPHA);
    auto* alpha = DynamicCast<AlphaState>(keptAlpha.Get());
    Dx9::DWORD found[std::size(BLEND_STATES)] = {};
    if (!alpha) {
        for (size_t i = 0; i < std::size(BLEND_STATES); ++i)
            found[i] = cache.GetRenderState(BLEND_STATES[i]);
    }
    ApplyNamedState("AlphaTransparency");
    if (additive) {
        cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_ONE);
        cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_ONE);
    }
    BeginTextureMatrices();
    LoadIdentityTextureMatrix(-1);
    EndTextureMatrices();
    int width = 0, height = 0;
    GetTargetSize(width, height);
    // The font measures y upward from the bottom of the target.
    const float start[2] = {float(x), float(height - y)};
    const Matrix4f world = m_worldMatrix;
    ModulateStage(0);
    if constexpr (std::is_same_v<Char, char16_t>) {
        textureFont->DrawTextW(text, start);
    } else {
        textureFont->DrawTextA(text, start);
    }
    ResetStage(0);
    // The glyphs moved the world matrix to their pens.
    m_worldMatrix = world;
    InvalidateProducts();
    const Dx9::D3DMATRIX restored = [&] {
        Dx9::D3DMATRIX m;
        std::memcpy(m.m, world.Data(), sizeof m.m);
        return m;
    }();
    m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &restored);
    if (alpha) {
        SetAlphaState(alpha);
    } else {
        for (size_t i = 0; i < std::size(BLEND_STATES); ++i)
            cache.SetRenderState(BLEND_STATES[i], found[i]);
    }
    if (bracket) EndScreenSpace();
}

void Dx9Renderer::DrawTextW(int x, int y, const ColorRGBA& color, const char16_t* text, Font* font,
                            bool additive) {
    DrawTextWith(x, y, color, text, font, additive);
}

void Dx9Renderer::DrawTextA(int x, int y, const ColorRGBA& color, const char* text, Font* font,
                            bool additive) {
    DrawTextWith(x, y, color, text, font, additive);
}

void Dx9Renderer::DrawImageAtOrigin(const uint8_t* pixels) {
    if (!pixels || !m_device) return;
    Dx9::Surface back = nullptr;
    m_lastResult = m_device->GetBackBuffer(&back);
    if (Dx9::FAILED(m_lastResult) || !back) return;
    // Rows from the top down, three bytes each (blue, green, red), straight into the back
    // buffer: viewport, scissor and render states play no part.
    const Dx9::RECT source = {0, 0, std::max(0, m_width), std::max(0, m_height)};
    m_lastResult = m_device->D3DXLoadSurfaceFromMemory(back, nullptr, pixels, R::D3DFMT_R8G8B8,
                                                       Dx9::UINT(std::max(0, m_width)) * 3, &source,
                                                       R::D3DX_FILTER_NONE, 0);
    m_device->ReleaseSurface(back);
}

}  // namespace QOR
