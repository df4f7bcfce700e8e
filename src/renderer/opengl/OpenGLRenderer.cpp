#include "renderer/opengl/OpenGLRenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "graphics/ZBufferState.h"
#include "platform/HeapPrefault.h"
#include "platform/LargeMemory.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLResolveProgram.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "renderer/opengl/OpenGLTextureFont.h"
#include "renderer/text/Font.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace {

// The master whose context scales images for the image hook while it lives.
OpenGLRenderer* g_scalingMaster = nullptr;

Image* ScaleThroughMaster(Image& image, int width, int height, bool reallocateOnly) {
    return OpenGLRenderer::ScaleImage(&image, width, height, true, reallocateOnly, nullptr, false);
}

// The context current on this thread as far as the renderers know (each MakeCurrent of a
// renderer records it).
thread_local GLContext* t_current = nullptr;

OpenGLRenderer* SharedOpenGL(const RendererConfig& config) {
    return static_cast<OpenGLRenderer*>(config.sharedRenderer);
}

RendererConfig WithApi(RendererConfig config) {
    config.apiKind = RA_OPENGL;
    return config;
}

// The 8-bit value a clear of an 8-bit colour buffer gives a channel: the colour scaled in single
// precision to 255/256 and placed where the float's last 8 bits count 256ths, which rounds to
// the nearest step (halves to even), the ends clamped.
uint32_t ClearedChannel(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    const float placed = value * (255.0f / 256.0f) + 32768.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &placed, sizeof bits);
    return bits & 0xFFu;
}

bool Step(bool ok) {
    System::LogFunction(ok ? "    SUCCESS\n" : "    FAIL\n");
    return ok;
}

// A driver may build each frame's work in memory that it takes and frees again every frame:
// a software rasteriser bins a frame of a few hundred draws into megabytes of it. The C library
// hands the top of its heap back to the system once more than 128 KiB of it is free, and every
// frame then faults those pages in anew, which costs many times the drawing (a frame of 100
// controls went from 5 to 110 ms). The heap keeps up to 64 MiB of freed top instead.
void KeepFreedHeapTop() {
#if defined(__GLIBC__)
    static const bool kept = mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    (void)kept;
#endif
}

// The driver fills a render buffer with zeros as soon as it is made, and the C library maps
// each large one afresh, so the system faults it in page by page: a window's multisampled
// buffers (some 20 MB for a 1000x625 window) took some 5,000 faults, 0.1 to 0.3 s where a
// fault is slow (a virtual machine). While one lives, the library maps no block apart: the
// blocks come from the heap, whose top was first grown by the buffers' size and advised for
// large pages, one fault for each 2 MB; buffers made again (a resize) reuse the heap's pages,
// which the heap keeps (KeepFreedHeapTop). The library's thresholds, which the program may
// have set, stay as they are. Nothing where the library lacks the means.
class HeapForLargeBuffers {
public:
    explicit HeapForLargeBuffers(std::size_t bytes) {
#if defined(__GLIBC__)
        if (bytes < Platform::LARGE_BLOCK) return;
        // Memory faulted in ahead for these buffers goes back to the heap for them.
        Platform::ReleasePrefaultedHeap();
        m_active = mallopt(M_MMAP_MAX, 0) == 1;
        if (!m_active) return;
        const std::size_t stretch = bytes + (std::size_t(2) << 20);
        if (void* top = std::malloc(stretch)) {
            Platform::AdviseLargePages(top, stretch);
            std::free(top);
        }
#else
        (void)bytes;
#endif
    }
    ~HeapForLargeBuffers() {
#if defined(__GLIBC__)
        // The library's default count of blocks mapped apart, which nothing else changes.
        constexpr int DEFAULT_MAPPED_BLOCKS = 65536;
        if (m_active) mallopt(M_MMAP_MAX, DEFAULT_MAPPED_BLOCKS);
#endif
    }
    HeapForLargeBuffers(const HeapForLargeBuffers&) = delete;
    HeapForLargeBuffers& operator=(const HeapForLargeBuffers&) = delete;

private:
    bool m_active = false;
};

}  // namespace

OpenGLRenderer::OpenGLRenderer(RendererConfig config, ContextKind kind, SDL_Window* window)
    : Renderer(WithApi(config)), m_resourceOwner(OwnsCaps() ? this : SharedOpenGL(config)) {
    System::LogFunction("*** OpenGLRenderer ctor...\n");
    OpenGLRenderer* shared = OwnsCaps() ? nullptr : m_resourceOwner;
    GLContext* sharedContext = shared ? shared->m_context.get() : nullptr;
    System::LogFunction("    Creating context...\n");
    // The first window draws with the master's own context while no other window does: the
    // driver then keeps one context's modules and buffers, not two. Further windows get
    // contexts of their own, even where two of them always draw in turn (a window's menu bar
    // and the open menu): a context made current on another window than last time has the
    // software rasteriser allocate and clear that window's buffers again, some 10 ms a move,
    // where a switch between two contexts costs a fraction of a millisecond.
    if (kind == CK_WINDOW && shared && shared->m_context && shared->m_context->HasWindow() &&
        !shared->m_contextBorrower) {
        m_context = GLContext::BorrowForWindow(window, *shared->m_context);
        if (m_context && !m_context->MakeCurrent()) m_context.reset();
        if (m_context) {
            shared->m_contextBorrower = this;
            m_borrowsContext = true;
        }
    }
    if (!m_context) {
        m_context = kind == CK_WINDOW ? GLContext::CreateForWindow(window, sharedContext)
                                      : GLContext::CreateSurfaceless(sharedContext);
    }
    if (!Step(m_context != nullptr)) return;
    System::LogFunction("    Making context current...\n");
    if (!Step(m_context->MakeCurrent())) {
        m_context.reset();
        return;
    }
    t_current = m_context.get();
    NoteUnpresentedWindow();
    if (OwnsCaps()) {
        KeepFreedHeapTop();
        GL::Initialize(std::string(System::LogPrefix) + "OpenGLDriverInfo.txt",
                       m_context->GetLoader());
        g_scalingMaster = this;
        ImageHooks::ScaleImage = &ScaleThroughMaster;
    }
    m_contextCreated = true;
    if (shared) {
        m_context->SetSwapInterval(0);
        if (m_context->HasWindow() && m_multisampling <= 0 && GL::Has(GL::EXT_framebuffer_object)) {
            // No picture is kept until something draws one.
            m_windowFramebufferDeferred = true;
            m_pictureKept = false;
        } else {
            System::LogFunction("    Creating the window frame buffer...\n");
            Step(CreateWindowFramebuffer());
        }
    }
    System::LogFunction("    Initializing (filling rendering caps)...\n");
    Initialize();
    if (shared && m_windowFramebuffer) ClearBuffers();
}

OpenGLRenderer::~OpenGLRenderer() {
    ReleaseOpenGLScript();
    if (g_scalingMaster == this) {
        g_scalingMaster = nullptr;
        if (ImageHooks::ScaleImage == &ScaleThroughMaster) ImageHooks::ScaleImage = nullptr;
    }
    if (m_contextCreated) {
        MakeCurrent(true);
        ReleaseResources();
        ReleaseAll();
        for (uint32_t name : m_screenTextures) glDeleteTextures(1, &name);
        for (uint32_t name : m_deferredProgramDeletions) GL::DeletePrograms(1, &name);
        DeleteWindowFramebuffer();
        if (m_resolveProgram) m_resolveProgram->Release();
        DeleteFrameTop();
        glFinish();
    }
    m_screenTextures.clear();
    m_deferredProgramDeletions.clear();
    m_savedZBufferState = nullptr;
    m_stateCache.reset();
    if (m_context && t_current == m_context.get()) t_current = nullptr;
    m_context.reset();
    if (m_borrowsContext) m_resourceOwner->m_contextBorrower = nullptr;
    // A window still drawing with this master's context keeps the context, not the master.
    if (m_contextBorrower) m_contextBorrower->m_borrowsContext = false;
}

// ---- Life -------------------------------------------------------------------------------

void OpenGLRenderer::Initialize() {
    if (OwnsCaps()) {
        DetectCapabilities();
        const RenderingCaps& caps = *GetCaps();
        const bool partial = caps.IsAtLeastPartial();
        m_maxColors = 2;
        m_maxAnisotropy = float(caps.GetCapability(CT_ANISO));
        m_maxLights = caps.GetCapability(CT_LIGHTS);
        m_maxTCoords = caps.GetCapability(partial ? CT_PP_TEXCOORDS : CT_FF_TEXTURES);
        m_maxPShaderImages = caps.GetCapability(partial ? CT_PP_IMAGES : CT_FF_TEXTURES);
        m_maxUserClipPlanes = caps.GetCapability(CT_CLIPPLANES);
        m_maxSamples = caps.GetCapability(CT_MULTISAMPLE_MAX);
        m_maxVShaderImages = 0;
        m_maxStencilIndices = caps.GetCapability(CT_STENCIL) >= 1 ? 8 : 0;
        return;
    }
    const OpenGLRenderer& owner = *m_resourceOwner;
    m_vendor = owner.m_vendor;
    m_isGeForceFX = owner.m_isGeForceFX;
    m_isRadeon = owner.m_isRadeon;
    m_maxVShaderImages = owner.m_maxVShaderImages;
    m_maxPShaderImages = owner.m_maxPShaderImages;
    m_maxTCoords = owner.m_maxTCoords;
    m_maxAnisotropy = owner.m_maxAnisotropy;
    m_maxColors = owner.m_maxColors;
    m_maxLights = owner.m_maxLights;
    m_maxUserClipPlanes = owner.m_maxUserClipPlanes;
    m_maxSamples = owner.m_maxSamples;
    m_maxStencilIndices = owner.m_maxStencilIndices;
    AllocateLights();
    SetDefaultStates();
    m_stateCache =
        std::make_unique<OpenGLStateCache>(this, m_maxLights, m_maxPShaderImages, m_maxTCoords);
    EnableStateCache();
    // The default pair: "Tahoma" (or the face that stands in for it), size 11.
    Font::InitializeFreeType();
    const Font::FileLookup file("Tahoma", false, false);  // one look-up for both fonts
    SetFont(Font::FT_TEXTURE, "Tahoma", 11, false, false);
    SetFont(Font::FT_VECTOR, "Tahoma", 11, false, false);
}

void OpenGLRenderer::SetDefaultStates() {
    glColor4f(1, 1, 1, 1);
    static constexpr GLfloat AMBIENT[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, AMBIENT);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    if (IsAtLeastPartial()) {
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
    } else {
        glEnable(GL_COLOR_SUM);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        GL::SecondaryColor3f(0, 0, 0);
    }
    glReadBuffer(m_windowFramebuffer ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

OpenGLRenderer* OpenGLRenderer::GetScalingRenderer() {
    auto* scaling = dynamic_cast<OpenGLRenderer*>(GetActive());
    if (!scaling) scaling = g_scalingMaster;
    // The pixel-store changes go through the state cache of the window that draws with the
    // master's context.
    if (scaling && scaling->m_contextBorrower) return scaling->m_contextBorrower;
    return scaling;
}

bool OpenGLRenderer::IsAtLeastPartial() const { return GetCaps()->IsAtLeastPartial(); }
bool OpenGLRenderer::SupportsRectangleTargets() const {
    return GetCaps()->GetCapability(CT_TEXRECT) > 0;
}

void OpenGLRenderer::Activate() {
    Renderer::Activate();
    ActiveFromLua = [](lua_State* L, int index) -> Renderer* { return FromLua(L, index); };
}

int OpenGLRenderer::GetType() const { return RT_OPENGL; }
const char* OpenGLRenderer::GetShortName() const { return "ogl"; }
const char* OpenGLRenderer::GetCommentChar() const { return "#"; }
void OpenGLRenderer::GetDriverVersion(std::string& version) { version.clear(); }

void OpenGLRenderer::SetMultisampling(int samples) {
    m_clientOnScreen = false;
    if (samples == m_multisampling) return;
    m_multisampling = samples;
    if (!m_contextCreated || OwnsCaps()) return;
    MakeCurrent(true);
    DeleteWindowFramebuffer();
    CreateWindowFramebuffer();
    if (m_stateCache) {
        DisableStateCache();
        EnableStateCache();
    }
    ClearBuffers();
}

// ---- Context ------------------------------------------------------------------------------

bool OpenGLRenderer::IsCurrent() const { return m_context && m_context->IsCurrent(); }
bool OpenGLRenderer::BeginScene() {
    LeaveTextRun();
    m_clientOnScreen = false;
    return IsCurrent();
}

void OpenGLRenderer::MakeCurrent(bool keepState) {
    LeaveTextRun();
    if (!m_context) return;
    // Master and borrower change the state of the one context they draw with: each trusts
    // nothing of it after the other made it current.
    if (m_contextBorrower) m_borrowerStateStale = true;
    if (m_borrowsContext) m_resourceOwner->m_ownerStateStale = true;
    const bool stale = (m_borrowsContext && m_resourceOwner->m_borrowerStateStale) ||
                       (m_contextBorrower && m_ownerStateStale);
    if (m_context->IsCurrent()) {
        t_current = m_context.get();
        if (stale) TakeSharedContextBack();
        return;
    }
    if (t_current) glFinish();
    m_context->MakeCurrent();
    t_current = m_context.get();
    if (stale) {
        TakeSharedContextBack();
        return;
    }
    BindDrawTarget();
    Renderer::MakeCurrent(keepState);
}

void OpenGLRenderer::TakeSharedContextBack() {
    if (m_borrowsContext) m_resourceOwner->m_borrowerStateStale = false;
    if (m_contextBorrower) m_ownerStateStale = false;
    if (m_stateCache && m_stateCache->IsEnabled()) {
        DisableStateCache();
        EnableStateCache();
    }
    BindDrawTarget();
    Renderer::MakeCurrent(false);
}

bool OpenGLRenderer::SwitchContext() {
    if (!m_context || m_context->IsCurrent()) return false;
    SaveContext();
    MakeCurrent(true);
    return true;
}

void OpenGLRenderer::SaveContext() { m_savedContext = t_current; }

void OpenGLRenderer::RestoreContext() {
    glFinish();
    if (m_savedContext && m_savedContext->MakeCurrent()) t_current = m_savedContext;
    m_savedContext = nullptr;
}

void OpenGLRenderer::SetVerticalSync(bool enabled) {
    Renderer::SetVerticalSync(enabled);
    if (!m_context) return;
    glFinish();
    m_context->SetSwapInterval(enabled ? 1 : 0);
}

bool OpenGLRenderer::ToggleFullscreen() {
    const bool entering = Renderer::ToggleFullscreen();
    if (m_context && IsCurrent()) glFinish();
    // The window reports its new size later, and Resize follows it.
    if (entering) {
        Platform::CoverDisplay(m_windowHandle, m_windowed);
    } else {
        Platform::RestorePlacement(m_windowHandle, m_windowed);
    }
    SetVerticalSync(GetVerticalSync());
    if (m_contextCreated && !OwnsCaps()) {
        MakeCurrent(true);
        ClearBuffers();
    }
    return entering;
}

bool OpenGLRenderer::ShareLists(OpenGLRenderer* peer) {
    if (!peer || peer == this || !m_context || !peer->m_context) return false;
    MakeCurrent(true);
    if (!m_context->SharesWith(*peer->m_context)) {
        System::LogFunction("    Sharing resources...\n");
        std::unique_ptr<GLContext> sharing = m_context->MakeSharing(*peer->m_context);
        if (!sharing) {
            System::LogFunction("    FAIL\n");
            m_context->MakeCurrent();
            t_current = m_context.get();
            return false;
        }
        m_context->MakeCurrent();
        t_current = m_context.get();
        ReleaseResources();
        ReleaseAll();
        for (uint32_t name : m_screenTextures) glDeleteTextures(1, &name);
        m_screenTextures.clear();
        const bool hadFramebuffer = m_windowFramebuffer != 0;
        DeleteWindowFramebuffer();
        if (m_resolveProgram) m_resolveProgram->Release();
        DeleteFrameTop();
        glFinish();
        m_context->ReleaseCurrent();
        // A context made anew is this renderer's own, even where it drew with the master's.
        if (m_borrowsContext) {
            m_resourceOwner->m_contextBorrower = nullptr;
            m_borrowsContext = false;
        }
        m_context = std::move(sharing);
        t_current = nullptr;
        m_context->MakeCurrent();
        t_current = m_context.get();
        m_windowBufferMatches = -1;
        NoteUnpresentedWindow();
        if (hadFramebuffer) CreateWindowFramebuffer();
        System::LogFunction("    SUCCESS\n");
    }
    if (m_stateCache) {
        DisableStateCache();
        EnableStateCache();
    }
    Resize(m_width, m_height);
    return true;
}

void OpenGLRenderer::Resize(int width, int height) {
    LeaveTextRun();
    m_clientOnScreen = false;
    ForgetDepthCleared();
    const bool changed = width != m_width || height != m_height;
    m_width = width;
    m_height = height;
    if (changed && m_windowFramebuffer) {
        MakeCurrent(true);
        DeleteWindowFramebuffer();
        CreateWindowFramebuffer();
    }
    OnViewportChange();
}

// ---- The window's frame buffer ------------------------------------------------------------

bool OpenGLRenderer::CreateWindowFramebuffer() {
    if (!GL::Has(GL::EXT_framebuffer_object) || m_width < 1 || m_height < 1) return false;
    const int samples =
        m_multisampling > 0 && GL::Has(GL::EXT_framebuffer_multisample)
            ? std::min(2 * m_multisampling, std::max(m_resourceOwner->m_maxSamples, 0))
            : 0;
    auto storage = [&](GLenum internal) {
        if (samples > 0) {
            GL::RenderbufferStorageMultisample(GL_RENDERBUFFER_EXT, samples, internal, m_width,
                                               m_height);
        } else {
            GL::RenderbufferStorage(GL_RENDERBUFFER_EXT, internal, m_width, m_height);
        }
    };
    const bool depthStencil = m_depthFormat != 0 || m_stencilFormat != 0;
    // 4 bytes a sample of colour and room for depth and stencil however the driver keeps them.
    const HeapForLargeBuffers heap(std::size_t(m_width) * std::size_t(m_height) *
                                   std::size_t(std::max(samples, 1)) * (depthStencil ? 20 : 4));
    GL::GenFramebuffers(1, &m_windowFramebuffer);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    // A window's multisampled colour is resolved by the back end's program when it is shown,
    // which reads it as a texture: a software driver keeps that program's code between runs
    // and computes it as its own resolve does. Graphics hardware resolves in ways of its own,
    // and keeps to the frame buffer copy.
    if (samples > 0 && m_context && m_context->HasWindow() && RasterisesInSoftware() &&
        OpenGLResolveProgram::IsAvailable()) {
        glGenTextures(1, &m_colorTexture);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, m_colorTexture);
        GL::TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, m_width, m_height,
                                  GL_TRUE);
        // The driver may keep more samples than were asked for: the program averages them all.
        GLint kept = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &kept);
        m_colorTextureSamples = kept;
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        GL::FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                 GL_TEXTURE_2D_MULTISAMPLE, m_colorTexture, 0);
    } else {
        GL::GenRenderbuffers(1, &m_colorRenderbuffer);
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, m_colorRenderbuffer);
        storage(GL_RGBA8);
        GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                    GL_RENDERBUFFER_EXT, m_colorRenderbuffer);
    }
    if (depthStencil) {
        GL::GenRenderbuffers(1, &m_depthRenderbuffer);
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, m_depthRenderbuffer);
        storage(GL_DEPTH24_STENCIL8_EXT);
        GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                    GL_RENDERBUFFER_EXT, m_depthRenderbuffer);
        GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                    GL_RENDERBUFFER_EXT, m_depthRenderbuffer);
    }
    m_framebufferSamples = samples;
    // The single-sample copy that multisampled pixels are read through is made at the first
    // read (ResolveForReading): most windows never read their pixels back.
    const bool complete =
        GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    if (!complete) DeleteWindowFramebuffer();
    return complete;
}

bool OpenGLRenderer::EnsureWindowFramebuffer() {
    if (m_windowFramebuffer || !m_windowFramebufferDeferred) return m_windowFramebuffer != 0;
    if (m_width < 1 || m_height < 1) return false;
    m_windowFramebufferDeferred = false;
    System::LogFunction("    Creating the window frame buffer...\n");
    // What is drawn from now on is the picture (a frame that redraws all says so too), unless
    // the window shows frames drawn straight into it: the new buffer then holds nothing of
    // them, and the picture stays to be redrawn.
    if (!m_drewIntoWindow) m_pictureKept = true;
    return Step(CreateWindowFramebuffer());
}

void OpenGLRenderer::BindDrawingOutsideFrames() {
    if (m_frameTopClientHeight < 0) m_clientOnScreen = false;
    if (m_windowFramebufferDeferred && !m_frameIntoWindow && m_frameTopClientHeight < 0 &&
        !m_renderTarget)
        BindDrawTarget();
}

bool OpenGLRenderer::CreateColorFramebuffer(int width, int height, uint32_t& framebuffer,
                                            uint32_t& renderbuffer) {
    GL::GenFramebuffers(1, &framebuffer);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    GL::GenRenderbuffers(1, &renderbuffer);
    GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, renderbuffer);
    GL::RenderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                renderbuffer);
    return GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

void OpenGLRenderer::DeleteWindowFramebuffer() {
    ForgetDepthCleared();
    for (uint32_t* buffer : {&m_colorRenderbuffer, &m_depthRenderbuffer, &m_resolveRenderbuffer}) {
        if (*buffer) GL::DeleteRenderbuffers(1, buffer);
        *buffer = 0;
    }
    for (uint32_t* buffer : {&m_windowFramebuffer, &m_resolveFramebuffer}) {
        if (*buffer) GL::DeleteFramebuffers(1, buffer);
        *buffer = 0;
    }
    if (m_colorTexture) glDeleteTextures(1, &m_colorTexture);
    m_colorTexture = 0;
    m_colorTextureSamples = 0;
    m_framebufferSamples = 0;
}

void OpenGLRenderer::BindDrawTarget() {
    if (m_renderTarget || (!m_frameIntoWindow && !EnsureWindowFramebuffer())) return;
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, GetWindowFramebuffer());
}

bool OpenGLRenderer::ResolveIntoWindow(int width, int height) {
    // A copy that changes the size keeps to the frame buffer copy (which refuses a
    // multisampled one, as before).
    if (!m_colorTexture || width != m_width || height != m_height) return false;
    if (!m_resolveProgram) m_resolveProgram = std::make_unique<OpenGLResolveProgram>();
    if (m_resolveProgram->GetSamples() != m_colorTextureSamples) {
        // A program the driver refused is not tried again for the same count.
        if (m_resolveRefusedSamples == m_colorTextureSamples) return false;
        if (!m_resolveProgram->Make(m_colorTextureSamples)) {
            m_resolveRefusedSamples = m_colorTextureSamples;
            return false;
        }
    }
    m_resolveProgram->Resolve(m_colorTexture, width, height);
    return true;
}

uint32_t OpenGLRenderer::ResolveForReading() {
    if (!m_renderTarget) {
        KeepPicture();
        // Nothing drew a picture yet: what is read is a new frame buffer's.
        if (!m_frameIntoWindow && !m_windowFramebuffer && EnsureWindowFramebuffer())
            GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    }
    if (m_renderTarget || m_framebufferSamples == 0) return 0;
    if (!m_resolveFramebuffer) {
        CreateColorFramebuffer(m_width, m_height, m_resolveFramebuffer, m_resolveRenderbuffer);
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
    }
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_windowFramebuffer);
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, m_resolveFramebuffer);
    GL::BlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_resolveFramebuffer);
    return m_resolveFramebuffer;
}

bool OpenGLRenderer::CanDrawIntoWindow() {
    if (!m_pictureRedraw || !m_context || !m_context->HasWindow() || !HasWindowFramebuffer() ||
        m_renderTarget || m_framebufferSamples > 0 || m_frameTopClientHeight >= 0 ||
        m_blendsWithDestinationAlpha) {
        return false;
    }
    int width = 0, height = 0;
    if (!m_context->GetDrawableSize(width, height)) return false;
    const int top = m_frameTopFramebuffer ? std::min(m_frameTop, height) : 0;
    if (width != m_width || height - top != m_height) return false;
    m_windowRows = height;
    if (m_windowBufferMatches < 0) {
        // The same pixels either way: the colour as deep, the depth and stencil tests alike.
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        GLint red = 0, green = 0, blue = 0, depth = 0, stencil = 0;
        glGetIntegerv(GL_RED_BITS, &red);
        glGetIntegerv(GL_GREEN_BITS, &green);
        glGetIntegerv(GL_BLUE_BITS, &blue);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        const bool depthStencil = m_depthFormat != 0 || m_stencilFormat != 0;
        bool matches = red == 8 && green == 8 && blue == 8 && depth == (depthStencil ? 24 : 0) &&
                       stencil == (depthStencil ? 8 : 0);
        // Depth copied between a frame buffer and the window needs formats GL takes as the
        // same, which it judges by size and type: every 24-bit depth is unsigned normalised
        // and every 8-bit stencil an unsigned integer. A frame buffer made already is tried
        // with one pixel besides (the frame's clear follows); a window's first frame, which
        // has none yet, compiles no copy for the trial.
        if (matches && depthStencil && m_windowFramebuffer) {
            while (glGetError() != GL_NO_ERROR) {}
            GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_windowFramebuffer);
            GL::BlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                                GL_NEAREST);
            matches = glGetError() == GL_NO_ERROR;
        }
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
        m_windowBufferMatches = matches;
    }
    return m_windowBufferMatches == 1;
}

void OpenGLRenderer::NoteUnpresentedWindow() {
    m_unpresentedWidth = m_unpresentedHeight = -1;
    if (m_context && m_context->HasWindow())
        m_context->GetDrawableSize(m_unpresentedWidth, m_unpresentedHeight);
}

void OpenGLRenderer::RefreshWindowBufferSize() {
    if (m_unpresentedWidth < 0) return;
    int width = 0, height = 0;
    if (m_context->GetDrawableSize(width, height) &&
        (width != m_unpresentedWidth || height != m_unpresentedHeight)) {
        // Shows nothing drawn yet, before the window's first frame; the driver then takes the
        // window's size for the frame drawn next.
        m_context->SwapBuffers();
    }
    m_unpresentedWidth = m_unpresentedHeight = -1;
}

bool OpenGLRenderer::BeginWholeFrame(bool intoWindow) {
    m_clientOnScreen = false;
    m_frameIntoWindow = false;
    if (!intoWindow || !CanDrawIntoWindow()) {
        // Drawn whole into the window frame buffer: the picture is kept again.
        if (!m_renderTarget) {
            m_pictureKept = true;
            BindDrawTarget();
        }
        return false;
    }
    m_frameIntoWindow = true;
    m_pictureKept = false;
    m_drewIntoWindow = true;
    RefreshWindowBufferSize();
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    // The window's depth and stencil hold nothing of the last frame: both cleared at once
    // (the frame's own clear of the depth alone would keep the stencil's undefined rows).
    Clear(0, 0, m_width, m_height, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, true);
    return true;
}

void OpenGLRenderer::KeepPicture() {
    if (m_pictureKept || m_frameIntoWindow || !m_pictureRedraw) return;
    // The redraw draws a whole frame into the window frame buffer (BeginWholeFrame(false)).
    const std::function<void()> redraw = m_pictureRedraw;
    redraw();
    if (!m_pictureKept) {
        // Nothing redrew it: what the window frame buffer holds is all there is.
        m_pictureKept = true;
    }
    BindDrawTarget();
}

bool OpenGLRenderer::DisplayAgainFromOtherContext() {
    // The copy reads the window's own back buffer, which still holds the picture; the driver
    // needs only some window context of this thread current to make it. Windows that show in
    // turn (a menu bar's and an open menu's) then switch contexts only when one draws.
    if (!t_current || t_current == m_context.get() || !t_current->HasWindow() ||
        !t_current->IsCurrent() || !m_context || !m_context->HasWindow()) {
        return false;
    }
    if (!m_clientOnScreen || !m_backHoldsClient || m_frameIntoWindow || !m_windowFramebuffer ||
        m_textRun.pending || m_unpresentedWidth >= 0 || (!m_pictureKept && m_pictureRedraw)) {
        return false;
    }
    int width = m_width, height = m_height;
    m_context->GetDrawableSize(width, height);
    const int top = m_frameTopFramebuffer ? std::min(m_frameTop, height) : 0;
    if ((top != 0 && !m_frameTopShown) || width != m_shownWidth || height != m_shownHeight)
        return false;
    return m_context->CopyToWindow(0, 0, width, height);
}

bool OpenGLRenderer::ShowPlainWindow(const ColorRGBA& color, const std::function<void()>& show,
                                     bool frameFollows) {
    if (OwnsCaps() || !m_context || !m_context->HasWindow() || m_renderTarget || m_plainShown ||
        m_unpresentedWidth < 0)
        return false;
    MakeCurrent(true);
    LeaveTextRun();
    FinishTextRun();
    // A window that changed size since its context was made gets a buffer of its size now,
    // while it is not shown yet; the first frame then sizes it again only if it changes once
    // more.
    RefreshWindowBufferSize();
    if (show) show();
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    glDrawBuffer(GL_BACK);
    // A whole clear: a software driver fills the buffer without shaders.
    m_stateCache->Disable(GL_SCISSOR_TEST);
    SetColorMask(true, true, true, true);
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(m_backgroundColor.r, m_backgroundColor.g, m_backgroundColor.b,
                 m_backgroundColor.a);
    // The buffer holds the colour for whatever presents it next.
    if (frameFollows || !PutPlainColor(color)) m_context->SwapBuffers();
    m_plainShown = true;
    NoteUnpresentedWindow();
    ForgetDepthCleared();
    m_clientOnScreen = false;
    m_backHoldsClient = false;
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, GetWindowFramebuffer());
    if (m_windowFramebuffer) glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    return true;
}

bool OpenGLRenderer::PutPlainColor(const ColorRGBA& color) {
    int width = 0, height = 0;
    if (!m_context->GetDrawableSize(width, height) || width < 1 || height < 1) return false;
    const uint32_t word =
        (ClearedChannel(color.r) << 16) | (ClearedChannel(color.g) << 8) | ClearedChannel(color.b);
    // Bands of some 256 KiB: the window's whole size at once would only grow the peak memory.
    const int rows = std::clamp(65536 / width, 1, height);
    const std::vector<uint32_t> band(size_t(width) * size_t(rows), word);
    for (int y = 0; y < height; y += rows) {
        if (!m_context->PutToWindow(0, y, width, std::min(rows, height - y), band.data())) {
            // Only the first band can fail (the window's pixels are laid out otherwise).
            return false;
        }
    }
    return true;
}

void OpenGLRenderer::DisplayBackBuffer(const std::deque<Rectangle>& /*dirtyRects*/) {
    if (m_context && m_context->HasWindow() && !m_context->IsCurrent()) {
        if (DisplayAgainFromOtherContext()) return;
        MakeCurrent(true);
    }
    LeaveTextRun();
    FinishTextRun();
    // A present may leave the window's buffers undefined.
    ForgetDepthCleared();
    if (!m_context || !m_context->HasWindow() || !HasWindowFramebuffer()) return;
    // A whole frame drawn straight into the window's buffer needs no copy; any other shows
    // the kept picture, which must then be up to date.
    const bool intoWindow = m_frameIntoWindow;
    m_frameIntoWindow = false;
    if (!intoWindow) {
        KeepPicture();
        if (!EnsureWindowFramebuffer()) return;
    }
    RefreshWindowBufferSize();
    int width = m_width, height = m_height;
    m_context->GetDrawableSize(width, height);
    // The frame's top strip, when there is one, takes the window's top rows.
    const int top = m_frameTopFramebuffer ? std::min(m_frameTop, height) : 0;
    // The picture shown once more as it was (a window shown again after it was hidden): a
    // copy to the window, unlike a swap, leaves the window's back buffer as it was, so the
    // next showing of the same picture needs no copy into the back buffer either.
    const bool again = m_clientOnScreen && !intoWindow && (top == 0 || m_frameTopShown) &&
                       width == m_shownWidth && height == m_shownHeight;
    if (again && m_backHoldsClient && m_context->CopyToWindow(0, 0, width, height)) return;
    m_backHoldsClient = false;
    // The window's own buffer is only a copy: the frame buffer keeps its contents for the
    // next frame, whatever the platform does with the window's buffer on a swap.
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_windowFramebuffer);
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glDrawBuffer(GL_BACK);
    if (!intoWindow && !ResolveIntoWindow(width, height - top)) {
        GL::BlitFramebuffer(0, 0, m_width, m_height, 0, 0, width, height - top, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
    }
    if (top > 0 && !m_frameTopPresented && PresentBesideFrameTop(width, height)) {
        // The back buffer holds the client's rows only.
        m_backHoldsClient = false;
    } else {
        if (top > 0) {
            // The strip's buffer takes the columns put since it was drawn into.
            if (CatchUpFrameTop()) GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
            GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
            GL::BlitFramebuffer(0, 0, m_frameTopWidth, m_frameTop, 0, height - top, width, height,
                                GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        m_backHoldsClient = again && m_context->CopyToWindow(0, 0, width, height);
        if (!m_backHoldsClient) m_context->SwapBuffers();
    }
    m_clientOnScreen = true;
    if (top > 0) m_frameTopShown = m_frameTopPresented = true;
    m_shownWidth = width;
    m_shownHeight = height;
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    if (m_windowFramebuffer) glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    if (m_renderTarget) m_renderTarget->Enable(true);
}

// ---- Simple state -------------------------------------------------------------------------

void OpenGLRenderer::SetBackgroundColor(const ColorRGBA& color) {
    m_backgroundColor = color;
    glClearColor(color.r, color.g, color.b, color.a);
}

void OpenGLRenderer::SetColorMask(bool red, bool green, bool blue, bool alpha) {
    LeaveTextRun();
    Renderer::SetColorMask(red, green, blue, alpha);
    m_stateCache->ColorMask(red, green, blue, alpha);
}

void OpenGLRenderer::SetViewport(int x, int y, int width, int height) {
    LeaveTextRun();
    m_stateCache->Viewport(x, y, width, height);
}

void OpenGLRenderer::EnableUserClipPlane(int index, const Plane3f* plane) {
    LeaveTextRun();
    const GLdouble equation[4] = {plane->Normal.x, plane->Normal.y, plane->Normal.z,
                                  -double(plane->Constant)};
    glClipPlane(GLenum(GL_CLIP_PLANE0 + index), equation);
    glEnable(GLenum(GL_CLIP_PLANE0 + index));
}

void OpenGLRenderer::DisableUserClipPlane(int index) { glDisable(GLenum(GL_CLIP_PLANE0 + index)); }

void OpenGLRenderer::PushTransformation(const Matrix4f* matrix) {
    LeaveTextRun();
    glPushMatrix();
    glMultMatrixf(matrix->Data());
}

void OpenGLRenderer::PopTransformation() {
    LeaveTextRun();
    glPopMatrix();
}

void OpenGLRenderer::EnableStateCache() {
    m_stateCache->SwitchOn();
    // The reset writes every colour channel; the renderer's own copy of the mask, which
    // passes keep and put back, says so too.
    Renderer::SetColorMask(true, true, true, true);
    m_stateCache->EnableClientState(GL_VERTEX_ARRAY);
    GlobalState* defaults[GlobalState::QUANTITY];
    for (int i = 0; i < GlobalState::QUANTITY; ++i) defaults[i] = GlobalState::Default[i].Get();
    SetGlobalStates(defaults);
}

void OpenGLRenderer::DisableStateCache() { m_stateCache->SwitchOff(); }
bool OpenGLRenderer::IsStateCacheEnabled() const {
    return m_stateCache && m_stateCache->IsEnabled();
}

void OpenGLRenderer::ReadBackBuffer(uint8_t* buffer) {
    MakeCurrent(true);
    FlushTextRun();
    glFinish();
    ResolveForReading();
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, buffer);
    BindDrawTarget();
}

void OpenGLRenderer::SetProgramEnables(bool on) {
    const GLenum second = IsAtLeastPartial() ? GL_FRAGMENT_PROGRAM_ARB : GL_COLOR_SUM;
    for (GLenum capability : {GLenum(GL_VERTEX_PROGRAM_ARB), second})
        on ? glEnable(capability) : glDisable(capability);
}

// ---- Clears -------------------------------------------------------------------------------

void OpenGLRenderer::Clear(int x, int y, int width, int height, uint32_t bits, bool rectangle) {
    FlushTextRun();
    BindDrawingOutsideFrames();
    const bool pushed = !rectangle && !m_scissorStack.empty();
    if (rectangle && bits == GL_COLOR_BUFFER_BIT && ClearFrameTopPart(x, y, width, height)) return;
    if (!pushed) {
        m_stateCache->Enable(GL_SCISSOR_TEST);
        m_stateCache->Scissor(x, y, width, WindowRowsOfClient(x, y, width, height));
    }
    // With a pushed rectangle the stencil mask in force stays.
    if ((bits & GL_STENCIL_BUFFER_BIT) && !pushed) m_stateCache->StencilMask(0xFFFFFFFFu);
    const bool depth = (bits & GL_DEPTH_BUFFER_BIT) != 0;
    if (depth) m_stateCache->DepthMask(true);
    const int32_t target = depth ? DrawFramebufferBinding() : -1;
    const bool untouched = bits == GL_DEPTH_BUFFER_BIT && m_depthUntouched &&
                           target == m_depthClearedFramebuffer &&
                           m_stateCache->GetDepthWrites() == m_depthUntouchedWrites;
    if (!untouched) glClear(bits);
    if (depth && !untouched) {
        int targetWidth = 0, targetHeight = 0;
        GetTargetSize(targetWidth, targetHeight);
        const int rows = pushed ? 0 : WindowRowsOfClient(x, y, width, height);
        const bool whole = !pushed && !m_renderTarget && m_frameTopClientHeight < 0 && x <= 0 &&
                           y <= 0 && x + width >= targetWidth && y + rows >= targetHeight;
        m_depthClearedFramebuffer = whole ? target : -1;
        m_depthClearedWrites = m_stateCache->GetDepthWrites();
        m_depthUntouched = false;
    }
    if (!pushed) m_stateCache->Disable(GL_SCISSOR_TEST);
}

void OpenGLRenderer::ClearFrameDepth() {
    int width = 0, height = 0;
    GetTargetSize(width, height);
    Clear(0, 0, width, height, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, false);
}

int32_t OpenGLRenderer::DrawFramebufferBinding() const {
    GLint binding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &binding);
    return int32_t(binding);
}

void OpenGLRenderer::NoteDepthUntouched() {
    m_depthUntouched = m_depthClearedFramebuffer >= 0 && m_stateCache->IsDepthTestOff() &&
                       m_stateCache->GetDepthWrites() == m_depthClearedWrites &&
                       DrawFramebufferBinding() == m_depthClearedFramebuffer;
    m_depthUntouchedWrites = m_stateCache->GetDepthWrites();
}

int OpenGLRenderer::WindowRowsOfClient(int x, int y, int width, int height) const {
    // The client's rows in a frame drawn into the window lie under the strip's, which the
    // presentation copies the strip over: a box of the whole client takes them too. A clear
    // of a whole buffer is made without drawing; a part of one is drawn as a rectangle, with
    // shaders of its own that a software driver must prepare.
    if (m_frameIntoWindow && !m_renderTarget && m_frameTopClientHeight < 0 && x == 0 && y == 0 &&
        width == m_width && height == m_height)
        return std::max(height, m_windowRows);
    return height;
}

namespace {
constexpr uint32_t ALL_BUFFERS = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
}

#define QOR_OPENGL_CLEAR(Name, bits)                                       \
    void OpenGLRenderer::Name##Rect(int x, int y, int width, int height) { \
        Clear(x, y, width, height, bits, true);                            \
    }                                                                      \
    void OpenGLRenderer::Name() {                                          \
        int width = 0, height = 0;                                         \
        GetTargetSize(width, height);                                      \
        Clear(0, 0, width, height, bits, false);                           \
    }
QOR_OPENGL_CLEAR(ClearBackBuffer, GL_COLOR_BUFFER_BIT)
QOR_OPENGL_CLEAR(ClearZBuffer, GL_DEPTH_BUFFER_BIT)
QOR_OPENGL_CLEAR(ClearStencilBuffer, GL_STENCIL_BUFFER_BIT)
QOR_OPENGL_CLEAR(ClearBuffers, ALL_BUFFERS)
#undef QOR_OPENGL_CLEAR

// ---- Scissor ------------------------------------------------------------------------------

void OpenGLRenderer::PushScissor(const float rect[4], bool flipY) {
    TextRun& run = m_textRun;
    if (run.pending && run.lazyScissor) {
        KnowRunScissor();
        m_scissorStack.push_back({{rect[0], rect[1], rect[2], rect[3]}, flipY});
        run.wanted.enabled = true;
        ScissorBoxOf(rect, flipY, run.wanted.box);
        return;
    }
    FlushTextRun();
    m_scissorStack.push_back({{rect[0], rect[1], rect[2], rect[3]}, flipY});
    m_stateCache->Enable(GL_SCISSOR_TEST);
    SetScissor(int(rect[0]), int(rect[1]), int(rect[2]), int(rect[3]), flipY);
}

void OpenGLRenderer::PopScissor() {
    TextRun& run = m_textRun;
    if (run.pending && run.lazyScissor) {
        KnowRunScissor();
        if (!m_scissorStack.empty()) m_scissorStack.pop_back();
        if (m_scissorStack.empty()) {
            run.wanted.enabled = false;
        } else {
            const ScissorRecord& top = m_scissorStack.back();
            ScissorBoxOf(top.Rect, top.FlipY, run.wanted.box);
        }
        return;
    }
    FlushTextRun();
    if (!m_scissorStack.empty()) m_scissorStack.pop_back();
    if (m_scissorStack.empty()) {
        m_stateCache->Disable(GL_SCISSOR_TEST);
        return;
    }
    const ScissorRecord& top = m_scissorStack.back();
    SetScissor(int(top.Rect[0]), int(top.Rect[1]), int(top.Rect[2]), int(top.Rect[3]), top.FlipY);
}

bool OpenGLRenderer::ScissorBoxOf(const float rect[4], bool flipY, int box[4]) const {
    const int x = int(rect[0]), y = int(rect[1]), width = int(rect[2]), height = int(rect[3]);
    if (width < 1 || height < 1) return false;
    box[0] = x;
    box[1] = flipY ? m_height - y - height : y;
    box[2] = width;
    box[3] = height;
    return true;
}

void OpenGLRenderer::SetScissor(int x, int y, int width, int height, bool flipY) {
    if (width < 1 || height < 1) return;
    if (flipY) y = m_height - y - height;
    m_stateCache->Scissor(x, y, width, height);
}

bool OpenGLRenderer::GetScissorRect(float out[4]) const {
    if (m_scissorStack.empty()) return false;
    std::copy(m_scissorStack.back().Rect, m_scissorStack.back().Rect + 4, out);
    return true;
}

bool OpenGLRenderer::IsCurrentScissor(int x, int y, int width, int height) const {
    float box[4];
    m_stateCache->GetScissor(box);
    return int(box[0]) == x && int(box[1]) == y && int(box[2]) == width && int(box[3]) == height;
}

// ---- Screen space and 2D ------------------------------------------------------------------

// Pixel coordinates from the bottom left: an orthographic projection of the size and an
// identity model-view, both pushed; texture unit 0.
void OpenGLRenderer::PushPixelSpace(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    m_textureUnit = 0;
    m_stateCache->ActiveTexture(GL_TEXTURE0);
}

void OpenGLRenderer::PopPixelSpace() {
    m_drawingMode = 0;
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    OnFrustumChange(false);
    m_textureUnit = -1;
}

bool OpenGLRenderer::BeginScreenSpace() {
    LeaveTextRun();
    BindDrawingOutsideFrames();
    m_drawingMode = 1;
    SetProgramEnables(false);
    PushPixelSpace(m_width, m_height);
    m_savedZBufferState = GetState(GlobalState::ZBUFFER);
    ApplyNamedState("ZOff");
    return true;
}

void OpenGLRenderer::EndScreenSpace() {
    FinishTextRun();
    PopPixelSpace();
    SetZBufferState(DynamicCast<ZBufferState>(m_savedZBufferState.Get()));
    m_savedZBufferState = nullptr;
    SetProgramEnables(true);
}

bool OpenGLRenderer::Begin2D() {
    LeaveTextRun();
    BindDrawingOutsideFrames();
    m_drawingMode = 2;
    SetProgramEnables(false);
    int width = 0, height = 0;
    GetTargetSize(width, height);
    m_stateCache->GetViewport(m_savedViewport);
    m_stateCache->Viewport(0, 0, width, height);
    PushPixelSpace(width, height);
    OpenGLStateCache& cache = *m_stateCache;
    cache.Enable(GL_BLEND);
    cache.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache.Disable(GL_ALPHA_TEST);
    cache.Enable(GL_CULL_FACE);
    cache.CullFace(GL_BACK);
    cache.FrontFace(GL_CCW);
    for (GLenum offset : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
        cache.Disable(offset);
    cache.Disable(GL_STENCIL_TEST);
    cache.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    cache.Disable(GL_DEPTH_TEST);
    cache.DepthMask(false);
    PushGlobalStateEnables();
    for (int kind = 0; kind < GlobalState::QUANTITY; ++kind)
        SetStateEnable(kind, kind == GlobalState::ALPHA);
    return true;
}

void OpenGLRenderer::End2D() {
    FinishTextRun();
    PopPixelSpace();
    m_stateCache->Viewport(int(m_savedViewport[0]), int(m_savedViewport[1]),
                           int(m_savedViewport[2]), int(m_savedViewport[3]));
    PopGlobalStateEnables();
    // Begin2D switched depth tests and writes off behind the recorded depth state.
    if (ZBufferState* depth = GetZBufferState()) SetZBufferState(depth);
    SetProgramEnables(true);
}

// ---- Buckets ------------------------------------------------------------------------------

void OpenGLRenderer::SetBucketStates(int bucket, bool depthPass) {
    if (bucket < 0 || bucket > 4) return;
    OpenGLStateCache& cache = *m_stateCache;
    enum {
        OCCLUDER,
        OPAQUE,
        DECAL,
        FENCE,
        TRANSPARENT
    };
    if (GetStateEnable(GlobalState::ALPHA)) {
        if (bucket == DECAL || bucket == TRANSPARENT) {
            cache.Enable(GL_BLEND);
            cache.BlendFunc(bucket == DECAL ? GL_ZERO : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            cache.Disable(GL_ALPHA_TEST);
        } else if (bucket == FENCE) {
            cache.Disable(GL_BLEND);
            cache.Enable(GL_ALPHA_TEST);
        } else {
            cache.Disable(GL_BLEND);
            cache.Disable(GL_ALPHA_TEST);
            SetStateEnable(GlobalState::ALPHA, false);
        }
    }
    if (GetStateEnable(GlobalState::CULL)) {
        cache.Enable(GL_CULL_FACE);
        cache.CullFace(m_reverseCulling ? GL_FRONT : GL_BACK);
        cache.FrontFace(GL_CCW);
        if (bucket == DECAL) SetStateEnable(GlobalState::CULL, false);
    }
    if (GetStateEnable(GlobalState::POLYGONOFFSET)) {
        for (GLenum offset :
             {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
            cache.Disable(offset);
        SetStateEnable(GlobalState::POLYGONOFFSET, false);
    }
    if (GetStateEnable(GlobalState::STENCIL)) {
        cache.Disable(GL_STENCIL_TEST);
        SetStateEnable(GlobalState::STENCIL, false);
    }
    if (GetStateEnable(GlobalState::WIREFRAME)) cache.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (GetStateEnable(GlobalState::ZBUFFER)) {
        cache.Enable(GL_DEPTH_TEST);
        switch (bucket) {
            case DECAL:
                cache.DepthFunc(depthPass ? GL_EQUAL : GL_LEQUAL);
                cache.DepthMask(false);
                break;
            case TRANSPARENT:
                cache.DepthFunc(depthPass ? GL_LESS : GL_LEQUAL);
                cache.DepthMask(false);
                break;
            default:
                cache.DepthFunc(depthPass ? GL_EQUAL : GL_LESS);
                cache.DepthMask(!depthPass);
                break;
        }
        SetStateEnable(GlobalState::ZBUFFER, false);
    }
}

}  // namespace QOR
