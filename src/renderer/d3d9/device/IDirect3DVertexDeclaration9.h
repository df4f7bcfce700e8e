// IDirect3DVertexDeclaration9: the layout of the vertices in the streams, from a list of
// elements closed by D3DDECL_END. The device draws with the position (three floats), the
// normal (three floats), the first two colours (D3DCOLOR, the second the specular one) and
// up to eight sets of texture coordinates (one to four floats).
#pragma once

#include "renderer/d3d9/device/D3D9Resource.h"

#include <vector>

namespace QOR::D3D9 {

// Where an attribute sits: its stream and its offset in the stream's vertex (-1: absent).
struct D3D9VertexAttribute {
    int Offset = -1;
    UINT Stream = 0;
    UINT Components = 0;  // floats; 1 for a packed colour
    // A colour of four bytes (D3DCOLOR, BGRA); otherwise `Components` floats.
    bool Packed = false;
    bool Present() const { return Offset >= 0; }
};

// The attributes the device draws with.
struct D3D9VertexLayout {
    UINT Size = 0;                        // bytes a vertex spans in stream 0
    UINT StreamSizes[D3D9_STREAMS] = {};  // bytes it spans in each stream (0: stream unused)
    D3D9VertexAttribute Position, Normal, Color, Specular;
    D3D9VertexAttribute TexCoords[8];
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
    // when the list has no end marker there, names a stream past D3D9_STREAMS - 1 or an
    // unknown type, gives an attribute the device draws with a type it cannot read it as,
    // or has no three-float position.
    static bool Parse(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>& list,
                      D3D9VertexLayout& layout);
    // The layout of a flexible vertex format.
    static D3D9VertexLayout FromFVF(DWORD fvf);

private:
    std::vector<D3DVERTEXELEMENT9> m_elements;
    D3D9VertexLayout m_layout;
};

}  // namespace QOR::D3D9
