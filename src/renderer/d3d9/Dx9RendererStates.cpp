// Dx9Renderer: the global states as render states and the texture environment of
// fixed-function texturing as texture-stage states, all through the state cache.
#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/StencilState.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"

#include <bit>

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

namespace {

// Translates the engine's global states into Direct3D 9 render states and sets up fixed-function
// texture blending, all through the state cache. The state setters share one pattern: they return
// early if the state is null, its kind is disabled or there is no cache, then inform the base
// class, mark their group changed and write the render states. The tables here are indexed
// directly by the engine's enumeration values, so their order must match those enumerations.
// SetTextureEnvironment stands apart, since it writes stage states and marks no group.
constexpr DWORD SOURCE_BLEND[] = {R::D3DBLEND_ZERO,           R::D3DBLEND_ONE,
                                  R::D3DBLEND_DESTCOLOR,      R::D3DBLEND_INVDESTCOLOR,
                                  R::D3DBLEND_SRCALPHA,       R::D3DBLEND_INVSRCALPHA,
                                  R::D3DBLEND_DESTALPHA,      R::D3DBLEND_INVDESTALPHA,
                                  R::D3DBLEND_SRCALPHASAT,    R::D3DBLEND_BLENDFACTOR,
                                  R::D3DBLEND_INVBLENDFACTOR, R::D3DBLEND_BLENDFACTOR,
                                  R::D3DBLEND_INVBLENDFACTOR};
// This differs from the source table in more than its colours: it has no saturate entry, so from
// index 8 on the same number means something else. Value 8 is the blend factor here but
// SRCALPHASAT there. Entries 8 and 10 are equal because Direct3D has a single blend factor for
// constant colour and constant alpha.
constexpr DWORD DESTINATION_BLEND[] = {
    R::D3DBLEND_ZERO,           R::D3DBLEND_ONE,          R::D3DBLEND_SRCCOLOR,
    R::D3DBLEND_INVSRCCOLOR,    R::D3DBLEND_SRCALPHA,     R::D3DBLEND_INVSRCALPHA,
    R::D3DBLEND_DESTALPHA,      R::D3DBLEND_INVDESTALPHA, R::D3DBLEND_BLENDFACTOR,
    R::D3DBLEND_INVBLENDFACTOR, R::D3DBLEND_BLENDFACTOR,  R::D3DBLEND_INVBLENDFACTOR};
// The alpha test, the stencil test and the depth test share this table, so a change in its order
// affects all three.
constexpr DWORD COMPARE[] = {R::D3DCMP_NEVER,        R::D3DCMP_LESS,    R::D3DCMP_EQUAL,
                             R::D3DCMP_LESSEQUAL,    R::D3DCMP_GREATER, R::D3DCMP_NOTEQUAL,
                             R::D3DCMP_GREATEREQUAL, R::D3DCMP_ALWAYS};
// INCR and DECR are the wrapping operations: in an 8-bit stencil buffer, incrementing 255 gives 0.
constexpr DWORD STENCIL_OPERATION[] = {R::D3DSTENCILOP_KEEP,    R::D3DSTENCILOP_ZERO,
                                       R::D3DSTENCILOP_REPLACE, R::D3DSTENCILOP_INCR,
                                       R::D3DSTENCILOP_DECR,    R::D3DSTENCILOP_INVERT};

// A table entry; a value outside the table (a caller's error) reads as the first entry.
template <std::size_t N> DWORD Map(const DWORD (&table)[N], int value) {
    // The sign is tested before the cast, which would turn a negative value into a huge index. The
    // fallback has visible effects: an unknown comparison becomes NEVER and an unknown blend mode
    // ZERO.
    return value >= 0 && std::size_t(value) < N ? table[value] : table[0];
}

// The blend factor a source mode brings: the constant colour, its alpha byte in all four
// bytes, or 0.
DWORD BlendFactor(const AlphaState& state) {
    const ColorRGBA& c = state.ConstantColor;
    switch (state.SrcBlend) {
        case AlphaState::SBF_CONSTANT_COLOR:
        case AlphaState::SBF_ONE_MINUS_CONSTANT_COLOR:
            return ToD3DColor(c.r, c.g, c.b, c.a);
        case AlphaState::SBF_CONSTANT_ALPHA:
        case AlphaState::SBF_ONE_MINUS_CONSTANT_ALPHA:
            // The device multiplies each channel by the matching byte of the factor, so a constant
            // alpha has to stand in all four. An alpha byte of 0x80 gives 0x80808080.
            return ToColorByte(c.a) * 0x01010101u;
        default:
            return 0;
    }
}

}  // namespace

// Each global state setter marks its group changed: the group may now differ from what the
// buckets draw with, and the next bucket puts it back.
void Dx9Renderer::SetAlphaState(AlphaState* state) {
    if (!state || !GetStateEnable(GlobalState::ALPHA) || !m_stateCache) return;
    Renderer::SetAlphaState(state);
    m_stateGroupChanged[SG_BLEND] = true;
    Dx9StateCache& cache = *m_stateCache;
    // With blending off, the factors are left as they were, since the device does not use them.
    // The alpha test below is handled in the same way and independently of blending.
    if (state->BlendEnabled) {
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
        cache.SetRenderState(R::D3DRS_SRCBLEND, Map(SOURCE_BLEND, state->SrcBlend));
        cache.SetRenderState(R::D3DRS_DESTBLEND, Map(DESTINATION_BLEND, state->DstBlend));
        cache.SetRenderState(R::D3DRS_BLENDFACTOR, BlendFactor(*state));
    } else {
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    }
    if (state->TestEnabled) {
        cache.SetRenderState(R::D3DRS_ALPHATESTENABLE, 1);
        cache.SetRenderState(R::D3DRS_ALPHAFUNC, Map(COMPARE, state->Test));
        // The device compares against a reference from 0 to 255, hence the conversion to a byte.
        cache.SetRenderState(R::D3DRS_ALPHAREF, ToColorByte(state->Reference));
    } else {
        cache.SetRenderState(R::D3DRS_ALPHATESTENABLE, 0);
    }
}

void Dx9Renderer::SetCullState(CullState* state) {
    if (!state || !GetStateEnable(GlobalState::CULL) || !m_stateCache) return;
    Renderer::SetCullState(state);
    m_stateGroupChanged[SG_CULL] = true;
    DWORD mode = R::D3DCULL_NONE;
    if (state->Enabled) {
        const bool front = state->CullFace == CullState::CT_FRONT;
        // The mode names the winding that is dropped, and front faces count as counter-clockwise.
        // Culling front faces gives CCW and culling back faces gives CW; m_reverseCulling
        // exchanges the two, so front faces then give CW.
        mode = front != m_reverseCulling ? R::D3DCULL_CCW : R::D3DCULL_CW;
    }
    m_stateCache->SetRenderState(R::D3DRS_CULLMODE, mode);
}

void Dx9Renderer::SetPolygonOffsetState(PolygonOffsetState* state) {
    if (!state || !GetStateEnable(GlobalState::POLYGONOFFSET) || !m_stateCache) return;
    Renderer::SetPolygonOffsetState(state);
    m_stateGroupChanged[SG_DEPTH_BIAS] = true;
    // Both values stay zero when the offset is disabled and are still written below, which removes
    // an offset left by an earlier state.
    float scale = 0.0f, bias = 0.0f;
    if (state->FillEnabled) {
        scale = state->Scale;
        // The divisor is 2 to the power of 24, so a bias of 1 is one step of a 24-bit depth
        // buffer, while the device expects a fraction of the depth range. A bias of 2 becomes
        // about 0.00000012.
        bias = state->Bias * (1.0f / 16777216.0f);
    }
    // Render states are passed as DWORDs, but the device reads these two as floats, so the bits
    // must be kept. An ordinary cast would turn 1.0 into the integer 1 instead of 0x3F800000.
    m_stateCache->SetRenderState(R::D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<DWORD>(scale));
    m_stateCache->SetRenderState(R::D3DRS_DEPTHBIAS, std::bit_cast<DWORD>(bias));
}

void Dx9Renderer::SetStencilState(StencilState* state) {
    if (!state || !GetStateEnable(GlobalState::STENCIL) || !m_stateCache) return;
    Renderer::SetStencilState(state);
    m_stateGroupChanged[SG_STENCIL] = true;
    Dx9StateCache& cache = *m_stateCache;
    // Switching the test off is enough; the other stencil states keep their values and are written
    // again when a state enables it.
    if (!state->Enabled) {
        cache.SetRenderState(R::D3DRS_STENCILENABLE, 0);
        return;
    }
    cache.SetRenderState(R::D3DRS_STENCILENABLE, 1);
    cache.SetRenderState(R::D3DRS_STENCILFUNC, Map(COMPARE, state->Compare));
    cache.SetRenderState(R::D3DRS_STENCILREF, state->Reference);
    // This mask applies to the reference and the stored value when they are compared; the write
    // mask below limits which bits are changed.
    cache.SetRenderState(R::D3DRS_STENCILMASK, state->Mask);
    cache.SetRenderState(R::D3DRS_STENCILWRITEMASK, state->WriteMask);
    cache.SetRenderState(R::D3DRS_STENCILFAIL, Map(STENCIL_OPERATION, state->OnFail));
    cache.SetRenderState(R::D3DRS_STENCILZFAIL, Map(STENCIL_OPERATION, state->OnZFail));
    cache.SetRenderState(R::D3DRS_STENCILPASS, Map(STENCIL_OPERATION, state->OnZPass));
}

void Dx9Renderer::SetWireframeState(WireframeState* state) {
    if (!state || !GetStateEnable(GlobalState::WIREFRAME) || !m_stateCache) return;
    Renderer::SetWireframeState(state);
    m_stateGroupChanged[SG_FILL] = true;
    m_stateCache->SetRenderState(R::D3DRS_FILLMODE,
                                 state->Enabled ? R::D3DFILL_WIREFRAME : R::D3DFILL_SOLID);
}

void Dx9Renderer::SetZBufferState(ZBufferState* state) {
    if (!state || !GetStateEnable(GlobalState::ZBUFFER) || !m_stateCache) return;
    Renderer::SetZBufferState(state);
    m_stateGroupChanged[SG_DEPTH] = true;
    Dx9StateCache& cache = *m_stateCache;
    cache.SetRenderState(R::D3DRS_ZENABLE, state->Enabled ? 1 : 0);
    // A disabled depth test also gets the ALWAYS comparison, so the Compare value of the state is
    // ignored. Writable is passed on separately, whatever Enabled says.
    cache.SetRenderState(R::D3DRS_ZFUNC,
                         state->Enabled ? Map(COMPARE, state->Compare) : DWORD(R::D3DCMP_ALWAYS));
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, state->Writable ? 1 : 0);
}

void Dx9Renderer::SetTextureEnvironment(int mode, const ColorRGBA* color) {
    if (!m_stateCache) return;
    Dx9StateCache& cache = *m_stateCache;
    const DWORD stage = DWORD(StageOf(-1));
    // Modulation is the default, so mode 1 and any unknown mode multiply the incoming colour and
    // alpha by the texture's.
    DWORD colorOperation = TOP_MODULATE, alphaOperation = TOP_MODULATE;
    if (mode == 0) {
        // Argument 2 is the texture, so in this mode it replaces both the incoming colour and the
        // incoming alpha.
        colorOperation = alphaOperation = TOP_SELECTARG2;
    } else if (mode == 2) {
        // Only the colours are added; the alphas are still multiplied.
        colorOperation = TOP_ADD;
    } else if (mode == 3) {
        // The constant colour's red component decides how much of the texture shows.
        cache.SetTextureFactor(0.0f, 0.0f, 0.0f, color ? color->r : 0.0f);
        // The operation weights argument 1 by the factor's alpha and argument 2 by the remainder.
        // A red of 0.25 gives a quarter of the incoming colour and three quarters of the texture,
        // and a null colour gives the texture alone. The incoming alpha passes through unchanged.
        colorOperation = TOP_BLENDFACTORALPHA;
        alphaOperation = TOP_SELECTARG1;
    }
    cache.SetTextureStageState(stage, TSS_COLOROP, colorOperation);
    cache.SetTextureStageState(stage, TSS_ALPHAOP, alphaOperation);
    // The arguments are the same in every mode: the first is the incoming value and the second the
    // texture. The operations chosen above rely on this order.
    cache.SetTextureStageState(stage, TSS_COLORARG1, TA_CURRENT);
    cache.SetTextureStageState(stage, TSS_ALPHAARG1, TA_CURRENT);
    cache.SetTextureStageState(stage, TSS_COLORARG2, TA_TEXTURE);
    cache.SetTextureStageState(stage, TSS_ALPHAARG2, TA_TEXTURE);
}

}  // namespace QOR
