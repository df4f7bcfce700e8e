/*
 * Turns a list of floats into a device vertex buffer and draws it. Create derives the vertex count
 * from the format, has the device make the buffer, and fills it through one Lock and Unlock; Draw
 * then needs only the stored sizes. The mesh owns the buffer but not the device, which must
 * outlive it because the destructor releases through it.
 */
#include "renderer/d3d9/HelperMesh.h"

#include <cstring>

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

HelperMesh::HelperMesh(Dx9Device& device, DWORD primitiveType, DWORD fvf, UINT vertexCount)
    : m_device(&device),
      m_primitiveType(primitiveType),
      m_fvf(fvf),
      m_vertexCount(vertexCount),
      m_floatsPerVertex(FloatsPerVertex(fvf)),
      m_byteSize(vertexCount * FloatsPerVertex(fvf) * 4),
      m_primitiveCount(PrimitiveCount(primitiveType, vertexCount)) {}

HelperMesh::~HelperMesh() { Release(); }

std::unique_ptr<HelperMesh> HelperMesh::Create(Dx9Device& device, DWORD primitiveType, DWORD fvf,
                                               const std::vector<float>& vertices,
                                               HRESULT& lastResult) {
    const UINT floats = FloatsPerVertex(fvf);
    const UINT count = UINT(vertices.size() / floats);
    // An empty list or a trailing partial vertex is refused before any device call, so lastResult
    // keeps its former value.
    if (count == 0 || vertices.size() % floats != 0) return nullptr;
    std::unique_ptr<HelperMesh> mesh(new HelperMesh(device, primitiveType, fvf, count));
    lastResult = device.CreateVertexBuffer(mesh->m_byteSize, R::D3DUSAGE_WRITEONLY, fvf,
                                           R::D3DPOOL_MANAGED, &mesh->m_buffer);
    if (FAILED(lastResult) || !mesh->m_buffer) {
        // Cleared so that the destructor hands nothing back to the device after a failed creation.
        mesh->m_buffer = nullptr;
        return nullptr;
    }
    float* data = nullptr;
    lastResult = mesh->Lock(&data);
    if (FAILED(lastResult) || !data) return nullptr;
    // The byte size equals the whole list, since line lengths with a remainder were refused above.
    std::memcpy(data, vertices.data(), mesh->m_byteSize);
    lastResult = mesh->Unlock();
    return mesh;
}

UINT HelperMesh::FloatsPerVertex(DWORD fvf) {
    UINT floats = 3;
    if (fvf & R::D3DFVF_NORMAL) floats += 3;
    // Position, normal and one two-component set make 3 + 3 + 2 = 8 floats, a stride of 32 bytes.
    if ((fvf & R::D3DFVF_TEXCOUNT_MASK) == R::D3DFVF_TEX1)
        floats += (fvf & R::D3DFVF_TEXCOORDSIZE3(0)) == R::D3DFVF_TEXCOORDSIZE3(0) ? 3 : 2;
    return floats;
}

UINT HelperMesh::PrimitiveCount(DWORD primitiveType, UINT vertices) {
    switch (primitiveType) {
        case R::D3DPT_LINELIST:
            return vertices / 2;
        case R::D3DPT_LINESTRIP:
            // The guard keeps the unsigned subtraction from wrapping on an empty run.
            return vertices > 0 ? vertices - 1 : 0;
        case R::D3DPT_TRIANGLELIST:
            return vertices / 3;
        case R::D3DPT_TRIANGLESTRIP:
        case R::D3DPT_TRIANGLEFAN:
            return vertices > 1 ? vertices - 2 : 0;
        default:
            return 0;
    }
}

void HelperMesh::AppendPosition(std::vector<float>& target, const Matrix4f& m, float x, float y,
                                float z) {
    // Row 3 of the matrix holds the translation; the fourth column is not read, so there is no
    // perspective divide.
    for (int column = 0; column < 3; ++column)
        target.push_back(x * m(0, column) + y * m(1, column) + z * m(2, column) + m(3, column));
}

HRESULT HelperMesh::Lock(float** data) {
    void* locked = nullptr;
    const HRESULT result = m_device->LockBuffer(m_buffer, 0, m_byteSize, &locked, 0);
    *data = static_cast<float*>(locked);
    return result;
}

HRESULT HelperMesh::Unlock() { return m_device->UnlockBuffer(m_buffer); }

HRESULT HelperMesh::Draw() const {
    if (!m_buffer) return R::D3DERR_INVALIDCALL;
    m_device->SetStreamSource(0, m_buffer, 0, m_floatsPerVertex * 4);
    m_device->SetFVF(m_fvf);
    return m_device->DrawPrimitive(m_primitiveType, 0, m_primitiveCount);
}

void HelperMesh::Release() {
    if (m_buffer) m_device->ReleaseBuffer(m_buffer);
    // Clearing the pointer makes a second Release harmless and Draw return an error.
    m_buffer = nullptr;
}

}  // namespace QOR
