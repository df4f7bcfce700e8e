// IDirect3DVertexDeclaration9: the layout of the vertices in stream 0, from a list of
// elements closed by D3DDECL_END. The device reads the position (three floats) and the
// first colour (D3DCOLOR) from it.
#pragma once

#include "renderer/d3d9/device/D3D9Resource.h"

#include <vector>

namespace QOR::D3D9 {

// Where the attributes the device draws with sit in a vertex; -1 for absent ones.
struct D3D9VertexLayout {
    UINT Size = 0;  // bytes a vertex spans
    int Position = -1;
    int Color = -1;
};

class IDirect3DVertexDeclaration9 : public D3D9Resource {
public:
    IDirect3DVertexDeclaration9(IDirect3DDevice9* device, std::vector<D3DVERTEXELEMENT9> elements,
                                const D3D9VertexLayout& layout)
        : D3D9Resource(device, D3DRESOURCETYPE(0), D3DPOOL_DEFAULT, 0),
          m_elements(std::move(elements)),
          m_layout(layout) {}

    // The elements with their end marker; `count` (when given) receives how many that is.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) const {
        if (count == nullptr) return D3DERR_INVALIDCALL;
        *count = UINT(m_elements.size());
        if (elements != nullptr)
            for (std::size_t i = 0; i < m_elements.size(); ++i) elements[i] = m_elements[i];
        return D3D_OK;
    }
    const D3D9VertexLayout& GetLayout() const { return m_layout; }

    // The layout of an element list, reading at most MAXD3DDECLLENGTH + 1 elements; false
    // when the list has no end marker there, uses another stream or an unknown type, or has
    // no three-float position.
    static bool Parse(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>& list,
                      D3D9VertexLayout& layout);
    // The layout of a flexible vertex format.
    static D3D9VertexLayout FromFVF(DWORD fvf);

private:
    std::vector<D3DVERTEXELEMENT9> m_elements;
    D3D9VertexLayout m_layout;
};

}  // namespace QOR::D3D9
