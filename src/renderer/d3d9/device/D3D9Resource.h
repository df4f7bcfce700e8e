// D3D9Resource: the reference-counted base of every object the device makes. The device
// keeps a list of the objects alive; an object released last frees its OpenGL objects; an
// object that outlives its device is detached (its calls then fail) and reported.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

namespace QOR::D3D9 {

class IDirect3DDevice9;

class D3D9Resource {
public:
    D3D9Resource(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage);
    D3D9Resource(const D3D9Resource&) = delete;
    D3D9Resource& operator=(const D3D9Resource&) = delete;

    // A part of a texture (a level's surface) counts its references on the texture.
    UINT AddRef() { return m_container != nullptr ? m_container->AddRef() : ++m_references; }
    // Drops one reference and destroys the object at zero; answers the references left.
    UINT Release();

    D3DRESOURCETYPE GetType() const { return m_type; }
    D3DPOOL GetPool() const { return m_pool; }
    DWORD GetUsage() const { return m_usage; }
    // The object this one is a part of (a texture of its level surfaces); null for others.
    D3D9Resource* GetContainerResource() const { return m_container; }
    // The device that made the object; null once that device is gone.
    IDirect3DDevice9* GetOwner() const { return m_device; }

    // The device going away: frees the OpenGL objects and forgets the device.
    void Detach();
    // The device was lost: what OpenGL held is gone (the memory copies stay).
    virtual void Lose() {}
    // The device was reset: OpenGL gets the memory copies again.
    virtual void Restore() {}

protected:
    virtual ~D3D9Resource();
    // Frees the object's OpenGL objects (the device's context is current).
    virtual void FreeGL() {}

    // Makes the object a part of `container`, which then owns it (see Destroy).
    void SetContainer(D3D9Resource* container) { m_container = container; }
    // Ends a part made by its container.
    static void Destroy(D3D9Resource* part) { delete part; }

    IDirect3DDevice9* m_device;

private:
    D3D9Resource* m_container = nullptr;
    D3DRESOURCETYPE m_type;
    D3DPOOL m_pool;
    DWORD m_usage;
    UINT m_references = 1;
};

}  // namespace QOR::D3D9
