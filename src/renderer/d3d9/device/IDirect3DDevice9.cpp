/*
 * Carries out Direct3D 9 device calls with OpenGL commands on a context that several devices may
 * share. Setters check and store their values, then either send them at once (render states,
 * viewport, scissor) or raise a dirty flag. A draw validates through PrepareDraw, then
 * BindVertices flushes dirty transforms, stages and shaders and points the vertex arrays. g_active
 * names the device whose states the context holds; MakeCurrent replays a device's stored states
 * when it takes over. Resources made here are listed in m_live, bound through plain pointers and
 * dropped by Forget. Draws need BeginScene first; Present and Reset need the scene ended.
 */
#include "renderer/d3d9/device/IDirect3DDevice9.h"

#include "renderer/d3d9/device/D3D9CapsProfile.h"
#include "renderer/d3d9/device/D3D9Format.h"
#include "renderer/d3d9/device/D3D9ShaderAssembler.h"
#include "renderer/d3d9/device/IDirect3DCubeTexture9.h"
#include "renderer/d3d9/device/IDirect3DIndexBuffer9.h"
#include "renderer/d3d9/device/IDirect3DPixelShader9.h"
#include "renderer/d3d9/device/IDirect3DSurface9.h"
#include "renderer/d3d9/device/IDirect3DTexture9.h"
#include "renderer/d3d9/device/IDirect3DVertexBuffer9.h"
#include "renderer/d3d9/device/IDirect3DVertexShader9.h"
#include "renderer/d3d9/device/IDirect3DVolumeTexture9.h"
#include "renderer/gl/GLContext.h"
#include "system/System.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace QOR::D3D9 {

namespace {

// The device whose frame buffer and states the context holds.
IDirect3DDevice9* g_active = nullptr;

// The most bytes one buffer or surface may take: larger requests answer
// D3DERR_OUTOFVIDEOMEMORY instead of reserving memory the process may not have.
constexpr std::uint64_t MAX_RESOURCE_BYTES = std::uint64_t(512) << 20;

// What the checks of a draw answer when the device is lost: the draw succeeds doing nothing.
constexpr HRESULT DRAW_SKIPPED = 1;

constexpr D3DMATRIX IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Logs the reason and hands back D3DERR_INVALIDCALL, so a check can refuse and return in one
// statement. It changes no device state.
HRESULT Refuse(const char* operation, const char* reason) {
    System::LogFunction("Direct3D device: %s refused: %s\n", operation, reason);
    return D3DERR_INVALIDCALL;
}

// The Direct3D comparisons run from 1 to 8 in the order of the table, so value - 1 is the index: 4
// (less or equal) picks entry 3, GL_LEQUAL. Zero or a value past 8 would index outside the table
// and becomes GL_ALWAYS.
GLenum CompareFunction(DWORD value) {
    static const GLenum FUNCTIONS[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value >= 1 && value <= 8 ? FUNCTIONS[value - 1] : GL_ALWAYS;
}

// A value without a case, including the 0 of a cleared state, falls to GL_ONE. The two
// constant-colour factors work with the colour that the D3DRS_BLENDFACTOR rule in ApplyRenderState
// sends.
GLenum BlendFactor(DWORD value) {
    switch (value) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

// The OpenGL mode and vertex count of a primitive type; false for an unknown type.
bool Primitive(D3DPRIMITIVETYPE type, UINT count, GLenum& mode, UINT& vertices) {
    // Counted in 64 bits: 3 * n for a 32-bit n can pass 32 bits, and a wrapped total would slip
    // under the limit below.
    const std::uint64_t n = count;
    std::uint64_t total = 0;
    switch (type) {
        case D3DPT_POINTLIST:
            mode = GL_POINTS, total = n;
            break;
        case D3DPT_LINELIST:
            mode = GL_LINES, total = 2 * n;
            break;
        case D3DPT_LINESTRIP:
            mode = GL_LINE_STRIP, total = n + 1;
            break;
        case D3DPT_TRIANGLELIST:
            mode = GL_TRIANGLES, total = 3 * n;
            break;
        case D3DPT_TRIANGLESTRIP:
            // Neighbours in a strip share vertices: 4 triangles take 4 + 2 = 6 vertices, where a
            // list takes 12.
            mode = GL_TRIANGLE_STRIP, total = n + 2;
            break;
        case D3DPT_TRIANGLEFAN:
            mode = GL_TRIANGLE_FAN, total = n + 2;
            break;
        default:
            return false;
    }
    // glDrawArrays and glDrawElements take a signed 32-bit count. For a triangle list, 715827882
    // triangles give 2147483646 vertices and pass, while one more gives 2147483649 and is refused;
    // GetDeviceCaps reports the same 0x7FFFFFFF / 3 when it builds the caps itself.
    if (total > 0x7FFFFFFF) return false;
    vertices = UINT(total);
    return true;
}

// The saturating pair maps to GL_INCR and GL_DECR, which clamp at the ends of the stencil range,
// and the plain pair to the _WRAP forms: the names look crossed, but the behaviour matches. Other
// values, 0 included, keep the stored stencil.
GLenum StencilOperation(DWORD value) {
    switch (value) {
        case D3DSTENCILOP_ZERO:
            return GL_ZERO;
        case D3DSTENCILOP_REPLACE:
            return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT:
            return GL_INCR;
        case D3DSTENCILOP_DECRSAT:
            return GL_DECR;
        case D3DSTENCILOP_INVERT:
            return GL_INVERT;
        case D3DSTENCILOP_INCR:
            return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

// Float-valued states such as the depth bias and the point size travel in a DWORD as the bit
// pattern of the float. Copying the bytes avoids a numeric conversion: 0x3F800000 comes out as
// 1.0, not 1065353216.0.
float AsFloat(DWORD bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// D3DCOLOR has alpha in the top byte, then red, green and blue; the output is in OpenGL's red,
// green, blue, alpha order. 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128 / 255, about
// 0.502.
void ColorToFloats(D3DCOLOR color, float rgba[4]) {
    rgba[0] = float((color >> 16) & 0xFF) / 255.0f;
    rgba[1] = float((color >> 8) & 0xFF) / 255.0f;
    rgba[2] = float(color & 0xFF) / 255.0f;
    rgba[3] = float(color >> 24) / 255.0f;
}

// The select mask strips the modifier bits (complement, alpha replicate), which CombineOperand
// handles. Diffuse and specular arguments both read the primary colour. The default covers
// D3DTA_CURRENT: GL_PREVIOUS is the result of the unit before, or the vertex colour on unit 0.
GLenum CombineSource(DWORD argument) {
    switch (argument & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
        case D3DTA_SPECULAR:
            return GL_PRIMARY_COLOR;
        case D3DTA_TEXTURE:
            return GL_TEXTURE;
        case D3DTA_TFACTOR:
            return GL_CONSTANT;
        default:
            return GL_PREVIOUS;
    }
}

// The alpha half of a combiner accepts only alpha operands, so alpha forces that pair whatever the
// argument asks for. In the colour half, alpha replicate selects the same pair and spreads the
// source's alpha over red, green and blue.
GLenum CombineOperand(DWORD argument, bool alpha) {
    const bool complement = (argument & D3DTA_COMPLEMENT) != 0;
    if (alpha || (argument & D3DTA_ALPHAREPLICATE) != 0)
        return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Whether a stage operation reads the stage's texture.
bool ReadsTexture(DWORD operation, DWORD first, DWORD second) {
    const auto texture = [](DWORD argument) {
        return (argument & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
    };
    switch (operation) {
        case D3DTOP_DISABLE:
            return false;
        // A select operation ignores its other argument, so a texture named there does not count
        // as read.
        case D3DTOP_SELECTARG1:
            return texture(first);
        case D3DTOP_SELECTARG2:
            return texture(second);
        // The blend weight is the texture's alpha, so the texture is read even when neither
        // argument names it.
        case D3DTOP_BLENDTEXTUREALPHA:
            return true;
        default:
            return texture(first) || texture(second);
    }
}

// Sets the colour or alpha half of a texture unit's combiner to a stage operation.
void Combine(bool alpha, DWORD operation, DWORD first, DWORD second) {
    // The starting values are a plain modulate of the two arguments; D3DTOP_MODULATE and
    // operations without a case of their own keep them. Of the functions used here GL_INTERPOLATE
    // alone reads the third argument; for the others it just holds a valid source.
    GLenum function = GL_MODULATE;
    float scale = 1;
    DWORD arguments[3] = {first, second, D3DTA_CURRENT};
    switch (operation) {
        case D3DTOP_DISABLE:  // the alpha half of an active stage: the alpha passes through
            function = GL_REPLACE, arguments[0] = D3DTA_CURRENT;
            break;
        case D3DTOP_SELECTARG1:
            function = GL_REPLACE;
            break;
        case D3DTOP_SELECTARG2:
            // GL_REPLACE reads source 0, so the second argument moves into that place.
            function = GL_REPLACE, arguments[0] = second;
            break;
        case D3DTOP_MODULATE2X:
            // The combiner function stays a modulate and the unit's output scale does the
            // doubling: 0.75 * 0.8 * 2 is 1.2, which is clamped to 1.
            scale = 2;
            break;
        case D3DTOP_MODULATE4X:
            scale = 4;
            break;
        case D3DTOP_ADD:
            function = GL_ADD;
            break;
        case D3DTOP_ADDSIGNED:
            function = GL_ADD_SIGNED;
            break;
        case D3DTOP_SUBTRACT:
            function = GL_SUBTRACT;
            break;
        case D3DTOP_BLENDDIFFUSEALPHA:
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDFACTORALPHA:
        case D3DTOP_BLENDCURRENTALPHA: {
            // first * alpha + second * (1 - alpha), alpha from the source the operation names.
            static const DWORD WEIGHTS[] = {D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTA_TFACTOR,
                                            D3DTA_CURRENT};
            function = GL_INTERPOLATE;
            arguments[2] = WEIGHTS[operation - D3DTOP_BLENDDIFFUSEALPHA] | D3DTA_ALPHAREPLICATE;
            break;
        }
        case D3DTOP_DOTPRODUCT3:
            // GL_DOT3_RGBA writes the dot product to alpha as well, and OpenGL then ignores the
            // alpha combiner. The alpha half has no dot product function of its own, so it is set
            // to modulate.
            function = alpha ? GL_MODULATE : GL_DOT3_RGBA;
            break;
        default:
            break;
    }
    static const GLenum SOURCES[2][3] = {{GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB},
                                         {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA}};
    static const GLenum OPERANDS[2][3] = {
        {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB},
        {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}};
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, GLint(function));
    for (int i = 0; i < 3; ++i) {
        // alpha picks the row of the tables: false the RGB names, true the ALPHA names. The
        // settings land on the unit that ApplyStage made active before the call.
        glTexEnvi(GL_TEXTURE_ENV, SOURCES[alpha][i], GLint(CombineSource(arguments[i])));
        glTexEnvi(GL_TEXTURE_ENV, OPERANDS[alpha][i], GLint(CombineOperand(arguments[i], alpha)));
    }
    // Written for every operation, 1 included, so that a scale of 2 or 4 from an earlier setup
    // does not stay on the unit.
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

}  // namespace

// Builds in two steps, since a constructor cannot return failure: Initialise does the work that
// may fail, and the caller gets null then. On success the caller owns the device and gives it back
// with Release.
IDirect3DDevice9* IDirect3DDevice9::Create(GLContext& context, const D3DPRESENT_PARAMETERS& params,
                                           DWORD behaviour) {
    auto* device = new IDirect3DDevice9(context, params, behaviour);
    if (!device->Initialise()) {
        device->Release();
        return nullptr;
    }
    return device;
}

// Stores settings without calling OpenGL, whose entry points are loaded in Initialise. params is
// copied, and CheckParameters may later fill in that copy without touching the caller's structure.
IDirect3DDevice9::IDirect3DDevice9(GLContext& context, const D3DPRESENT_PARAMETERS& params,
                                   DWORD behaviour)
    : m_context(context),
      m_profile(&D3D9CapsProfile::Current()),
      m_params(params),
      m_behaviour(behaviour),
      m_world(IDENTITY),
      m_view(IDENTITY),
      m_projection(IDENTITY) {
    for (D3DMATRIX& matrix : m_textureMatrices) matrix = IDENTITY;
}

// The order matters: parameters are checked before the context is touched, entry points are loaded
// before the first m_gl call, and the limits are read before MakeSwapChain, whose sample count
// depends on m_maxSamples.
bool IDirect3DDevice9::Initialise() {
    if (!CheckParameters(m_params)) return false;
    if (!m_context.MakeCurrent() || !m_gl.Load(m_context.GetLoader())) return false;
    // Set before the first surface is made: NewSurface and SetRenderTarget go through MakeCurrent,
    // which would otherwise see a takeover and replay states that have no default values yet.
    // Another device on this context notices the change at its next MakeCurrent and replays its
    // own.
    g_active = this;
    m_gl.GenFramebuffers(1, &m_framebuffer);
    m_gl.GenFramebuffers(1, &m_readFramebuffer);
    m_gl.GenFramebuffers(1, &m_copyFramebuffer);
    // Drawing goes into m_framebuffer. The read and copy frame buffers serve transfers, which
    // therefore leave the attachments of this one alone and only have to bind it again when they
    // finish.
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    GLint value = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &value);
    m_clipPlaneCount = UINT(std::clamp<GLint>(value, 0, GLint(D3D9_CLIP_PLANES)));
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    m_maxSamples = UINT(std::max<GLint>(value, 0));
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &value);
    // At least one unit, and at most D3D9_STAGES, so that loops up to m_units stay inside the
    // stage tables.
    m_units = UINT(std::clamp<GLint>(value, 1, GLint(D3D9_STAGES)));
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The search leaves out the extension's prefix, so different vendor spellings of the name
    // match. The value is raised to at least 1 below, where 1 means no anisotropic filtering.
    if (extensions != nullptr &&
        std::string(extensions).find("_texture_filter_anisotropic") != std::string::npos)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
    m_maxAnisotropy = std::max(m_maxAnisotropy, 1.0f);
    // What a stage without a texture reads.
    const std::uint32_t white = 0xFFFFFFFF;
    glGenTextures(1, &m_white);
    glBindTexture(GL_TEXTURE_2D, m_white);
    // OpenGL's default minifying filter expects mipmaps; with it this one-level texture would be
    // incomplete and the unit would act as if texturing were off.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glBindTexture(GL_TEXTURE_2D, 0);
    // These settings are not among the states MakeCurrent replays. Colours come from the vertices
    // and the stages without OpenGL lighting, and the cull mode rule in ApplyRenderState relies on
    // counter-clockwise front faces.
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glFrontFace(GL_CCW);
    return MakeSwapChain();
}

// Fills params in as well as checking it: an unknown back buffer format becomes D3DFMT_X8R8G8B8,
// and Reset hands that back to its caller. A zero size is refused, not replaced by the window's.
// The depth format is looked at only when an automatic depth surface is asked for.
bool IDirect3DDevice9::CheckParameters(D3DPRESENT_PARAMETERS& params) const {
    const UINT width = params.BackBufferWidth, height = params.BackBufferHeight;
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        System::LogFunction("Direct3D device: back buffer size %ux%u refused\n", width, height);
        return false;
    }
    if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params.BackBufferFormat != D3DFMT_X8R8G8B8 && params.BackBufferFormat != D3DFMT_A8R8G8B8) {
        System::LogFunction("Direct3D device: back buffer format %u refused\n",
                            unsigned(params.BackBufferFormat));
        return false;
    }
    const D3DFORMAT depth = params.AutoDepthStencilFormat;
    if (params.EnableAutoDepthStencil &&
        (depth != D3DFMT_D16 && depth != D3DFMT_D24X8 && depth != D3DFMT_D24S8)) {
        System::LogFunction("Direct3D device: depth format %u refused\n", unsigned(depth));
        return false;
    }
    return true;
}

// Makes the back buffer and, if asked, its depth surface, binds both and sets the default states;
// Initialise and Reset share it. On false, surfaces already made may stay in m_backBuffer and
// m_autoDepth, where the destructor or the next Reset releases them.
bool IDirect3DDevice9::MakeSwapChain() {
    const UINT width = m_params.BackBufferWidth, height = m_params.BackBufferHeight;
    if (FAILED(CheckSurface("the back buffer", D3DUSAGE_RENDERTARGET, m_params.BackBufferFormat,
                            m_params.MultiSampleType)))
        return false;
    // One count serves both surfaces, since OpenGL calls a frame buffer incomplete when its
    // attachments differ in samples.
    const UINT samples = Samples(m_params.MultiSampleType);
    const bool lockable = (m_params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    m_backBuffer = NewSurface(width, height, m_params.BackBufferFormat, samples, lockable,
                              D3DUSAGE_RENDERTARGET);
    if (m_backBuffer == nullptr) return false;
    if (m_params.EnableAutoDepthStencil) {
        m_autoDepth = NewSurface(width, height, m_params.AutoDepthStencilFormat, samples, false,
                                 D3DUSAGE_DEPTHSTENCIL);
        if (m_autoDepth == nullptr) return false;
    }
    // A null m_autoDepth is valid here and detaches depth and stencil.
    if (FAILED(SetRenderTarget(0, m_backBuffer)) || FAILED(SetDepthStencilSurface(m_autoDepth)) ||
        !FramebufferComplete()) {
        System::LogFunction("Direct3D device: the back buffer is incomplete\n");
        return false;
    }
    // Comes after the surfaces are bound, because the depth test and depth bias rules look at
    // m_depthStencil.
    SetDefaultStates();
    return true;
}

// Stores the start values first and applies them in one pass, so a rule that reads several states
// finds them complete. Stages, transforms and shaders are marked dirty and reach OpenGL at the
// next draw. Bound objects are dropped by clearing pointers without a Release, as the device holds
// no reference for a binding.
void IDirect3DDevice9::SetDefaultStates() {
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), 0);
    m_renderStates[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_renderStates[D3DRS_ZWRITEENABLE] = 1;
    m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_renderStates[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    m_renderStates[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    m_renderStates[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    m_renderStates[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m_renderStates[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    m_renderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    m_renderStates[D3DRS_LIGHTING] = 1;
    m_renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    m_renderStates[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    m_renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    m_renderStates[D3DRS_POINTSIZE] = 0x3F800000;  // 1.0f
    m_renderStates[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    m_renderStates[D3DRS_CLIPPING] = 1;
    for (DWORD state = 0; state < D3DRS_QUANTITY; ++state)
        ApplyRenderState(D3DRENDERSTATETYPE(state), m_renderStates[state]);
    m_world = m_view = m_projection = IDENTITY;
    for (D3DMATRIX& matrix : m_textureMatrices) matrix = IDENTITY;
    m_transformsDirty = true;
    for (DWORD stage = 0; stage < D3D9_STAGES; ++stage) {
        DWORD* sampler = m_samplerStates[stage];
        std::fill(sampler, sampler + D3DSAMP_QUANTITY, 0);
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] =
            D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
        DWORD* states = m_stageStates[stage];
        std::fill(states, states + D3DTSS_QUANTITY, 0);
        // Stages start disabled, and the first disabled colour operation ends the chain that
        // ApplyStages counts; stage 0 is switched on after the loop.
        states[D3DTSS_COLOROP] = states[D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
        states[D3DTSS_COLORARG1] = states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        states[D3DTSS_COLORARG2] = states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        states[D3DTSS_COLORARG0] = states[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        states[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        states[D3DTSS_TEXCOORDINDEX] = stage;
        m_textures[stage] = nullptr;
    }
    // The first stage modulates its texture with the vertex colour and takes its alpha.
    m_stageStates[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    m_stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    m_stagesDirty = true;
    for (Stream& stream : m_streams) stream = {};
    m_indices = nullptr;
    m_vertexShader = nullptr;
    m_pixelShader = nullptr;
    m_shadersDirty = true;
    // Goes through the setter so that m_layout is reset together with m_declaration.
    SetVertexDeclaration(nullptr);
    m_fvf = 0;
}

// Asks the profile about the format, then about the samples. Samples caps a request at the
// driver's limit, so a result below the request means it cannot be met: 8 samples on a driver with
// 4 gives 4 < 8. The nonmaskable type has the value 1 but asks for 4, so it passes that comparison
// on a driver that has multisampling.
HRESULT IDirect3DDevice9::CheckSurface(const char* operation, DWORD usage, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multisample) const {
    const char* lacking = nullptr;
    if (FAILED(m_profile->CheckFormat(usage, D3DRTYPE_SURFACE, format)))
        lacking = "the format";
    else if (multisample > D3DMULTISAMPLE_16_SAMPLES || Samples(multisample) < UINT(multisample) ||
             !m_profile->AcceptsSamples(Samples(multisample)))
        lacking = "the sample count";
    if (lacking == nullptr) return D3D_OK;
    System::LogFunction("Direct3D device: %s refused: profile \"%s\" lacks %s\n", operation,
                        m_profile->Name, lacking);
    return D3DERR_NOTAVAILABLE;
}

// The other types have their sample count as their value, and 0 means an ordinary surface. Since
// the result is capped, a caller that needs the exact count must compare, as CheckSurface does.
UINT IDirect3DDevice9::Samples(D3DMULTISAMPLE_TYPE type) const {
    const UINT samples = type == D3DMULTISAMPLE_NONMASKABLE ? 4 : UINT(type);
    return std::min(samples, m_maxSamples);
}

// Makes a surface with its storage, or returns null when memory runs out. Depth and multisampled
// surfaces get a renderbuffer; a single-sampled colour surface gets a texture, which Present can
// attach in the window's context. The caller must have checked size and format: the format's
// description is used here without a null test.
IDirect3DSurface9* IDirect3DDevice9::NewSurface(UINT width, UINT height, D3DFORMAT format,
                                                UINT samples, bool lockable, DWORD usage) {
    MakeCurrent();
    // Older errors are drained so that the check at the end sees what this allocation raised.
    while (glGetError() != GL_NO_ERROR) {}
    const bool depth = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    auto* surface = new IDirect3DSurface9(this, width, height, format, D3DPOOL_DEFAULT, usage, 0,
                                          lockable && samples == 0);
    m_live.insert(surface);
    if (depth || samples > 0) {
        const D3D9Format* color = D3D9Format::Of(format);
        // color may be null for a depth format; only the last branch reads it, and the three depth
        // formats do not get that far.
        const GLenum internal = format == D3DFMT_D24S8   ? GL_DEPTH24_STENCIL8
                                : format == D3DFMT_D16   ? GL_DEPTH_COMPONENT16
                                : format == D3DFMT_D24X8 ? GL_DEPTH_COMPONENT24
                                                         : color->Internal;
        GLuint renderbuffer = 0;
        m_gl.GenRenderbuffers(1, &renderbuffer);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // With 0 samples, as for a plain depth surface, this makes ordinary single-sampled
        // storage.
        m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), internal,
                                            GLsizei(width), GLsizei(height));
        surface->UseRenderbuffer(renderbuffer, samples);
    } else {
        const D3D9Format& color = *D3D9Format::Of(format);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(color.Internal), GLsizei(width), GLsizei(height), 0,
                     color.Layout, color.Type, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        surface->UseTexture(texture);
    }
    // The texture path took the active unit's binding, so the stages have to bind their textures
    // again.
    m_stagesDirty = true;
    if (glGetError() == GL_OUT_OF_MEMORY) {
        System::LogFunction("Direct3D device: no memory for a %ux%u surface\n", width, height);
        surface->Release();
        return nullptr;
    }
    return surface;
}

// The out pointer is cleared before the checks, so a refused call leaves null and not an old
// address. Malformed arguments give D3DERR_INVALIDCALL; a well-formed request that the profile
// does not cover gives D3DERR_NOTAVAILABLE.
HRESULT IDirect3DDevice9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multisample, DWORD /*quality*/,
                                             BOOL lockable, IDirect3DSurface9** surface,
                                             HANDLE* shared) {
    const auto call = m_recorder.Begin("CreateRenderTarget", width, height, format, multisample,
                                       lockable, surface, shared);
    if (surface != nullptr) *surface = nullptr;
    if (surface == nullptr || shared != nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384 || D3D9Format::Of(format) == nullptr)
        return Refuse("CreateRenderTarget", "bad arguments");
    const HRESULT checked =
        CheckSurface("CreateRenderTarget", D3DUSAGE_RENDERTARGET, format, multisample);
    if (FAILED(checked)) return checked;
    *surface = NewSurface(width, height, format, Samples(multisample), lockable != 0,
                          D3DUSAGE_RENDERTARGET);
    return *surface != nullptr ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// Takes the same steps as CreateRenderTarget, with three depth formats accepted. The surface is
// made not lockable, and the quality and discard arguments have no effect.
HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multisample,
                                                    DWORD /*quality*/, BOOL /*discard*/,
                                                    IDirect3DSurface9** surface, HANDLE* shared) {
    const auto call = m_recorder.Begin("CreateDepthStencilSurface", width, height, format,
                                       multisample, surface, shared);
    if (surface != nullptr) *surface = nullptr;
    if (surface == nullptr || shared != nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384 ||
        (format != D3DFMT_D16 && format != D3DFMT_D24X8 && format != D3DFMT_D24S8))
        return Refuse("CreateDepthStencilSurface", "bad arguments");
    const HRESULT checked =
        CheckSurface("CreateDepthStencilSurface", D3DUSAGE_DEPTHSTENCIL, format, multisample);
    if (FAILED(checked)) return checked;
    *surface =
        NewSurface(width, height, format, Samples(multisample), false, D3DUSAGE_DEPTHSTENCIL);
    return *surface != nullptr ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// Binds the surface without taking a reference; when it goes away, Forget falls back to the back
// buffer.
HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    const auto call = m_recorder.Begin("SetRenderTarget", index, surface);
    if (index != 0) return Refuse("SetRenderTarget", "only render target 0 exists");
    if (surface == nullptr) return Refuse("SetRenderTarget", "render target 0 cannot be null");
    if (!Owns(surface) || !surface->IsRenderTarget())
        return Refuse("SetRenderTarget", "not a render target of this device");
    MakeCurrent();
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    surface->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    // Stored before SetViewport and SetScissorRect, which measure their rectangles against
    // m_target: measured against a smaller old target, the full size of the new one would be
    // refused.
    m_target = surface;
    // The new attachment may not fit the depth surface, so completeness is asked again at the next
    // draw or clear.
    m_framebufferChecked = false;
    // The viewport and the scissor rectangle cover the new target.
    const UINT width = surface->GetWidth(), height = surface->GetHeight();
    const D3DVIEWPORT9 full = {0, 0, width, height, 0.0f, 1.0f};
    SetViewport(&full);
    const RECT all = {0, 0, std::int32_t(width), std::int32_t(height)};
    SetScissorRect(&all);
    return D3D_OK;
}

// Null is accepted and detaches depth and stencil. No reference is taken here either.
HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    const auto call = m_recorder.Begin("SetDepthStencilSurface", surface);
    if (surface != nullptr && (!Owns(surface) || !surface->IsDepthStencil()))
        return Refuse("SetDepthStencilSurface", "not a depth-stencil surface of this device");
    MakeCurrent();
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    const auto attach = [this](IDirect3DSurface9* depth) {
        // Of the formats CreateDepthStencilSurface accepts, D24S8 is the one with stencil bits.
        // For the others the stencil attachment is removed explicitly, or that of the previous
        // surface would stay.
        const bool stencil = depth != nullptr && depth->GetFormat() == D3DFMT_D24S8;
        if (depth != nullptr)
            depth->Attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT);
        else
            m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (stencil)
            depth->Attach(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT);
        else
            m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    };
    attach(surface);
    m_depthStencil = surface;
    m_framebufferChecked = false;
    // Both calls depend on the new surface: the depth test runs only with a depth surface present,
    // and the bias is scaled by the steps of its format.
    ApplyRenderState(D3DRS_ZENABLE, m_renderStates[D3DRS_ZENABLE]);
    ApplyDepthBias();
    return D3D_OK;
}

// Without a depth surface the caller gets null and D3DERR_NOTFOUND, and has nothing to release.
HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    const auto call = m_recorder.Begin("GetDepthStencilSurface", surface);
    if (surface == nullptr) return Refuse("GetDepthStencilSurface", "null out pointer");
    *surface = m_depthStencil;
    if (m_depthStencil == nullptr) return D3DERR_NOTFOUND;
    m_depthStencil->AddRef();
    return D3D_OK;
}

// Remembers success only: a complete frame buffer is not asked about again until SetRenderTarget
// or SetDepthStencilSurface clears the flag, which spares a driver query per draw, while an
// incomplete one is checked anew each time. The query looks at what is bound to GL_FRAMEBUFFER, so
// m_framebuffer must be bound there.
bool IDirect3DDevice9::FramebufferComplete() {
    if (m_framebufferChecked) return true;
    MakeCurrent();
    m_framebufferChecked = m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return m_framebufferChecked;
}

// Copies with a blit between two frame buffers kept for transfers, so the drawing one keeps its
// attachments. Owns answers false for null, so the first check covers missing surfaces too.
HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                      IDirect3DSurface9* target, const RECT* targetRect,
                                      D3DTEXTUREFILTERTYPE filter) {
    const auto call =
        m_recorder.Begin("StretchRect", source, sourceRect, target, targetRect, filter);
    if (!Owns(source) || !Owns(target)) return Refuse("StretchRect", "null or foreign surface");
    if (!source->IsRenderTarget() || !target->IsRenderTarget() || target->GetSamples() > 0 ||
        source->GetFormat() != target->GetFormat() || source == target)
        return Refuse("StretchRect",
                      "needs two render targets of one format, the second not multisampled");
    const auto area = [](const IDirect3DSurface9& surface, const RECT* rect, RECT& out) {
        // A null rectangle means the whole surface. A given one must be inside it and not empty:
        // on a 256 x 256 surface right may be 256, being exclusive, but left == right is refused.
        out = {0, 0, std::int32_t(surface.GetWidth()), std::int32_t(surface.GetHeight())};
        if (rect == nullptr) return true;
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || rect->right > out.right || rect->bottom > out.bottom)
            return false;
        out = *rect;
        return true;
    };
    RECT from, to;
    if (!area(*source, sourceRect, from) || !area(*target, targetRect, to))
        return Refuse("StretchRect", "rectangle outside its surface");
    // Resolving samples keeps the size: OpenGL cannot stretch while resolving.
    if (source->GetSamples() > 0 && (from.right - from.left != to.right - to.left ||
                                     from.bottom - from.top != to.bottom - to.top))
        return Refuse("StretchRect", "a multisampled source copies only at its own size");
    MakeCurrent();
    // Both keep rows top first, so the rectangles are OpenGL's as they stand.
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    source->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFramebuffer);
    target->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    // A blit is clipped by the scissor test, which would cut the copy, so the test is off for the
    // blit and put back after it.
    if (m_renderStates[D3DRS_SCISSORTESTENABLE] != 0) glDisable(GL_SCISSOR_TEST);
    m_gl.BlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right,
                         to.bottom, GL_COLOR_BUFFER_BIT,
                         filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    if (m_renderStates[D3DRS_SCISSORTESTENABLE] != 0) glEnable(GL_SCISSOR_TEST);
    // GL_FRAMEBUFFER sets both the read and the draw binding, so this one call undoes the two
    // above.
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    return D3D_OK;
}

// The device's own surfaces are released first, so that what remains in m_live is held from
// outside. Those objects are logged and detached, as they may outlive the device. OpenGL names are
// deleted only if the context could be made current, since the calls would otherwise go to
// whatever context is.
IDirect3DDevice9::~IDirect3DDevice9() {
    if (m_backBuffer != nullptr) m_backBuffer->Release();
    if (m_autoDepth != nullptr) m_autoDepth->Release();
    const bool current = m_context.MakeCurrent();
    if (!m_live.empty()) {
        System::LogFunction("Direct3D device: %u objects still alive at its destruction\n",
                            unsigned(m_live.size()));
        for (D3D9Resource* resource : m_live) {
            System::LogFunction("Direct3D device:   object of type %u, pool %u\n",
                                unsigned(resource->GetType()), unsigned(resource->GetPool()));
            if (current) resource->Detach();
        }
    }
    // A pointer left here would name a deleted device, and a new device at the same address would
    // pass for the one whose states the context holds.
    if (g_active == this) g_active = nullptr;
    if (current) {
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        for (GLuint* name : {&m_framebuffer, &m_readFramebuffer, &m_copyFramebuffer})
            if (*name != 0) m_gl.DeleteFramebuffers(1, name);
        if (m_white != 0) glDeleteTextures(1, &m_white);
        if (m_resolved != 0) glDeleteTextures(1, &m_resolved);
        for (GLuint* name : {&m_scratchVertices, &m_scratchIndices})
            if (*name != 0) m_gl.DeleteBuffers(1, name);
    }
}

// Deletes the device with the last reference. During the destructor the count is 0, so a nested
// Release returns at the first test instead of deleting twice or wrapping the unsigned count.
UINT IDirect3DDevice9::Release() {
    if (m_references == 0) return 0;
    if (--m_references > 0) return m_references;
    delete this;
    return 0;
}

// Goes ahead of OpenGL work so that the context is current and holds this device's states. On a
// takeover it replays what setters send at once (render states, viewport, scissor) and raises the
// dirty flags for what draws send. A new piece of per-device context state needs a place here, or
// it leaks from one device into another.
void IDirect3DDevice9::MakeCurrent() {
    // BeginScene makes the context current; within the scene it stays so (asking the
    // platform costs a system call per draw).
    if (m_inScene && g_active == this) return;
    if (!m_context.IsCurrent()) m_context.MakeCurrent();
    if (g_active == this) return;
    // Devices share the context: the one called now takes it over with its own states.
    g_active = this;
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    for (DWORD state = 0; state < D3DRS_QUANTITY; ++state)
        ApplyRenderState(D3DRENDERSTATETYPE(state), m_renderStates[state]);
    glViewport(GLint(m_viewport.X), GLint(m_viewport.Y), GLsizei(m_viewport.Width),
               GLsizei(m_viewport.Height));
    glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
    glScissor(m_scissor.left, m_scissor.top, m_scissor.right - m_scissor.left,
              m_scissor.bottom - m_scissor.top);
    m_transformsDirty = true;
    m_stagesDirty = true;
    // Program parameters belong to the context: this device's go back in.
    m_shadersDirty = m_vertexConstantsDirty = m_pixelConstantsDirty = true;
    // No array counts as known to be on or off now, so the next BindVertices sets each one
    // explicitly.
    m_knownArrays = 0;
}

// Removes a resource from the live list and from the slots that name it. The slots are plain
// pointers without references, so one missed here would still be used after the object is gone; a
// new slot of this kind needs its line in this method.
void IDirect3DDevice9::Forget(D3D9Resource* resource) {
    const D3D9Recorder::Call call(m_recorder);  // what follows is not the caller's
    MakeCurrent();
    m_live.erase(resource);
    for (Stream& stream : m_streams)
        if (stream.Buffer == resource) stream = {};
    // One texture may be set on several stages, so the loop goes on after a match.
    for (IDirect3DBaseTexture9*& texture : m_textures)
        if (texture == resource) texture = nullptr, m_stagesDirty = true;
    if (m_vertexShader == resource) m_vertexShader = nullptr, m_shadersDirty = true;
    if (m_pixelShader == resource) m_pixelShader = nullptr, m_shadersDirty = true;
    if (m_indices == resource) m_indices = nullptr;
    if (m_declaration == resource) SetVertexDeclaration(nullptr);
    // Cleared before the target is looked at below: when the back buffer itself goes, it is then
    // not chosen as its own replacement, and the device is left without a target.
    if (m_backBuffer == resource) m_backBuffer = nullptr;
    if (m_autoDepth == resource) m_autoDepth = nullptr;
    // A target released while set: drawing goes back to the back buffer.
    if (m_target == resource) {
        m_target = nullptr;
        if (m_backBuffer != nullptr) SetRenderTarget(0, m_backBuffer);
    }
    if (m_depthStencil == resource) SetDepthStencilSurface(nullptr);
}

// The object must still exist, since it is asked for its container before the lookup. Null answers
// false, which lets callers reject null and foreign objects with one test.
bool IDirect3DDevice9::Owns(const D3D9Resource* resource) const {
    if (resource == nullptr) return false;
    // Parts of an object (texture levels) belong to the device that made the whole.
    const D3D9Resource* whole = resource->GetContainerResource();
    return m_live.count(const_cast<D3D9Resource*>(whole != nullptr ? whole : resource)) != 0;
}

// A fixed profile hands over its stored caps; the driver profile has them built from the limits
// Initialise read and from queries made here. MakeShader calls this too, so a change to the shader
// versions changes which shaders are accepted.
HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) const {
    const auto call = m_recorder.Begin("GetDeviceCaps", caps);
    if (caps == nullptr) return Refuse("GetDeviceCaps", "null caps");
    if (!m_profile->FromDriver) {
        *caps = m_profile->Caps;
        // Hardware transform is reported only when the device was created with it, whatever the
        // profile lists.
        if ((m_behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING) == 0)
            caps->DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        return D3D_OK;
    }
    *caps = {};
    caps->Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    caps->Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    caps->RasterCaps =
        D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_SCISSORTEST;
    caps->LineCaps = D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ANTIALIAS;
    caps->TextureFilterCaps =
        D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR |
        (m_maxAnisotropy > 1 ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC
                             : 0);
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                               D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                               D3DPTADDRESSCAPS_INDEPENDENTUV;
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->DevCaps = (m_behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0
                        ? D3DDEVCAPS_HWTRANSFORMANDLIGHT
                        : 0;
    caps->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                        D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR | D3DSTENCILCAPS_INVERT;
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    caps->MaxTextureWidth = caps->MaxTextureHeight = DWORD(value);
    caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = m_units;
    caps->MaxUserClipPlanes = m_clipPlaneCount;
    GLfloat range[2] = {1, 1};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    caps->MaxPointSize = range[1];
    caps->MaxAnisotropy = DWORD(m_maxAnisotropy);
    caps->TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP |
                        D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP |
                        D3DPTEXTURECAPS_PROJECTED;
    caps->MaxPrimitiveCount = 0x7FFFFFFF / 3;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = D3D9_STREAMS;
    // Without program support the versions stay 0 from the clearing above, which tells the caller
    // there are no shaders. 256 is the register count that SetVertexShaderConstantF accepts.
    if (m_gl.HasPrograms()) {
        caps->VertexShaderVersion = D3DVS_VERSION(2, 0);
        caps->MaxVertexShaderConst = 256;
        caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
    }
    return D3D_OK;
}

// Makes the OpenGL storage for a vertex or an index buffer and answers 0 on failure, a name OpenGL
// does not hand out. Binding to GL_ARRAY_BUFFER does for both kinds, as a buffer is not tied to
// the target it was first bound to.
GLuint IDirect3DDevice9::MakeBuffer(UINT length, DWORD usage) {
    if (length > MAX_RESOURCE_BYTES) {
        System::LogFunction("Direct3D device: a buffer of %u bytes is too large\n", length);
        return 0;
    }
    MakeCurrent();
    while (glGetError() != GL_NO_ERROR) {}
    GLuint name = 0;
    m_gl.GenBuffers(1, &name);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, name);
    // The contents are undefined until written. The usage is a hint on where to place the memory
    // and does not limit what may be done with it.
    m_gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), nullptr,
                    (usage & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        System::LogFunction("Direct3D device: no memory for a buffer of %u bytes\n", length);
        m_gl.DeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

// The scratch pool lies past D3DPOOL_SYSTEMMEM and is refused; the pools that pass get an OpenGL
// buffer alike. The FVF is handed on without a check.
HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    const auto call =
        m_recorder.Begin("CreateVertexBuffer", length, usage, fvf, pool, buffer, shared);
    if (buffer != nullptr) *buffer = nullptr;
    if (buffer == nullptr || shared != nullptr || length == 0 || pool > D3DPOOL_SYSTEMMEM)
        return Refuse("CreateVertexBuffer", "bad arguments");
    const GLuint name = MakeBuffer(length, usage);
    if (name == 0) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DVertexBuffer9(this, length, usage, fvf, pool, name);
    m_live.insert(*buffer);
    return D3D_OK;
}

// The two formats let through matter to the draws, which take an index size of 2 as
// GL_UNSIGNED_SHORT and anything else as GL_UNSIGNED_INT.
HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                            HANDLE* shared) {
    const auto call =
        m_recorder.Begin("CreateIndexBuffer", length, usage, format, pool, buffer, shared);
    if (buffer != nullptr) *buffer = nullptr;
    if (buffer == nullptr || shared != nullptr || length == 0 || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return Refuse("CreateIndexBuffer", "bad arguments");
    const GLuint name = MakeBuffer(length, usage);
    if (name == 0) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DIndexBuffer9(this, length, usage, format, pool, name);
    m_live.insert(*buffer);
    return D3D_OK;
}

// Makes a surface without calling OpenGL itself, hence no MakeCurrent. Scratch is allowed and
// managed refused, the reverse of the buffers and textures.
HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DSurface9** surface,
                                                      HANDLE* shared) {
    const auto call = m_recorder.Begin("CreateOffscreenPlainSurface", width, height, format, pool,
                                       surface, shared);
    if (surface != nullptr) *surface = nullptr;
    if (surface == nullptr || shared != nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384 || IDirect3DSurface9::BytesPerPixel(format) == 0 ||
        pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
        return Refuse("CreateOffscreenPlainSurface", "bad arguments");
    // Computed in 64 bits: 16384 x 16384 at 4 bytes is 1 GiB, above the 512 MiB limit, and at 16
    // bytes a 32-bit product would wrap to 0 and pass.
    if (std::uint64_t(width) * height * IDirect3DSurface9::BytesPerPixel(format) >
        MAX_RESOURCE_BYTES) {
        System::LogFunction("Direct3D device: a %ux%u surface is too large\n", width, height);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = new IDirect3DSurface9(this, width, height, format, pool, 0, 0, true);
    m_live.insert(*surface);
    return D3D_OK;
}

// Shared body of the three texture creators. The checks run before make is called, so the callback
// builds the object from arguments already tested. A cube is 6 faces of depth 1, a volume 1 face
// with a depth. The object enters m_live and the out pointer only after Allocate succeeds.
template <class Texture, class Make>
HRESULT IDirect3DDevice9::MakeTexture(const char* operation, D3DRESOURCETYPE type, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, UINT width, UINT height,
                                      UINT depth, UINT faces, HANDLE* shared, Texture** texture,
                                      Make make) {
    if (texture != nullptr) *texture = nullptr;
    const D3D9Format* description = D3D9Format::Of(format);
    if (texture == nullptr || shared != nullptr || width == 0 || height == 0 || depth == 0 ||
        width > 16384 || height > 16384 || depth > 16384 || description == nullptr ||
        pool > D3DPOOL_SYSTEMMEM)
        return Refuse(operation, "bad arguments");
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        return Refuse(operation, "depth textures are not supported");
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 &&
        (depth != 1 || pool != D3DPOOL_DEFAULT || !description->Renderable()))
        return Refuse(operation,
                      "render targets are 2D or cube, in the default pool, of a "
                      "format OpenGL draws into");
    // Only the render target bit is passed on; other usage flags do not take part in the format
    // check.
    if (FAILED(m_profile->CheckFormat(usage & D3DUSAGE_RENDERTARGET, type, format))) {
        System::LogFunction("Direct3D device: %s refused: format %u not in profile \"%s\"\n",
                            operation, unsigned(format), m_profile->Name);
        return D3DERR_NOTAVAILABLE;
    }
    // A full chain adds at most a third (a seventh for volumes) to the first level.
    const std::uint64_t bytes =
        std::uint64_t(width) * height * depth * description->Bytes * faces * 4 / 3;
    // A cube of edge 4096 at 4 bytes per pixel gives 4096 * 4096 * 4 * 6 * 4 / 3 = 536870912
    // bytes, exactly the limit, and passes. A full chain is counted even when fewer levels are
    // asked for.
    if (bytes > MAX_RESOURCE_BYTES) {
        System::LogFunction("Direct3D device: a %ux%ux%u texture is too large\n", width, height,
                            depth);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    MakeCurrent();
    Texture* made = make();
    if (!made->Allocate()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    m_live.insert(made);
    m_stagesDirty = true;
    *texture = made;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                        HANDLE* shared) {
    const auto call = m_recorder.Begin("CreateTexture", width, height, levels, usage, format, pool,
                                       texture, shared);
    // The lambda captures by reference, which holds because MakeTexture calls it before returning
    // and does not keep it.
    return MakeTexture(
        "CreateTexture", D3DRTYPE_TEXTURE, usage, format, pool, width, height, 1, 1, shared,
        texture,
        [&] { return new IDirect3DTexture9(this, width, height, levels, usage, format, pool); });
}

HRESULT IDirect3DDevice9::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DCubeTexture9** texture,
                                            HANDLE* shared) {
    const auto call =
        m_recorder.Begin("CreateCubeTexture", edge, levels, usage, format, pool, texture, shared);
    return MakeTexture(
        "CreateCubeTexture", D3DRTYPE_CUBETEXTURE, usage, format, pool, edge, edge, 1, 6, shared,
        texture,
        [&] { return new IDirect3DCubeTexture9(this, edge, levels, usage, format, pool); });
}

HRESULT IDirect3DDevice9::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                              DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DVolumeTexture9** texture, HANDLE* shared) {
    const auto call = m_recorder.Begin("CreateVolumeTexture", width, height, depth, levels, usage,
                                       format, pool, texture, shared);
    return MakeTexture("CreateVolumeTexture", D3DRTYPE_VOLUMETEXTURE, usage, format, pool, width,
                       height, depth, 1, shared, texture, [&] {
                           return new IDirect3DVolumeTexture9(this, width, height, depth, levels,
                                                              usage, format, pool);
                       });
}

// The stage keeps the pointer without a reference; Forget clears it when the texture goes. OpenGL
// sees the change at the next draw, so several changes in a row cost one pass over the stages.
HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    const auto call = m_recorder.Begin("SetTexture", stage, texture);
    if (stage >= D3D9_STAGES) return Refuse("SetTexture", "no such stage");
    if (texture != nullptr && !Owns(texture)) return Refuse("SetTexture", "foreign texture");
    m_textures[stage] = texture;
    m_stagesDirty = true;
    return D3D_OK;
}

// Unlike the setter, this hands out a reference that the caller must release. An empty stage gives
// null and D3D_OK.
HRESULT IDirect3DDevice9::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) const {
    const auto call = m_recorder.Begin("GetTexture", stage, texture);
    if (texture == nullptr || stage >= D3D9_STAGES) return Refuse("GetTexture", "bad arguments");
    *texture = m_textures[stage];
    if (*texture != nullptr) (*texture)->AddRef();
    return D3D_OK;
}

namespace {

// The cell of a table of units by states; null (with a log line) for a null value pointer,
// an unknown unit or state 0 or past the table.
template <class Cell, std::size_t UNITS, std::size_t STATES>
Cell* StateCell(Cell (&table)[UNITS][STATES], DWORD unit, DWORD state, const void* value,
                const char* operation) {
    // The bounds come from the array's type, so a table of another size needs no change here.
    if (value == nullptr || unit >= UNITS || state == 0 || state >= STATES) {
        Refuse(operation, "no such unit or state, or a null value");
        return nullptr;
    }
    return &table[unit][state];
}

// Stores a value in a table of units by states, marking what it changes.
template <std::size_t UNITS, std::size_t STATES>
HRESULT WriteState(DWORD (&table)[UNITS][STATES], DWORD unit, DWORD state, DWORD value,
                   const char* operation, bool& dirty) {
    // Passes the address of its own parameter, so the null test in StateCell cannot fail here;
    // that test serves ReadState.
    DWORD* cell = StateCell(table, unit, state, &value, operation);
    if (cell == nullptr) return D3DERR_INVALIDCALL;
    *cell = value;
    dirty = true;
    return D3D_OK;
}

template <std::size_t UNITS, std::size_t STATES>
HRESULT ReadState(const DWORD (&table)[UNITS][STATES], DWORD unit, DWORD state, DWORD* value,
                  const char* operation) {
    const DWORD* cell = StateCell(table, unit, state, value, operation);
    if (cell == nullptr) return D3DERR_INVALIDCALL;
    *value = *cell;
    return D3D_OK;
}

}  // namespace

// Direct3D keeps filters and address modes per stage. They take effect when ApplyStage binds a
// texture and hands it the stage's set through ApplySampler.
HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    const auto call = m_recorder.Begin("SetSamplerState", sampler, state, value);
    return WriteState(m_samplerStates, sampler, state, value, "SetSamplerState", m_stagesDirty);
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state,
                                          DWORD* value) const {
    const auto call = m_recorder.Begin("GetSamplerState", sampler, state, value);
    return ReadState(m_samplerStates, sampler, state, value, "GetSamplerState");
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                               DWORD value) {
    const auto call = m_recorder.Begin("SetTextureStageState", stage, state, value);
    return WriteState(m_stageStates, stage, state, value, "SetTextureStageState", m_stagesDirty);
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                               DWORD* value) const {
    const auto call = m_recorder.Begin("GetTextureStageState", stage, state, value);
    return ReadState(m_stageStates, stage, state, value, "GetTextureStageState");
}

// Counts the active stages and sets up the units when something changed. The chain ends at the
// first stage whose colour operation is D3DTOP_DISABLE: with 0 and 1 on, 2 off and 3 on,
// m_activeStages is 2 and stage 3 is left out. BindVertices reads the count, so this must run
// before the arrays are pointed.
void IDirect3DDevice9::ApplyStages() {
    if (!m_stagesDirty) return;
    m_stagesDirty = false;
    m_activeStages = 0;
    while (m_activeStages < m_units &&
           m_stageStates[m_activeStages][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++m_activeStages;
    // Units past the chain are visited as well, to switch off what an earlier setup left on.
    for (DWORD stage = 0; stage < m_units; ++stage) ApplyStage(stage);
    // Code such as NewSurface and WriteTarget binds textures without choosing a unit, so unit 0 is
    // left active for it.
    m_gl.ActiveTexture(GL_TEXTURE0);
}

// Sets one texture unit: targets off, the texture bound for a pixel shader, then for an active
// stage the sampler, the combiner and the matrix. The early returns leave the unit disabled, which
// in the fixed pipeline passes the previous colour on unchanged.
void IDirect3DDevice9::ApplyStage(DWORD stage) {
    m_gl.ActiveTexture(GL_TEXTURE0 + stage);
    // On one unit OpenGL prefers a cube target to a 3D one and that to a 2D one, so the kind used
    // last must go off or it could win over the new one.
    for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D}) glDisable(target);
    // A pixel shader samples every stage's texture whatever the stage operations say.
    if (m_pixelShader != nullptr && m_textures[stage] != nullptr) {
        const IDirect3DBaseTexture9* texture = m_textures[stage];
        glBindTexture(texture->GetTarget(), texture->GetTexture());
        texture->ApplySampler(m_samplerStates[stage], m_maxAnisotropy);
    }
    if (stage >= m_activeStages) return;
    const IDirect3DBaseTexture9* texture = m_textures[stage];
    const DWORD* states = m_stageStates[stage];
    // The operations of the two halves; without a texture, a half that reads one passes the
    // current value on.
    DWORD operations[2], firsts[2], seconds[2];
    // Only a stage without a texture can count as passing; one with a texture is set up in full
    // even if its operations ignore it.
    bool passing = texture == nullptr;
    for (const bool alpha : {false, true}) {
        DWORD& operation = operations[alpha] = states[alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP];
        DWORD& first = firsts[alpha] = states[alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1];
        seconds[alpha] = states[alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2];
        // operation and first refer into the arrays, so Combine gets the replacements. The default
        // stage 0 modulates texture and current colour and selects the texture's alpha; with no
        // texture both halves become a selection of the current value, the unit stays off and the
        // geometry shows its vertex colour.
        if (texture == nullptr && ReadsTexture(operation, first, seconds[alpha]))
            operation = D3DTOP_SELECTARG1, first = D3DTA_CURRENT;
        passing = passing && (operation == D3DTOP_DISABLE ||
                              (operation == D3DTOP_SELECTARG1 && first == D3DTA_CURRENT));
    }
    // A stage that only passes the current value on leaves its unit off: OpenGL then does
    // not texture at all, which costs nothing per pixel.
    if (passing) return;
    const GLenum target = texture != nullptr ? texture->GetTarget() : GL_TEXTURE_2D;
    glEnable(target);
    // A stage can work without reading a texture, for instance by selecting the texture factor,
    // but OpenGL runs a unit's combiner only with a texture target enabled. The white texel meets
    // that need.
    glBindTexture(target, texture != nullptr ? texture->GetTexture() : m_white);
    if (texture != nullptr) texture->ApplySampler(m_samplerStates[stage], m_maxAnisotropy);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    float factor[4];
    ColorToFloats(m_renderStates[D3DRS_TEXTUREFACTOR], factor);
    // The texture factor is one state for the whole device but a constant of each unit in OpenGL,
    // so every unit in use gets a copy.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    for (const bool alpha : {false, true})
        Combine(alpha, operations[alpha], firsts[alpha], seconds[alpha]);
    LoadTextureMatrix(stage);
}

// Loads the texture matrix of the unit the caller made active. The low byte of the flags is the
// number of results to use, 0 for no transform, and the projected flag lies above that byte.
// Counts over 4 are cut to 4, the number of columns.
void IDirect3DDevice9::LoadTextureMatrix(DWORD stage) {
    glMatrixMode(GL_TEXTURE);
    const DWORD flags = m_stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
    const DWORD count = std::min<DWORD>(flags & 0xFF, 4);
    if (count == 0) {
        glLoadIdentity();
        return;
    }
    // The low 16 bits name the coordinate set. A set that is out of range or absent from the
    // layout is treated as having two components.
    const DWORD set = m_stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    const UINT components =
        set < 8 && m_layout.TexCoords[set].Present() ? m_layout.TexCoords[set].Components : 2;
    // The matrix multiplies the coordinates with a 1 after them; OpenGL reads a set of fewer
    // than three as (s, t, 0, 1), so the row of that 1 becomes OpenGL's fourth.
    const D3DMATRIX& m = m_textureMatrices[stage];
    float g[4][4] = {};
    for (UINT row = 0; row < 4; ++row) {
        // With two components the 1 follows as the third coordinate: g row 3 takes m row 2 and g
        // row 2 stays zero, so a translation kept in m row 2 still moves the coordinates. With
        // three or four components the rows match one to one.
        const UINT from = components < 3 && row == 3 ? components : row;
        if (components < 3 && row >= components && row < 3) continue;
        for (UINT column = 0; column < 4; ++column) g[row][column] = m.m[from][column];
    }
    // OpenGL divides by the fourth result: 1, or the last counted one when projected.
    for (UINT row = 0; row < 4; ++row)
        g[row][3] = (flags & D3DTTFF_PROJECTED) != 0 ? g[row][count - 1] : row == 3 ? 1.0f : 0.0f;
    // A projected transform with count 3 has column 2 copied into column 3, so s and t are divided
    // by the third result. Without projection column 3 is 0, 0, 0, 1 and the fourth coordinate
    // passes through unchanged.
    glLoadMatrixf(&g[0][0]);
}

// Hands out a reference. m_target is null after the back buffer itself was released while set, and
// the call is refused then.
HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    const auto call = m_recorder.Begin("GetRenderTarget", index, surface);
    if (surface != nullptr) *surface = nullptr;
    if (surface == nullptr || index != 0 || m_target == nullptr)
        return Refuse("GetRenderTarget", "bad arguments");
    m_target->AddRef();
    *surface = m_target;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, DWORD /*type*/,
                                        IDirect3DSurface9** surface) {
    const auto call = m_recorder.Begin("GetBackBuffer", swapChain, index, surface);
    if (swapChain != 0 || index != 0) {
        if (surface != nullptr) *surface = nullptr;
        return Refuse("GetBackBuffer", "no such back buffer");
    }
    if (surface == nullptr || m_backBuffer == nullptr)
        return Refuse("GetBackBuffer", "null out pointer");
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

// Copies a single-sampled render target into system memory. Size and format must be equal because
// ReadTarget writes the rows straight into the destination, without scaling or conversion.
HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* target,
                                              IDirect3DSurface9* destination) {
    const auto call = m_recorder.Begin("GetRenderTargetData", target, destination);
    if (!Owns(target) || !Owns(destination))
        return Refuse("GetRenderTargetData", "null or foreign surface");
    if (!target->IsRenderTarget() || destination->IsRenderTarget() ||
        destination->GetPool() != D3DPOOL_SYSTEMMEM)
        return Refuse("GetRenderTargetData", "needs a render target and a system surface");
    if (target->GetSamples() > 0)
        return Refuse("GetRenderTargetData", "a multisampled target is read after StretchRect");
    if (target->GetWidth() != destination->GetWidth() ||
        target->GetHeight() != destination->GetHeight() ||
        target->GetFormat() != destination->GetFormat())
        return Refuse("GetRenderTargetData", "size or format differ");
    if (destination->IsLocked()) return Refuse("GetRenderTargetData", "surface locked");
    ReadTarget(*target, destination->GetMemory());
    return D3D_OK;
}

// Reads the whole target into rows, which must have room for width * height pixels with no padding
// between rows. The target's top row is OpenGL's row 0, so the copy needs no flip.
void IDirect3DDevice9::ReadTarget(IDirect3DSurface9& target, std::uint8_t* rows) {
    MakeCurrent();
    const D3D9Format& format = *D3D9Format::Of(target.GetFormat());
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    target.Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    // The default alignment of 4 pads rows: three 2-byte pixels would take 8 bytes instead of 6
    // and shift the rows after them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // X8R8G8B8 has no alpha in OpenGL: its fourth byte reads 0xFF.
    glReadPixels(0, 0, GLsizei(target.GetWidth()), GLsizei(target.GetHeight()), format.Layout,
                 format.Type, rows);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

// Uploads packed rows, top row first, over the whole target. The target's storage must be a
// texture, since a renderbuffer has none to upload into.
void IDirect3DDevice9::WriteTarget(IDirect3DSurface9& target, const std::uint8_t* rows) {
    MakeCurrent();
    const D3D9Format& format = *D3D9Format::Of(target.GetFormat());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A level of a cube texture binds as the cube.
    const GLenum image = target.GetTextureTarget();
    const GLenum binding = image == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    glBindTexture(binding, target.GetTexture());
    glTexSubImage2D(image, GLint(target.GetTextureLevel()), 0, 0, GLsizei(target.GetWidth()),
                    GLsizei(target.GetHeight()), format.Layout, format.Type, rows);
    glBindTexture(binding, 0);
    m_stagesDirty = true;
}

// Puts the device in the lost state on request: each live resource is told, draws and clears
// succeed without drawing, and Present answers D3DERR_DEVICELOST. A Reset that succeeds ends it.
void IDirect3DDevice9::InjectDeviceLoss() {
    const auto call = m_recorder.Begin("InjectDeviceLoss");
    MakeCurrent();
    m_lost = true;
    for (D3D9Resource* resource : m_live) resource->Lose();
    System::LogFunction("Direct3D device: lost\n");
}

// Replaces the back buffer and returns the device to its default states. The checks come first and
// change nothing, so a refused Reset leaves the device as it was. Past them the old surfaces are
// gone, and a failure in MakeSwapChain leaves the device lost.
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* params) {
    const auto call = m_recorder.Begin("Reset", params);
    if (params == nullptr) return Refuse("Reset", "null parameters");
    std::size_t alive = 0;
    // Vertex declarations (type 0) hold nothing of a pool.
    for (const D3D9Resource* resource : m_live)
        alive += resource->GetPool() == D3DPOOL_DEFAULT && resource->GetType() != 0 &&
                 resource != m_backBuffer && resource != m_autoDepth;
    if (alive > 0) {
        System::LogFunction(
            "Direct3D device: Reset refused: %u objects of the default pool "
            "still alive\n",
            unsigned(alive));
        return D3DERR_INVALIDCALL;
    }
    // A copy is checked, so a refused call does not fill in the caller's structure.
    D3DPRESENT_PARAMETERS checked = *params;
    if (!CheckParameters(checked)) return Refuse("Reset", "bad presentation parameters");
    if (m_inScene) return Refuse("Reset", "inside a scene");
    MakeCurrent();
    // The old back buffer and depth surface go; references the caller still holds are cut.
    for (IDirect3DSurface9** surface : {&m_backBuffer, &m_autoDepth}) {
        IDirect3DSurface9* old = *surface;
        *surface = nullptr;
        // The member was cleared before this Release, so Forget cannot find the old back buffer
        // there and make it the target again.
        if (old == nullptr || old->Release() == 0) continue;
        System::LogFunction("Direct3D device: a surface of the old back buffer is still held\n");
        // From here on Owns rejects the old surface, so it cannot be bound to the device again.
        m_live.erase(old);
        old->Detach();
    }
    m_target = m_depthStencil = nullptr;
    m_params = checked;
    *params = checked;
    // The texture has the size of the old back buffer. The 0 makes Present create a new one when
    // it needs it.
    if (m_resolved != 0) glDeleteTextures(1, &m_resolved);
    m_resolved = 0;
    if (!MakeSwapChain()) {
        m_lost = true;
        return D3DERR_NOTAVAILABLE;
    }
    // Apart from vertex declarations, the default pool holds nothing older than the new swap chain
    // at this point, so it has nothing to restore.
    for (D3D9Resource* resource : m_live)
        if (resource->GetPool() != D3DPOOL_DEFAULT) resource->Restore();
    m_lost = false;
    return D3D_OK;
}

// Copies the back buffer to the window inside the window's own context: resolve samples if there
// are any, flush, switch context, blit upside down, swap, switch back. It has to be outside a
// scene, because there MakeCurrent skips its context check and would not undo the switch.
HRESULT IDirect3DDevice9::Present(const RECT* sourceRect, const RECT* destRect, HWND window,
                                  const void* /*dirtyRegion*/) {
    const auto call = m_recorder.Begin("Present", sourceRect, destRect, window);
    if (m_lost) return D3DERR_DEVICELOST;
    if (m_inScene) return Refuse("Present", "inside a scene");
    const std::int32_t width = std::int32_t(m_params.BackBufferWidth);
    const std::int32_t height = std::int32_t(m_params.BackBufferHeight);
    RECT from = {0, 0, width, height};
    if (sourceRect != nullptr) {
        if (sourceRect->left < 0 || sourceRect->top < 0 || sourceRect->left >= sourceRect->right ||
            sourceRect->top >= sourceRect->bottom || sourceRect->right > width ||
            sourceRect->bottom > height)
            return Refuse("Present", "source rectangle outside the back buffer");
        from = *sourceRect;
    }
    // The window handle is used as a GLContext pointer, and the argument wins over the one in the
    // parameters. With neither, the call succeeds and shows nothing.
    auto* context = static_cast<GLContext*>(window != nullptr ? window : m_params.hDeviceWindow);
    if (context == nullptr || m_backBuffer == nullptr) return D3D_OK;
    MakeCurrent();
    // A multisampled back buffer is resolved first: the copy to the window turns it upside
    // down, which OpenGL does not do while resolving.
    GLuint texture = m_backBuffer->GetTexture();
    if (m_backBuffer->GetSamples() > 0) {
        // Made at first need and kept for later frames until Reset or the destructor deletes it.
        if (m_resolved == 0) {
            glGenTextures(1, &m_resolved);
            glBindTexture(GL_TEXTURE_2D, m_resolved);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
            m_stagesDirty = true;
        }
        m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        m_backBuffer->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFramebuffer);
        m_gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  m_resolved, 0);
        glDisable(GL_SCISSOR_TEST);
        m_gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
        ApplyRenderState(D3DRS_SCISSORTESTENABLE, m_renderStates[D3DRS_SCISSORTESTENABLE]);
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        texture = m_resolved;
    }
    // The drawing commands must be submitted before another context reads the shared texture, or
    // that context could see an unfinished picture.
    glFlush();
    if (!context->MakeCurrent())
        return Refuse("Present", "the window's context cannot be made current");
    int windowWidth = width, windowHeight = height;
    context->GetDrawableSize(windowWidth, windowHeight);
    RECT to = {0, 0, windowWidth, windowHeight};
    if (destRect != nullptr) to = *destRect;
    // Frame buffer objects are not shared between contexts: the window's reads the back
    // buffer's texture through one of its own, made for the copy. Its rows are stored top
    // first, the window's bottom first.
    GLuint source = 0;
    m_gl.GenFramebuffers(1, &source);
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
    m_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // Top and bottom are counted from the other end: for the full rectangle of a 600 high window,
    // destination rows run from 600 down to 0, and the reversed order makes the blit flip.
    // GL_LINEAR smooths the picture when the two sizes differ.
    m_gl.BlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left,
                         windowHeight - to.top, to.right, windowHeight - to.bottom,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Deleted before the switch back, as the name belongs to the window's context.
    m_gl.DeleteFramebuffers(1, &source);
    context->SwapBuffers();
    // Back to the context the device runs on, with its states.
    m_context.MakeCurrent();
    // Clearing g_active makes MakeCurrent replay everything. If the window's context is the
    // device's own, the blit above left it with frame buffer 0 bound and the scissor test off.
    g_active = nullptr;
    MakeCurrent();
    return D3D_OK;
}

// Turns Direct3D tokens into an OpenGL program: copy up to the end token, check kind and version,
// translate to program text, load it. tokens, program and inputs are meant for the shader object
// the caller builds, and count only when the call succeeds.
HRESULT IDirect3DDevice9::MakeShader(const char* operation, const DWORD* function, bool vertex,
                                     std::vector<DWORD>& tokens, GLuint& program,
                                     std::vector<D3D9ShaderInput>& inputs) {
    // The most tokens read looking for the end token.
    constexpr std::size_t MAX_TOKENS = 1 << 16;
    if (function == nullptr) return Refuse(operation, "no tokens");
    if (!m_gl.HasPrograms()) {
        System::LogFunction("Direct3D device: %s refused: OpenGL runs no programs\n", operation);
        return D3DERR_NOTAVAILABLE;
    }
    tokens.clear();
    // The array comes without a length, so copying stops after the end token, which is included,
    // or after 65536 tokens.
    for (std::size_t i = 0; i < MAX_TOKENS; ++i) {
        tokens.push_back(function[i]);
        if (function[i] == D3D9_SHADER_END) break;
    }
    if (tokens.back() != D3D9_SHADER_END) return Refuse(operation, "no end token");
    const DWORD version = tokens[0];
    D3DCAPS9 caps = {};
    GetDeviceCaps(&caps);
    // The high word of a version token names the kind of shader and the low word the version,
    // major before minor, so low words compare as numbers: 0xFFFE0200 is vertex shader 2.0. Under
    // a 2.0 limit, 0x0201 is still let through when the profile names an extended profile.
    const DWORD kind = vertex ? 0xFFFEu : 0xFFFFu;
    const DWORD most = vertex ? caps.VertexShaderVersion : caps.PixelShaderVersion;
    const char* extended = vertex ? m_profile->VertexProfile : m_profile->PixelProfile;
    // 2_x (minor 1) needs the extended profile.
    const bool allowed =
        version >> 16 == kind && most >> 16 == kind &&
        ((version & 0xFFFF) <= (most & 0xFFFF) ||
         ((version & 0xFFFF) == 0x0201 && (most & 0xFFFF) >= 0x0200 && extended != nullptr));
    // allowed is false in this case too; testing the kind first gives it D3DERR_INVALIDCALL, while
    // a version that is too high gets D3DERR_NOTAVAILABLE.
    if (version >> 16 != kind) return Refuse(operation, "tokens of the other kind of shader");
    if (!allowed) {
        System::LogFunction("Direct3D device: %s refused: version %08x above profile \"%s\"\n",
                            operation, unsigned(version), m_profile->Name);
        return D3DERR_NOTAVAILABLE;
    }
    std::string text, error;
    if (!D3D9ShaderTranslator::Translate(tokens.data(), tokens.size(), text, inputs, error))
        return Refuse(operation, error.c_str());
    MakeCurrent();
    const GLenum target = vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
    // A program text that fails to load shows as an OpenGL error, so older errors are drained
    // before the attempt.
    while (glGetError() != GL_NO_ERROR) {}
    m_gl.GenPrograms(1, &program);
    m_gl.BindProgram(target, program);
    m_gl.ProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.c_str());
    if (glGetError() != GL_NO_ERROR) {
        const auto* why = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        System::LogFunction("Direct3D device: %s refused: OpenGL: %s\n%s", operation,
                            why != nullptr ? why : "", text.c_str());
        m_gl.DeletePrograms(1, &program);
        program = 0;
        return D3DERR_INVALIDCALL;
    }
    m_stagesDirty = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexShader(const DWORD* function,
                                             IDirect3DVertexShader9** shader) {
    const auto call = m_recorder.Begin("CreateVertexShader", function, shader);
    if (shader == nullptr) return Refuse("CreateVertexShader", "null out pointer");
    *shader = nullptr;
    std::vector<DWORD> tokens;
    std::vector<D3D9ShaderInput> inputs;
    GLuint program = 0;
    const HRESULT made = MakeShader("CreateVertexShader", function, true, tokens, program, inputs);
    if (FAILED(made)) return made;
    *shader = new IDirect3DVertexShader9(this, std::move(tokens), program, std::move(inputs));
    m_live.insert(*shader);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    const auto call = m_recorder.Begin("CreatePixelShader", function, shader);
    if (shader == nullptr) return Refuse("CreatePixelShader", "null out pointer");
    *shader = nullptr;
    std::vector<DWORD> tokens;
    std::vector<D3D9ShaderInput> inputs;
    GLuint program = 0;
    const HRESULT made = MakeShader("CreatePixelShader", function, false, tokens, program, inputs);
    if (FAILED(made)) return made;
    *shader = new IDirect3DPixelShader9(this, std::move(tokens), program, std::move(inputs));
    m_live.insert(*shader);
    return D3D_OK;
}

// Null returns to the fixed vertex pipeline. ApplyShaders binds or switches off the program at the
// next draw.
HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
    const auto call = m_recorder.Begin("SetVertexShader", shader);
    if (shader != nullptr && !Owns(shader)) return Refuse("SetVertexShader", "foreign shader");
    m_vertexShader = shader;
    m_shadersDirty = true;
    m_stagesDirty = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    const auto call = m_recorder.Begin("SetPixelShader", shader);
    if (shader != nullptr && !Owns(shader)) return Refuse("SetPixelShader", "foreign shader");
    m_pixelShader = shader;
    m_shadersDirty = true;
    // With a pixel shader set, ApplyStage also binds textures of stages past the active chain, so
    // the units have to be gone through again.
    m_stagesDirty = true;
    return D3D_OK;
}

// A register is four floats, 16 bytes. Start 250 with 6 registers fills c250 to c255 and passes,
// since the end is 256; 7 registers are refused. The sum is made in 64 bits, as a wrapped 32-bit
// one would let a huge start through.
HRESULT IDirect3DDevice9::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    const auto call = m_recorder.Begin("SetVertexShaderConstantF", start, data, count);
    if (data == nullptr || std::uint64_t(start) + count > 256)
        return Refuse("SetVertexShaderConstantF", "null data or registers past c255");
    std::memcpy(m_vertexConstants[start], data, std::size_t(count) * 16);
    m_vertexConstantsDirty = true;
    // ApplyShaders returns early without this flag, so the constants' own flag alone would not get
    // them uploaded.
    m_shadersDirty = true;
    return D3D_OK;
}

// Works like the vertex version with 32 registers in place of 256, the number ApplyShaders
// uploads.
HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    const auto call = m_recorder.Begin("SetPixelShaderConstantF", start, data, count);
    if (data == nullptr || std::uint64_t(start) + count > 32)
        return Refuse("SetPixelShaderConstantF", "null data or registers past c31");
    std::memcpy(m_pixelConstants[start], data, std::size_t(count) * 16);
    m_pixelConstantsDirty = true;
    m_shadersDirty = true;
    return D3D_OK;
}

// Binds or switches off the two programs. Constants go into environment parameters, which the
// programs of one target share, so they outlast a change of shader and are sent again only after a
// change or a context takeover. Their flags are cleared only while a shader is set, so values
// stored without one wait for it.
void IDirect3DDevice9::ApplyShaders() {
    if (!m_shadersDirty || !m_gl.HasPrograms()) return;
    m_shadersDirty = false;
    if (m_vertexShader != nullptr) {
        glEnable(GL_VERTEX_PROGRAM_ARB);
        m_gl.BindProgram(GL_VERTEX_PROGRAM_ARB, m_vertexShader->GetProgram());
        // One over the viewport size is half a pixel in clip space, which is 2 wide: 1 / 800 on an
        // 800 wide viewport. A local parameter belongs to its program, so it is written each time
        // one is bound here, and SetViewport raises m_shadersDirty to refresh it.
        m_gl.ProgramLocalParameter4f(GL_VERTEX_PROGRAM_ARB, 0, 1.0f / float(m_viewport.Width),
                                     1.0f / float(m_viewport.Height), 0, 0);
        if (m_vertexConstantsDirty)
            for (GLuint i = 0; i < 256; ++i)
                m_gl.ProgramEnvParameter4fv(GL_VERTEX_PROGRAM_ARB, i, m_vertexConstants[i]);
        m_vertexConstantsDirty = false;
    } else {
        glDisable(GL_VERTEX_PROGRAM_ARB);
    }
    if (m_pixelShader != nullptr) {
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        m_gl.BindProgram(GL_FRAGMENT_PROGRAM_ARB, m_pixelShader->GetProgram());
        if (m_pixelConstantsDirty)
            for (GLuint i = 0; i < 32; ++i)
                m_gl.ProgramEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, i, m_pixelConstants[i]);
        m_pixelConstantsDirty = false;
    } else {
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
    }
}

HRESULT IDirect3DDevice9::BeginScene() {
    const auto call = m_recorder.Begin("BeginScene");
    if (m_inScene) return Refuse("BeginScene", "already in a scene");
    // Comes before m_inScene is set, since MakeCurrent takes its shortcut inside a scene.
    MakeCurrent();
    m_inScene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    const auto call = m_recorder.Begin("EndScene");
    if (!m_inScene) return Refuse("EndScene", "not in a scene");
    // Cleared first, so that MakeCurrent looks at the context again instead of taking the
    // shortcut.
    m_inScene = false;
    MakeCurrent();
    glFlush();
    return D3D_OK;
}

// Clears inside the viewport, narrowed by the scissor rectangle while its test is on and by the
// caller's rectangles. glClear ignores the viewport but obeys the scissor and the write masks, so
// the method uses the scissor for the bounds, opens the masks it needs and puts both back at the
// end.
HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                                float z, DWORD stencil) {
    const auto call = m_recorder.Begin("Clear", count, rects, flags, color, z, stencil);
    if ((count > 0 && rects == nullptr) || flags == 0 ||
        (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
        return Refuse("Clear", "bad arguments");
    if ((flags & D3DCLEAR_ZBUFFER) != 0 && m_depthStencil == nullptr)
        return Refuse("Clear", "no depth buffer");
    if ((flags & D3DCLEAR_STENCIL) != 0 &&
        (m_depthStencil == nullptr || m_depthStencil->GetFormat() != D3DFMT_D24S8))
        return Refuse("Clear", "no stencil buffer");
    if (!FramebufferComplete())
        return Refuse("Clear", "the render target and the depth surface do not match");
    if (m_lost) return D3D_OK;
    MakeCurrent();
    GLbitfield mask = 0;
    if ((flags & D3DCLEAR_TARGET) != 0) {
        float rgba[4];
        ColorToFloats(color, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
        glClearDepth(std::clamp(double(z), 0.0, 1.0));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_STENCIL) != 0) {
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The viewport bounds every clear; rectangles narrow it further.
    std::int64_t vx1 = m_viewport.X, vy1 = m_viewport.Y;
    // Signed 64-bit corners: adding the size cannot wrap, and negative corners of the caller's
    // rectangles compare as they should.
    std::int64_t vx2 = vx1 + m_viewport.Width, vy2 = vy1 + m_viewport.Height;
    if (m_renderStates[D3DRS_SCISSORTESTENABLE] != 0) {
        vx1 = std::max<std::int64_t>(vx1, m_scissor.left);
        vy1 = std::max<std::int64_t>(vy1, m_scissor.top);
        vx2 = std::min<std::int64_t>(vx2, m_scissor.right);
        vy2 = std::min<std::int64_t>(vy2, m_scissor.bottom);
    }
    glEnable(GL_SCISSOR_TEST);
    // With a count of 0 a single pass clears the whole bounded area.
    const DWORD areas = count > 0 ? count : 1;
    for (DWORD i = 0; i < areas; ++i) {
        std::int64_t x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
        if (count > 0) {
            x1 = std::max<std::int64_t>(x1, rects[i].x1);
            y1 = std::max<std::int64_t>(y1, rects[i].y1);
            x2 = std::min<std::int64_t>(x2, rects[i].x2);
            y2 = std::min<std::int64_t>(y2, rects[i].y2);
        }
        // glScissor rejects a negative size, and glClear would then run with the previous
        // rectangle, so empty results are skipped. With a viewport from 0 to 800, a rectangle from
        // 700 to 900 clears 700 to 800 and one from 900 to 950 clears nothing.
        if (x2 <= x1 || y2 <= y1) continue;
        glScissor(GLint(x1), GLint(y1), GLsizei(x2 - x1), GLsizei(y2 - y1));
        glClear(mask);
    }
    // Put back the scissor and the masks the render states set.
    glScissor(m_scissor.left, m_scissor.top, m_scissor.right - m_scissor.left,
              m_scissor.bottom - m_scissor.top);
    ApplyRenderState(D3DRS_SCISSORTESTENABLE, m_renderStates[D3DRS_SCISSORTESTENABLE]);
    ApplyRenderState(D3DRS_COLORWRITEENABLE, m_renderStates[D3DRS_COLORWRITEENABLE]);
    ApplyRenderState(D3DRS_ZWRITEENABLE, m_renderStates[D3DRS_ZWRITEENABLE]);
    ApplyRenderState(D3DRS_STENCILWRITEMASK, m_renderStates[D3DRS_STENCILWRITEMASK]);
    return D3D_OK;
}

// Checks against the current target, then stores the viewport for MakeCurrent, Clear and the
// matrix setup and sends it at once. It needs a target, so SetRenderTarget stores its surface
// first.
HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    const auto call = m_recorder.Begin("SetViewport", viewport);
    if (viewport == nullptr) return Refuse("SetViewport", "null viewport");
    const std::uint64_t right = std::uint64_t(viewport->X) + viewport->Width;
    const std::uint64_t bottom = std::uint64_t(viewport->Y) + viewport->Height;
    if (m_target == nullptr) return Refuse("SetViewport", "no render target");
    // The sums are 64 bits wide, so X = 4294967295 with Width = 2 gives 4294967297 and is refused
    // instead of wrapping to 1. The negated depth comparisons also refuse a NaN. A size above zero
    // keeps the divisions in ApplyTransforms and ApplyShaders defined.
    if (viewport->Width == 0 || viewport->Height == 0 || right > m_target->GetWidth() ||
        bottom > m_target->GetHeight() || !(viewport->MinZ >= 0.0f) || !(viewport->MaxZ <= 1.0f) ||
        viewport->MinZ > viewport->MaxZ)
        return Refuse("SetViewport", "outside the render target");
    m_viewport = *viewport;
    MakeCurrent();
    // Rows are stored top first, so the top-left rectangle is OpenGL's as it stands.
    glViewport(GLint(viewport->X), GLint(viewport->Y), GLsizei(viewport->Width),
               GLsizei(viewport->Height));
    glDepthRange(viewport->MinZ, viewport->MaxZ);
    // The projection contains a half-pixel shift computed from the viewport size.
    m_transformsDirty = true;
    m_shadersDirty = true;  // the vertex shaders' pixel size
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) const {
    const auto call = m_recorder.Begin("GetViewport", viewport);
    if (viewport == nullptr) return Refuse("GetViewport", "null viewport");
    *viewport = m_viewport;
    return D3D_OK;
}

// left == right is allowed, unlike in StretchRect: an empty rectangle shuts out every pixel while
// the test is on. The rectangle is sent whether or not the test is on, so switching the test on
// later needs nothing more.
HRESULT IDirect3DDevice9::SetScissorRect(const RECT* rect) {
    const auto call = m_recorder.Begin("SetScissorRect", rect);
    if (rect == nullptr || rect->left < 0 || rect->top < 0 || rect->left > rect->right ||
        m_target == nullptr || rect->top > rect->bottom ||
        rect->right > std::int32_t(m_target->GetWidth()) ||
        rect->bottom > std::int32_t(m_target->GetHeight()))
        return Refuse("SetScissorRect", "outside the render target");
    m_scissor = *rect;
    MakeCurrent();
    glScissor(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetScissorRect(RECT* rect) const {
    const auto call = m_recorder.Begin("GetScissorRect", rect);
    if (rect == nullptr) return Refuse("GetScissorRect", "null rectangle");
    *rect = m_scissor;
    return D3D_OK;
}

// The value is stored before it is applied, since rules that set a group of states read
// m_renderStates and not the argument.
HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const auto call = m_recorder.Begin("SetRenderState", state, value);
    if (DWORD(state) >= D3DRS_QUANTITY) return Refuse("SetRenderState", "unknown state");
    m_renderStates[state] = value;
    MakeCurrent();
    ApplyRenderState(state, value);
    // The texture factor has no rule in ApplyRenderState; it reaches OpenGL as the constant colour
    // of the texture units.
    if (state == D3DRS_TEXTUREFACTOR) m_stagesDirty = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const {
    const auto call = m_recorder.Begin("GetRenderState", state, value);
    if (DWORD(state) >= D3DRS_QUANTITY || value == nullptr)
        return Refuse("GetRenderState", "bad arguments");
    *value = m_renderStates[state];
    return D3D_OK;
}

// Finds the state's rule in a table and runs it; a state without a rule changes nothing in OpenGL.
// States that OpenGL sets together, such as the two blend factors, share a function that reads
// both from m_renderStates. value is read for plain capabilities only and must equal the stored
// one. state must be below D3DRS_QUANTITY.
void IDirect3DDevice9::ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // How each render state reaches OpenGL: a capability a non-zero value switches on, or a
    // function that sets the group of states it belongs to from their stored values.
    using Device = IDirect3DDevice9;
    struct Rule {
        D3DRENDERSTATETYPE State;
        GLenum Capability;
        // A plain function pointer: the lambdas in the table capture nothing, so they convert to
        // it and get the device as an argument.
        void (*Apply)(Device& device, const DWORD* states);
    };
    const auto blend = [](Device&, const DWORD* states) {
        glBlendFunc(BlendFactor(states[D3DRS_SRCBLEND]), BlendFactor(states[D3DRS_DESTBLEND]));
    };
    const auto alpha = [](Device&, const DWORD* states) {
        // The reference runs from 0 to 255 in Direct3D and from 0 to 1 in OpenGL, so 128 becomes
        // about 0.502.
        glAlphaFunc(CompareFunction(states[D3DRS_ALPHAFUNC]),
                    float(states[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    };
    const auto stencil = [](Device& device, const DWORD*) { device.ApplyStencil(); };
    const auto bias = [](Device& device, const DWORD*) { device.ApplyDepthBias(); };
    static const Rule RULES[] = {
        {D3DRS_ALPHABLENDENABLE, GL_BLEND, nullptr},
        {D3DRS_ALPHATESTENABLE, GL_ALPHA_TEST, nullptr},
        {D3DRS_SCISSORTESTENABLE, GL_SCISSOR_TEST, nullptr},
        {D3DRS_STENCILENABLE, GL_STENCIL_TEST, nullptr},
        {D3DRS_ANTIALIASEDLINEENABLE, GL_LINE_SMOOTH, nullptr},
        {D3DRS_MULTISAMPLEANTIALIAS, GL_MULTISAMPLE, nullptr},
        // The specular colour is added after the stages.
        {D3DRS_SPECULARENABLE, GL_COLOR_SUM, nullptr},
        {D3DRS_ZENABLE, 0,
         [](Device& device, const DWORD* states) {
             // Without a depth surface the test stays off whatever the state says, and
             // SetDepthStencilSurface runs this rule again when the surface changes.
             const bool on = states[D3DRS_ZENABLE] != 0 && device.m_depthStencil != nullptr;
             on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
         }},
        {D3DRS_ZWRITEENABLE, 0,
         [](Device&, const DWORD* states) {
             glDepthMask(states[D3DRS_ZWRITEENABLE] != 0 ? GL_TRUE : GL_FALSE);
         }},
        {D3DRS_ZFUNC, 0,
         [](Device&, const DWORD* states) { glDepthFunc(CompareFunction(states[D3DRS_ZFUNC])); }},
        {D3DRS_SRCBLEND, 0, blend},
        {D3DRS_DESTBLEND, 0, blend},
        {D3DRS_BLENDFACTOR, 0,
         [](Device& device, const DWORD* states) {
             float rgba[4];
             ColorToFloats(states[D3DRS_BLENDFACTOR], rgba);
             device.m_gl.BlendColor(rgba[0], rgba[1], rgba[2], rgba[3]);
         }},
        {D3DRS_CULLMODE, 0,
         [](Device&, const DWORD* states) {
             // With rows stored top first, a clockwise triangle on screen winds
             // counter-clockwise in OpenGL's window coordinates.
             const DWORD mode = states[D3DRS_CULLMODE];
             // Values other than the two directions, D3DCULL_NONE among them, switch culling off,
             // and the face set next has no effect then.
             mode == D3DCULL_CW || mode == D3DCULL_CCW ? glEnable(GL_CULL_FACE)
                                                       : glDisable(GL_CULL_FACE);
             // Clockwise on screen is thus a front face for OpenGL, so culling clockwise triangles
             // means culling GL_FRONT. The pair depends on the glFrontFace(GL_CCW) in Initialise.
             glCullFace(mode == D3DCULL_CW ? GL_FRONT : GL_BACK);
         }},
        {D3DRS_COLORWRITEENABLE, 0,
         [](Device&, const DWORD* states) {
             const DWORD mask = states[D3DRS_COLORWRITEENABLE];
             // The bits 1, 2, 4 and 8 are red, green, blue and alpha: 0xF writes all four
             // channels, and 7 keeps the stored alpha.
             glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
         }},
        {D3DRS_STENCILWRITEMASK, 0,
         [](Device&, const DWORD* states) {
             glStencilMask(GLuint(states[D3DRS_STENCILWRITEMASK]));
         }},
        {D3DRS_ALPHAREF, 0, alpha},
        {D3DRS_ALPHAFUNC, 0, alpha},
        {D3DRS_FILLMODE, 0,
         [](Device&, const DWORD* states) {
             const DWORD fill = states[D3DRS_FILLMODE];
             glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                              : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                          : GL_FILL);
         }},
        {D3DRS_STENCILFAIL, 0, stencil},
        {D3DRS_STENCILZFAIL, 0, stencil},
        {D3DRS_STENCILPASS, 0, stencil},
        {D3DRS_STENCILFUNC, 0, stencil},
        {D3DRS_STENCILREF, 0, stencil},
        {D3DRS_STENCILMASK, 0, stencil},
        {D3DRS_DEPTHBIAS, 0, bias},
        {D3DRS_SLOPESCALEDEPTHBIAS, 0, bias},
        {D3DRS_POINTSIZE, 0,
         [](Device&, const DWORD* states) {
             const float size = AsFloat(states[D3DRS_POINTSIZE]);
             // A size outside 1 to 8192, or a NaN, for which both comparisons are false, becomes
             // 1.
             glPointSize(size >= 1.0f && size <= 8192.0f ? size : 1.0f);
         }},
        {D3DRS_CLIPPLANEENABLE, 0,
         [](Device& device, const DWORD* states) {
             // Bit n belongs to plane n: a value of 5 turns planes 0 and 2 on and the others off.
             // Bits past the planes the driver has are ignored.
             for (UINT plane = 0; plane < device.m_clipPlaneCount; ++plane)
                 (states[D3DRS_CLIPPLANEENABLE] >> plane & 1) != 0
                     ? glEnable(GL_CLIP_PLANE0 + plane)
                     : glDisable(GL_CLIP_PLANE0 + plane);
         }},
    };
    // Built once at the first call and shared by the devices, so finding a rule is one array
    // access instead of a search. States without a rule keep a null entry; with two rules for one
    // state the later would win.
    static const auto LOOKUP = [] {
        std::array<const Rule*, D3DRS_QUANTITY> lookup = {};
        for (const Rule& rule : RULES) lookup[rule.State] = &rule;
        return lookup;
    }();
    const Rule* rule = LOOKUP[state];
    if (rule == nullptr) return;
    if (rule->Apply != nullptr)
        rule->Apply(*this, m_renderStates);
    else
        value != 0 ? glEnable(rule->Capability) : glDisable(rule->Capability);
}

// glStencilFunc takes three states and glStencilOp three more, so a change to one of the six sends
// both calls. The write mask has a rule of its own.
void IDirect3DDevice9::ApplyStencil() {
    const DWORD* states = m_renderStates;
    glStencilFunc(CompareFunction(states[D3DRS_STENCILFUNC]), GLint(states[D3DRS_STENCILREF]),
                  GLuint(states[D3DRS_STENCILMASK]));
    glStencilOp(StencilOperation(states[D3DRS_STENCILFAIL]),
                StencilOperation(states[D3DRS_STENCILZFAIL]),
                StencilOperation(states[D3DRS_STENCILPASS]));
}

void IDirect3DDevice9::ApplyDepthBias() {
    // The bias is a fraction of the depth range; OpenGL counts in steps of the depth buffer.
    const float bias = AsFloat(m_renderStates[D3DRS_DEPTHBIAS]);
    // The slope is a factor on the polygon's depth slope in both interfaces, so it goes through
    // unscaled, unlike the constant bias.
    const float slope = AsFloat(m_renderStates[D3DRS_SLOPESCALEDEPTHBIAS]);
    const bool d16 = m_depthStencil != nullptr && m_depthStencil->GetFormat() == D3DFMT_D16;
    // The largest values of a 16-bit and a 24-bit depth buffer. A bias of 0.001 is about 65.5
    // steps on D16 and about 16777 on a 24-bit format, which is why SetDepthStencilSurface
    // computes the bias again. Without a depth surface the 24-bit figure is used.
    const float steps = d16 ? 65535.0f : 16777215.0f;
    const bool on = bias != 0.0f || slope != 0.0f;
    // OpenGL has a switch for each polygon mode; keeping the three alike lets the bias survive a
    // change of fill mode.
    for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
        on ? glEnable(mode) : glDisable(mode);
    glPolygonOffset(slope, bias * steps);
}

// World, view and projection are used by ApplyTransforms and the texture matrices by ApplyStage,
// so the two groups raise different flags. The matrix is copied, and the caller may reuse its own.
HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const auto call = m_recorder.Begin("SetTransform", state, matrix);
    if (matrix == nullptr) return Refuse("SetTransform", "null matrix");
    switch (state) {
        case D3DTS_WORLD:
            m_world = *matrix;
            break;
        case D3DTS_VIEW:
            m_view = *matrix;
            break;
        case D3DTS_PROJECTION:
            m_projection = *matrix;
            break;
        default:
            if (state < D3DTS_TEXTURE0 || state > D3DTS_TEXTURE7)
                return Refuse("SetTransform", "unknown transform");
            // The texture transforms are numbered in a row, so the difference is the stage:
            // D3DTS_TEXTURE0 + 2 is stage 2.
            m_textureMatrices[state - D3DTS_TEXTURE0] = *matrix;
            m_stagesDirty = true;
            return D3D_OK;
    }
    m_transformsDirty = true;
    return D3D_OK;
}

// Answers from the stored copies without an OpenGL call, so it does not matter which device holds
// the context.
HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) const {
    const auto call = m_recorder.Begin("GetTransform", state, matrix);
    if (matrix == nullptr) return Refuse("GetTransform", "null matrix");
    switch (state) {
        case D3DTS_WORLD:
            *matrix = m_world;
            return D3D_OK;
        case D3DTS_VIEW:
            *matrix = m_view;
            return D3D_OK;
        case D3DTS_PROJECTION:
            *matrix = m_projection;
            return D3D_OK;
        default:
            if (state < D3DTS_TEXTURE0 || state > D3DTS_TEXTURE7)
                return Refuse("GetTransform", "unknown transform");
            *matrix = m_textureMatrices[state - D3DTS_TEXTURE0];
            return D3D_OK;
    }
}

// Rebuilds the modelview and projection matrices when an input changed: world, view, projection,
// viewport or a clip plane.
void IDirect3DDevice9::ApplyTransforms() {
    if (!m_transformsDirty) return;
    m_transformsDirty = false;
    // Row vectors times row-major matrices read as OpenGL's column-major matrices as stored.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&m_view.m[0][0]);
    // Clip planes are given in world space: OpenGL takes them through the matrix current now.
    for (UINT plane = 0; plane < m_clipPlaneCount; ++plane) {
        const GLdouble equation[4] = {m_clipPlanes[plane][0], m_clipPlanes[plane][1],
                                      m_clipPlanes[plane][2], m_clipPlanes[plane][3]};
        glClipPlane(GL_CLIP_PLANE0 + plane, equation);
    }
    // Comes after the planes, which would otherwise be taken in the space of the object being
    // drawn. OpenGL applies the matrix multiplied on last first, so vertices go through world and
    // then view.
    glMultMatrixf(&m_world.m[0][0]);
    // Clip space: y mirrored (rows stored top first), depth 0..1 to -1..1, and half a pixel
    // so pixel centres fall on integer coordinates.
    const float w = float(m_viewport.Width), h = float(m_viewport.Height);
    // Listed column by column: x gains clip w / width, y is negated and gains clip w / height, z
    // becomes 2z - w, and w stays. A depth of 0 ends at -1 and 1 at 1. On an 800 wide viewport a
    // pixel covers 2 / 800, so the shift of 1 / 800 is half of one.
    const GLfloat fix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1.0f / w, 1.0f / h, -1, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(fix);
    // Vertices meet the projection first and the correction second, as the matrix loaded first is
    // applied last.
    glMultMatrixf(&m_projection.m[0][0]);
}

// plane points to four floats. Setting a plane does not switch it on; D3DRS_CLIPPLANEENABLE does.
// The values are kept because OpenGL transforms a plane by the view matrix current at glClipPlane,
// so a later change of view must send it again.
HRESULT IDirect3DDevice9::SetClipPlane(DWORD index, const float* plane) {
    const auto call = m_recorder.Begin("SetClipPlane", index, plane);
    if (plane == nullptr || index >= m_clipPlaneCount)
        return Refuse("SetClipPlane", "no such plane or a null one");
    std::copy(plane, plane + 4, m_clipPlanes[index]);
    m_transformsDirty = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetClipPlane(DWORD index, float* plane) const {
    const auto call = m_recorder.Begin("GetClipPlane", index, plane);
    if (plane == nullptr || index >= m_clipPlaneCount)
        return Refuse("GetClipPlane", "no such plane or a null one");
    std::copy(m_clipPlanes[index], m_clipPlanes[index] + 4, plane);
    return D3D_OK;
}

// Parse fills list and layout from the caller's elements or answers false, and then no object is
// made. The layout is kept with the declaration, so selecting it later takes a copy and no
// parsing.
HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration) {
    const auto call = m_recorder.Begin("CreateVertexDeclaration", elements, declaration);
    if (declaration != nullptr) *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    D3D9VertexLayout layout;
    if (declaration == nullptr || !IDirect3DVertexDeclaration9::Parse(elements, list, layout))
        return Refuse("CreateVertexDeclaration", "null, unterminated or unsupported elements");
    *declaration = new IDirect3DVertexDeclaration9(this, std::move(list), layout);
    m_live.insert(*declaration);
    return D3D_OK;
}

// Chooses the vertex format by declaration. This method and SetFVF replace each other's choice, so
// the last call wins. The layout is copied into m_layout, which is what the draws read; null puts
// a default-constructed one there.
HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    const auto call = m_recorder.Begin("SetVertexDeclaration", declaration);
    if (declaration != nullptr && !Owns(declaration))
        return Refuse("SetVertexDeclaration", "foreign declaration");
    m_declaration = declaration;
    m_fvf = 0;
    m_layout = declaration != nullptr ? declaration->GetLayout() : D3D9VertexLayout();
    m_stagesDirty = true;  // texture matrices follow the coordinate counts
    return D3D_OK;
}

// Accepts every value: an FVF whose layout has no position is reported by PrepareDraw at the draw
// and not here.
HRESULT IDirect3DDevice9::SetFVF(DWORD fvf) {
    const auto call = m_recorder.Begin("SetFVF", fvf);
    m_fvf = fvf;
    m_declaration = nullptr;
    m_layout = IDirect3DVertexDeclaration9::FromFVF(fvf);
    m_stagesDirty = true;  // texture matrices follow the coordinate counts
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFVF(DWORD* fvf) const {
    const auto call = m_recorder.Begin("GetFVF", fvf);
    if (fvf == nullptr) return Refuse("GetFVF", "null pointer");
    *fvf = m_fvf;
    return D3D_OK;
}

// Offset and stride are kept unchecked: whether they fit depends on the layout and the vertices of
// a draw, which StreamSources tests. No dirty flag is raised, as BindVertices points the arrays
// anew for each draw.
HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                          UINT stride) {
    const auto call = m_recorder.Begin("SetStreamSource", stream, buffer, offset, stride);
    if (stream >= D3D9_STREAMS) return Refuse("SetStreamSource", "no such stream");
    if (buffer != nullptr && !Owns(buffer))
        return Refuse("SetStreamSource", "foreign vertex buffer");
    m_streams[stream] = {buffer, offset, stride};
    return D3D_OK;
}

// Takes no reference. The lock and the index range are tested by the draw, since the buffer may be
// locked or unlocked in between.
HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* buffer) {
    const auto call = m_recorder.Begin("SetIndices", buffer);
    if (buffer != nullptr && !Owns(buffer)) return Refuse("SetIndices", "foreign index buffer");
    m_indices = buffer;
    return D3D_OK;
}

// Common checks of the four draws. D3D_OK means go on; DRAW_SKIPPED, a success code other than
// D3D_OK, means a lost device; the rest are errors. Callers therefore stop at anything but D3D_OK
// and turn a success back into D3D_OK. mode and vertexCount count only with D3D_OK.
HRESULT IDirect3DDevice9::PrepareDraw(const char* operation, D3DPRIMITIVETYPE type,
                                      UINT primitiveCount, UINT stride, bool fromStream,
                                      GLenum& mode, UINT& vertexCount) {
    if (!m_inScene) return Refuse(operation, "outside BeginScene and EndScene");
    if (m_lost) return DRAW_SKIPPED;
    if (m_target == nullptr) return Refuse(operation, "no render target");
    if (!FramebufferComplete())
        return Refuse(operation, "the render target and the depth surface do not match");
    if (!Primitive(type, primitiveCount, mode, vertexCount))
        return Refuse(operation, "unknown primitive type or count");
    if (!m_layout.Position.Present())
        return Refuse(operation, "vertex format without XYZ position");
    // Strides of buffers are tested per stream in StreamSources, so the stride argument matters
    // for caller memory alone and buffer draws pass 0.
    if (fromStream) return D3D_OK;
    // Vertices from the caller's memory are one stream.
    for (UINT stream = 1; stream < D3D9_STREAMS; ++stream)
        if (m_layout.StreamSizes[stream] != 0)
            return Refuse(operation, "the vertex declaration reads streams past 0");
    if (stride < m_layout.Size) return Refuse(operation, "stride below the vertex size");
    return D3D_OK;
}

// Checks the streams the layout reads and notes in sources where the vertex of index 0 starts.
// Entries of other streams stay unset and must not be read; BindVertices looks up only streams
// that its attributes name.
HRESULT IDirect3DDevice9::StreamSources(const char* operation, std::int64_t base,
                                        std::uint64_t largest, Source* sources) const {
    for (UINT stream = 0; stream < D3D9_STREAMS; ++stream) {
        const UINT size = m_layout.StreamSizes[stream];
        if (size == 0) continue;
        const Stream& source = m_streams[stream];
        if (source.Buffer == nullptr) return Refuse(operation, "no vertex buffer");
        if (source.Buffer->IsLocked()) return Refuse(operation, "vertex buffer locked");
        if (source.Stride < size) return Refuse(operation, "stride below the vertex size");
        // Offset 16, stride 32 and base 2 give byte 80. base can be negative in an indexed draw,
        // hence the signed arithmetic; the result becomes an array offset, so one below 0 is
        // refused.
        const std::int64_t first = std::int64_t(source.Offset) + base * std::int64_t(source.Stride);
        if (first < 0) return Refuse(operation, "base vertex before the buffer");
        // Every vertex the draw reads must lie inside the buffer: OpenGL would read past it.
        if (std::uint64_t(first) + largest * source.Stride + size > source.Buffer->GetSize())
            return Refuse(operation, "vertices past the buffer");
        // With first 80, largest 3, stride 32 and size 24, the buffer needs 80 + 96 + 24 = 200
        // bytes. The last vertex counts with its size and not its stride, so a buffer that ends
        // without padding passes.
        sources[stream] = {source.Buffer->GetName(), first, source.Stride};
    }
    return D3D_OK;
}

// Last step before the draw call: flushes the dirty state and points the arrays at the streams.
// MakeCurrent comes first because a takeover raises the dirty flags, and ApplyStages comes before
// the arrays because it counts the active stages. A vertex buffer stays bound on return, and the
// draws unbind it.
void IDirect3DDevice9::BindVertices(const Source* sources) {
    MakeCurrent();
    ApplyTransforms();
    ApplyStages();
    ApplyShaders();
    GLuint bound = 0;
    const auto point = [&](const D3D9VertexAttribute& attribute, auto&& set) {
        const Source& source = sources[attribute.Stream];
        // A pointer call records the buffer bound at that moment, so the right one must be bound
        // before set runs. Attributes that follow each other in one stream share the binding.
        if (source.Buffer != bound) m_gl.BindBuffer(GL_ARRAY_BUFFER, bound = source.Buffer);
        set(GLsizei(source.Stride),
            reinterpret_cast<const void*>(std::intptr_t(source.First + attribute.Offset)));
    };
    // Arrays are switched on and off only when that changes (bits: vertex, colour, normal,
    // specular colour, then the coordinates of each unit from bit 8).
    const auto enable = [this](DWORD bit, GLenum array, bool on) {
        const DWORD flag = 1u << bit;
        // The call is saved when the array's state is known and already right.
        if ((m_knownArrays & flag) != 0 && ((m_clientArrays & flag) != 0) == on) return;
        on ? glEnableClientState(array) : glDisableClientState(array);
        m_knownArrays |= flag;
        m_clientArrays = on ? m_clientArrays | flag : m_clientArrays & ~flag;
    };
    enable(0, GL_VERTEX_ARRAY, true);
    point(m_layout.Position,
          [](GLsizei stride, const void* at) { glVertexPointer(3, GL_FLOAT, stride, at); });
    enable(1, GL_COLOR_ARRAY, m_layout.Color.Present());
    const D3D9VertexAttribute& color = m_layout.Color;
    if (color.Present())
        point(color, [&color](GLsizei stride, const void* at) {
            // A packed colour is a D3DCOLOR, which lies in memory as blue, green, red, alpha;
            // GL_BGRA with unsigned bytes reads it as it is.
            if (color.Packed)
                glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at);
            else
                glColorPointer(GLint(color.Components), GL_FLOAT, stride, at);
        });
    else
        glColor4f(1, 1, 1, 1);  // vertices without a colour are white
    enable(3, GL_SECONDARY_COLOR_ARRAY, m_layout.Specular.Present());
    // A secondary colour has three components in OpenGL: a float one's alpha is not read.
    const bool packedSpecular = m_layout.Specular.Packed;
    if (m_layout.Specular.Present())
        point(m_layout.Specular, [this, packedSpecular](GLsizei stride, const void* at) {
            if (packedSpecular)
                m_gl.SecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at);
            else
                m_gl.SecondaryColorPointer(3, GL_FLOAT, stride, at);
        });
    enable(2, GL_NORMAL_ARRAY, m_layout.Normal.Present());
    if (m_layout.Normal.Present())
        point(m_layout.Normal,
              [](GLsizei stride, const void* at) { glNormalPointer(GL_FLOAT, stride, at); });
    // Each active stage reads the coordinate set its TEXCOORDINDEX names; a vertex shader
    // reads set n on unit n.
    const bool shaded = m_vertexShader != nullptr;
    const DWORD wanted = shaded ? D3D9_STAGES : m_activeStages;
    DWORD activeUnit = 0;
    for (DWORD stage = 0; stage < D3D9_STAGES; ++stage) {
        // Without a vertex shader two stages may share a set: stage 1 with a TEXCOORDINDEX of 0
        // reads the same coordinates as a stage 0 left at its default.
        const DWORD set = shaded ? stage : m_stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        const bool on = stage < wanted && set < 8 && m_layout.TexCoords[set].Present();
        const DWORD flag = 1u << (8 + stage);
        const bool change = (m_knownArrays & flag) == 0 || ((m_clientArrays & flag) != 0) != on;
        // An array that is off and stays off needs nothing. One that is on goes through even when
        // unchanged, since its pointer dates from an earlier draw.
        if (!on && !change) continue;
        // The array switch and the pointer act on the client's active unit, so it is selected
        // first. activeUnit may start at 0 because this method selects unit 0 again before it
        // returns.
        if (activeUnit != stage) m_gl.ClientActiveTexture(GL_TEXTURE0 + (activeUnit = stage));
        enable(8 + stage, GL_TEXTURE_COORD_ARRAY, on);
        if (!on) continue;
        const D3D9VertexAttribute& coordinates = m_layout.TexCoords[set];
        point(coordinates, [&coordinates](GLsizei stride, const void* at) {
            glTexCoordPointer(GLint(coordinates.Components), GL_FLOAT, stride, at);
        });
    }
    if (activeUnit != 0) m_gl.ClientActiveTexture(GL_TEXTURE0);
}

namespace {

// The largest of `count` indices of 2 or 4 bytes.
std::uint64_t LargestIndex(const std::uint8_t* indices, UINT count, UINT indexSize) {
    // The whole range is read, since the furthest vertex OpenGL will fetch decides whether the
    // draw fits; the time grows with the index count. A count of 0 gives 0.
    std::uint64_t largest = 0;
    for (UINT i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        if (indexSize == 2) {
            std::uint16_t small = 0;
            // Copied by bytes, because index memory from a caller need not be aligned for a 2 or 4
            // byte read.
            std::memcpy(&small, indices + std::size_t(i) * 2, 2);
            index = small;
        } else {
            std::memcpy(&index, indices + std::size_t(i) * 4, 4);
        }
        largest = std::max<std::uint64_t>(largest, index);
    }
    return largest;
}

}  // namespace

// startVertex goes into the array offsets through StreamSources, so glDrawArrays starts at 0. The
// test for a count of 0 must come before count - 1, which would wrap to 4294967295.
HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex,
                                        UINT primitiveCount) {
    const auto call = m_recorder.Begin("DrawPrimitive", type, startVertex, primitiveCount);
    GLenum mode = 0;
    UINT count = 0;
    const HRESULT prepared =
        PrepareDraw("DrawPrimitive", type, primitiveCount, 0, true, mode, count);
    if (prepared != D3D_OK || count == 0) return SUCCEEDED(prepared) ? D3D_OK : prepared;
    Source sources[D3D9_STREAMS];
    const HRESULT found = StreamSources("DrawPrimitive", startVertex, count - 1, sources);
    if (FAILED(found)) return found;
    BindVertices(sources);
    glDrawArrays(mode, 0, GLsizei(count));
    m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

// The vertex range the caller states is not used; the indices are scanned instead. baseVertex
// moves the start of the arrays, so the indices go to OpenGL unchanged: with base 100 and stride
// 24, index 5 reads at byte 2400 + 120.
HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex,
                                               UINT /*minIndex*/, UINT /*vertexCount*/,
                                               UINT startIndex, UINT primitiveCount) {
    const auto call =
        m_recorder.Begin("DrawIndexedPrimitive", type, baseVertex, startIndex, primitiveCount);
    GLenum mode = 0;
    UINT count = 0;
    const HRESULT prepared =
        PrepareDraw("DrawIndexedPrimitive", type, primitiveCount, 0, true, mode, count);
    if (prepared != D3D_OK) return SUCCEEDED(prepared) ? D3D_OK : prepared;
    if (m_indices == nullptr) return Refuse("DrawIndexedPrimitive", "no index buffer");
    if (m_indices->IsLocked()) return Refuse("DrawIndexedPrimitive", "index buffer locked");
    if (count == 0) return D3D_OK;
    const UINT indexSize = m_indices->GetIndexSize();
    // Computed in 64 bits so that a large startIndex cannot wrap past the test. It has to precede
    // the scan, which reads this range of the buffer's memory.
    if ((std::uint64_t(startIndex) + count) * indexSize > m_indices->GetSize())
        return Refuse("DrawIndexedPrimitive", "indices past the buffer");
    const std::uint64_t largest = LargestIndex(
        m_indices->GetMemory() + std::size_t(startIndex) * indexSize, count, indexSize);
    Source sources[D3D9_STREAMS];
    const HRESULT found = StreamSources("DrawIndexedPrimitive", baseVertex, largest, sources);
    if (FAILED(found)) return found;
    BindVertices(sources);
    // With an index buffer bound, glDrawElements takes its last argument as a byte offset:
    // startIndex 6 with 2-byte indices is 12.
    m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->GetName());
    glDrawElements(mode, GLsizei(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(std::uintptr_t(startIndex) * indexSize));
    m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

// Fills a buffer that is made at first use and reused by later draws from caller memory.
// glBufferData gives it a new store each time, so draws still pending keep the old contents. The
// buffer stays bound to target, and the context must already be current.
GLuint IDirect3DDevice9::Scratch(GLuint& name, GLenum target, std::uint64_t bytes,
                                 const void* data) {
    if (name == 0) m_gl.GenBuffers(1, &name);
    m_gl.BindBuffer(target, name);
    m_gl.BufferData(target, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    return name;
}

// Copies the caller's vertices into a scratch buffer and draws from there, because BindVertices
// works with buffers only. PrepareDraw has refused layouts that read streams past 0, so sources[0]
// is the one entry needed.
HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                          const void* vertices, UINT stride) {
    const auto call = m_recorder.Begin("DrawPrimitiveUP", type, primitiveCount, vertices, stride);
    GLenum mode = 0;
    UINT count = 0;
    const HRESULT prepared =
        PrepareDraw("DrawPrimitiveUP", type, primitiveCount, stride, false, mode, count);
    if (prepared != D3D_OK) return SUCCEEDED(prepared) ? D3D_OK : prepared;
    if (vertices == nullptr) return Refuse("DrawPrimitiveUP", "null vertices");
    // The draw leaves no vertex buffer set.
    SetStreamSource(0, nullptr, 0, 0);
    if (count == 0) return D3D_OK;
    // The last vertex counts with its size, as the caller's memory may end there: 3 vertices of
    // stride 32 and size 28 take 2 * 32 + 28 = 92 bytes, not 96.
    const std::uint64_t bytes = std::uint64_t(count - 1) * stride + m_layout.Size;
    if (bytes > MAX_RESOURCE_BYTES) return Refuse("DrawPrimitiveUP", "too many vertices");
    // Needed before Scratch, which calls OpenGL ahead of the MakeCurrent in BindVertices.
    MakeCurrent();
    Source sources[D3D9_STREAMS];
    sources[0] = {Scratch(m_scratchVertices, GL_ARRAY_BUFFER, bytes, vertices), 0, stride};
    BindVertices(sources);
    glDrawArrays(mode, 0, GLsizei(count));
    m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

// Uploads both of the caller's arrays. Vertices are copied from number 0 up to the largest index
// in use, not from minIndex, so the indices need no adjusting.
HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex,
                                                 UINT vertexCount, UINT primitiveCount,
                                                 const void* indices, D3DFORMAT indexFormat,
                                                 const void* vertices, UINT stride) {
    const auto call = m_recorder.Begin("DrawIndexedPrimitiveUP", type, minIndex, vertexCount,
                                       primitiveCount, indices, indexFormat, vertices, stride);
    GLenum mode = 0;
    UINT count = 0;
    const HRESULT prepared =
        PrepareDraw("DrawIndexedPrimitiveUP", type, primitiveCount, stride, false, mode, count);
    if (prepared != D3D_OK) return SUCCEEDED(prepared) ? D3D_OK : prepared;
    if (indices == nullptr || vertices == nullptr ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return Refuse("DrawIndexedPrimitiveUP", "null data or unknown index format");
    // The draw leaves no vertex or index buffer set.
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    if (count == 0) return D3D_OK;
    const UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    const auto* indexBytes = static_cast<const std::uint8_t*>(indices);
    // The caller's vertices end at minIndex + vertexCount: no index may go further.
    const std::uint64_t largest = LargestIndex(indexBytes, count, indexSize);
    // With minIndex 10 and vertexCount 20, index 29 is the last one allowed. The test bounds how
    // far the upload below reads into the caller's vertices.
    if (largest >= std::uint64_t(minIndex) + vertexCount)
        return Refuse("DrawIndexedPrimitiveUP", "an index names a vertex past the data");
    const std::uint64_t bytes = largest * stride + m_layout.Size;
    if (bytes > MAX_RESOURCE_BYTES) return Refuse("DrawIndexedPrimitiveUP", "too many vertices");
    MakeCurrent();
    Source sources[D3D9_STREAMS];
    sources[0] = {Scratch(m_scratchVertices, GL_ARRAY_BUFFER, bytes, vertices), 0, stride};
    BindVertices(sources);
    Scratch(m_scratchIndices, GL_ELEMENT_ARRAY_BUFFER, std::uint64_t(count) * indexSize, indices);
    // Scratch left the index buffer bound, so the null pointer means offset 0 in it.
    glDrawElements(mode, GLsizei(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   nullptr);
    m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

}  // namespace QOR::D3D9
