// HelperMesh: one small prebuilt mesh of the Direct3D 9 device owner (a grid cell, a tool
// axis, the unit quad of screen rectangles, a part of a named helper shape): a managed,
// write-only vertex buffer in a fixed-function vertex format, drawn as one primitive run.
// Its vertices are written once when it is made; it releases its buffer when it goes.
#pragma once

#include <memory>
#include <vector>

#include "math/Matrix4.h"
#include "renderer/d3d9/Dx9Device.h"

namespace QOR {

class HelperMesh {
public:
    // A mesh of `vertices` (floats per vertex as the format says, vertex after vertex); null,
    // with the device's result in lastResult, when no buffer could be made or written.
    static std::unique_ptr<HelperMesh> Create(Dx9::Dx9Device& device, Dx9::DWORD primitiveType,
                                              Dx9::DWORD fvf, const std::vector<float>& vertices,
                                              Dx9::HRESULT& lastResult);
    ~HelperMesh();
    HelperMesh(const HelperMesh&) = delete;
    HelperMesh& operator=(const HelperMesh&) = delete;

    // Floats a vertex of the format takes: 3 for the position, 3 more with a normal, 2 (or 3
    // with a three-component set 0) more with one texture-coordinate set.
    static Dx9::UINT FloatsPerVertex(Dx9::DWORD fvf);
    // Primitives a run of the type makes of `vertices`; 0 for an unknown type.
    static Dx9::UINT PrimitiveCount(Dx9::DWORD primitiveType, Dx9::UINT vertices);
    // Appends the point (x, y, z, 1) times the matrix (row vector) as three floats.
    static void AppendPosition(std::vector<float>& target, const Matrix4f& matrix, float x, float y,
                               float z);

    // Lock and unlock of the whole buffer.
    Dx9::HRESULT Lock(float** data);
    Dx9::HRESULT Unlock();
    // Stream 0, the format, the draw; the result of the draw.
    Dx9::HRESULT Draw() const;
    // Gives the buffer back to the device (also done when the mesh goes).
    void Release();

    Dx9::DWORD GetPrimitiveType() const { return m_primitiveType; }
    Dx9::DWORD GetFVF() const { return m_fvf; }
    Dx9::UINT GetVertexCount() const { return m_vertexCount; }
    Dx9::UINT GetPrimitiveCount() const { return m_primitiveCount; }
    Dx9::UINT GetByteSize() const { return m_byteSize; }
    void* GetVertexBuffer() const { return m_buffer; }

private:
    HelperMesh(Dx9::Dx9Device& device, Dx9::DWORD primitiveType, Dx9::DWORD fvf,
               Dx9::UINT vertexCount);

    Dx9::Dx9Device* m_device;
    Dx9::DWORD m_primitiveType;
    Dx9::DWORD m_fvf;
    Dx9::UINT m_vertexCount;
    Dx9::UINT m_floatsPerVertex;
    Dx9::UINT m_byteSize;
    Dx9::UINT m_primitiveCount;
    void* m_buffer = nullptr;
};

}  // namespace QOR
