// The global-state setters and the fixed-function texture environment of the OpenGL back
// end: engine enumerations map to GL values through the tables below, and every call goes
// through the state cache, so unchanged values never reach the driver.
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/StencilState.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"

namespace QOR {

namespace {

// The engine's source factor is the index, so the order of entries must follow that enumeration.
// GL_SRC_ALPHA_SATURATE sits at 8 here and is absent from the destination table, so the constant
// factors start at 9 here but at 8 there; the two tables are not interchangeable.
constexpr GLenum SOURCE_BLEND[] = {GL_ZERO,
                                   GL_ONE,
                                   GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_SRC_ALPHA_SATURATE,
                                   GL_CONSTANT_COLOR,
                                   GL_ONE_MINUS_CONSTANT_COLOR,
                                   GL_CONSTANT_ALPHA,
                                   GL_ONE_MINUS_CONSTANT_ALPHA};
constexpr GLenum DESTINATION_BLEND[] = {GL_ZERO,           GL_ONE,
                                        GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,
                                        GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,
                                        GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA,
                                        GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
                                        GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA};
// Shared by the alpha, stencil and depth tests. Index 3 is GL_LEQUAL; a value outside the table
// becomes GL_NEVER, which rejects all fragments.
constexpr GLenum COMPARE[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum FRONT_FACE[] = {GL_CCW, GL_CW};
constexpr GLenum CULL_FACE[] = {GL_FRONT, GL_BACK};
// A value outside the table reads as GL_KEEP, which leaves the stencil buffer unchanged.
constexpr GLenum STENCIL_OPERATION[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT};

// A table entry; a value outside the table (a caller's error) reads as the first entry.
template <size_t N> GLenum Map(const GLenum (&table)[N], int value) {
    // N is taken from the table itself, so adding an entry widens the accepted range without a
    // change here. Map(COMPARE, 8) is one past the end and gives GL_NEVER.
    return value >= 0 && size_t(value) < N ? table[value] : table[0];
}

}  // namespace

// The text run ends before anything else, even when the state is then ignored. A null state, or a
// kind of state that is switched off, leaves both the base class and GL as they were; the other
// state setters below keep the same order.
void OpenGLRenderer::SetAlphaState(AlphaState* state) {
    LeaveTextRun();
    if (!state || !GetStateEnable(GlobalState::ALPHA)) return;
    Renderer::SetAlphaState(state);
    OpenGLStateCache& cache = *m_stateCache;
    if (state->BlendEnabled) {
        cache.Enable(GL_BLEND);
        const GLenum source = Map(SOURCE_BLEND, state->SrcBlend);
        const GLenum destination = Map(DESTINATION_BLEND, state->DstBlend);
        cache.BlendFunc(source, destination);
        // The window's own buffer holds no alpha: frames that blend with it are drawn into
        // the window frame buffer from the next one on.
        for (GLenum factor : {source, destination}) {
            if (factor == GL_DST_ALPHA || factor == GL_ONE_MINUS_DST_ALPHA ||
                factor == GL_SRC_ALPHA_SATURATE) {
                // Only ever raised here: a later state without destination alpha does not lower
                // it. A SrcBlend of 6, for example, maps to GL_DST_ALPHA and sets it.
                m_blendsWithDestinationAlpha = true;
            }
        }
    } else {
        // The blend factors are left as they were, as they have no effect while blending is off.
        cache.Disable(GL_BLEND);
    }
    if (state->TestEnabled) {
        cache.Enable(GL_ALPHA_TEST);
        cache.AlphaFunc(Map(COMPARE, state->Test), state->Reference);
    } else {
        cache.Disable(GL_ALPHA_TEST);
    }
    const ColorRGBA& c = state->ConstantColor;
    // Sent whatever the blend setting; it matters only to the constant color and constant alpha
    // factors.
    cache.BlendColor(c.r, c.g, c.b, c.a);
}

void OpenGLRenderer::SetCullState(CullState* state) {
    LeaveTextRun();
    if (!state || !GetStateEnable(GlobalState::CULL)) return;
    Renderer::SetCullState(state);
    OpenGLStateCache& cache = *m_stateCache;
    state->Enabled ? cache.Enable(GL_CULL_FACE) : cache.Disable(GL_CULL_FACE);
    cache.FrontFace(Map(FRONT_FACE, state->FrontFace));
    GLenum face = Map(CULL_FACE, state->CullFace);
    // Swaps the culled side and leaves the winding alone: a CullFace of 1 maps to GL_BACK and
    // becomes GL_FRONT. The state object is not changed, so the swap is worked out anew at each
    // call.
    if (m_reverseCulling) face = face == GL_FRONT ? GL_BACK : GL_FRONT;
    cache.CullFace(face);
}

void OpenGLRenderer::SetMaterialState(MaterialState* state) {
    LeaveTextRun();
    if (!state || !GetStateEnable(GlobalState::MATERIAL)) return;
    Renderer::SetMaterialState(state);
    OpenGLStateCache& cache = *m_stateCache;
    // Builds the four floats GL wants from a three-part color. The temporary array lives until the
    // end of the full statement, so its data pointer may be used only within the call it is passed
    // to.
    auto rgb = [](const ColorRGB& c, float a) { return std::array<float, 4>{c.r, c.g, c.b, a}; };
    cache.Materialv(GL_FRONT, GL_AMBIENT, rgb(state->Ambient, 1.0f).data());
    cache.Materialv(GL_FRONT, GL_SPECULAR, rgb(state->Specular, 1.0f).data());
    cache.Materialv(GL_FRONT, GL_EMISSION, rgb(state->Emissive, 1.0f).data());
    cache.Material(GL_FRONT, GL_SHININESS, state->Shininess);
    // The material's alpha travels with the diffuse color because fixed-function lighting takes
    // the lit vertex's alpha from there; the alpha of the other colors is a filler of 1.
    cache.Materialv(GL_FRONT, GL_DIFFUSE, rgb(state->Diffuse, state->Alpha).data());
}

void OpenGLRenderer::SetPolygonOffsetState(PolygonOffsetState* state) {
    LeaveTextRun();
    if (!state || !GetStateEnable(GlobalState::POLYGONOFFSET)) return;
    Renderer::SetPolygonOffsetState(state);
    OpenGLStateCache& cache = *m_stateCache;
    // Fill, line and point offsets are switched independently, but GL has one pair of offset
    // values for all three, which is sent after the loop.
    const std::pair<GLenum, bool> offsets[] = {{GL_POLYGON_OFFSET_FILL, state->FillEnabled},
                                               {GL_POLYGON_OFFSET_LINE, state->LineEnabled},
                                               {GL_POLYGON_OFFSET_POINT, state->PointEnabled}};
    for (const auto& [capability, on] : offsets)
        on ? cache.Enable(capability) : cache.Disable(capability);
    // Scale is GL's factor, applied to the polygon's depth slope; Bias is its units, a constant
    // shift in the smallest depth steps.
    cache.PolygonOffset(state->Scale, state->Bias);
}

void OpenGLRenderer::SetStencilState(StencilState* state) {
    LeaveTextRun();
    if (!state || !GetStateEnable(GlobalState::STENCIL)) return;
    Renderer::SetStencilState(state);
    OpenGLStateCache& cache = *m_stateCache;
    if (!state->Enabled) {
        cache.Disable(GL_STENCIL_TEST);
        // Comparison, masks and operations are not sent for a disabled state, so GL keeps the
        // previous ones until an enabled state replaces them.
        return;
    }
    cache.Enable(GL_STENCIL_TEST);
    // Mask is applied to both the reference and the stored value when they are compared; WriteMask
    // below only limits which bits can be written.
    cache.StencilFunc(Map(COMPARE, state->Compare), GLint(state->Reference), state->Mask);
    cache.StencilMask(state->WriteMask);
    // The order is GL's: stencil test failed, stencil passed but depth failed, both passed.
    cache.StencilOp(Map(STENCIL_OPERATION, state->OnFail), Map(STENCIL_OPERATION, state->OnZFail),
                    Map(STENCIL_OPERATION, state->OnZPass));
}

void OpenGLRenderer::SetWireframeState(WireframeState* state) {
    LeaveTextRun();
    if (!state || !GetStateEnable(GlobalState::WIREFRAME)) return;
    Renderer::SetWireframeState(state);
    m_stateCache->PolygonMode(GL_FRONT_AND_BACK, state->Enabled ? GL_LINE : GL_FILL);
}

void OpenGLRenderer::SetZBufferState(ZBufferState* state) {
    LeaveTextRun();
    if (!state || !GetStateEnable(GlobalState::ZBUFFER)) return;
    Renderer::SetZBufferState(state);
    OpenGLStateCache& cache = *m_stateCache;
    if (state->Enabled) {
        cache.Enable(GL_DEPTH_TEST);
        cache.DepthFunc(Map(COMPARE, state->Compare));
    } else {
        cache.Disable(GL_DEPTH_TEST);
    }
    // Sent in either case, but GL writes no depth while the depth test is off. A state that should
    // write depth without rejecting anything therefore needs the test enabled with GL_ALWAYS,
    // which is Compare 7.
    cache.DepthMask(state->Writable);
}

// These calls go straight to GL rather than through the state cache, and they affect the active
// texture unit, so the unit must be selected beforehand.
void OpenGLRenderer::SetTextureEnvironment(int mode, const ColorRGBA* color) {
    LeaveTextRun();
    if (mode == 3 && color) {
        const GLfloat constant[4] = {color->r, color->g, color->b, color->a};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
        // Interpolation gives source0 * source2 + source1 * (1 - source2), here the previous stage
        // weighted by the constant color against the texture. With a constant of 0.25, a previous
        // value of 0.8 and a texture value of 0.4, the result is 0.2 + 0.3 = 0.5.
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        return;
    }
    // Mode 0 replaces and mode 2 adds; all other values modulate, including mode 3 when it comes
    // without a color.
    const GLint env = mode == 0 ? GL_REPLACE : mode == 2 ? GL_ADD : GL_MODULATE;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
}

}  // namespace QOR
