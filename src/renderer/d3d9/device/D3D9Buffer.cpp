/*
 * Keeps buffer contents in main memory and copies them to an OpenGL buffer object. Lock records
 * the range and flags and hands out a pointer into the memory copy; Unlock uses them to choose
 * what to upload. Since that copy survives, Restore can refill the object after Lose.
 */
#include "renderer/d3d9/device/D3D9Buffer.h"

#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "system/System.h"

namespace QOR::D3D9 {

D3D9Buffer::D3D9Buffer(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage,
                       UINT size, GLuint name)
    : D3D9Resource(device, type, pool, usage), m_memory(size), m_name(name) {}

HRESULT D3D9Buffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (data != nullptr) *data = nullptr;
    const std::uint64_t total = m_memory.size();
    // An offset past the end leaves size 0 and fails the range check below.
    if (size == 0 && offset <= total) size = UINT(total - offset);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (data == nullptr || m_device == nullptr || m_locked ||
        std::uint64_t(offset) + size > total) {
        System::LogFunction("Direct3D device: buffer lock refused (offset %u, size %u of %u%s)\n",
                            offset, size, unsigned(total), m_locked ? ", already locked" : "");
        return D3DERR_INVALIDCALL;
    }
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    *data = m_memory.data() + offset;
    return D3D_OK;
}

HRESULT D3D9Buffer::Unlock() {
    if (!m_locked || m_device == nullptr) return D3DERR_INVALIDCALL;
    m_locked = false;
    if ((m_lockFlags & D3DLOCK_READONLY) != 0) return D3D_OK;
    m_device->MakeCurrent();
    const D3D9GL& gl = m_device->GetGL();
    gl.BindBuffer(GL_ARRAY_BUFFER, m_name);
    // A DISCARD lock sends the whole copy even if only a part was locked, because BufferData
    // replaces the entire store.
    if ((m_lockFlags & D3DLOCK_DISCARD) != 0 || m_lockSize == m_memory.size()) {
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_memory.size()), m_memory.data(),
                      (GetUsage() & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    } else if (m_lockSize > 0) {
        gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(m_lockOffset), GLsizeiptr(m_lockSize),
                         m_memory.data() + m_lockOffset);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

// Replaces the store with one of undefined contents and equal size; m_memory is untouched.
void D3D9Buffer::Lose() {
    const D3D9GL& gl = m_device->GetGL();
    gl.BindBuffer(GL_ARRAY_BUFFER, m_name);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_memory.size()), nullptr, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void D3D9Buffer::Restore() {
    const D3D9GL& gl = m_device->GetGL();
    gl.BindBuffer(GL_ARRAY_BUFFER, m_name);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_memory.size()), m_memory.data(),
                  (GetUsage() & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void D3D9Buffer::FreeGL() {
    if (m_name != 0) m_device->GetGL().DeleteBuffers(1, &m_name);
    // Zero marks the object as deleted, so a repeated call does nothing.
    m_name = 0;
}

}  // namespace QOR::D3D9
