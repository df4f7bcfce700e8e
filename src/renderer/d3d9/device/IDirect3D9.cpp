/*
 * Answers questions about the one adapter and creates devices on a shared OpenGL context. Format
 * and sample queries go to the capability profile in force and need no context, while the
 * adapter's identity is read from OpenGL and device creation is passed on to IDirect3DDevice9. The
 * context must therefore be given through SetContext before either of the last two can succeed.
 * The entry object itself lives by its reference count.
 */
#include "renderer/d3d9/device/IDirect3D9.h"

#include "renderer/d3d9/device/D3D9CapsProfile.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "renderer/gl/GLContext.h"
#include "system/System.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace QOR::D3D9 {

namespace {
// Shared by all entry objects and not owned: nothing here deletes it, and SetContext merely
// replaces the pointer.
GLContext* g_context = nullptr;
}

void IDirect3D9::SetContext(GLContext* context) { g_context = context; }

bool IDirect3D9::SetCapsProfile(const char* name) {
    if (D3D9CapsProfile::Select(name)) return true;
    // A null name is replaced in the log because %s needs a real string.
    System::LogFunction("Direct3D: unknown capability profile \"%s\"\n",
                        name != nullptr ? name : "(null)");
    return false;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT /*adapterFormat*/,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT format) const {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return D3D9CapsProfile::Current().CheckFormat(usage, resourceType, format);
}

HRESULT IDirect3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                               BOOL /*windowed*/, D3DMULTISAMPLE_TYPE multisample,
                                               DWORD* qualityLevels) const {
    // Cleared before the checks, so a refused or unavailable type leaves 0 levels and not the
    // caller's old value.
    if (qualityLevels != nullptr) *qualityLevels = 0;
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    const D3D9CapsProfile& profile = D3D9CapsProfile::Current();
    // The format decides which use is asked about: D16 is checked as a depth buffer, A8R8G8B8 as a
    // render target.
    const bool depth = format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8;
    const HRESULT usable = profile.CheckFormat(
        depth ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format);
    // The nonmaskable type names no sample count and is treated as 4 samples; other types pass
    // their enum value as the count.
    const UINT samples = multisample == D3DMULTISAMPLE_NONMASKABLE ? 4 : UINT(multisample);
    if (FAILED(usable) || samples > 16 || !profile.AcceptsSamples(samples))
        return D3DERR_NOTAVAILABLE;
    if (qualityLevels != nullptr) *qualityLevels = 1;
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/,
                                         D3DADAPTER_IDENTIFIER9* identifier) const {
    if (identifier == nullptr || adapter != 0) return D3DERR_INVALIDCALL;
    *identifier = {};
    // glGetString needs a current context. On failure the identifier has already been zeroed.
    if (g_context == nullptr || !g_context->MakeCurrent()) return D3DERR_NOTAVAILABLE;
    // glGetString may return null, which neither the formatting nor the parsing below could take.
    const auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        return value != nullptr ? value : "";
    };
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "OpenGL %s", text(GL_VERSION));
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s", text(GL_RENDERER));
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "%s", "OpenGL");
    // The version numbers of the OpenGL version text, two to each half.
    unsigned parts[4] = {};
    // Fields that do not parse stay 0. "4.5 Vendor 12.3" gives 4 and 5 here; the search then skips
    // from the first space to the next digit and reads 12 and 3.
    std::sscanf(text(GL_VERSION), "%u.%u", &parts[0], &parts[1]);
    const char* release = std::strstr(text(GL_VERSION), " ");
    while (release != nullptr && *release != '\0' && (*release < '0' || *release > '9')) ++release;
    if (release != nullptr) std::sscanf(release, "%u.%u", &parts[2], &parts[3]);
    identifier->DriverVersion.HighPart =
        std::int32_t((parts[0] & 0xFFFF) << 16 | (parts[1] & 0xFFFF));
    // With 12 and 3 this half is 0x000C0003; the high half for 4 and 5 is 0x00040005.
    identifier->DriverVersion.LowPart = DWORD((parts[2] & 0xFFFF) << 16 | (parts[3] & 0xFFFF));
    return D3D_OK;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        System::LogFunction("Direct3D: SDK version %u refused\n", sdkVersion);
        return nullptr;
    }
    return new IDirect3D9();
}

// The count starts at 1 for the caller of Direct3DCreate9, so a single Release without any AddRef
// deletes the object. The pointer must not be used after 0 is returned.
UINT IDirect3D9::Release() {
    if (m_references == 0) return 0;
    if (--m_references > 0) return m_references;
    delete this;
    return 0;
}

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND /*focusWindow*/,
                                 DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice9** device) {
    if (device != nullptr) *device = nullptr;
    // Keeps just the two processing flags, so other behaviour flags cannot upset the comparison.
    // Exactly one must be set: neither or both match no case and are refused.
    const DWORD processing =
        behaviour & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    if (device == nullptr || params == nullptr || adapter != 0 || type != D3DDEVTYPE_HAL ||
        (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
         processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING)) {
        System::LogFunction("Direct3D: CreateDevice refused: bad arguments\n");
        return D3DERR_INVALIDCALL;
    }
    if (g_context == nullptr) {
        System::LogFunction("Direct3D: CreateDevice refused: no OpenGL context\n");
        return D3DERR_NOTAVAILABLE;
    }
    *device = IDirect3DDevice9::Create(*g_context, *params, behaviour);
    // A null device from Create is the sign of failure and becomes an error code here.
    return *device != nullptr ? D3D_OK : D3DERR_NOTAVAILABLE;
}

}  // namespace QOR::D3D9
