/*
 * Carries the back end's Direct3D 9 calls to a layer that runs them on OpenGL contexts.
 * CreateObject comes first and sets up a context without a window; CreateDevice may swap it for
 * the context of its window, and most later calls need that device and answer an error without it.
 * Resources travel as untyped handles that must be cast back through the same base type they went
 * out as. Window handles are exchanged for OpenGL contexts, kept by window and shared with the
 * main one. Teardown runs backwards: device, object, window contexts, main context.
 */
#include "renderer/d3d9/Dx9LayerDevice.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "renderer/d3d9/device/D3DX9.h"
#include "renderer/d3d9/device/IDirect3D9.h"
#include "renderer/d3d9/device/IDirect3DBaseTexture9.h"
#include "renderer/d3d9/device/IDirect3DCubeTexture9.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "renderer/d3d9/device/IDirect3DIndexBuffer9.h"
#include "renderer/d3d9/device/IDirect3DPixelShader9.h"
#include "renderer/d3d9/device/IDirect3DSurface9.h"
#include "renderer/d3d9/device/IDirect3DTexture9.h"
#include "renderer/d3d9/device/IDirect3DVertexBuffer9.h"
#include "renderer/d3d9/device/IDirect3DVertexDeclaration9.h"
#include "renderer/d3d9/device/IDirect3DVertexShader9.h"
#include "renderer/d3d9/device/IDirect3DVolumeTexture9.h"
#include "system/System.h"

namespace QOR::Dx9 {

namespace R = D3D9;

namespace {

// An unchecked cast: the handle must be a surface this class handed out. Null stays null, which
// the callers test for.
R::IDirect3DSurface9* AsSurface(Surface surface) {
    return static_cast<R::IDirect3DSurface9*>(surface);
}

// The layer numbers some capability bits its own way: each goes to the bit the back end reads.
DWORD Translated(DWORD bits, std::initializer_list<std::pair<DWORD, DWORD>> pairs) {
    // Starts from nothing and sets only the listed bits, so a capability missing from the pairs is
    // reported as absent even if the layer has it.
    DWORD result = 0;
    for (const auto& [layer, ours] : pairs) {
        if (bits & layer) result |= ours;
    }
    return result;
}

// Fields without a bit difference are copied as they are. A field not named here keeps the default
// of Caps, so a new one has to be added by hand.
Caps FromLayer(const R::D3DCAPS9& c) {
    Caps caps;
    caps.DevCaps = c.DevCaps;
    caps.Caps2 = c.Caps2;
    caps.Caps3 = c.Caps3;
    caps.TextureCaps = Translated(
        c.TextureCaps, {{R::D3DPTEXTURECAPS_POW2, PTEXTURECAPS_POW2},
                        {R::D3DPTEXTURECAPS_MIPMAP, PTEXTURECAPS_MIPMAP},
                        {R::D3DPTEXTURECAPS_CUBEMAP, PTEXTURECAPS_CUBEMAP},
                        {R::D3DPTEXTURECAPS_MIPCUBEMAP, PTEXTURECAPS_MIPCUBEMAP},
                        {R::D3DPTEXTURECAPS_PROJECTED, PTEXTURECAPS_PROJECTED},
                        {R::D3DPTEXTURECAPS_NONPOW2CONDITIONAL, PTEXTURECAPS_NONPOW2CONDITIONAL}});
    caps.TextureAddressCaps = c.TextureAddressCaps;
    // With one pair in the list, anisotropic magnification is the one filter bit that gets
    // through.
    caps.TextureFilterCaps = Translated(
        c.TextureFilterCaps, {{R::D3DPTFILTERCAPS_MAGFANISOTROPIC, PTFILTERCAPS_MAGFANISOTROPIC}});
    caps.LineCaps = c.LineCaps;
    caps.RasterCaps = c.RasterCaps;
    caps.MaxActiveLights = c.MaxActiveLights;
    caps.StencilCaps = c.StencilCaps;
    caps.MaxTextureWidth = c.MaxTextureWidth;
    caps.MaxTextureHeight = c.MaxTextureHeight;
    caps.MaxAnisotropy = c.MaxAnisotropy;
    caps.MaxTextureBlendStages = c.MaxTextureBlendStages;
    caps.MaxSimultaneousTextures = c.MaxSimultaneousTextures;
    caps.MaxUserClipPlanes = c.MaxUserClipPlanes;
    caps.MaxPrimitiveCount = c.MaxPrimitiveCount;
    caps.MaxVertexIndex = c.MaxVertexIndex;
    caps.VertexShaderVersion = c.VertexShaderVersion;
    caps.PixelShaderVersion = c.PixelShaderVersion;
    return caps;
}

// glGetString gives null when no context is current or the name is unknown. The empty text lets
// callers build strings and scan without a test.
const char* GLText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// Shaders, buffers and declarations go out as their layer resource, and come back to it.
void* Handle(R::D3D9Resource* resource) { return resource; }

// The handle went out as a D3D9Resource pointer, so it comes back to that type before the step
// down to T. A straight cast from void* would skip any pointer adjustment between the two. The
// kind of resource is not checked.
template <typename T> T* As(void* handle) {
    return static_cast<T*>(static_cast<R::D3D9Resource*>(handle));
}

// Runs a creation of the layer device and hands what it made out as a handle (null when it
// failed); D3DERR_INVALIDCALL without a handle to fill or a device.
template <typename T, typename Create>
HRESULT HandOut(R::IDirect3DDevice9* device, void** handle, Create create) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    // The creation needs a pointer of the exact type, so the result goes into a local first. It
    // starts null, and a creation that fills nothing leaves the handle null.
    T* made = nullptr;
    const HRESULT result = create(*device, &made);
    *handle = Handle(made);
    return result;
}

void ReleaseHandle(void* handle) {
    // Gives back one reference; null is ignored.
    if (auto* resource = static_cast<R::D3D9Resource*>(handle)) resource->Release();
}

// Copies width × height pixels of four bytes from the top-left corner of a rectangle of one
// locked image into another.
void CopyPixels(const std::uint8_t* from, std::size_t fromPitch, std::uint8_t* to,
                std::size_t toPitch, UINT width, UINT height) {
    // Goes row by row because the two images may pad their rows differently: 100 pixels copy 400
    // bytes even where a pitch is 512.
    for (UINT row = 0; row < height; ++row) {
        std::memcpy(to + row * toPitch, from + row * fromPitch, std::size_t(width) * 4);
    }
}

// Whether OpenGL's driver makes colour render buffers of at least this many samples (it
// rounds a count up to one it has): a count it lists for RGBA8 when it can list them, else
// its maximum.
bool DriverTakesSamples(GLContext& context, DWORD samples) {
    // The queries below read the current context, and it stays current afterwards.
    if (!context.MakeCurrent()) return false;
    using ListFunction = void (*)(GLenum, GLenum, GLenum, GLsizei, GLint*);
    // Looked up at run time, since older drivers lack this function; without it the check falls
    // through to the driver's maximum.
    auto list = reinterpret_cast<ListFunction>(context.GetLoader()("glGetInternalformativ"));
    if (list) {
        GLint count = 0;
        list(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
        // Some loaders return an address even for a function the driver does not support, so an
        // error or an empty answer also leads to the maximum below.
        if (glGetError() == GL_NO_ERROR && count > 0) {
            // At most 32 counts are fetched. OpenGL lists them from the largest down, so the limit
            // could cut off only small ones. For 3 samples and the counts 8, 4, 2 the answer is
            // yes, by 8.
            std::vector<GLint> counts(std::size_t(std::min(count, 32)));
            list(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, GLsizei(counts.size()), counts.data());
            return std::any_of(counts.begin(), counts.end(),
                               [samples](GLint count) { return count >= GLint(samples); });
        }
    }
    // Starts at 0, so a query that fails refuses every count from 1 up.
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    return GLint(samples) <= most;
}

}  // namespace

Dx9LayerDevice::Dx9LayerDevice() = default;

// The device goes first, while the object and the contexts it works on still exist.
Dx9LayerDevice::~Dx9LayerDevice() {
    ReleaseDevice();
    ReleaseObject();
}

// Gives the OpenGL context that shows frames in a window, making it at the first request. Null
// means that nothing can be shown there. The device's own window gets the main context itself.
GLContext* Dx9LayerDevice::WindowContext(HWND window) {
    if (!window || !m_context) return nullptr;
    if (window == m_contextWindow) return m_context.get();
    // Windows come from SDL; without its video nothing is one.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    auto* sdl = static_cast<SDL_Window*>(window);
    // Entries are found by the window's address, which a new window may take over after the old
    // one is destroyed. The stored id tells them apart: SDL no longer finds the old id, so the
    // entry is dropped and made anew.
    auto found = m_windows.find(window);
    if (found != m_windows.end()) {
        // The context returned may be null: that is the remembered refusal of a window that cannot
        // show frames.
        if (SDL_GetWindowFromID(found->second.Id) == sdl) return found->second.Context.get();
        // The window went: its context with it (never current while it is deleted).
        m_context->MakeCurrent();
        m_windows.erase(found);
    }
    const std::uint32_t id = SDL_GetWindowID(sdl);
    // SDL does not know this window. Nothing is stored, so the next call asks again.
    if (id == 0) return nullptr;
    // A window that cannot show the frames is remembered with no context, logged once.
    std::unique_ptr<GLContext> context;
    // No context window means the device runs on the surfaceless context, so no context is tried
    // for this window.
    if (!m_contextWindow) {
        System::LogFunction("Dx9LayerDevice: a device made without a window shows no frames\n");
    } else if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) {
        System::LogFunction("Dx9LayerDevice: the window cannot show OpenGL frames\n");
    } else {
        // The new context shares objects with the main one, which lets it show what the device
        // drew. The main one is then made current again for the layer's further work.
        context = GLContext::CreateForWindow(sdl, m_context.get());
        m_context->MakeCurrent();
    }
    // Taken before the move below, which empties the unique pointer.
    GLContext* made = context.get();
    m_windows[window] = {id, std::move(context)};
    return made;
}

D3DPRESENT_PARAMETERS Dx9LayerDevice::ForLayer(const D3DPRESENT_PARAMETERS& params) {
    // Works on a copy, so the caller's parameters keep their real window. The layer expects an
    // OpenGL context in the window field, null when there is none to show frames in.
    D3DPRESENT_PARAMETERS layer = params;
    layer.hDeviceWindow = WindowContext(params.hDeviceWindow);
    return layer;
}

void Dx9LayerDevice::ReleaseWindows() {
    // Makes the main context current first, so that none of the window contexts is current while
    // it is deleted.
    if (m_context) m_context->MakeCurrent();
    m_windows.clear();
}

bool Dx9LayerDevice::WindowSystemContextCurrent() {
    // SDL's video is tested first, as there is no context to ask about without it.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext() != nullptr;
}

// The common answer when the device is missing. Many methods give it for a null output pointer or
// a state number out of range too, so it does not by itself prove that there is no device.
HRESULT Dx9LayerDevice::NoDevice() const { return D3DERR_INVALIDCALL; }

// A second call succeeds at once and ignores its version. The layer has to know the context before
// the object is made, hence SetContext first.
HRESULT Dx9LayerDevice::CreateObject(UINT sdkVersion) {
    if (m_object) return D3D_OK;
    m_context = GLContext::CreateSurfaceless(nullptr);
    if (!m_context) return D3DERR_NOTAVAILABLE;
    R::IDirect3D9::SetContext(m_context.get());
    m_object = R::Direct3DCreate9(sdkVersion);
    return m_object ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The window contexts go while the main one still exists, because ReleaseWindows makes it current.
// The layer is told to forget the context before it is deleted. The device is not released here,
// so ReleaseDevice has to come before.
void Dx9LayerDevice::ReleaseObject() {
    if (m_object) m_object->Release();
    m_object = nullptr;
    ReleaseWindows();
    if (m_context) R::IDirect3D9::SetContext(nullptr);
    m_context.reset();
    m_contextWindow = nullptr;
}

HRESULT Dx9LayerDevice::GetAdapterCaps(Caps* caps) {
    if (!m_object || !caps) return D3DERR_INVALIDCALL;
    // A live device answers for itself, and no second one is made beside it.
    if (m_device) return GetDeviceCaps(caps);
    // The adapter answers through a small device made for the question.
    D3DPRESENT_PARAMETERS params;
    // A back buffer of 16 × 16 is enough, since nothing is drawn. The probe is released before the
    // result is looked at, and `caps` is written only on success.
    params.BackBufferWidth = params.BackBufferHeight = 16;
    params.BackBufferFormat = R::D3DFMT_A8R8G8B8;
    R::IDirect3DDevice9* probe = nullptr;
    HRESULT result = m_object->CreateDevice(
        0, R::D3DDEVTYPE_HAL, nullptr, R::D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &probe);
    if (FAILED(result)) return result;
    R::D3DCAPS9 layer;
    result = probe->GetDeviceCaps(&layer);
    probe->Release();
    if (SUCCEEDED(result)) *caps = FromLayer(layer);
    return result;
}

HRESULT Dx9LayerDevice::GetAdapterIdentifier(AdapterIdentifier* identifier) {
    // The texts below come from the current context, so the call fails when it cannot be made
    // current.
    if (!m_context || !identifier || !m_context->MakeCurrent()) return D3DERR_INVALIDCALL;
    identifier->Driver = GLText(GL_VENDOR);
    identifier->Description = GLText(GL_RENDERER);
    int major = 0, minor = 0;
    // A text that begins "4.6" gives 4 and 6; one without leading numbers leaves both at 0.
    std::sscanf(GLText(GL_VERSION), "%d.%d", &major, &minor);
    // The numbers take the two upper 16-bit fields of the 64-bit version, so 4.6 becomes
    // 0x0004000600000000 and newer versions compare as greater.
    identifier->DriverVersion = std::int64_t(major & 0xFFFF) << 48 | std::int64_t(minor & 0xFFFF)
                                                                         << 32;
    // OpenGL names its vendor in text only, so there is no number to give; Driver above holds the
    // name.
    identifier->VendorId = 0;
    return D3D_OK;
}

HRESULT Dx9LayerDevice::CheckDeviceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
    if (!m_object) return D3DERR_INVALIDCALL;
    // Asks for the first adapter in a 32-bit display mode without alpha, whatever mode the desktop
    // has.
    return m_object->CheckDeviceFormat(0, R::D3DDEVTYPE_HAL, R::D3DFMT_X8R8G8B8, usage, type,
                                       format);
}

HRESULT Dx9LayerDevice::CheckDeviceMultiSampleType(D3DFORMAT format, BOOL windowed, DWORD samples) {
    if (!m_object || !m_context) return D3DERR_INVALIDCALL;
    // Zero samples means no multisampling, which needs no question to the layer or the driver.
    if (samples == 0) return D3D_OK;
    const HRESULT result = m_object->CheckDeviceMultiSampleType(
        0, R::D3DDEVTYPE_HAL, format, windowed, R::D3DMULTISAMPLE_TYPE(samples), nullptr);
    if (FAILED(result)) return result;
    // The profile may promise more than OpenGL's driver gives.
    return DriverTakesSamples(*m_context, samples) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The profile depends on the device, so null is returned until one is made; the pixel shader
// version below does the same.
const char* Dx9LayerDevice::GetVertexShaderProfile() {
    return m_device ? R::D3DXGetVertexShaderProfile(m_device) : nullptr;
}

const char* Dx9LayerDevice::GetPixelShaderProfile() {
    return m_device ? R::D3DXGetPixelShaderProfile(m_device) : nullptr;
}

HRESULT Dx9LayerDevice::CreateDevice(DWORD behaviour, D3DPRESENT_PARAMETERS* params) {
    // One device at a time: while one exists a second call is refused, so ReleaseDevice has to
    // come first.
    if (!m_object || m_device || !params) return D3DERR_INVALIDCALL;
    m_behaviour = behaviour;
    // A device for a window runs on that window's context, which other windows' contexts
    // share; nothing of OpenGL lives on the surfaceless one yet.
    if (params->hDeviceWindow && params->hDeviceWindow != m_contextWindow &&
        SDL_WasInit(SDL_INIT_VIDEO)) {
        auto* sdl = static_cast<SDL_Window*>(params->hDeviceWindow);
        // Stays null when SDL does not know the window or it was not made for OpenGL. The device
        // then runs on the context already there.
        std::unique_ptr<GLContext> context;
        if (SDL_GetWindowID(sdl) != 0 && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) {
            // A thread cannot make a window's context current while the surfaceless one is.
            if (m_context) m_context->ReleaseCurrent();
            // Shares with no other context, as the one it replaces holds nothing to keep.
            context = GLContext::CreateForWindow(sdl, nullptr);
        }
        if (context && context->MakeCurrent()) {
            // The window contexts shared with the old main context, so they go with it and are
            // made again on demand.
            ReleaseWindows();
            // The layer gets the new context before the assignment below deletes the old one; the
            // other way round it would hold a dead pointer for a moment.
            R::IDirect3D9::SetContext(context.get());
            m_context = std::move(context);
            // From here on WindowContext answers for this window with the main context and makes
            // no second one.
            m_contextWindow = params->hDeviceWindow;
        }
    }
    // Comes after the switch above, so that the window is looked up against the new main context.
    // What the layer may write into these parameters stays in the local copy.
    D3DPRESENT_PARAMETERS layer = ForLayer(*params);
    return m_object->CreateDevice(0, R::D3DDEVTYPE_HAL, nullptr, behaviour, &layer, &m_device);
}

// Clearing the pointer makes the other methods answer an error and lets CreateDevice run again.
// The object and the contexts stay for that next device.
void Dx9LayerDevice::ReleaseDevice() {
    if (m_device) m_device->Release();
    m_device = nullptr;
}

// `caps` is written only on success, so the caller keeps the old values after a failure.
HRESULT Dx9LayerDevice::GetDeviceCaps(Caps* caps) {
    if (!m_device || !caps) return NoDevice();
    R::D3DCAPS9 layer;
    const HRESULT result = m_device->GetDeviceCaps(&layer);
    if (SUCCEEDED(result)) *caps = FromLayer(layer);
    return result;
}

HRESULT Dx9LayerDevice::TestCooperativeLevel() {
    return m_device ? m_device->TestCooperativeLevel() : NoDevice();
}

HRESULT Dx9LayerDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!m_device || !params) return NoDevice();
    // The window is looked up again, since a reset may name another one than the creation did.
    D3DPRESENT_PARAMETERS layer = ForLayer(*params);
    return m_device->Reset(&layer);
}

HRESULT Dx9LayerDevice::Present(const RECT* source, const RECT* destination, HWND window,
                                const std::vector<RECT>& /*dirty*/) {
    if (!m_device) return NoDevice();
    // The whole source rectangle is copied, which covers every changed one. Without a window
    // that can show frames, the layer shows nothing and answers D3D_OK.
    return m_device->Present(source, destination, WindowContext(window), nullptr);
}

HRESULT Dx9LayerDevice::BeginScene() { return m_device ? m_device->BeginScene() : NoDevice(); }
HRESULT Dx9LayerDevice::EndScene() { return m_device ? m_device->EndScene() : NoDevice(); }

HRESULT Dx9LayerDevice::SetRenderState(DWORD state, DWORD value) {
    // The number is tested before it becomes a value of the layer's enumeration. It is unsigned,
    // so one upper bound is enough.
    if (!m_device || state >= R::D3DRS_QUANTITY) return NoDevice();
    return m_device->SetRenderState(R::D3DRENDERSTATETYPE(state), value);
}

HRESULT Dx9LayerDevice::GetRenderState(DWORD state, DWORD* value) {
    if (!m_device || state >= R::D3DRS_QUANTITY) return NoDevice();
    return m_device->GetRenderState(R::D3DRENDERSTATETYPE(state), value);
}

HRESULT Dx9LayerDevice::SetSamplerState(DWORD sampler, DWORD type, DWORD value) {
    // The state type is tested here; the sampler index goes to the layer as it is.
    if (!m_device || type >= R::D3DSAMP_QUANTITY) return NoDevice();
    return m_device->SetSamplerState(sampler, R::D3DSAMPLERSTATETYPE(type), value);
}

HRESULT Dx9LayerDevice::SetTextureStageState(DWORD stage, DWORD type, DWORD value) {
    if (!m_device || type >= R::D3DTSS_QUANTITY) return NoDevice();
    return m_device->SetTextureStageState(stage, R::D3DTEXTURESTAGESTATETYPE(type), value);
}

HRESULT Dx9LayerDevice::SetTexture(DWORD sampler, void* texture) {
    // Takes a handle from one of the texture creations, which goes out as a base texture. A shader
    // or buffer handle went out as another type and must not be passed.
    return m_device ? m_device->SetTexture(sampler, static_cast<R::IDirect3DBaseTexture9*>(texture))
                    : NoDevice();
}

HRESULT Dx9LayerDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    return m_device ? m_device->SetViewport(viewport) : NoDevice();
}

HRESULT Dx9LayerDevice::GetViewport(D3DVIEWPORT9* viewport) {
    return m_device ? m_device->GetViewport(viewport) : NoDevice();
}

HRESULT Dx9LayerDevice::SetScissorRect(const RECT* rect) {
    return m_device ? m_device->SetScissorRect(rect) : NoDevice();
}

HRESULT Dx9LayerDevice::GetScissorRect(RECT* rect) {
    return m_device ? m_device->GetScissorRect(rect) : NoDevice();
}

HRESULT Dx9LayerDevice::SetTransform(DWORD state, const D3DMATRIX* matrix) {
    // The state number goes on without a range test, unlike the render states above, because
    // transform states also include the world matrices far above the others.
    return m_device ? m_device->SetTransform(R::D3DTRANSFORMSTATETYPE(state), matrix) : NoDevice();
}

HRESULT Dx9LayerDevice::SetClipPlane(DWORD index, const float* plane) {
    return m_device ? m_device->SetClipPlane(index, plane) : NoDevice();
}

HRESULT Dx9LayerDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                              float z, DWORD stencil) {
    return m_device ? m_device->Clear(count, rects, flags, color, z, stencil) : NoDevice();
}

HRESULT Dx9LayerDevice::GetRenderTarget(DWORD index, Surface* surface) {
    if (!m_device || !surface) return NoDevice();
    // A typed local is needed because the caller's handle has no type. By the rules of Direct3D 9
    // a surface got this way carries a reference, which goes back through ReleaseSurface.
    R::IDirect3DSurface9* target = nullptr;
    const HRESULT result = m_device->GetRenderTarget(index, &target);
    *surface = target;
    return result;
}

HRESULT Dx9LayerDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                           DWORD multiSample, DWORD quality, BOOL lockable,
                                           Surface* surface) {
    if (!m_device || !surface) return NoDevice();
    // Stays null if the creation fills nothing, so the caller's handle is then null as well.
    R::IDirect3DSurface9* created = nullptr;
    const HRESULT result =
        m_device->CreateRenderTarget(width, height, format, R::D3DMULTISAMPLE_TYPE(multiSample),
                                     quality, lockable, &created, nullptr);
    *surface = created;
    return result;
}

// Two ways by the kind of destination: the device copies into render targets and depth surfaces,
// and the code below copies into plain memory, without scaling and after fetching a render
// target's pixels.
HRESULT Dx9LayerDevice::StretchRect(Surface source, const RECT* sourceRect, Surface destination,
                                    const RECT* destinationRect, DWORD filter) {
    R::IDirect3DSurface9* from = AsSurface(source);
    R::IDirect3DSurface9* to = AsSurface(destination);
    if (!m_device || !from || !to) return D3DERR_INVALIDCALL;
    // Between targets the device copies (and scales); into memory the copy is made here.
    if (to->IsRenderTarget() || to->IsDepthStencil()) {
        return m_device->StretchRect(from, sourceRect, to, destinationRect,
                                     R::D3DTEXTUREFILTERTYPE(filter));
    }
    // The copy into memory needs a source rectangle, while the device's own copy above also gets a
    // null one.
    if (!sourceRect) return D3DERR_INVALIDCALL;
    const RECT& s = *sourceRect;
    // Right and bottom lie just outside the rectangle: (10, 20, 110, 70) is 100 wide and 50 high.
    // Negative corners and empty sizes are refused before the casts to unsigned, which would turn
    // them into huge numbers.
    const std::int32_t width = s.right - s.left, height = s.bottom - s.top;
    // Copies without scaling to the destination's top-left corner.
    if (s.left < 0 || s.top < 0 || width <= 0 || height <= 0 || UINT(s.right) > from->GetWidth() ||
        UINT(s.bottom) > from->GetHeight() || UINT(width) > to->GetWidth() ||
        UINT(height) > to->GetHeight() ||
        (destinationRect && (destinationRect->right - destinationRect->left != width ||
                             destinationRect->bottom - destinationRect->top != height))) {
        return D3DERR_INVALIDCALL;
    }
    // The surface whose bytes are read: the source itself when it already lies in memory, else a
    // temporary copy.
    R::IDirect3DSurface9* memory = from;
    if (from->IsRenderTarget()) {
        // Null first, so that the failure branch can tell whether there is a temporary to release.
        memory = nullptr;
        // Made as large as the whole target and in its format, since Direct3D 9 fetches target
        // data only between surfaces that match; the rectangle is cut out afterwards.
        HRESULT result = m_device->CreateOffscreenPlainSurface(
            from->GetWidth(), from->GetHeight(), from->GetFormat(), R::D3DPOOL_SYSTEMMEM, &memory,
            nullptr);
        if (SUCCEEDED(result)) result = m_device->GetRenderTargetData(from, memory);
        if (FAILED(result)) {
            if (memory) memory->Release();
            return result;
        }
    }
    // Bytes to the rectangle's first pixel. With top 20, left 10 and a pitch of 800 this is 20 ×
    // 800 + 10 × 4 = 16040. Four bytes a pixel are taken for granted, so both surfaces need such a
    // format.
    const std::size_t offset = std::size_t(s.top) * memory->GetPitch() + std::size_t(s.left) * 4;
    CopyPixels(memory->GetMemory() + offset, memory->GetPitch(), to->GetMemory(), to->GetPitch(),
               UINT(width), UINT(height));
    // Releases the temporary only; the source still belongs to the caller.
    if (memory != from) memory->Release();
    return D3D_OK;
}

HRESULT Dx9LayerDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DPOOL pool, Surface* surface) {
    if (!m_device || !surface) return NoDevice();
    // Plain surfaces are what StretchRect and GetRenderTargetData copy into by hand.
    R::IDirect3DSurface9* created = nullptr;
    const HRESULT result =
        m_device->CreateOffscreenPlainSurface(width, height, format, pool, &created, nullptr);
    *surface = created;
    return result;
}

HRESULT Dx9LayerDevice::GetRenderTargetData(Surface target, Surface destination) {
    R::IDirect3DSurface9* from = AsSurface(target);
    R::IDirect3DSurface9* to = AsSurface(destination);
    if (!m_device || !from || !to) return D3DERR_INVALIDCALL;
    // A real render target is fetched by the layer. Other sources are already in memory and are
    // copied below, which lets one call serve both kinds.
    if (from->IsRenderTarget()) return m_device->GetRenderTargetData(from, to);
    // Nothing is scaled or cut here, so the sizes must be equal; a render target has no place as
    // the destination of a memory copy.
    if (from->GetWidth() != to->GetWidth() || from->GetHeight() != to->GetHeight() ||
        to->IsRenderTarget()) {
        return D3DERR_INVALIDCALL;
    }
    CopyPixels(from->GetMemory(), from->GetPitch(), to->GetMemory(), to->GetPitch(),
               from->GetWidth(), from->GetHeight());
    return D3D_OK;
}

HRESULT Dx9LayerDevice::LockRect(Surface surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                 DWORD flags) {
    // The surface does the locking itself, so no device test is made; a null surface is refused.
    R::IDirect3DSurface9* s = AsSurface(surface);
    return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::UnlockRect(Surface surface) {
    R::IDirect3DSurface9* s = AsSurface(surface);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

void Dx9LayerDevice::ReleaseSurface(Surface surface) {
    // Gives back one reference, and ignores null, so callers can release without a test.
    if (R::IDirect3DSurface9* s = AsSurface(surface)) s->Release();
}

// ---- Textures: handed out as their layer base texture; targets and depth surfaces -------

namespace {

// Texture handles go out as base textures, while shaders and buffers go out as D3D9Resource. Each
// must come back through the type it left as, so ReleaseTexture and ReleaseHandle are not
// interchangeable.
R::IDirect3DBaseTexture9* AsTexture(void* texture) {
    return static_cast<R::IDirect3DBaseTexture9*>(texture);
}

// The texture as its own kind; null for another kind or none.
template <typename T> T* AsKind(void* texture, R::D3DRESOURCETYPE type) {
    // The type is read before the cast down, so a cube passed where a 2D texture is expected gives
    // null and the caller answers an error.
    R::IDirect3DBaseTexture9* base = AsTexture(texture);
    return base && base->GetType() == type ? static_cast<T*>(base) : nullptr;
}

// Runs a texture creation and hands the texture out (null when it failed).
template <typename T, typename Create>
HRESULT HandOutTexture(R::IDirect3DDevice9* device, void** handle, Create create) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    // Works like HandOut, except that the result is turned into a base texture, the type AsTexture
    // expects back.
    T* made = nullptr;
    const HRESULT result = create(device, &made);
    *handle = static_cast<R::IDirect3DBaseTexture9*>(made);
    return result;
}

}  // namespace

HRESULT Dx9LayerDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, void** texture) {
    // The three null-ended creations differ only in the type and the function inside;
    // HandOutTexture holds the shared handling of null handles and a missing device.
    return HandOutTexture<R::IDirect3DTexture9>(
        m_device, texture, [&](R::IDirect3DDevice9* device, R::IDirect3DTexture9** made) {
            return device->CreateTexture(width, height, levels, usage, format, pool, made, nullptr);
        });
}

HRESULT Dx9LayerDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                          D3DPOOL pool, void** texture) {
    return HandOutTexture<R::IDirect3DCubeTexture9>(
        m_device, texture, [&](R::IDirect3DDevice9* device, R::IDirect3DCubeTexture9** made) {
            return device->CreateCubeTexture(edge, levels, usage, format, pool, made, nullptr);
        });
}

HRESULT Dx9LayerDevice::D3DXCreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                          D3DFORMAT format, D3DPOOL pool, void** texture) {
    // Calls the D3DX function, which takes the device as an argument, in place of the device's own
    // method.
    return HandOutTexture<R::IDirect3DTexture9>(
        m_device, texture, [&](R::IDirect3DDevice9* device, R::IDirect3DTexture9** made) {
            return R::D3DXCreateTexture(device, width, height, levels, usage, format, pool, made);
        });
}

HRESULT Dx9LayerDevice::D3DXCreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                                DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                void** texture) {
    return HandOutTexture<R::IDirect3DVolumeTexture9>(
        m_device, texture, [&](R::IDirect3DDevice9* device, R::IDirect3DVolumeTexture9** made) {
            return R::D3DXCreateVolumeTexture(device, width, height, depth, levels, usage, format,
                                              pool, made);
        });
}

DWORD Dx9LayerDevice::GetLevelCount(void* texture) {
    R::IDirect3DBaseTexture9* base = AsTexture(texture);
    // No texture counts as no levels.
    return base ? base->GetLevelCount() : 0;
}

HRESULT Dx9LayerDevice::GetSurfaceLevel(void* texture, UINT level, Surface* surface) {
    // Cleared before the checks, so the caller finds null after a refusal and cannot go on with an
    // older surface.
    if (surface) *surface = nullptr;
    auto* t = AsKind<R::IDirect3DTexture9>(texture, R::D3DRTYPE_TEXTURE);
    if (!t || !surface) return D3DERR_INVALIDCALL;
    R::IDirect3DSurface9* got = nullptr;
    const HRESULT result = t->GetSurfaceLevel(level, &got);
    *surface = got;
    return result;
}

HRESULT Dx9LayerDevice::GetCubeMapSurface(void* texture, DWORD face, UINT level, Surface* surface) {
    if (surface) *surface = nullptr;
    auto* t = AsKind<R::IDirect3DCubeTexture9>(texture, R::D3DRTYPE_CUBETEXTURE);
    // The faces are 0 to 5 in the order +X, -X, +Y, -Y, +Z, -Z; a larger number is refused before
    // it becomes a face of the layer.
    if (!t || !surface || face > 5) return D3DERR_INVALIDCALL;
    R::IDirect3DSurface9* got = nullptr;
    const HRESULT result = t->GetCubeMapSurface(R::D3DCUBEMAP_FACES(face), level, &got);
    *surface = got;
    return result;
}

HRESULT Dx9LayerDevice::LockTextureRect(void* texture, UINT level, D3DLOCKED_RECT* locked,
                                        DWORD flags) {
    // Accepts 2D textures only and locks the whole level, as no rectangle is passed. Each lock
    // needs its UnlockTextureRect with the same level.
    auto* t = AsKind<R::IDirect3DTexture9>(texture, R::D3DRTYPE_TEXTURE);
    return t ? t->LockRect(level, locked, nullptr, flags) : D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::UnlockTextureRect(void* texture, UINT level) {
    auto* t = AsKind<R::IDirect3DTexture9>(texture, R::D3DRTYPE_TEXTURE);
    return t ? t->UnlockRect(level) : D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::LockBox(void* texture, UINT level, D3DLOCKED_BOX* locked, DWORD flags) {
    // The counterpart for volume textures, where the lock covers all slices of the level;
    // UnlockBox ends it.
    auto* t = AsKind<R::IDirect3DVolumeTexture9>(texture, R::D3DRTYPE_VOLUMETEXTURE);
    return t ? t->LockBox(level, locked, nullptr, flags) : D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::UnlockBox(void* texture, UINT level) {
    auto* t = AsKind<R::IDirect3DVolumeTexture9>(texture, R::D3DRTYPE_VOLUMETEXTURE);
    return t ? t->UnlockBox(level) : D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::AddDirtyRect(void* texture, DWORD face) {
    // Marks the whole image as changed. A 2D texture ignores `face`, a cube needs one from 0 to 5,
    // and a volume texture passes both tests and is refused.
    if (auto* t = AsKind<R::IDirect3DTexture9>(texture, R::D3DRTYPE_TEXTURE))
        return t->AddDirtyRect(nullptr);
    if (auto* t = AsKind<R::IDirect3DCubeTexture9>(texture, R::D3DRTYPE_CUBETEXTURE))
        return face <= 5 ? t->AddDirtyRect(R::D3DCUBEMAP_FACES(face), nullptr) : D3DERR_INVALIDCALL;
    return D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::GenerateMipSubLevels(void* texture) {
    R::IDirect3DBaseTexture9* base = AsTexture(texture);
    // Works for each kind of texture, as the call belongs to the shared base.
    return base ? base->GenerateMipSubLevels() : D3DERR_INVALIDCALL;
}

DWORD Dx9LayerDevice::SetLOD(void*, DWORD) {
    // Every level of the layer's textures stays in memory: there is no level to bring back.
    return 0;
}

void Dx9LayerDevice::ReleaseTexture(void* texture) {
    // Has to be used for textures of all kinds; ReleaseHandle would cast the pointer through
    // another type.
    if (R::IDirect3DBaseTexture9* base = AsTexture(texture)) base->Release();
}

HRESULT Dx9LayerDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                  DWORD multiSample, DWORD quality, BOOL discard,
                                                  Surface* surface) {
    if (!m_device || !surface) return NoDevice();
    // The local starts null, so a failed creation hands out null along with its error.
    R::IDirect3DSurface9* created = nullptr;
    const HRESULT result = m_device->CreateDepthStencilSurface(width, height, format,
                                                               R::D3DMULTISAMPLE_TYPE(multiSample),
                                                               quality, discard, &created, nullptr);
    *surface = created;
    return result;
}

HRESULT Dx9LayerDevice::SetRenderTarget(DWORD index, Surface surface) {
    // A null surface goes through to the layer; Direct3D 9 uses that to switch off a target other
    // than the first.
    return m_device ? m_device->SetRenderTarget(index, AsSurface(surface)) : NoDevice();
}

HRESULT Dx9LayerDevice::GetDepthStencilSurface(Surface* surface) {
    if (!m_device || !surface) return NoDevice();
    // Direct3D 9 answers with an error when no depth surface is set. The caller then gets null,
    // which can be passed to SetDepthStencilSurface later to restore that state.
    R::IDirect3DSurface9* got = nullptr;
    const HRESULT result = m_device->GetDepthStencilSurface(&got);
    *surface = got;
    return result;
}

HRESULT Dx9LayerDevice::SetDepthStencilSurface(Surface surface) {
    // Null is a proper value here: it leaves the device without a depth surface.
    return m_device ? m_device->SetDepthStencilSurface(AsSurface(surface)) : NoDevice();
}

HRESULT Dx9LayerDevice::GetSurfaceDesc(Surface surface, UINT* width, UINT* height,
                                       D3DFORMAT* format) {
    R::IDirect3DSurface9* s = AsSurface(surface);
    // All three outputs are required, and none is written when one is missing. No device is
    // needed, since the surface knows its own size.
    if (!s || !width || !height || !format) return D3DERR_INVALIDCALL;
    *width = s->GetWidth();
    *height = s->GetHeight();
    *format = s->GetFormat();
    return D3D_OK;
}

// ---- Shaders, buffers and declarations: handed out as their layer resources ---------

HRESULT Dx9LayerDevice::AssembleShader(const std::string& text, std::vector<DWORD>* code,
                                       std::string* messages) {
    // Both outputs are emptied before anything can fail, so old code or messages do not survive a
    // refused call.
    if (code) code->clear();
    if (messages) messages->clear();
    // The assembler takes the length as a UINT, so a longer text is refused and not cut off.
    // `messages` may be null, `code` may not.
    if (!code || text.size() > UINT(~0u)) return D3DERR_INVALIDCALL;
    // The assembler may fill either buffer or both, for example warnings beside good code. Each is
    // tested and released on its own, whatever the result says.
    R::ID3DXBuffer* shader = nullptr;
    R::ID3DXBuffer* errors = nullptr;
    const HRESULT result = R::D3DXAssembleShader(text.data(), UINT(text.size()), nullptr, nullptr,
                                                 0, &shader, &errors);
    if (errors) {
        // The messages come zero-terminated.
        const char* bytes = static_cast<const char*>(errors->GetBufferPointer());
        // The search for the end stops at the buffer's size, so a missing zero does not lead past
        // it, and the zero itself stays out of the string.
        if (messages) *messages = std::string(bytes, ::strnlen(bytes, errors->GetBufferSize()));
        errors->Release();
    }
    if (shader) {
        const auto* tokens = static_cast<const DWORD*>(shader->GetBufferPointer());
        // The size is in bytes and the code in four-byte tokens: 40 bytes make 10 tokens. They are
        // copied out because the buffer is released next.
        code->assign(tokens, tokens + shader->GetBufferSize() / sizeof(DWORD));
        shader->Release();
    }
    return result;
}

HRESULT Dx9LayerDevice::CreateVertexShader(const DWORD* code, void** shader) {
    // No length goes along: Direct3D 9 shader code ends with an end token, so `code` must be a
    // complete stream such as AssembleShader gives.
    return HandOut<R::IDirect3DVertexShader9>(
        m_device, shader, [&](R::IDirect3DDevice9& device, R::IDirect3DVertexShader9** made) {
            return device.CreateVertexShader(code, made);
        });
}

HRESULT Dx9LayerDevice::CreatePixelShader(const DWORD* code, void** shader) {
    return HandOut<R::IDirect3DPixelShader9>(
        m_device, shader, [&](R::IDirect3DDevice9& device, R::IDirect3DPixelShader9** made) {
            return device.CreatePixelShader(code, made);
        });
}

// One release serves shaders, buffers and declarations, because all of them go out through HandOut
// as the same base type.
void Dx9LayerDevice::ReleaseShader(void* shader) { ReleaseHandle(shader); }

HRESULT Dx9LayerDevice::SetVertexShader(void* shader) {
    // A null handle stays null through the cast, and in Direct3D 9 that returns vertex work to the
    // fixed pipeline.
    return m_device ? m_device->SetVertexShader(As<R::IDirect3DVertexShader9>(shader)) : NoDevice();
}

HRESULT Dx9LayerDevice::SetPixelShader(void* shader) {
    return m_device ? m_device->SetPixelShader(As<R::IDirect3DPixelShader9>(shader)) : NoDevice();
}

HRESULT Dx9LayerDevice::SetVertexShaderConstantF(UINT first, const float* data, UINT count) {
    // Counts registers of four floats: first = 4 and count = 2 read 8 floats into registers 4 and
    // 5.
    return m_device ? m_device->SetVertexShaderConstantF(first, data, count) : NoDevice();
}

HRESULT Dx9LayerDevice::SetPixelShaderConstantF(UINT first, const float* data, UINT count) {
    return m_device ? m_device->SetPixelShaderConstantF(first, data, count) : NoDevice();
}

HRESULT Dx9LayerDevice::DrawPrimitive(DWORD type, UINT startVertex, UINT count) {
    // `count` is the number of primitives and not of vertices: 12 triangles read 36 vertices as a
    // list but 14 as a strip.
    return m_device ? m_device->DrawPrimitive(R::D3DPRIMITIVETYPE(type), startVertex, count)
                    : NoDevice();
}

HRESULT Dx9LayerDevice::DrawIndexedPrimitive(DWORD type, int baseVertex, UINT minIndex,
                                             UINT vertices, UINT startIndex, UINT count) {
    // The base vertex is added to each index. minIndex and `vertices` describe the range the
    // indices use before that addition, and startIndex counts indices and not bytes.
    return m_device ? m_device->DrawIndexedPrimitive(R::D3DPRIMITIVETYPE(type), baseVertex,
                                                     minIndex, vertices, startIndex, count)
                    : NoDevice();
}

HRESULT Dx9LayerDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          void** buffer) {
    // The length is in bytes, so 300 indices of 16 bits need 600.
    return HandOut<R::IDirect3DIndexBuffer9>(
        m_device, buffer, [&](R::IDirect3DDevice9& device, R::IDirect3DIndexBuffer9** made) {
            return device.CreateIndexBuffer(length, usage, format, pool, made, nullptr);
        });
}

HRESULT Dx9LayerDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           void** buffer) {
    // The length is in bytes. The fvf may be 0 when a vertex declaration describes the layout.
    return HandOut<R::IDirect3DVertexBuffer9>(
        m_device, buffer, [&](R::IDirect3DDevice9& device, R::IDirect3DVertexBuffer9** made) {
            return device.CreateVertexBuffer(length, usage, fvf, pool, made, nullptr);
        });
}

HRESULT Dx9LayerDevice::LockBuffer(void* buffer, UINT offset, UINT size, void** data, DWORD flags) {
    // Emptied first, so a failed lock does not leave an old address with the caller.
    if (data) *data = nullptr;
    // Index and vertex buffers share this base type, so one pair of lock functions serves both. A
    // shader handle would pass the cast unnoticed and must not be given.
    auto* storage = As<R::D3D9Buffer>(buffer);
    return storage ? storage->Lock(offset, size, data, flags) : D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::UnlockBuffer(void* buffer) {
    auto* storage = As<R::D3D9Buffer>(buffer);
    return storage ? storage->Unlock() : D3DERR_INVALIDCALL;
}

HRESULT Dx9LayerDevice::SetIndices(void* buffer) {
    // The buffer stays bound for later indexed draws until another one is set.
    return m_device ? m_device->SetIndices(As<R::IDirect3DIndexBuffer9>(buffer)) : NoDevice();
}

void Dx9LayerDevice::ReleaseBuffer(void* buffer) { ReleaseHandle(buffer); }

HRESULT Dx9LayerDevice::SetStreamSource(UINT stream, void* buffer, UINT offset, UINT stride) {
    // Offset and stride are in bytes. The stride must match the layout in force, set by SetFVF or
    // SetVertexDeclaration.
    return m_device ? m_device->SetStreamSource(stream, As<R::IDirect3DVertexBuffer9>(buffer),
                                                offset, stride)
                    : NoDevice();
}

HRESULT Dx9LayerDevice::CreateVertexDeclaration(const D3D9::D3DVERTEXELEMENT9* elements,
                                                void** declaration) {
    // The elements come without a count, so the array must close with Direct3D's end element.
    return HandOut<R::IDirect3DVertexDeclaration9>(
        m_device, declaration,
        [&](R::IDirect3DDevice9& device, R::IDirect3DVertexDeclaration9** made) {
            return device.CreateVertexDeclaration(elements, made);
        });
}

HRESULT Dx9LayerDevice::SetVertexDeclaration(void* declaration) {
    // Shares one slot with SetFVF in Direct3D 9: whichever was called last decides the vertex
    // layout.
    return m_device
               ? m_device->SetVertexDeclaration(As<R::IDirect3DVertexDeclaration9>(declaration))
               : NoDevice();
}

void Dx9LayerDevice::ReleaseVertexDeclaration(void* declaration) { ReleaseHandle(declaration); }

// ---- Helper and overlay drawing ---------------------------------------------------

HRESULT Dx9LayerDevice::SetFVF(DWORD fvf) { return m_device ? m_device->SetFVF(fvf) : NoDevice(); }

HRESULT Dx9LayerDevice::DrawPrimitiveUP(DWORD type, UINT count, const void* vertices, UINT stride) {
    // The vertices come straight from the caller's memory and not from a bound buffer. By the
    // rules of Direct3D 9 such a draw leaves stream 0 unset, so a buffer has to be bound again
    // before the next normal draw.
    if (!m_device) return NoDevice();
    return m_device->DrawPrimitiveUP(R::D3DPRIMITIVETYPE(type), count, vertices, stride);
}

HRESULT Dx9LayerDevice::DrawIndexedPrimitiveUP(DWORD type, UINT minIndex, UINT vertexCount,
                                               UINT count, const void* indices,
                                               D3DFORMAT indexFormat, const void* vertices,
                                               UINT stride) {
    // Reads indices from memory as well, so both the index buffer and stream 0 have to be set
    // again afterwards.
    if (!m_device) return NoDevice();
    return m_device->DrawIndexedPrimitiveUP(R::D3DPRIMITIVETYPE(type), minIndex, vertexCount, count,
                                            indices, indexFormat, vertices, stride);
}

void* Dx9LayerDevice::GetVertexShader() {
    // Goes out as the same kind of handle the creation gave, so a caller can keep it, draw with
    // another shader and set it back with SetVertexShader.
    return m_device ? Handle(m_device->GetVertexShader()) : nullptr;
}

void* Dx9LayerDevice::GetPixelShader() {
    // Null stands both for no shader set and for no device.
    return m_device ? Handle(m_device->GetPixelShader()) : nullptr;
}

}  // namespace QOR::Dx9

// ---- Images into the back buffer ---------------------------------------------------------

namespace QOR::Dx9 {

HRESULT Dx9LayerDevice::GetBackBuffer(Surface* surface) {
    if (!m_device || !surface) return NoDevice();
    // Gets the first back buffer of the first swap chain. It follows the same pattern as
    // GetRenderTarget: a typed local, null on failure, then out as a handle.
    R::IDirect3DSurface9* back = nullptr;
    const HRESULT result = m_device->GetBackBuffer(0, 0, 0, &back);
    *surface = back;
    return result;
}

HRESULT Dx9LayerDevice::D3DXLoadSurfaceFromMemory(Surface target, const RECT* targetRect,
                                                  const void* source, D3DFORMAT sourceFormat,
                                                  UINT sourcePitch, const RECT* sourceRect,
                                                  DWORD filter, D3DCOLOR colorKey) {
    // The device is only tested for and not passed on, because the D3DX function works from the
    // target surface.
    if (!m_device) return NoDevice();
    // The two nulls are the palettes, which only indexed colour formats need. The pitch is the
    // byte length of a source row, and a colour key of 0 switches keying off.
    return R::D3DXLoadSurfaceFromMemory(AsSurface(target), nullptr, targetRect, source,
                                        sourceFormat, sourcePitch, nullptr, sourceRect, filter,
                                        colorKey);
}

}  // namespace QOR::Dx9
