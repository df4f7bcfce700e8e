/*
 * Ends the life of device objects, either by their last reference or by the device letting go of
 * them.
 */
#include "renderer/d3d9/device/D3D9Resource.h"

#include "renderer/d3d9/device/IDirect3DDevice9.h"

namespace QOR::D3D9 {

D3D9Resource::D3D9Resource(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool,
                           DWORD usage)
    : m_device(device), m_type(type), m_pool(pool), m_usage(usage) {}

D3D9Resource::~D3D9Resource() = default;

UINT D3D9Resource::Release() {
    if (m_container != nullptr) return m_container->Release();
    if (m_references == 0) return 0;
    if (--m_references > 0) return m_references;
    // FreeGL runs here and not in the destructor, where the derived class's override would no
    // longer be reached.
    if (m_device != nullptr) {
        m_device->Forget(this);
        FreeGL();
    }
    delete this;
    return 0;
}

void D3D9Resource::Detach() {
    if (m_device == nullptr) return;
    // Must come before the device is cleared, since overrides of FreeGL reach OpenGL through it.
    FreeGL();
    m_device = nullptr;
}

}  // namespace QOR::D3D9
