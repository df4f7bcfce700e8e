#include "renderer/d3d9/device/IDirect3D9.h"

#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "system/System.h"

namespace QOR::D3D9 {

namespace {
GLContext* g_context = nullptr;
}

void IDirect3D9::SetContext(GLContext* context) { g_context = context; }

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        System::LogFunction("Direct3D: SDK version %u refused\n", sdkVersion);
        return nullptr;
    }
    return new IDirect3D9();
}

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
    return *device != nullptr ? D3D_OK : D3DERR_NOTAVAILABLE;
}

}  // namespace QOR::D3D9
