// Vertex element lists: the bytes become elements (8 bytes each) closed by an end marker,
// as callers hand them over; parsing must stay inside the list and describe only what it
// accepted.
#include "renderer/d3d9/device/IDirect3DVertexDeclaration9.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace QOR::D3D9;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t count = size / sizeof(D3DVERTEXELEMENT9);
    if (count > 2 * MAXD3DDECLLENGTH) return 0;
    std::vector<D3DVERTEXELEMENT9> elements(count + 1, D3DDECL_END);
    if (count > 0) std::memcpy(elements.data(), data, count * sizeof(D3DVERTEXELEMENT9));
    std::vector<D3DVERTEXELEMENT9> list;
    D3D9VertexLayout layout;
    if (IDirect3DVertexDeclaration9::Parse(elements.data(), list, layout)) {
        // Every attribute lies inside its stream's vertex.
        const D3D9VertexAttribute* attributes[] = {&layout.Position, &layout.Normal, &layout.Color,
                                                   &layout.Specular};
        if (!layout.Position.Present()) std::abort();
        for (const D3D9VertexAttribute* attribute : attributes)
            if (attribute->Present() && (attribute->Stream >= D3D9_STREAMS ||
                                         UINT(attribute->Offset) + 4 * attribute->Components >
                                             layout.StreamSizes[attribute->Stream]))
                std::abort();
        for (const D3D9VertexAttribute& set : layout.TexCoords)
            if (set.Present() &&
                UINT(set.Offset) + 4 * set.Components > layout.StreamSizes[set.Stream])
                std::abort();
        if (list.empty() || list.size() > MAXD3DDECLLENGTH + 1 || list.back().Stream != 0xFF)
            std::abort();
    }
    return 0;
}
