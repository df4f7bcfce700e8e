#include "renderer/d3d9/Dx9StateCache.h"

#include <array>

#include "math/ColorRGBA.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "system/System.h"

namespace QOR {

using namespace Dx9;

namespace R = D3D9;

const DWORD Dx9StateCache::RENDER_STATES[RENDER_STATE_COUNT] = {
    R::D3DRS_ALPHABLENDENABLE, R::D3DRS_SRCBLEND,
    R::D3DRS_DESTBLEND,        R::D3DRS_ALPHATESTENABLE,
    R::D3DRS_ALPHAFUNC,        R::D3DRS_ALPHAREF,
    R::D3DRS_CULLMODE,         R::D3DRS_SLOPESCALEDEPTHBIAS,
    R::D3DRS_DEPTHBIAS,        R::D3DRS_STENCILENABLE,
    R::D3DRS_STENCILFUNC,      R::D3DRS_STENCILREF,
    R::D3DRS_STENCILMASK,      R::D3DRS_STENCILWRITEMASK,
    R::D3DRS_STENCILFAIL,      R::D3DRS_STENCILZFAIL,
    R::D3DRS_STENCILPASS,      R::D3DRS_FILLMODE,
    R::D3DRS_ZENABLE,          R::D3DRS_ZFUNC,
    R::D3DRS_ZWRITEENABLE,     R::D3DRS_ANTIALIASEDLINEENABLE,
    R::D3DRS_TEXTUREFACTOR,    R::D3DRS_COLORWRITEENABLE,
    R::D3DRS_BLENDFACTOR,      R::D3DRS_SCISSORTESTENABLE};

namespace {

// Render states sent by ApplyAll before D3DRS_MULTISAMPLEANTIALIAS, then the two after it.
constexpr int FIRST_BLOCK = 22;
constexpr int TEXTURE_FACTOR = 22;
constexpr int COLOR_WRITE = 23;
constexpr int SCISSOR_TEST = 25;

// Position of a render state among the shadowed ones, -1 for the others.
const std::array<signed char, R::D3DRS_QUANTITY>& Positions() {
    static const auto positions = [] {
        std::array<signed char, R::D3DRS_QUANTITY> table;
        table.fill(-1);
        for (int i = 0; i < Dx9StateCache::RENDER_STATE_COUNT; ++i) {
            table[Dx9StateCache::RENDER_STATES[i]] = static_cast<signed char>(i);
        }
        return table;
    }();
    return positions;
}

int PositionOf(DWORD state) { return state < R::D3DRS_QUANTITY ? Positions()[state] : -1; }

constexpr DWORD RENDER_DEFAULTS[Dx9StateCache::RENDER_STATE_COUNT] = {0,
                                                                      R::D3DBLEND_ONE,
                                                                      R::D3DBLEND_ZERO,
                                                                      0,
                                                                      R::D3DCMP_ALWAYS,
                                                                      0,
                                                                      R::D3DCULL_CCW,
                                                                      0,
                                                                      0,
                                                                      0,
                                                                      R::D3DCMP_ALWAYS,
                                                                      0,
                                                                      0xFFFFFFFF,
                                                                      0xFFFFFFFF,
                                                                      R::D3DSTENCILOP_KEEP,
                                                                      R::D3DSTENCILOP_KEEP,
                                                                      R::D3DSTENCILOP_KEEP,
                                                                      R::D3DFILL_SOLID,
                                                                      0 /* read back */,
                                                                      R::D3DCMP_LESSEQUAL,
                                                                      1,
                                                                      0,
                                                                      0xFFFFFFFF,
                                                                      0xF,
                                                                      0xFFFFFFFF,
                                                                      0};

// The stage states ApplyAll sends, in order.
constexpr DWORD APPLIED_STAGE_STATES[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                          10, 11, 22, 23, 24, 26, 27, 28, 32};

}  // namespace

Dx9StateCache::Dx9StateCache(Dx9Renderer* renderer)
    : m_renderer(renderer),
      m_samplers(std::size_t(std::max(0, renderer->GetMaxPShaderImages()))),
      m_stages(std::size_t(std::max(0, renderer->GetMaxTCoords()))) {}

Dx9Device& Dx9StateCache::Device() const { return *m_renderer->GetDevice(); }

void Dx9StateCache::Store(HRESULT result) const { m_renderer->SetLastResult(result); }

void Dx9StateCache::Enable() {
    if (m_enabled) return;
    ResetToDefaults();
    if (m_firstEnablePending) {
        ApplyAll();
        m_firstEnablePending = false;
    }
    m_enabled = true;
}

void Dx9StateCache::ResetToDefaults() {
    std::copy(std::begin(RENDER_DEFAULTS), std::end(RENDER_DEFAULTS), m_renderStates);
    DWORD zEnable = 0;
    Store(Device().GetRenderState(R::D3DRS_ZENABLE, &zEnable));
    m_renderStates[PositionOf(R::D3DRS_ZENABLE)] = zEnable;
    for (SamplerRecord& sampler : m_samplers) {
        sampler = SamplerRecord();
        sampler.Values[SAMP_ADDRESSU] = sampler.Values[SAMP_ADDRESSV] =
            sampler.Values[SAMP_ADDRESSW] = TADDRESS_WRAP;
        sampler.Values[SAMP_MAGFILTER] = sampler.Values[SAMP_MINFILTER] = TEXF_POINT;
        sampler.Values[SAMP_MIPFILTER] = TEXF_NONE;
        sampler.Values[SAMP_MAXANISOTROPY] = 1;
    }
    for (std::size_t s = 0; s < m_stages.size(); ++s) {
        DWORD* v = m_stages[s].Values;
        std::fill(v, v + STAGE_STATES + 1, 0u);
        v[TSS_COLOROP] = v[TSS_ALPHAOP] = TOP_DISABLE;
        v[TSS_COLORARG1] = v[TSS_ALPHAARG1] = TA_TEXTURE;
        v[TSS_COLORARG2] = v[TSS_ALPHAARG2] = TA_CURRENT;
        v[TSS_TEXCOORDINDEX] = DWORD(s);
        v[TSS_TEXTURETRANSFORMFLAGS] = TTFF_DISABLE;
        v[TSS_COLORARG0] = v[TSS_ALPHAARG0] = v[TSS_RESULTARG] = TA_CURRENT;
        if (s == 0) {
            // Stage 0 passes the vertex colour through.
            v[TSS_COLOROP] = v[TSS_ALPHAOP] = TOP_SELECTARG1;
            v[TSS_COLORARG1] = v[TSS_ALPHAARG1] = TA_CURRENT;
            v[TSS_COLORARG2] = v[TSS_ALPHAARG2] = TA_TEXTURE;
        }
    }
    Store(Device().GetScissorRect(&m_scissor));
    Store(Device().GetViewport(&m_viewport));
}

void Dx9StateCache::ApplyAll() {
    Dx9Device& device = Device();
    for (int i = 0; i < FIRST_BLOCK; ++i) {
        Store(device.SetRenderState(RENDER_STATES[i], m_renderStates[i]));
    }
    Store(device.SetRenderState(R::D3DRS_MULTISAMPLEANTIALIAS,
                                m_renderer->GetMultisampleAntialias() ? 1 : 0));
    Store(device.SetRenderState(R::D3DRS_TEXTUREFACTOR, m_renderStates[TEXTURE_FACTOR]));
    Store(device.SetRenderState(R::D3DRS_COLORWRITEENABLE, m_renderStates[COLOR_WRITE]));
    for (std::size_t s = 0; s < m_samplers.size(); ++s) {
        for (DWORD type = 1; type <= DWORD(SAMPLER_STATES); ++type) {
            Store(device.SetSamplerState(DWORD(s), type, m_samplers[s].Values[type]));
        }
        Store(device.SetTexture(DWORD(s), m_samplers[s].Texture));
    }
    for (std::size_t s = 0; s < m_stages.size(); ++s) {
        for (DWORD type : APPLIED_STAGE_STATES) {
            Store(device.SetTextureStageState(DWORD(s), type, m_stages[s].Values[type]));
        }
    }
    Store(device.SetViewport(&m_viewport));
    Store(device.SetRenderState(R::D3DRS_SCISSORTESTENABLE, m_renderStates[SCISSOR_TEST]));
    Store(device.SetScissorRect(&m_scissor));
}

void Dx9StateCache::SetRenderState(DWORD state, DWORD value) {
    const int position = PositionOf(state);
    if (position < 0) {
        System::LogFunction("Dx9StateCache: render state %u is not cached; sent directly\n",
                            unsigned(state));
        Store(Device().SetRenderState(state, value));
        return;
    }
    if (m_renderStates[position] == value) return;
    Store(Device().SetRenderState(state, value));
    m_renderStates[position] = value;
}

DWORD Dx9StateCache::GetRenderState(DWORD state) const {
    const int position = PositionOf(state);
    return position < 0 ? 0 : m_renderStates[position];
}

void Dx9StateCache::SetSamplerState(DWORD sampler, DWORD type, DWORD value) {
    const bool known = sampler < m_samplers.size() && type >= 1 && type <= DWORD(SAMPLER_STATES);
    if (m_enabled && known) {
        if (m_samplers[sampler].Values[type] == value) return;
        m_samplers[sampler].Values[type] = value;
    }
    Store(Device().SetSamplerState(sampler, type, value));
}

void Dx9StateCache::SetTextureStageState(DWORD stage, DWORD type, DWORD value) {
    const bool known = stage < m_stages.size() && type >= 1 && type <= DWORD(STAGE_STATES);
    if (m_enabled && known) {
        if (m_stages[stage].Values[type] == value) return;
        m_stages[stage].Values[type] = value;
    }
    Store(Device().SetTextureStageState(stage, type, value));
}

DWORD Dx9StateCache::GetSamplerState(DWORD sampler, DWORD type) const {
    if (sampler >= m_samplers.size() || type < 1 || type > DWORD(SAMPLER_STATES)) return 0;
    return m_samplers[sampler].Values[type];
}

DWORD Dx9StateCache::GetTextureStageState(DWORD stage, DWORD type) const {
    if (stage >= m_stages.size() || type < 1 || type > DWORD(STAGE_STATES)) return 0;
    return m_stages[stage].Values[type];
}

void Dx9StateCache::SetTexture(DWORD sampler, void* texture) {
    Store(Device().SetTexture(sampler, texture));
    if (sampler < m_samplers.size()) m_samplers[sampler].Texture = texture;
}

void* Dx9StateCache::GetTexture(DWORD sampler) const {
    return sampler < m_samplers.size() ? m_samplers[sampler].Texture : nullptr;
}

bool Dx9StateCache::UnbindTexture(void* texture) {
    bool held = false;
    for (std::size_t s = 0; texture && s < m_samplers.size(); ++s) {
        if (m_samplers[s].Texture != texture) continue;
        Store(Device().SetTexture(DWORD(s), nullptr));
        m_samplers[s].Texture = nullptr;
        held = true;
    }
    return held;
}

void Dx9StateCache::ForgetTexture(void* texture) {
    if (!m_enabled) return;
    for (SamplerRecord& sampler : m_samplers) {
        if (sampler.Texture == texture) sampler.Texture = nullptr;
    }
}

void Dx9StateCache::DisableTextureTransforms() {
    for (std::size_t s = 0; s < m_stages.size(); ++s) {
        SetTextureStageState(DWORD(s), TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
    }
}

void Dx9StateCache::SetViewport(DWORD x, DWORD y, DWORD width, DWORD height, float minZ,
                                float maxZ) {
    const D3DVIEWPORT9 viewport = {x, y, width, height, minZ, maxZ};
    if (m_enabled) {
        if (m_viewport.X == x && m_viewport.Y == y && m_viewport.Width == width &&
            m_viewport.Height == height && m_viewport.MinZ == minZ && m_viewport.MaxZ == maxZ) {
            return;
        }
        m_viewport = viewport;
    }
    Store(Device().SetViewport(&viewport));
}

void Dx9StateCache::SetScissorRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) {
    const RECT rect = {left, top, right, bottom};
    if (m_enabled) {
        if (m_scissor.left == left && m_scissor.top == top && m_scissor.right == right &&
            m_scissor.bottom == bottom) {
            return;
        }
        m_scissor = rect;
    }
    Store(Device().SetScissorRect(&rect));
}

void Dx9StateCache::GetViewport(float values[4]) const {
    values[0] = float(m_viewport.X);
    values[1] = float(m_viewport.Y);
    values[2] = float(m_viewport.Width);
    values[3] = float(m_viewport.Height);
}

void Dx9StateCache::GetDepthRange(float& minZ, float& maxZ) const {
    minZ = m_viewport.MinZ;
    maxZ = m_viewport.MaxZ;
}

void Dx9StateCache::GetScissorRect(float values[4]) const {
    values[0] = float(m_scissor.left);
    values[1] = float(m_scissor.top);
    values[2] = float(m_scissor.right - m_scissor.left);
    values[3] = float(m_scissor.bottom - m_scissor.top);
}

void Dx9StateCache::SetTextureFactor(const ColorRGBA& color) {
    SetTextureFactor(color.r, color.g, color.b, color.a);
}

void Dx9StateCache::SetTextureFactor(float red, float green, float blue, float alpha) {
    SetRenderState(R::D3DRS_TEXTUREFACTOR, ToD3DColor(red, green, blue, alpha));
}

}  // namespace QOR
