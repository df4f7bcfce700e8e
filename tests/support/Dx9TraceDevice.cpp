/*
 * Answers Direct3D 9 calls from plain memory and writes them down as text lines, so a test can
 * compare what a renderer asked for. Calls that leave a trace go through Note, which appends the
 * line and decides whether the call is to fail; the methods then check arguments and update small
 * tables of states, surfaces, textures, buffers and shaders. Handles given to callers are the
 * addresses of the table entries, so later calls find an entry by address. Objects must be created
 * before use, and a released handle is no longer found. Drawing calls are recorded without
 * producing pixels, while surface copies and loads do move bytes.
 */
#include "support/Dx9TraceDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace QOR::Dx9 {

namespace {

// Widening to long long keeps a 32-bit unsigned value positive in the text: 0xFFFFFFFF gives
// 4294967295, not -1. The comma depends on text being non-empty, which works because to_string
// yields at least one character; {3,0,7} becomes "3,0,7".
std::string Join(std::initializer_list<long long> values) {
    std::string text;
    for (long long value : values) {
        if (!text.empty()) text += ',';
        text += std::to_string(value);
    }
    return text;
}

// The %g form drops trailing zeros and keeps six significant digits, so 1.0f is recorded as "1"
// and 0.5f as "0.5". Expected lines in tests must use the same spelling.
std::string Float(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(value));
    return buffer;
}

// Gives the edges in the order left, top, right, bottom, not as a width and height: a 100 × 50
// area at (10,20) reads "[10,20,110,70]".
std::string Rect(const RECT* rect) {
    if (!rect) return "null";
    std::string text(1, '[');
    text += Join({rect->left, rect->top, rect->right, rect->bottom});
    text.push_back(']');
    return text;
}

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

}  // namespace

// Describes a capable adapter as the starting point. AdapterCaps answers both GetAdapterCaps and
// GetDeviceCaps, so a change to it before the renderer is made shows in both.
Dx9TraceDevice::Dx9TraceDevice() {
    Caps& c = AdapterCaps;
    c.DevCaps = D3D9::D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.Caps2 = CAPS2_CANAUTOGENMIPMAP | CAPS2_CANMANAGERESOURCE | CAPS2_DYNAMICTEXTURES;
    c.Caps3 = CAPS3_COPY_TO_VIDMEM | CAPS3_COPY_TO_SYSTEMMEM;
    c.TextureCaps = PTEXTURECAPS_CUBEMAP | PTEXTURECAPS_MIPCUBEMAP | PTEXTURECAPS_MIPMAP |
                    PTEXTURECAPS_PROJECTED;
    c.TextureAddressCaps = PTADDRESSCAPS_BORDER | PTADDRESSCAPS_INDEPENDENTUV;
    c.TextureFilterCaps = PTFILTERCAPS_MAGFANISOTROPIC;
    c.LineCaps = LINECAPS_ZTEST | LINECAPS_BLEND | LINECAPS_ANTIALIAS;
    c.RasterCaps = PRASTERCAPS_DEPTHBIAS | PRASTERCAPS_SLOPESCALEDEPTHBIAS;
    c.StencilCaps = D3D9::D3DSTENCILCAPS_KEEP | D3D9::D3DSTENCILCAPS_ZERO;
    c.MaxTextureWidth = c.MaxTextureHeight = 8192;
    c.MaxAnisotropy = 16;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxSimultaneousTextures = 8;
    c.MaxTextureBlendStages = 8;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    // Both version words follow the layout that AssembleShader builds: 0xFFFE or 0xFFFF on top for
    // vertex or pixel, then the major version in the second-lowest byte and the minor version in
    // the lowest, here 3 and 0.
    c.VertexShaderVersion = 0xFFFE0300;
    c.PixelShaderVersion = 0xFFFF0300;
    Identifier.Driver = "trace";
    Identifier.Description = "Trace Device";
    // The four 16-bit parts are 1, 2, 3 and 4 from the top down. As they all differ, code that
    // splits the number in the wrong order gives a visibly different version.
    Identifier.DriverVersion = 0x0001000200030004LL;
    Identifier.VendorId = 0x1234;
    // GetState answers 0 for a state that was never set, so a state that starts as something else
    // needs an entry here.
    m_renderStates[D3D9::D3DRS_ZENABLE] = 1;
}

// The pixels come tightly packed at four bytes each, while the surface keeps its own row pitch, so
// they are copied row by row. The old contents are dropped and the new ones start as zeros.
void Dx9TraceDevice::SetBackBuffer(UINT width, UINT height,
                                   const std::vector<std::uint8_t>& pixels) {
    m_backBuffer.Width = width;
    m_backBuffer.Height = height;
    m_backBuffer.Bytes.assign(std::size_t(m_backBuffer.Pitch()) * height, 0);
    for (UINT row = 0; row < height; ++row) {
        const std::size_t from = std::size_t(row) * width * 4;
        // Stops at the first row the input cannot fill completely; that row and those below stay
        // zero. For a 2 × 2 buffer and 12 bytes, row 0 needs bytes 0 to 7 and is copied, but row 1
        // would end at 16.
        if (from + width * 4 > pixels.size()) break;
        std::memcpy(&m_backBuffer.Bytes[std::size_t(row) * m_backBuffer.Pitch()], &pixels[from],
                    width * 4);
    }
}

// Hands over the lines recorded so far and leaves an empty list, so the next call returns just
// what happened in between. CallCount is not touched and goes on counting.
std::vector<std::string> Dx9TraceDevice::Take() { return std::exchange(Calls, {}); }

// The line has the form "call(arguments)". Turning Recording off silences the line alone: the call
// still counts and can still be made to fail. Failure is looked up by the exact name, so an entry
// in FailingCalls must match the text passed here.
HRESULT Dx9TraceDevice::Note(const char* call, const std::string& arguments) {
    ++CallCount;
    if (Recording) {
        std::string line(call);
        line.push_back('(');
        line.append(arguments);
        line.push_back(')');
        Calls.push_back(std::move(line));
    }
    return FailingCalls.count(call) ? FailResult : D3D_OK;
}

// The entry's address becomes the caller's handle, so the container must not move its elements
// when others are added or removed. The bytes start as zeros, and the surface lives until
// ReleaseSurface removes it.
Dx9TraceDevice::TraceSurface* Dx9TraceDevice::Make(UINT width, UINT height) {
    TraceSurface& surface = m_surfaces.emplace_back();
    surface.Width = width;
    surface.Height = height;
    surface.Bytes.assign(std::size_t(surface.Pitch()) * height, 0);
    return &surface;
}

// Compares addresses without reading through the handle, so null or a pointer that was never
// handed out gives null instead of a bad access. The search covers the two built-in surfaces, the
// free-standing ones and then the levels owned by textures.
Dx9TraceDevice::TraceSurface* Dx9TraceDevice::Find(Surface surface) {
    if (surface == &m_backBuffer) return &m_backBuffer;
    if (surface == &m_autoDepth) return &m_autoDepth;
    for (TraceSurface& s : m_surfaces) {
        if (&s == surface) return &s;
    }
    for (auto& entry : m_textures) {
        for (TraceSurface& s : entry.second->Surfaces) {
            if (&s == surface) return &s;
        }
    }
    return nullptr;
}

// Tells surfaces owned by a texture from free-standing ones. ReleaseSurface and
// GetDepthStencilSurface need this because handles to levels are counted, not stored separately.
bool Dx9TraceDevice::IsLevelSurface(Surface surface) const {
    for (const auto& entry : m_textures) {
        for (const TraceSurface& s : entry.second->Surfaces) {
            if (&s == surface) return true;
        }
    }
    return false;
}

HRESULT Dx9TraceDevice::CreateObject(UINT sdkVersion) {
    const HRESULT result = Note("CreateObject", Join({sdkVersion}));
    // The object exists only if the call was not made to fail and the version matches the header's
    // D3D_SDK_VERSION. Either problem is reported as D3DERR_NOTAVAILABLE, so the configured
    // FailResult does not come through here.
    m_object = SUCCEEDED(result) && sdkVersion == D3D_SDK_VERSION;
    return m_object ? D3D_OK : D3DERR_NOTAVAILABLE;
}

void Dx9TraceDevice::ReleaseObject() {
    Note("ReleaseObject", "");
    m_object = false;
}

HRESULT Dx9TraceDevice::GetAdapterCaps(Caps* caps) {
    const HRESULT result = Note("GetAdapterCaps", "");
    // On failure the caller's structure is left as it was, so its contents mean something only
    // after a success code.
    if (SUCCEEDED(result) && caps) *caps = AdapterCaps;
    return result;
}

HRESULT Dx9TraceDevice::GetAdapterIdentifier(AdapterIdentifier* identifier) {
    const HRESULT result = Note("GetAdapterIdentifier", "");
    if (SUCCEEDED(result) && identifier) *identifier = Identifier;
    return result;
}

HRESULT Dx9TraceDevice::CheckDeviceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
    const HRESULT result = Note("CheckDeviceFormat", Join({usage, type, format}));
    if (FAILED(result)) return result;
    // A format is accepted for one exact combination of usage, resource type and format. Listing a
    // format as a plain texture does not make it usable as a render target.
    if (AcceptAllFormats || Formats.count({usage, DWORD(type), DWORD(format)})) return D3D_OK;
    return D3DERR_NOTAVAILABLE;
}

HRESULT Dx9TraceDevice::CheckDeviceMultiSampleType(D3DFORMAT format, BOOL windowed, DWORD samples) {
    const HRESULT result = Note("CheckDeviceMultiSampleType", Join({format, windowed, samples}));
    if (FAILED(result)) return result;
    // The sample count alone decides; the format and windowed flag appear in the recorded line but
    // do not affect the answer.
    return Samples.count(samples) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The profile queries bypass Note, so they neither add a line nor change CallCount.
const char* Dx9TraceDevice::GetVertexShaderProfile() { return VertexProfile; }
const char* Dx9TraceDevice::GetPixelShaderProfile() { return PixelProfile; }

HRESULT Dx9TraceDevice::CreateDevice(DWORD behaviour, D3DPRESENT_PARAMETERS* params) {
    const HRESULT result =
        Note("CreateDevice", Join({behaviour, params ? params->BackBufferWidth : 0,
                                   params ? params->BackBufferHeight : 0,
                                   params ? DWORD(params->MultiSampleType) : 0u}));
    // Missing parameters are recorded as zeros and then refused. A requested failure takes
    // priority over that, so a test sees the code it configured.
    if (FAILED(result) || !params) return FAILED(result) ? result : D3DERR_INVALIDCALL;
    m_device = true;
    m_behaviour = behaviour;
    m_params = *params;
    // A new device starts with viewport and scissor covering the whole back buffer and a depth
    // range of 0 to 1. For 800 × 600 the scissor becomes {0,0,800,600}, whose last two numbers are
    // right and bottom edges, not a size.
    m_viewport = {0, 0, params->BackBufferWidth, params->BackBufferHeight, 0.0f, 1.0f};
    m_scissor = {0, 0, std::int32_t(params->BackBufferWidth),
                 std::int32_t(params->BackBufferHeight)};
    return D3D_OK;
}

void Dx9TraceDevice::ReleaseDevice() {
    Note("ReleaseDevice", "");
    m_device = false;
}

HRESULT Dx9TraceDevice::GetDeviceCaps(Caps* caps) {
    const HRESULT result = Note("GetDeviceCaps", "");
    if (SUCCEEDED(result) && caps) *caps = AdapterCaps;
    return result;
}

// Plays back a script of results: each call takes one entry from the front, and an empty queue
// means D3D_OK. A queue of "lost" and then "not reset" thus reports those two states once each
// before the device is well again. The result of Note is ignored, so FailingCalls has no effect
// here.
HRESULT Dx9TraceDevice::TestCooperativeLevel() {
    Note("TestCooperativeLevel", "");
    if (CooperativeLevels.empty()) return D3D_OK;
    const HRESULT result = CooperativeLevels.front();
    CooperativeLevels.pop_front();
    return result;
}

// The outcome comes from ResetResult rather than FailingCalls. The new parameters are kept only on
// success; after a failed reset m_params still holds the previous ones.
HRESULT Dx9TraceDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    Note("Reset", params ? Join({params->BackBufferWidth, params->BackBufferHeight,
                                 params->MultiSampleType, params->Flags})
                         : "null");
    if (SUCCEEDED(ResetResult) && params) m_params = *params;
    return ResetResult;
}

HRESULT Dx9TraceDevice::Present(const RECT* source, const RECT* destination, HWND window,
                                const std::vector<RECT>& dirty) {
    // The dirty rectangles are written one after another without a separator, as in
    // "[0,0,8,8][16,0,24,8]". An empty list is written as "none", so the last argument is never
    // blank.
    std::string region;
    for (const RECT& r : dirty) region += Rect(&r);
    return Note("Present", Rect(source) + "," + Rect(destination) + "," +
                               (window ? "window" : "null") + "," +
                               (dirty.empty() ? "none" : region));
}

HRESULT Dx9TraceDevice::BeginScene() { return Note("BeginScene", ""); }
HRESULT Dx9TraceDevice::EndScene() { return Note("EndScene", ""); }

HRESULT Dx9TraceDevice::SetRenderState(DWORD state, DWORD value) {
    // The value is stored before the call is noted, so it is kept even when the call is made to
    // fail.
    m_renderStates[state] = value;
    return Note("SetRenderState", Join({state, value}));
}

HRESULT Dx9TraceDevice::GetRenderState(DWORD state, DWORD* value) {
    const HRESULT result = Note("GetRenderState", Join({state}));
    // The value is written whatever the result, and a state that was never set reads as 0.
    if (value) *value = GetState(state);
    return result;
}

DWORD Dx9TraceDevice::GetState(DWORD state) const {
    const auto found = m_renderStates.find(state);
    return found == m_renderStates.end() ? 0 : found->second;
}

HRESULT Dx9TraceDevice::SetSamplerState(DWORD sampler, DWORD type, DWORD value) {
    return Note("SetSamplerState", Join({sampler, type, value}));
}

HRESULT Dx9TraceDevice::SetTextureStageState(DWORD stage, DWORD type, DWORD value) {
    return Note("SetTextureStageState", Join({stage, type, value}));
}

HRESULT Dx9TraceDevice::SetTexture(DWORD sampler, void* texture) {
    // Handles are written as a word, not as an address, because addresses change from run to run
    // and would make the lines impossible to compare.
    return Note("SetTexture", std::to_string(sampler) + (texture ? ",texture" : ",null"));
}

HRESULT Dx9TraceDevice::SetViewport(const D3DVIEWPORT9* v) {
    // A null viewport is recorded and leaves the stored one in place, so GetViewport goes on
    // returning the last real one.
    if (!v) return Note("SetViewport", "null");
    m_viewport = *v;
    return Note("SetViewport", Join({v->X, v->Y, v->Width, v->Height}) + "," + Float(v->MinZ) +
                                   "," + Float(v->MaxZ));
}

HRESULT Dx9TraceDevice::GetViewport(D3DVIEWPORT9* viewport) {
    if (viewport) *viewport = m_viewport;
    return Note("GetViewport", "");
}

HRESULT Dx9TraceDevice::SetScissorRect(const RECT* rect) {
    if (rect) m_scissor = *rect;
    return Note("SetScissorRect", Rect(rect));
}

HRESULT Dx9TraceDevice::GetScissorRect(RECT* rect) {
    if (rect) *rect = m_scissor;
    return Note("GetScissorRect", "");
}

// The matrix is kept per state for GetTransform to return, while the line names just the state. To
// check the numbers, a test has to ask for the matrix.
HRESULT Dx9TraceDevice::SetTransform(DWORD state, const D3DMATRIX* matrix) {
    if (matrix) m_transforms[state] = *matrix;
    return Note("SetTransform", Join({state}));
}

D3DMATRIX Dx9TraceDevice::GetTransform(DWORD state) const {
    const auto found = m_transforms.find(state);
    // A transform that was never set reads as identity, not as zeros.
    return found == m_transforms.end() ? Identity() : found->second;
}

HRESULT Dx9TraceDevice::SetClipPlane(DWORD index, const float plane[4]) {
    return Note("SetClipPlane", std::to_string(index) + "," + Float(plane[0]) + "," +
                                    Float(plane[1]) + "," + Float(plane[2]) + "," +
                                    Float(plane[3]));
}

HRESULT Dx9TraceDevice::SetVertexShader(void* shader) {
    // Remembered so that GetVertexShader can return it, which lets code save and restore the
    // current shader. ReleaseShader clears it again if that shader goes away.
    m_vertexShader = shader;
    return Note("SetVertexShader", shader ? "shader" : "null");
}

HRESULT Dx9TraceDevice::SetPixelShader(void* shader) {
    m_pixelShader = shader;
    return Note("SetPixelShader", shader ? "shader" : "null");
}

HRESULT Dx9TraceDevice::SetVertexShaderConstantF(UINT first, const float* data, UINT count) {
    (void)data;
    // The line shows the first register and the register count but not the values, so two uploads
    // that differ only in data look the same.
    return Note("SetVertexShaderConstantF", Join({first, count}));
}

HRESULT Dx9TraceDevice::SetPixelShaderConstantF(UINT first, const float* data, UINT count) {
    (void)data;
    return Note("SetPixelShaderConstantF", Join({first, count}));
}

HRESULT Dx9TraceDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                              float z, DWORD stencil) {
    std::string text = std::to_string(count);
    // The rects test guards against a null array with a non-zero count. With one rectangle the
    // line starts "1,[0,0,10,10]," and is followed by flags, colour, depth and stencil.
    for (DWORD i = 0; rects && i < count; ++i) {
        text += ",[";
        text += Join({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
        text.push_back(']');
    }
    return Note("Clear",
                text + "," + Join({flags, color}) + "," + Float(z) + "," + std::to_string(stencil));
}

HRESULT Dx9TraceDevice::GetRenderTarget(DWORD index, Surface* surface) {
    const HRESULT result = Note("GetRenderTarget", Join({index}));
    // The call is noted before the argument check, so refused calls show up in the lines too. The
    // output is then cleared before the failure check, so that a caller who ignores the error
    // finds null instead of an old handle.
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (FAILED(result)) return result;
    // The back buffer is handed out as a copy that shares nothing, released like any other.
    TraceSurface* copy = Make(m_backBuffer.Width, m_backBuffer.Height);
    // This is a snapshot: later changes to the back buffer do not reach it. It is taken from the
    // back buffer whichever index is asked for.
    copy->Bytes = m_backBuffer.Bytes;
    *surface = copy;
    return D3D_OK;
}

HRESULT Dx9TraceDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                           DWORD multiSample, DWORD quality, BOOL lockable,
                                           Surface* surface) {
    // The format and sample settings are recorded but do not shape the surface: Make is given just
    // the width and height.
    const HRESULT result =
        Note("CreateRenderTarget", Join({width, height, format, multiSample, quality, lockable}));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = FAILED(result) ? nullptr : Make(width, height);
    return result;
}

HRESULT Dx9TraceDevice::StretchRect(Surface source, const RECT* sourceRect, Surface destination,
                                    const RECT* destinationRect, DWORD filter) {
    const HRESULT result = Note("StretchRect", Rect(sourceRect) + "," + Rect(destinationRect) +
                                                   "," + std::to_string(filter));
    if (FAILED(result)) return result;
    TraceSurface* from = Find(source);
    TraceSurface* to = Find(destination);
    if (!from || !to || !sourceRect) return D3DERR_INVALIDCALL;
    // Without scaling: the source rectangle lands at the destination's top-left corner.
    const std::int32_t width = sourceRect->right - sourceRect->left;
    const std::int32_t height = sourceRect->bottom - sourceRect->top;
    // Refuses an empty or reversed rectangle, one that leaves the source, and one larger than the
    // target. The sign checks come first so that right and bottom are positive when cast to
    // unsigned. The row copies below have no checks of their own and rely on this.
    if (sourceRect->left < 0 || sourceRect->top < 0 || width <= 0 || height <= 0 ||
        UINT(sourceRect->right) > from->Width || UINT(sourceRect->bottom) > from->Height ||
        UINT(width) > to->Width || UINT(height) > to->Height) {
        return D3DERR_INVALIDCALL;
    }
    // Rows are copied as raw bytes with no conversion, so both surfaces must have the same pixel
    // size.
    if (from->PixelBytes != to->PixelBytes) return D3DERR_INVALIDCALL;
    const std::size_t bytes = from->PixelBytes;
    for (std::int32_t row = 0; row < height; ++row) {
        // Each surface uses its own pitch, as their widths may differ. For a source rectangle
        // {10,20,110,70} with four-byte pixels, 50 rows of 400 bytes are read from row 20 on,
        // starting 40 bytes into each row, and land at row 0, byte 0.
        std::memcpy(&to->Bytes[std::size_t(row) * to->Pitch()],
                    &from->Bytes[std::size_t(row + sourceRect->top) * from->Pitch() +
                                 std::size_t(sourceRect->left) * bytes],
                    std::size_t(width) * bytes);
    }
    return D3D_OK;
}

HRESULT Dx9TraceDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DPOOL pool, Surface* surface) {
    const HRESULT result = Note("CreateOffscreenPlainSurface", Join({width, height, format, pool}));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = FAILED(result) ? nullptr : Make(width, height);
    return result;
}

HRESULT Dx9TraceDevice::GetRenderTargetData(Surface target, Surface destination) {
    const HRESULT result = Note("GetRenderTargetData", "");
    if (FAILED(result)) return result;
    TraceSurface* from = Find(target);
    TraceSurface* to = Find(destination);
    // Reading back needs a destination of exactly the same size; nothing is scaled or cropped. The
    // whole byte array is then copied at once.
    if (!from || !to || from->Width != to->Width || from->Height != to->Height) {
        return D3DERR_INVALIDCALL;
    }
    to->Bytes = from->Bytes;
    return D3D_OK;
}

HRESULT Dx9TraceDevice::LockRect(Surface surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                 DWORD flags) {
    const HRESULT result = Note("LockRect", Rect(rect) + "," + std::to_string(flags));
    if (FAILED(result)) return result;
    TraceSurface* s = Find(surface);
    // A surface can be locked once at a time; a second lock is refused until UnlockRect, which
    // exposes a missing unlock. The rectangle is recorded but not applied: pBits is the first byte
    // of the whole surface.
    if (!s || !locked || s->Locked) return D3DERR_INVALIDCALL;
    s->Locked = true;
    locked->Pitch = std::int32_t(s->Pitch());
    locked->pBits = s->Bytes.data();
    return D3D_OK;
}

HRESULT Dx9TraceDevice::UnlockRect(Surface surface) {
    const HRESULT result = Note("UnlockRect", "");
    TraceSurface* s = Find(surface);
    // Unlocking something that is not locked is an error. If the call is made to fail, the lock is
    // still dropped and the failure code returned.
    if (!s || !s->Locked) return D3DERR_INVALIDCALL;
    s->Locked = false;
    return result;
}

void Dx9TraceDevice::ReleaseSurface(Surface surface) {
    Note("ReleaseSurface", "");
    // A texture level belongs to its texture, so releasing the handle lowers the count and leaves
    // the bytes alone. A free-standing surface is destroyed. The back buffer and automatic depth
    // surface are in neither group, so releasing them changes nothing beyond the recorded line.
    if (IsLevelSurface(surface)) {
        --m_levelReferences;
        return;
    }
    m_surfaces.remove_if([surface](const TraceSurface& s) { return &s == surface; });
}

// ---- Textures and targets ------------------------------------------------------------

namespace {

// Gives the bytes per pixel used to size the levels. The half-float format has four channels of
// two bytes, so 8; the full-float one has four of four, so 16. Formats not listed count as 4.
UINT BytesOf(D3DFORMAT format) {
    switch (format) {
        case D3D9::D3DFMT_A8:
        case D3D9::D3DFMT_L8:
            return 1;
        case D3D9::D3DFMT_D16:
            return 2;
        case D3D9::D3DFMT_A16B16G16R16F:
            return 8;
        case D3D9::D3DFMT_A32B32G32R32F:
            return 16;
        default:
            return 4;
    }
}

// Counts the levels down to 1 × 1 × 1, led by the largest side, with odd sizes rounded down. A
// side of 8 gives 8, 4, 2, 1 and so 4 levels; a side of 5 gives 5, 2, 1 and so 3.
UINT FullChain(UINT width, UINT height, UINT depth) {
    UINT largest = std::max({width, height, depth, 1u}), levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

}  // namespace

// Levels are stored face by face, the order in which MakeTexture adds them, and the two must stay
// in step. In a cube map with 4 levels, face 2 level 1 is entry 2 * 4 + 1 = 9. A face or level out
// of range gives null.
Dx9TraceDevice::TraceSurface* Dx9TraceDevice::TraceTexture::Level(UINT face, UINT level) {
    if (face >= Faces || level >= Info.Levels) return nullptr;
    auto it = Surfaces.begin();
    std::advance(it, face * Info.Levels + level);
    return &*it;
}

// Shared by all texture creation calls: the caller supplies the name and arguments for the line
// and a description of the texture. All checks come before anything is stored, so a refused call
// leaves no texture behind and sets the output to null, if there is one.
HRESULT Dx9TraceDevice::MakeTexture(const char* call, const std::string& arguments,
                                    const TextureInfo& info, void** texture) {
    const HRESULT result = Note(call, arguments);
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (FAILED(result)) return result;
    if (info.Width == 0 || info.Height == 0 || info.Depth == 0) return D3DERR_INVALIDCALL;
    auto made = std::make_unique<TraceTexture>();
    made->Info = info;
    const UINT full = FullChain(info.Width, info.Height, info.Depth);
    UINT& levels = made->Info.Levels;
    // With automatic mipmaps only the top level can be reached, so one is stored. Otherwise 0
    // means the full chain and too large a count is cut to it. For 256 × 64 the full chain is 9:
    // asking for 0 or 20 gives 9, and asking for 3 gives 3.
    levels = (info.Usage & D3D9::D3DUSAGE_AUTOGENMIPMAP) ? 1
             : levels == 0 || levels > full              ? full
                                                         : levels;
    made->Faces = info.Type == D3D9::D3DRTYPE_CUBETEXTURE ? 6 : 1;
    for (UINT face = 0; face < made->Faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            TraceSurface& surface = made->Surfaces.emplace_back();
            surface.Width = std::max(info.Width >> level, 1u);
            // The slices of a volume are stacked in one tall surface, so the height is rows times
            // slices. Level 1 of a 16 × 8 × 4 volume is 8 wide and 4 * 2 = 8 rows high. Halving
            // stops at 1, as a long side can have more levels than a short one.
            surface.Height = std::max(info.Height >> level, 1u) * std::max(info.Depth >> level, 1u);
            surface.PixelBytes = BytesOf(info.Format);
            surface.Bytes.assign(std::size_t(surface.Pitch()) * surface.Height, 0);
        }
    }
    *texture = made.get();
    LastTexture = made.get();
    // From here the table owns the texture, and its address is both key and handle. The raw
    // pointers are taken beforehand because made is empty after the move.
    m_textures[made.get()] = std::move(made);
    return result;
}

Dx9TraceDevice::TraceTexture* Dx9TraceDevice::FindTraceTexture(void* texture) {
    const auto found = m_textures.find(texture);
    return found == m_textures.end() ? nullptr : found->second.get();
}

const Dx9TraceDevice::TextureInfo* Dx9TraceDevice::FindTexture(void* texture) const {
    const auto found = m_textures.find(texture);
    return found == m_textures.end() ? nullptr : &found->second->Info;
}

// Returns the pixels without the padding at the end of each row, so tests can compare against
// tight arrays. The slices of a volume level follow one another. An unknown texture, face or level
// gives an empty vector.
std::vector<std::uint8_t> Dx9TraceDevice::LevelBytes(void* texture, UINT face, UINT level) const {
    const auto found = m_textures.find(texture);
    if (found == m_textures.end()) return {};
    const TraceSurface* surface = found->second->Level(face, level);
    if (!surface) return {};
    std::vector<std::uint8_t> bytes;
    const std::size_t row = std::size_t(surface->Width) * surface->PixelBytes;
    for (UINT y = 0; y < surface->Height; ++y) {
        const auto* from = &surface->Bytes[std::size_t(y) * surface->Pitch()];
        bytes.insert(bytes.end(), from, from + row);
    }
    return bytes;
}

HRESULT Dx9TraceDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, void** texture) {
    return MakeTexture("CreateTexture", Join({width, height, levels, usage, format, pool}),
                       {D3D9::D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool},
                       texture);
}

HRESULT Dx9TraceDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                          D3DPOOL pool, void** texture) {
    return MakeTexture("CreateCubeTexture", Join({edge, levels, usage, format, pool}),
                       {D3D9::D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, pool},
                       texture);
}

// Behaves like CreateTexture and differs only in the recorded name, which is how a test can tell
// which of the two calls was used.
HRESULT Dx9TraceDevice::D3DXCreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                          D3DFORMAT format, D3DPOOL pool, void** texture) {
    return MakeTexture("D3DXCreateTexture", Join({width, height, levels, usage, format, pool}),
                       {D3D9::D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool},
                       texture);
}

HRESULT Dx9TraceDevice::D3DXCreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                                DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                void** texture) {
    return MakeTexture(
        "D3DXCreateVolumeTexture", Join({width, height, depth, levels, usage, format, pool}),
        {D3D9::D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool}, texture);
}

DWORD Dx9TraceDevice::GetLevelCount(void* texture) {
    Note("GetLevelCount", "");
    const TraceTexture* t = FindTraceTexture(texture);
    // Reports the count MakeTexture settled on, not the one requested: 0 at creation reads back as
    // the full chain, and automatic mipmaps as 1. An unknown texture gives 0.
    return t ? t->Info.Levels : 0;
}

HRESULT Dx9TraceDevice::GetSurfaceLevel(void* texture, UINT level, Surface* surface) {
    return GetCubeMapSurface(texture, 0, level, surface);
}

HRESULT Dx9TraceDevice::GetCubeMapSurface(void* texture, DWORD face, UINT level, Surface* surface) {
    TraceTexture* t = FindTraceTexture(texture);
    const bool cube = t && t->Info.Type == D3D9::D3DRTYPE_CUBETEXTURE;
    // GetSurfaceLevel also lands here with face 0, so the texture's own type picks the recorded
    // name. The same name is looked up in FailingCalls, so a cube map level fails under
    // "GetCubeMapSurface" even if it was requested through GetSurfaceLevel.
    const HRESULT result = cube ? Note("GetCubeMapSurface", Join({face, level}))
                                : Note("GetSurfaceLevel", Join({level}));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (FAILED(result)) return result;
    // Volume textures have no level surfaces to hand out; they are reached through LockBox
    // instead.
    TraceSurface* s =
        t && t->Info.Type != D3D9::D3DRTYPE_VOLUMETEXTURE ? t->Level(face, level) : nullptr;
    if (!s) return D3DERR_INVALIDCALL;
    // Counts handles given out for levels. ReleaseSurface takes one off again, so a count above
    // zero means that some handle is still held.
    ++m_levelReferences;
    *surface = s;
    return result;
}

// Common part of LockTextureRect and LockBox. The type must match, so a volume cannot be locked as
// a flat texture or the other way round. Null covers a wrong type, an unknown texture, a missing
// level and one that is already locked.
Dx9TraceDevice::TraceSurface* Dx9TraceDevice::LockLevel(void* texture, UINT level,
                                                        D3DRESOURCETYPE type) {
    TraceTexture* t = FindTraceTexture(texture);
    TraceSurface* s = t && t->Info.Type == type ? t->Level(0, level) : nullptr;
    if (!s || s->Locked) return nullptr;
    s->Locked = true;
    return s;
}

HRESULT Dx9TraceDevice::UnlockLevel(const char* call, void* texture, UINT level) {
    const HRESULT result = Note(call, Join({level}));
    TraceTexture* t = FindTraceTexture(texture);
    TraceSurface* s = t ? t->Level(0, level) : nullptr;
    if (!s || !s->Locked) return D3DERR_INVALIDCALL;
    s->Locked = false;
    return result;
}

HRESULT Dx9TraceDevice::LockTextureRect(void* texture, UINT level, D3DLOCKED_RECT* locked,
                                        DWORD flags) {
    const HRESULT result = Note("LockTextureRect", Join({level, flags}));
    if (FAILED(result)) return result;
    TraceSurface* s = locked ? LockLevel(texture, level, D3D9::D3DRTYPE_TEXTURE) : nullptr;
    if (!s) return D3DERR_INVALIDCALL;
    locked->Pitch = std::int32_t(s->Pitch());
    locked->pBits = s->Bytes.data();
    return result;
}

HRESULT Dx9TraceDevice::UnlockTextureRect(void* texture, UINT level) {
    return UnlockLevel("UnlockTextureRect", texture, level);
}

HRESULT Dx9TraceDevice::LockBox(void* texture, UINT level, D3DLOCKED_BOX* locked, DWORD flags) {
    const HRESULT result = Note("LockBox", Join({level, flags}));
    if (FAILED(result)) return result;
    TraceSurface* s = locked ? LockLevel(texture, level, D3D9::D3DRTYPE_VOLUMETEXTURE) : nullptr;
    if (!s) return D3DERR_INVALIDCALL;
    // The rows of a single slice are worked out from the texture's height, because the surface
    // height already includes all slices. With height 8 and depth 4, level 1 has 4 rows per slice,
    // so SlicePitch is 4 times the row pitch. The lookup cannot give null here, as LockLevel has
    // just found the texture.
    const UINT rows = std::max(FindTraceTexture(texture)->Info.Height >> level, 1u);
    locked->RowPitch = std::int32_t(s->Pitch());
    locked->SlicePitch = std::int32_t(s->Pitch() * rows);
    locked->pBits = s->Bytes.data();
    return result;
}

HRESULT Dx9TraceDevice::UnlockBox(void* texture, UINT level) {
    return UnlockLevel("UnlockBox", texture, level);
}

HRESULT Dx9TraceDevice::AddDirtyRect(void* texture, DWORD face) {
    const HRESULT result = Note("AddDirtyRect", Join({face}));
    // The call is recorded even for an unknown handle, but then it is refused, which reveals use
    // of a texture after its release.
    return FindTraceTexture(texture) ? result : D3DERR_INVALIDCALL;
}

HRESULT Dx9TraceDevice::GenerateMipSubLevels(void* texture) {
    const HRESULT result = Note("GenerateMipSubLevels", "");
    return FindTraceTexture(texture) ? result : D3DERR_INVALIDCALL;
}

DWORD Dx9TraceDevice::SetLOD(void* texture, DWORD level) {
    Note("SetLOD", Join({level}));
    (void)texture;
    return 0;
}

void Dx9TraceDevice::ReleaseTexture(void* texture) {
    Note("ReleaseTexture", "");
    // Its level surfaces go with it, so handles to them are no longer found by Find. The pointer
    // is afterwards just compared, not read through.
    m_textures.erase(texture);
    if (LastTexture == texture) LastTexture = nullptr;
}

HRESULT Dx9TraceDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                  DWORD multiSample, DWORD quality, BOOL discard,
                                                  Surface* surface) {
    const HRESULT result = Note("CreateDepthStencilSurface",
                                Join({width, height, format, multiSample, quality, discard}));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = FAILED(result) ? nullptr : Make(width, height);
    return result;
}

HRESULT Dx9TraceDevice::SetRenderTarget(DWORD index, Surface surface) {
    const HRESULT result =
        Note("SetRenderTarget", Join({index}) + (surface ? ",surface" : ",null"));
    if (FAILED(result)) return result;
    // Supports target 0 alone, and null is refused because Find does not know it. A refused or
    // failed call leaves CurrentTarget as it was.
    if (index != 0 || !Find(surface)) return D3DERR_INVALIDCALL;
    CurrentTarget = surface;
    return result;
}

HRESULT Dx9TraceDevice::GetDepthStencilSurface(Surface* surface) {
    const HRESULT result = Note("GetDepthStencilSurface", "");
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (FAILED(result)) return result;
    *surface = CurrentDepth ? CurrentDepth : &m_autoDepth;
    // A texture level can be bound as depth surface. Handing it out again counts as one more
    // reference, which the caller gives back through ReleaseSurface.
    if (IsLevelSurface(*surface)) ++m_levelReferences;
    return result;
}

HRESULT Dx9TraceDevice::SetDepthStencilSurface(Surface surface) {
    const HRESULT result = Note("SetDepthStencilSurface", surface ? "surface" : "null");
    if (FAILED(result)) return result;
    if (surface && !Find(surface)) return D3DERR_INVALIDCALL;
    // Null in CurrentDepth stands for the automatic depth surface. Putting back the handle that
    // GetDepthStencilSurface returned thus restores the starting state.
    CurrentDepth = surface == &m_autoDepth ? nullptr : surface;
    return result;
}

HRESULT Dx9TraceDevice::GetSurfaceDesc(Surface surface, UINT* width, UINT* height,
                                       D3DFORMAT* format) {
    const HRESULT result = Note("GetSurfaceDesc", "");
    const TraceSurface* s = Find(surface);
    // A requested failure code wins over D3DERR_INVALIDCALL. The outputs are written only when all
    // three are present and the surface is known.
    if (FAILED(result) || !s || !width || !height || !format)
        return FAILED(result) ? result : D3DERR_INVALIDCALL;
    *width = s->Width;
    *height = s->Height;
    *format = s->PixelBytes == 4 ? D3D9::D3DFMT_A8R8G8B8 : D3D9::D3DFMT_UNKNOWN;
    return result;
}

// ---- Shaders --------------------------------------------------------------------------

HRESULT Dx9TraceDevice::AssembleShader(const std::string& text, std::vector<DWORD>* code,
                                       std::string* messages) {
    // The first line of the text names the profile, and trailing spaces are cut so that "vs_3_0 "
    // still matches. If there is no line break, the whole text is taken.
    std::string profile = text.substr(0, text.find('\n'));
    while (!profile.empty() && profile.back() == ' ') profile.pop_back();
    HRESULT result = Note("AssembleShader", profile);
    // Kept before any check, so a test can also look at texts that were rejected.
    AssembledTexts.push_back(text);
    if (!code || !messages) return D3DERR_INVALIDCALL;
    code->clear();
    messages->clear();
    if (FAILED(result)) return result;
    const bool known = profile.size() == 6 &&
                       (profile.compare(0, 3, "vs_") == 0 || profile.compare(0, 3, "ps_") == 0);
    if (!known) {
        *messages = "error: unknown profile '" + profile + "'";
        return D3DERR_INVALIDCALL;
    }
    for (size_t start = 0; start < text.size();) {
        // The last line may lack a line break; find then returns npos, which min turns into the
        // end of the text. A line is rejected only if it equals an entry of AssemblerRejects
        // exactly, spaces included.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (AssemblerRejects.count(line)) {
            *messages = "error: invalid instruction '" + line + "'";
            return D3DERR_INVALIDCALL;
        }
        start = end + 1;
    }
    *messages = AssemblerWarning;
    // Builds the version word from the digits in the profile: "vs_3_0" gives 0xFFFE0300, and
    // "ps_2_x" gives 0xFFFF0201 because x counts as 1. The result is three words long: the
    // version, the text length and an end marker. It describes the text but contains no real
    // instructions.
    const DWORD version = (profile[0] == 'v' ? 0xFFFE0000u : 0xFFFF0000u) |
                          DWORD(profile[3] - '0') << 8 |
                          DWORD(profile[5] == 'x' ? 1 : profile[5] - '0');
    *code = {version, DWORD(text.size()), 0x0000FFFFu};
    return result;
}

HRESULT Dx9TraceDevice::MakeShader(const char* call, const DWORD* code, void** shader) {
    const HRESULT result = Note(call, code ? Join({code[0]}) : "null");
    if (!shader || !code) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (FAILED(result)) return result;
    // Keeps just the version word, since the length of the code is not passed in. The small vector
    // mainly provides a unique address to use as the shader handle.
    auto copy = std::make_unique<std::vector<DWORD>>(1, code[0]);
    *shader = copy.get();
    m_shaders[copy.get()] = std::move(copy);
    return result;
}

HRESULT Dx9TraceDevice::CreateVertexShader(const DWORD* code, void** shader) {
    return MakeShader("CreateVertexShader", code, shader);
}

HRESULT Dx9TraceDevice::CreatePixelShader(const DWORD* code, void** shader) {
    return MakeShader("CreatePixelShader", code, shader);
}

void Dx9TraceDevice::ReleaseShader(void* shader) {
    Note("ReleaseShader", "");
    m_shaders.erase(shader);
    // A released shader must not remain current, or GetVertexShader would return a handle that no
    // longer exists.
    if (m_vertexShader == shader) m_vertexShader = nullptr;
    if (m_pixelShader == shader) m_pixelShader = nullptr;
}

// ---- Drawing and index buffers -------------------------------------------------------

HRESULT Dx9TraceDevice::DrawPrimitive(DWORD type, UINT startVertex, UINT count) {
    return Note("DrawPrimitive", Join({type, startVertex, count}));
}

HRESULT Dx9TraceDevice::DrawIndexedPrimitive(DWORD type, int baseVertex, UINT minIndex,
                                             UINT vertices, UINT startIndex, UINT count) {
    return Note("DrawIndexedPrimitive",
                Join({type, baseVertex, minIndex, vertices, startIndex, count}));
}

HRESULT Dx9TraceDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          void** buffer) {
    return MakeBuffer("CreateIndexBuffer", length, Join({length, usage, format, pool}), buffer);
}

HRESULT Dx9TraceDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           void** buffer) {
    return MakeBuffer("CreateVertexBuffer", length, Join({length, usage, fvf, pool}), buffer);
}

// Shared by index and vertex buffers. The contents start as zeros, and the address of the byte
// vector serves as the handle for the lock, read and release calls.
HRESULT Dx9TraceDevice::MakeBuffer(const char* call, UINT length, const std::string& arguments,
                                   void** buffer) {
    const HRESULT result = Note(call, arguments);
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (FAILED(result)) return result;
    auto bytes = std::make_unique<std::vector<std::uint8_t>>(length);
    *buffer = bytes.get();
    LastBuffer = bytes.get();
    m_buffers[bytes.get()] = std::move(bytes);
    return result;
}

HRESULT Dx9TraceDevice::LockBuffer(void* buffer, UINT offset, UINT size, void** data, DWORD flags) {
    const HRESULT result = Note("LockBuffer", Join({offset, size, flags}));
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const auto found = m_buffers.find(buffer);
    if (FAILED(result) || found == m_buffers.end())
        return FAILED(result) ? result : D3DERR_INVALIDCALL;
    std::vector<std::uint8_t>& bytes = *found->second;
    // The offset is checked first so that the subtraction cannot wrap, and the two are not added
    // because that sum could overflow. In a buffer of 100 bytes, offset 60 leaves 40, so a size of
    // 50 is refused.
    if (offset > bytes.size() || size > bytes.size() - offset) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    return result;
}

HRESULT Dx9TraceDevice::UnlockBuffer(void* buffer) {
    (void)buffer;
    return Note("UnlockBuffer", "");
}

HRESULT Dx9TraceDevice::SetIndices(void* buffer) {
    CurrentIndices = buffer;
    return Note("SetIndices", buffer ? "buffer" : "null");
}

void Dx9TraceDevice::ReleaseBuffer(void* buffer) {
    Note("ReleaseBuffer", "");
    // Clears the current index buffer if it is the one being released, so CurrentIndices does not
    // point at freed memory.
    if (CurrentIndices == buffer) CurrentIndices = nullptr;
    m_buffers.erase(buffer);
}

std::vector<std::uint8_t> Dx9TraceDevice::BufferBytes(void* buffer) const {
    const auto found = m_buffers.find(buffer);
    return found == m_buffers.end() ? std::vector<std::uint8_t>() : *found->second;
}

HRESULT Dx9TraceDevice::SetStreamSource(UINT stream, void* buffer, UINT offset, UINT stride) {
    return Note("SetStreamSource",
                std::to_string(stream) + (buffer ? ",buffer," : ",null,") + Join({offset, stride}));
}

HRESULT Dx9TraceDevice::CreateVertexDeclaration(const D3D9::D3DVERTEXELEMENT9* elements,
                                                void** declaration) {
    const HRESULT result = Note("CreateVertexDeclaration", "");
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (FAILED(result)) return result;
    LastElements.clear();
    // Copies elements up to and including the end marker, whose stream is 0xFF. The array must
    // contain that marker or hold at least 64 elements, since 64 is the most that is read.
    for (int i = 0; i < 64; ++i) {
        LastElements.push_back(elements[i]);
        if (elements[i].Stream == 0xFF) break;
    }
    // The number itself is not used; allocating it gives each live declaration its own address as
    // a handle.
    auto record = std::make_unique<int>(0);
    *declaration = record.get();
    m_declarations[record.get()] = std::move(record);
    return result;
}

HRESULT Dx9TraceDevice::SetVertexDeclaration(void* declaration) {
    return Note("SetVertexDeclaration", declaration ? "declaration" : "null");
}

void Dx9TraceDevice::ReleaseVertexDeclaration(void* declaration) {
    Note("ReleaseVertexDeclaration", "");
    m_declarations.erase(declaration);
}

// ---- Helper and overlay drawing ---------------------------------------------------

HRESULT Dx9TraceDevice::SetFVF(DWORD fvf) { return Note("SetFVF", Join({fvf})); }

HRESULT Dx9TraceDevice::DrawPrimitiveUP(DWORD type, UINT count, const void* vertices, UINT stride) {
    (void)vertices;
    // The vertices are not read, so the line shows type, count and stride but cannot reveal wrong
    // vertex data.
    return Note("DrawPrimitiveUP", Join({type, count, stride}));
}

HRESULT Dx9TraceDevice::DrawIndexedPrimitiveUP(DWORD type, UINT minIndex, UINT vertexCount,
                                               UINT count, const void* indices,
                                               D3DFORMAT indexFormat, const void* vertices,
                                               UINT stride) {
    (void)indices;
    (void)vertices;
    return Note("DrawIndexedPrimitiveUP",
                Join({type, minIndex, vertexCount, count, indexFormat, stride}));
}

void* Dx9TraceDevice::GetVertexShader() {
    Note("GetVertexShader", "");
    return m_vertexShader;
}

void* Dx9TraceDevice::GetPixelShader() {
    Note("GetPixelShader", "");
    return m_pixelShader;
}

}  // namespace QOR::Dx9

// ---- Images into the back buffer ---------------------------------------------------------

namespace QOR::Dx9 {

HRESULT Dx9TraceDevice::GetBackBuffer(Surface* surface) {
    const HRESULT result = Note("GetBackBuffer", "");
    if (!surface) return D3DERR_INVALIDCALL;
    // The back buffer itself: loading into it changes what read-back finds.
    *surface = FAILED(result) ? nullptr : &m_backBuffer;
    return result;
}

HRESULT Dx9TraceDevice::D3DXLoadSurfaceFromMemory(Surface target, const RECT* targetRect,
                                                  const void* source, D3DFORMAT sourceFormat,
                                                  UINT sourcePitch, const RECT* sourceRect,
                                                  DWORD filter, D3DCOLOR colorKey) {
    // Used only to fill in the recorded line when no source rectangle is given. Such a call is
    // then refused below, so the zeros are never used as an area to copy.
    const RECT whole = {0, 0, 0, 0};
    const RECT& s = sourceRect ? *sourceRect : whole;
    const HRESULT result = Note("D3DXLoadSurfaceFromMemory",
                                Join({targetRect ? 1 : 0, sourceFormat, sourcePitch, s.left, s.top,
                                      s.right, s.bottom, filter, colorKey}));
    TraceSurface* to = Find(target);
    if (FAILED(result)) return result;
    if (!to || !source || !sourceRect) return D3DERR_INVALIDCALL;
    // Three-byte pixels (blue, green, red) are copied as opaque pixels from the top-left
    // corner; other formats are only noted.
    if (sourceFormat != D3D9::D3DFMT_R8G8B8 || to->PixelBytes != 4) return result;
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // A reversed rectangle would give a negative size, which as an unsigned number would be huge.
    // Clamping to 0 makes the loops below copy nothing instead.
    const UINT width = UINT(std::max(0, s.right - s.left)),
               height = UINT(std::max(0, s.bottom - s.top));
    // Whatever goes past the target's right or bottom edge is cut off. The source is read with its
    // own pitch: with a pitch of 12 and a rectangle starting at left 1, top 2, the first pixel is
    // at byte 2 * 12 + 1 * 3 = 27.
    for (UINT y = 0; y < std::min(height, to->Height); ++y) {
        for (UINT x = 0; x < std::min(width, to->Width); ++x) {
            const std::uint8_t* from =
                bytes + std::size_t(s.top + y) * sourcePitch + std::size_t(s.left + x) * 3;
            std::uint8_t* into = &to->Bytes[std::size_t(y) * to->Pitch() + std::size_t(x) * 4];
            into[0] = from[0];
            into[1] = from[1];
            into[2] = from[2];
            // The source has no alpha, so the fourth byte is set to full.
            into[3] = 255;
        }
    }
    return result;
}

}  // namespace QOR::Dx9
