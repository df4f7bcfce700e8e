// Dx9Renderer: construction of the device owner and of window renderers, destruction,
// activation and the current renderer, frames, device loss and reset, multisampling and
// full screen.
#include "renderer/d3d9/Dx9Renderer.h"

#include <algorithm>
#include <utility>

#include "graphics/Bindable.h"
#include "graphics/GlobalState.h"
#include "graphics/ImageHooks.h"
#include "renderer/d3d9/Dx9FixedPrograms.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "renderer/d3d9/HelperMesh.h"
#include "renderer/text/Font.h"
#include "renderer/text/TextureFont.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

using namespace Dx9;

// Both pointers are shared by all renderers and own nothing. ms_current names the renderer whose
// states the shared device is taken to hold, so a renderer that is destroyed has to be cleared
// from both.
Dx9Renderer* Dx9Renderer::ms_current = nullptr;
Dx9Renderer* Dx9Renderer::ms_saved = nullptr;
bool Dx9Renderer::ms_deviceLost = false;
// The largest width and height that windows have asked of the shared back buffer. They only grow,
// independently of each other, until the destruction of the device owner sets them back to 0.
int Dx9Renderer::ms_backBufferWidth = 0;
int Dx9Renderer::ms_backBufferHeight = 0;

namespace {

// Takes the configuration by value, so the base class sees Direct3D as the API whatever the caller
// chose, and the caller's copy stays unchanged.
RendererConfig WithApi(RendererConfig config) {
    config.apiKind = RA_D3D;
    return config;
}

// Adapts ScaleImage to the signature of the image hook. The destructor compares the hook with this
// function's address to tell whether it is still installed.
Image* ScaleThroughDx9(Image& image, int width, int height, bool reallocateOnly) {
    return Dx9Renderer::ScaleImage(Renderer::GetActive(), &image, width, height, true,
                                   reallocateOnly, nullptr, false);
}

}  // namespace

// Maps a multisampling kind to a sample count: kind 3 gives 6 samples. Kind 0 and any kind outside
// 0 to 4 give 0, which means no multisampling.
DWORD Dx9Renderer::SamplesOfKind(int kind) {
    static constexpr DWORD SAMPLES[] = {0, 2, 4, 6, 8};
    return kind >= 0 && kind < 5 ? SAMPLES[kind] : 0;
}

// Takes one of two paths: with a shared renderer this becomes a window on that owner's device and
// `device` is ignored, otherwise it becomes the device owner. Failure is not thrown but logged,
// and leaves m_deviceCreated false. m_owner starts as this renderer, and only ConstructWindow
// points it elsewhere.
Dx9Renderer::Dx9Renderer(void* window, RendererConfig config, std::shared_ptr<Dx9Device> device)
    : Renderer(WithApi(config)), m_window(window), m_owner(this) {
    ms_current = this;
    System::LogFunction("*** Dx9Renderer ctor...\n");
    auto* owner = dynamic_cast<Dx9Renderer*>(config.sharedRenderer);
    if (config.sharedRenderer && !owner) {
        System::LogFunction("    FAIL: the shared renderer is not a Direct3D 9 renderer\n");
        return;
    }
    if (owner) {
        ConstructWindow(*owner);
        return;
    }
    m_deviceHolder = std::move(device);
    if (!m_deviceHolder) {
        System::LogFunction("    FAIL: no device layer\n");
        return;
    }
    ConstructOwner(*m_deviceHolder);
}

// Builds up in a fixed order: object, adapter caps, parameters, device, detected capabilities,
// window list, limits, states. A failure undoes the earlier steps and returns with m_device null
// and no window list, which ConstructWindow and ResetDevice test before they use an owner.
void Dx9Renderer::ConstructOwner(Dx9Device& device) {
    m_device = &device;
    System::LogFunction("    Creating D3D object...\n");
    if (FAILED(device.CreateObject(D3D_SDK_VERSION))) {
        System::LogFunction("    FAIL\n");
        m_device = nullptr;
        return;
    }
    m_objectCreated = true;
    System::LogFunction("    SUCCESS\n");
    System::LogFunction("    Querying object caps...\n");
    Caps caps;
    if (FAILED(device.GetAdapterCaps(&caps))) {
        System::LogFunction("    FAIL\n");
        device.ReleaseObject();
        m_objectCreated = false;
        m_device = nullptr;
        return;
    }
    System::LogFunction("    SUCCESS\n");
    m_hardwareVertexProcessing = (caps.DevCaps & D3D9::D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    m_params = D3DPRESENT_PARAMETERS();
    // A negative size has to be clamped before the conversion: as an unsigned number, -1 would
    // become 4294967295.
    m_params.BackBufferWidth = UINT(std::max(0, m_width));
    m_params.BackBufferHeight = UINT(std::max(0, m_height));
    m_params.BackBufferFormat = D3D9::D3DFMT_A8R8G8B8;
    m_params.BackBufferCount = 1;
    m_params.MultiSampleType = D3D9::D3DMULTISAMPLE_NONE;
    m_params.MultiSampleQuality = 0;
    m_params.SwapEffect = D3D9::D3DSWAPEFFECT_DISCARD;
    m_params.hDeviceWindow = m_window;
    m_params.Windowed = 1;
    m_params.EnableAutoDepthStencil = 1;
    m_params.AutoDepthStencilFormat = D3D9::D3DFMT_D24S8;
    m_params.Flags =
        m_caps->GetCapability(CT_EDITINGCONTEXT) > 0 ? D3D9::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    m_params.FullScreen_RefreshRateInHz = 0;
    m_params.PresentationInterval = 0x80000000u;  // immediate
    // A count of 0 skips the check. When the adapter refuses the count, the type stays at
    // D3DMULTISAMPLE_NONE and construction goes on without multisampling.
    if (const DWORD samples = SamplesOfKind(m_multisampling)) {
        if (SUCCEEDED(device.CheckDeviceMultiSampleType(D3D9::D3DFMT_A8R8G8B8, 1, samples))) {
            m_params.MultiSampleType = D3D9::D3DMULTISAMPLE_TYPE(samples);
        } else {
            System::LogFunction("    MultiSampleType check (%d samples) FAILED\n", int(samples));
        }
    }
    System::LogFunction("    Creating device... (HWT&L = %d)\n",
                        m_hardwareVertexProcessing ? 1 : 0);
    if (!CreateDevice(m_hardwareVertexProcessing)) return;
    System::LogFunction("    Filling rendering caps...\n");
    DetectCapabilities();
    // The capabilities are known only once a device exists, so an editing context first gets a
    // hardware device and then swaps it for a software one. m_deviceCreated is false in between,
    // so that a failed second creation does not leave the destructor releasing a device that is
    // gone. The caps object is replaced because it was filled from the first device.
    if (m_hardwareVertexProcessing && m_caps->GetCapability(CT_EDITINGCONTEXT) > 0) {
        System::LogFunction("    Reverting to software vertex processing...\n");
        m_hardwareVertexProcessing = false;
        m_deviceCreated = false;
        System::LogFunction("    Releasing HWVP device...\n");
        device.ReleaseDevice();
        System::LogFunction("    Creating SWVP device...\n");
        if (!CreateDevice(false)) return;
        delete m_caps;
        m_caps = new RenderingCaps(m_apiKind);
        System::LogFunction("    Filling rendering caps...\n");
        DetectCapabilities();
    }
    // Made only after the device has been created, so a non-null list also tells window renderers
    // that this owner can be used.
    m_ownedWindowRenderers = std::make_unique<std::deque<Dx9Renderer*>>();
    m_windowRenderers = m_ownedWindowRenderers.get();
    ApplyLimits();
    SetDefaultStates();
}

// On failure this also releases the Direct3D object and clears m_device, so callers have nothing
// left to undo and just return. D3DCREATE_FPU_PRESERVE keeps Direct3D from lowering the thread's
// floating-point precision, which would affect double arithmetic elsewhere in the program.
bool Dx9Renderer::CreateDevice(bool hardware) {
    const DWORD behaviour = (hardware ? D3D9::D3DCREATE_HARDWARE_VERTEXPROCESSING
                                      : D3D9::D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
                            D3D9::D3DCREATE_FPU_PRESERVE;
    if (FAILED(m_device->CreateDevice(behaviour, &m_params))) {
        System::LogFunction("    FAIL\n");
        m_device->ReleaseObject();
        m_objectCreated = false;
        m_device = nullptr;
        return false;
    }
    System::LogFunction("    SUCCESS\n");
    m_deviceCreated = true;
    return true;
}

// Needs the result of DetectCapabilities. Negative capability values count as 0. From partial
// acceleration upward the texture limits come from the pixel program capabilities, below it from
// the fixed-function texture count. The matrices are reset last because their number depends on
// m_maxTCoords.
void Dx9Renderer::ApplyLimits() {
    const bool partial = m_caps->GetAcceleration(false) >= AT_PARTIAL;
    auto capability = [this](int type) { return std::max(0, m_caps->GetCapability(type)); };
    m_maxColors = 2;
    m_maxAnisotropy = float(capability(CT_ANISO));
    m_maxLights = capability(CT_LIGHTS);
    m_maxTCoords = partial ? capability(CT_PP_TEXCOORDS) : capability(CT_FF_TEXTURES);
    m_maxPShaderImages = partial ? capability(CT_PP_IMAGES) : capability(CT_FF_TEXTURES);
    m_maxUserClipPlanes = capability(CT_CLIPPLANES);
    m_maxSamples = capability(CT_MULTISAMPLE_MAX);
    m_maxStencilIndices = m_caps->GetCapability(CT_STENCIL) >= 1 ? 8 : 0;
    ResetTextureMatrices();
}

void Dx9Renderer::ConstructWindow(Dx9Renderer& owner) {
    System::LogFunction("    SUCCESS (window renderer)\n");
    m_owner = &owner;
    if (!owner.m_deviceCreated || !owner.m_windowRenderers) {
        System::LogFunction("    FAIL: the device owner has no device\n");
        return;
    }
    // For a window renderer this flag means that a usable device is shared, not that this renderer
    // must release it; the destructor leaves that to the owner.
    m_deviceCreated = true;
    // Growing may reset the device, which makes each listed window current in turn. This renderer
    // joins the list only afterwards, so the reset does not touch it half built, and ms_current is
    // set after the call because the reset may have changed it.
    owner.GrowBackBuffer(m_width, m_height);
    ms_current = this;
    owner.m_windowRenderers->push_back(this);
    m_windowRenderers = owner.m_windowRenderers;
    m_vendor = owner.m_vendor;
    m_hardwareVertexProcessing = owner.m_hardwareVertexProcessing;
    m_vertexShader11Only = owner.m_vertexShader11Only;
    m_device = owner.m_device;
    m_maxColors = owner.m_maxColors;
    m_maxAnisotropy = owner.m_maxAnisotropy;
    m_maxLights = owner.m_maxLights;
    m_maxTCoords = owner.m_maxTCoords;
    m_maxPShaderImages = owner.m_maxPShaderImages;
    m_maxUserClipPlanes = owner.m_maxUserClipPlanes;
    m_maxSamples = owner.m_maxSamples;
    m_maxStencilIndices = owner.m_maxStencilIndices;
    // The default pair: "Tahoma" or the face that stands in for it, size 11.
    Font::InitializeFreeType();
    SetFont(Font::FT_TEXTURE, "Tahoma", 11, false, false);
    SetFont(Font::FT_VECTOR, "Tahoma", 11, false, false);
    m_stateCache = std::make_unique<Dx9StateCache>(this);
    m_stateCache->Enable();
    SetDefaultGlobalStates();
    // The sample type belongs to the shared device, so a window that asks for a different kind
    // changes it for the owner and all its windows.
    if (m_multisampling != owner.m_multisampling) SetMultisampling(m_multisampling);
    AllocateLights();
    ResetTextureMatrices();
}

void Dx9Renderer::ResetTextureMatrices() {
    // Also the values of the programs' texture-matrix states, one for each of the eight
    // coordinate units they can name.
    m_textureMatrices.assign(std::size_t(std::max(8, m_maxTCoords)), Matrix4f::IDENTITY);
    // Points into the vector's own storage, so it must be taken again after anything that
    // reallocates m_textureMatrices.
    m_lightMatrices = m_textureMatrices.data();
}

// Releases in reverse order of dependence: resources while the device and state cache still exist,
// then the cache, then the device and object if this is the owner. A window renderer only takes
// itself off the owner's list.
Dx9Renderer::~Dx9Renderer() {
    ReleaseDx9Script();
    if (m_deviceCreated) {
        ReleaseDeviceObjects();
        m_stateCache.reset();
        if (IsDeviceOwner()) {
            // Windows must go first; any still here lose the device instead of keeping a
            // pointer to it.
            for (Dx9Renderer* window : *m_windowRenderers) {
                System::LogFunction("Dx9Renderer: a window renderer outlives the device owner\n");
                window->Detach();
            }
            m_ownedWindowRenderers.reset();
            m_windowRenderers = nullptr;
            m_device->ReleaseDevice();
            m_device->ReleaseObject();
            ms_backBufferWidth = 0;
            ms_backBufferHeight = 0;
        } else if (m_windowRenderers) {
            std::erase(*m_windowRenderers, this);
        }
    } else if (m_objectCreated && m_device) {
        m_device->ReleaseObject();
    }
    if (ms_current == this) ms_current = nullptr;
    if (ms_saved == this) ms_saved = nullptr;
    // The hook is cleared only if this renderer is active and the hook is still this back end's,
    // so a function installed by another one stays in place.
    if (Renderer::GetActive() == this && ImageHooks::ScaleImage == &ScaleThroughDx9) {
        ImageHooks::ScaleImage = nullptr;
    }
    m_defaultPool.clear();
    m_scissors.clear();
}

// Releasing has to happen with this renderer current and its states on the device, so it switches
// first if needed. It sets ms_current directly, without the base class's MakeCurrent.
void Dx9Renderer::ReleaseDeviceObjects() {
    if (ms_current != this) {
        ms_current = this;
        if (m_stateCache) m_stateCache->ApplyAll();
    }
    ReleaseFanIndices();
    ReleaseFontDrawables();
    ReleaseResources();
    ReleaseHelperGeometry();
    ReleaseAll();
}

// Called by the owner's destructor on windows that outlive it. Afterwards the renderer has no
// device and is its own owner, so BeginScene answers false and ResetDevice answers
// D3DERR_INVALIDCALL. The previously current renderer is put back, unless it was this one.
void Dx9Renderer::Detach() {
    // What this renderer made on the device (its fonts' glyphs among them) goes while the
    // device can still release it.
    if (m_deviceCreated && m_device) {
        Dx9Renderer* const previous = ms_current;
        ReleaseDeviceObjects();
        ms_current = previous;
    }
    if (ms_current == this) ms_current = nullptr;
    m_stateCache.reset();
    m_device = nullptr;
    m_deviceCreated = false;
    m_windowRenderers = nullptr;
    m_owner = this;
}

// The owner and its windows share one list, so each of them gives the same number; the owner
// itself is not counted.
std::size_t Dx9Renderer::GetWindowRendererCount() const {
    return m_windowRenderers ? m_windowRenderers->size() : 0;
}

// ---- Identity and activation -------------------------------------------------------------

void Dx9Renderer::Activate() {
    Renderer::Activate();
    ActiveFromLua = [](lua_State* L, int index) -> Renderer* { return FromLua(L, index); };
    // Images are scaled by this back end while it is the active one.
    ImageHooks::ScaleImage = &ScaleThroughDx9;
}
int Dx9Renderer::GetType() const { return RT_D3D9; }
const char* Dx9Renderer::GetShortName() const { return "dx9"; }
const char* Dx9Renderer::GetCommentChar() const { return "/"; }
void Dx9Renderer::GetDriverVersion(std::string& version) { version.clear(); }

// Does nothing when already current, so code that needs the states sent again, such as
// ResetDevice, must call ApplyAll itself. The cached states are applied whatever keepState says;
// it is only passed on to the base class.
void Dx9Renderer::MakeCurrent(bool keepState) {
    if (ms_current == this) return;
    ms_current = this;
    if (m_stateCache) m_stateCache->ApplyAll();
    Renderer::MakeCurrent(keepState);
}

bool Dx9Renderer::IsCurrent() const { return ms_current == this; }

// There is one slot, not a stack: a second save overwrites the first. RestoreContext leaves the
// slot filled and does nothing when it is null.
void Dx9Renderer::SaveContext() { ms_saved = ms_current; }

void Dx9Renderer::RestoreContext() {
    if (ms_saved) ms_saved->MakeCurrent(true);
}

// Only whether the pointer is null matters; it is not kept.
void Dx9Renderer::SetSharedResources(void* resources) {
    m_multisampleAntialias = resources != nullptr;
}

// A window records the kind and passes it to the owner, which holds the device parameters. The
// device is reset only when the sample type really changes: going from kind 1 to kind 2 changes 2
// samples to 4 and resets, repeating kind 2 does not.
void Dx9Renderer::SetMultisampling(int kind) {
    m_multisampling = kind;
    if (!IsDeviceOwner()) {
        m_owner->SetMultisampling(kind);
        return;
    }
    const auto samples = D3D9::D3DMULTISAMPLE_TYPE(SamplesOfKind(kind));
    if (samples == m_params.MultiSampleType || !m_deviceCreated) return;
    m_params.MultiSampleType = samples;
    ResetDevice();
}

void Dx9Renderer::Resize(int width, int height) {
    Renderer::Resize(width, height);
    // Only windows enlarge the shared back buffer, and a smaller size leaves it as it is.
    if (!IsDeviceOwner() && m_deviceCreated) m_owner->GrowBackBuffer(width, height);
}

bool Dx9Renderer::ToggleFullscreen() {
    // The back buffer follows through Resize when the window reports its new size.
    const bool entering = Renderer::ToggleFullscreen();
    if (entering) {
        Platform::CoverDisplay(m_windowHandle, m_windowed);
    } else {
        Platform::RestorePlacement(m_windowHandle, m_windowed);
    }
    return entering;
}

// ---- Frames ------------------------------------------------------------------------------

bool Dx9Renderer::BeginScene() {
    if (!m_device) return false;
    const HRESULT level = m_device->TestCooperativeLevel();
    // The level is kept as the last result, but a lost or not yet reset device sets it back to 0,
    // since those states are expected and handled here. While the device is lost, frames are
    // skipped; once it can be reset, the reset happens here and the frame goes on.
    m_lastResult = level;
    if (level == D3DERR_DEVICELOST) {
        m_lastResult = 0;
        if (!m_deviceLost) {
            m_deviceLost = true;
            ms_deviceLost = true;
        }
        return false;
    }
    if (level == D3DERR_DEVICENOTRESET) {
        m_lastResult = 0;
        // A failed reset keeps the lost flags, so that the next frame tries again.
        if (FAILED(ResetDevice())) {
            m_deviceLost = true;
            ms_deviceLost = true;
            return false;
        }
        ms_deviceLost = false;
        m_deviceLost = false;
    } else if (FAILED(level)) {
        return false;
    }
    m_lastResult = m_device->BeginScene();
    m_inScene = true;
    return true;
}

void Dx9Renderer::EndScene() {
    if (!m_device) return;
    m_lastResult = m_device->EndScene();
    m_inScene = false;
}

// Turns position and size into edges, as RECT needs: x 10, y 20, width 30, height 40 becomes {10,
// 20, 40, 60}. Empty rectangles are dropped.
void Dx9Renderer::DisplayBackBuffer(const std::deque<Rectangle>& dirtyRects) {
    if (!m_device) return;
    std::vector<RECT> region;
    for (const Rectangle& r : dirtyRects) {
        if (r.width <= 0 || r.height <= 0) continue;
        region.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    }
    // The back buffer can be larger than this window, so only the window's own part is presented.
    // Equal source and destination rectangles keep it from being stretched.
    const RECT whole = {0, 0, m_width, m_height};
    m_lastResult = m_device->Present(&whole, &whole, m_window, region);
}

// Reading clears the flag, so several resets between two calls are reported once.
bool Dx9Renderer::TakeDeviceResetFlag() { return std::exchange(m_deviceReset, false); }

// Must run on the owner, since ResetDevice uses the owner's m_params. From 800x600, a request for
// 1024x500 gives 1024x600: each side keeps its maximum, and growth of both sides costs one reset.
void Dx9Renderer::GrowBackBuffer(int width, int height) {
    bool grew = false;
    if (width > ms_backBufferWidth) {
        ms_backBufferWidth = width;
        m_params.BackBufferWidth = UINT(width);
        grew = true;
    }
    if (height > ms_backBufferHeight) {
        ms_backBufferHeight = height;
        m_params.BackBufferHeight = UINT(height);
        grew = true;
    }
    if (grew) ResetDevice();
}

// May be called on the owner or on a window; it works on the owner's device and parameters either
// way. Direct3D 9 refuses a reset while default-pool resources exist, so every window's are
// released first. A successful reset loses the device states, which are then set again, and leaves
// the last listed window current.
HRESULT Dx9Renderer::ResetDevice() {
    Dx9Renderer& owner = *m_owner;
    if (!owner.m_device || !owner.m_windowRenderers) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS& params = owner.m_params;
    params.Flags =
        m_caps->GetCapability(CT_EDITINGCONTEXT) > 0 ? D3D9::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    params.SwapEffect = D3D9::D3DSWAPEFFECT_DISCARD;
    params.MultiSampleQuality = 0;
    TextureFont::ClearCache();
    for (Dx9Renderer* window : *owner.m_windowRenderers) {
        window->m_deviceReset = true;
        if (window->m_defaultPool.empty()) continue;
        window->MakeCurrent(true);
        // Starting from begin() each time stays valid even if Release takes the entry out of the
        // pool. The erase by key then does nothing, and otherwise makes sure that the loop ends.
        while (!window->m_defaultPool.empty()) {
            Bindable* resource = window->m_defaultPool.begin()->first;
            if (resource->GetEntryQuantity() > 0) resource->Release();
            window->m_defaultPool.erase(resource);
        }
    }
    const HRESULT result = owner.m_device->Reset(&params);
    owner.m_lastResult = result;
    // The pools are already empty at this point, but the states have not been restored. BeginScene
    // tries again on a later frame while the device still reports that it needs a reset.
    if (FAILED(result)) return result;
    owner.SetDefaultStates();
    for (Dx9Renderer* window : *owner.m_windowRenderers) {
        window->MakeCurrent(true);
        if (!window->m_stateCache) continue;
        // The device is back at its default states, so what the cache recorded no longer matches
        // it. ApplyAll is called explicitly because MakeCurrent returns early for a window that
        // was already current.
        window->m_stateCache->Disable();
        window->m_stateCache->Enable();
        window->m_stateCache->ApplyAll();
    }
    return result;
}

// Registers a resource that must be released before a device reset. Null is ignored, and adding
// the same resource twice keeps one entry.
void Dx9Renderer::AddDefaultPoolResource(Bindable* resource) {
    if (resource) m_defaultPool[resource] = true;
}

void Dx9Renderer::RemoveDefaultPoolResource(Bindable* resource) { m_defaultPool.erase(resource); }

// Runs after device creation and after each successful reset, because Direct3D 9 starts with
// lighting enabled and a reset brings that back. Specular is switched on only below partial
// acceleration.
void Dx9Renderer::SetDefaultStates() {
    if (!m_device) return;
    m_lastResult = m_device->SetRenderState(D3D9::D3DRS_LIGHTING, 0);
    m_lastResult = m_device->SetRenderState(RS_CLIPPING, 1);
    if (m_caps->GetAcceleration(false) < AT_PARTIAL) {
        m_lastResult = m_device->SetRenderState(D3D9::D3DRS_SPECULARENABLE, 1);
    }
}

// ---- State cache slots -------------------------------------------------------------------

void Dx9Renderer::EnableStateCache() {
    if (!m_stateCache) return;
    m_stateCache->Enable();
    SetDefaultGlobalStates();
}

// Collects plain pointers to the default state of each kind, so that SetGlobalStates receives a
// full set with no slot left unfilled.
void Dx9Renderer::SetDefaultGlobalStates() {
    GlobalState* defaults[GlobalState::QUANTITY];
    for (int i = 0; i < GlobalState::QUANTITY; ++i) defaults[i] = GlobalState::Default[i].Get();
    SetGlobalStates(defaults);
}

void Dx9Renderer::DisableStateCache() {
    if (m_stateCache) m_stateCache->Disable();
}

bool Dx9Renderer::IsStateCacheEnabled() const { return m_stateCache && m_stateCache->IsEnabled(); }

}  // namespace QOR
