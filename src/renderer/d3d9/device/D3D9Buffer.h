// D3D9Buffer: the storage shared by vertex and index buffers: a copy in memory, which locks
// hand out, and an OpenGL buffer object that Unlock brings up to date (all of it after a
// DISCARD lock, the locked range otherwise, nothing after a READONLY lock).
#pragma once

#include "renderer/d3d9/device/D3D9Resource.h"

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace QOR::D3D9 {

class D3D9Buffer : public D3D9Resource {
public:
    // Locks bytes [offset, offset + size) (size 0: to the end). D3DERR_INVALIDCALL for a
    // null out pointer, a range outside the buffer, a buffer already locked or a buffer
    // whose device is gone.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    UINT GetSize() const { return UINT(m_memory.size()); }
    bool IsLocked() const { return m_locked; }
    const std::uint8_t* GetMemory() const { return m_memory.data(); }
    GLuint GetName() const { return m_name; }

protected:
    D3D9Buffer(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage, UINT size,
               GLuint name);
    void FreeGL() override;
    void Lose() override;
    void Restore() override;

private:
    std::vector<std::uint8_t> m_memory;
    GLuint m_name;
    bool m_locked = false;
    UINT m_lockOffset = 0;
    UINT m_lockSize = 0;
    DWORD m_lockFlags = 0;
};

}  // namespace QOR::D3D9
