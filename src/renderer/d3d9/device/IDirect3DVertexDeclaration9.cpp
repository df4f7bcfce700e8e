#include "renderer/d3d9/device/IDirect3DVertexDeclaration9.h"

#include <algorithm>

namespace QOR::D3D9 {

namespace {

UINT TypeSize(std::uint8_t type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_SHORT2:
            return 4;
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_SHORT4:
            return 8;
        case D3DDECLTYPE_FLOAT3:
            return 12;
        case D3DDECLTYPE_FLOAT4:
            return 16;
        default:
            return 0;
    }
}

}  // namespace

bool IDirect3DVertexDeclaration9::Parse(const D3DVERTEXELEMENT9* elements,
                                        std::vector<D3DVERTEXELEMENT9>& list,
                                        D3D9VertexLayout& layout) {
    list.clear();
    layout = {};
    if (elements == nullptr) return false;
    for (UINT i = 0; i <= MAXD3DDECLLENGTH; ++i) {
        const D3DVERTEXELEMENT9& element = elements[i];
        list.push_back(element);
        if (element.Stream == 0xFF)
            return element.Type == D3DDECLTYPE_UNUSED && layout.Position >= 0;
        const UINT size = TypeSize(element.Type);
        if (element.Stream != 0 || size == 0) return false;
        layout.Size = std::max<UINT>(layout.Size, UINT(element.Offset) + size);
        if (element.Usage == D3DDECLUSAGE_POSITION && element.UsageIndex == 0) {
            if (element.Type != D3DDECLTYPE_FLOAT3) return false;
            layout.Position = element.Offset;
        } else if (element.Usage == D3DDECLUSAGE_COLOR && element.UsageIndex == 0) {
            if (element.Type != D3DDECLTYPE_D3DCOLOR) return false;
            layout.Color = element.Offset;
        }
    }
    return false;
}

D3D9VertexLayout IDirect3DVertexDeclaration9::FromFVF(DWORD fvf) {
    D3D9VertexLayout layout;
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ) return layout;
    layout.Position = 0;
    UINT size = 12;
    if ((fvf & D3DFVF_NORMAL) != 0) size += 12;
    if ((fvf & D3DFVF_PSIZE) != 0) size += 4;
    if ((fvf & D3DFVF_DIFFUSE) != 0) {
        layout.Color = int(size);
        size += 4;
    }
    if ((fvf & D3DFVF_SPECULAR) != 0) size += 4;
    static const UINT COORDINATES[4] = {2, 3, 4, 1};
    const DWORD sets = std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (DWORD set = 0; set < sets; ++set) size += 4 * COORDINATES[(fvf >> (16 + 2 * set)) & 3];
    layout.Size = size;
    return layout;
}

}  // namespace QOR::D3D9
