/*
 * Reduces the two Direct3D descriptions of a vertex, an element list and a flexible vertex format
 * code, to one D3D9VertexLayout. Parse walks the list, asking TypeSize for an element's bytes and
 * Slot for the attribute it fills; FromFVF lays the attributes out in a fixed order in stream 0. A
 * layout is only to be used when Parse returns true, since a refusal can leave it half filled.
 */
#include "renderer/d3d9/device/IDirect3DVertexDeclaration9.h"

#include <algorithm>

namespace QOR::D3D9 {

namespace {

// Bytes of one element. The 0 for other types is what makes Parse refuse them.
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

// The attribute an element describes, and whether its type suits it; null for usages the
// device does not draw with.
D3D9VertexAttribute* Slot(D3D9VertexLayout& layout, const D3DVERTEXELEMENT9& element, bool& suits) {
    const std::uint8_t type = element.Type, index = element.UsageIndex;
    // FLOAT1 to FLOAT4 are the values 0 to 3, so one comparison covers all four.
    const bool floats = type <= D3DDECLTYPE_FLOAT4;
    switch (element.Usage) {
        case D3DDECLUSAGE_POSITION:
            suits = type == D3DDECLTYPE_FLOAT3;
            return index == 0 ? &layout.Position : nullptr;
        case D3DDECLUSAGE_NORMAL:
            suits = type == D3DDECLTYPE_FLOAT3;
            return index == 0 ? &layout.Normal : nullptr;
        case D3DDECLUSAGE_COLOR:
            // Packed bytes, or three or four floats (a shader's float input, such as a
            // tangent frame, which bytes would clamp and quantise).
            suits = type == D3DDECLTYPE_D3DCOLOR || type == D3DDECLTYPE_FLOAT3 ||
                    type == D3DDECLTYPE_FLOAT4;
            return index == 0 ? &layout.Color : index == 1 ? &layout.Specular : nullptr;
        case D3DDECLUSAGE_TEXCOORD:
            suits = floats;
            return index < 8 ? &layout.TexCoords[index] : nullptr;
        default:
            return nullptr;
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
        if (element.Stream == 0xFF) {
            layout.Size = layout.StreamSizes[0];
            return element.Type == D3DDECLTYPE_UNUSED && layout.Position.Present();
        }
        const UINT size = TypeSize(element.Type);
        if (element.Stream >= D3D9_STREAMS || size == 0) return false;
        UINT& extent = layout.StreamSizes[element.Stream];
        // Elements may come in any order, so the furthest end counts: a FLOAT2 at 24 and then a
        // FLOAT3 at 12 give 32, not 24.
        extent = std::max<UINT>(extent, UINT(element.Offset) + size);
        bool suits = true;
        D3D9VertexAttribute* slot = Slot(layout, element, suits);
        // A usage that is not drawn has already widened the stream's extent, which keeps the
        // vertex size right.
        if (slot == nullptr) continue;
        if (!suits) return false;
        *slot = {element.Offset, element.Stream, size / 4, element.Type == D3DDECLTYPE_D3DCOLOR};
    }
    return false;
}

D3D9VertexLayout IDirect3DVertexDeclaration9::FromFVF(DWORD fvf) {
    D3D9VertexLayout layout;
    // Transformed or blended positions give an empty layout, with Size 0 and no position.
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ) return layout;
    UINT size = 0;
    const auto take = [&size](D3D9VertexAttribute& attribute, UINT components) {
        attribute = {int(size), 0, components};
        size += 4 * components;
    };
    take(layout.Position, 3);
    if ((fvf & D3DFVF_NORMAL) != 0) take(layout.Normal, 3);
    // The point size fills no attribute, but its four bytes shift what follows.
    if ((fvf & D3DFVF_PSIZE) != 0) size += 4;
    if ((fvf & D3DFVF_DIFFUSE) != 0) take(layout.Color, 1);
    if ((fvf & D3DFVF_SPECULAR) != 0) take(layout.Specular, 1);
    // Set after the takes, which reset Packed to false.
    layout.Color.Packed = layout.Specular.Packed = true;
    // Indexed by a set's two format bits, where 0 means two floats. Position, normal and one such
    // set make 12 + 12 + 8 = 32 bytes.
    static const UINT COORDINATES[4] = {2, 3, 4, 1};
    const DWORD sets = std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (DWORD set = 0; set < sets; ++set)
        take(layout.TexCoords[set], COORDINATES[(fvf >> (16 + 2 * set)) & 3]);
    layout.Size = layout.StreamSizes[0] = size;
    return layout;
}

}  // namespace QOR::D3D9
