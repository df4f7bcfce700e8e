// Dx9Renderer: the draw calls of scene geometry, split at the device's primitive limit.
#include <algorithm>
#include <cstring>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "scene/Geometry.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "scene/Triangles.h"
#include "shading/RenderingCaps.h"

namespace QOR {

namespace {

namespace R = D3D9;

constexpr Dx9::DWORD PRIMITIVE_TYPES[] = {
    R::D3DPT_POINTLIST,    R::D3DPT_LINELIST,      R::D3DPT_LINESTRIP,  R::D3DPT_LINESTRIP,
    R::D3DPT_TRIANGLELIST, R::D3DPT_TRIANGLESTRIP, R::D3DPT_TRIANGLEFAN};

// Indices between the starts of two neighbouring primitives.
Dx9::UINT IndexStep(int type) {
    switch (type) {
        case Geometry::GT_POLYLINE_SEGMENTS:
            return 2;
        case Geometry::GT_TRIMESH:
            return 3;
        default:
            return 1;
    }
}

}  // namespace

std::vector<Dx9DrawChunk> Dx9Renderer::PlanDraws(int type, int primitives, int limit) {
    std::vector<Dx9DrawChunk> chunks;
    if (primitives <= 0) return chunks;
    int size = limit > 0 ? std::min(limit, primitives) : primitives;
    // A strip chunk that starts on an odd triangle would turn its triangles round.
    if (type == Geometry::GT_TRISTRIP && size < primitives && size >= 2) size &= ~1;
    const Dx9::UINT step = IndexStep(type);
    for (int first = 0; first < primitives; first += size) {
        Dx9DrawChunk chunk;
        chunk.StartIndex = Dx9::UINT(first) * step;
        chunk.Count = Dx9::UINT(std::min(size, primitives - first));
        chunk.RepeatFirst = type == Geometry::GT_TRIFAN && first > 0;
        chunks.push_back(chunk);
    }
    return chunks;
}

void Dx9Renderer::ReleaseFanIndices() {
    if (m_fanIndices && m_device) m_device->ReleaseBuffer(m_fanIndices);
    m_fanIndices = nullptr;
    m_fanIndexCapacity = 0;
}

// The chunk's triangles as a fan of their own: the run's first index, then the chunk's.
void Dx9Renderer::DrawFanChunk(const Geometry& geometry, const Dx9DrawChunk& chunk,
                               Dx9::UINT vertices) {
    const IndexBuffer* indexBuffer = geometry.GetIndices();
    const int32_t* source = indexBuffer ? indexBuffer->GetIndices() : nullptr;
    const Dx9::UINT needed = chunk.Count + 2;
    if (!source || Dx9::UINT(indexBuffer->GetIndexQuantity()) < chunk.StartIndex + needed) return;
    const Dx9::UINT bytes = needed * 4;
    if (m_fanIndexCapacity < bytes) {
        ReleaseFanIndices();
        m_lastResult = m_device->CreateIndexBuffer(bytes, R::D3DUSAGE_WRITEONLY, R::D3DFMT_INDEX32,
                                                   R::D3DPOOL_MANAGED, &m_fanIndices);
        if (Dx9::FAILED(m_lastResult) || !m_fanIndices) {
            m_fanIndices = nullptr;
            return;
        }
        m_fanIndexCapacity = bytes;
    }
    void* data = nullptr;
    m_lastResult = m_device->LockBuffer(m_fanIndices, 0, bytes, &data, 0);
    if (Dx9::FAILED(m_lastResult) || !data) return;
    auto* target = static_cast<std::uint32_t*>(data);
    target[0] = std::uint32_t(source[0]);
    for (Dx9::UINT i = 1; i < needed; ++i) target[i] = std::uint32_t(source[chunk.StartIndex + i]);
    m_device->UnlockBuffer(m_fanIndices);
    m_device->SetIndices(m_fanIndices);
    m_lastResult =
        m_device->DrawIndexedPrimitive(R::D3DPT_TRIANGLEFAN, 0, 0, vertices, 0, chunk.Count);
    m_device->SetIndices(m_currentIndices);
}

void Dx9Renderer::DrawElements() {
    Geometry* geometry = m_currentGeometry;
    if (!m_device || !m_stateCache || !geometry || !geometry->GetVertices()) return;
    UploadWorldViewProjection(0);
    const int type = geometry->GetGeometryType();
    if (type < Geometry::GT_POLYPOINT || type > Geometry::GT_TRIFAN) return;
    if (type == Geometry::GT_POLYPOINT) {
        const auto* points = DynamicCast<Polypoint>(geometry);
        const int active =
            points ? points->GetActiveQuantity() : geometry->GetVertices()->GetVertexQuantity();
        if (active > 0)
            m_lastResult = m_device->DrawPrimitive(R::D3DPT_POINTLIST, 0, Dx9::UINT(active));
        return;
    }
    int primitives = 0;
    const Polyline* polyline = nullptr;
    if (type <= Geometry::GT_POLYLINE_CLOSED) {
        polyline = DynamicCast<Polyline>(geometry);
        const int n =
            polyline ? polyline->GetActiveQuantity() : geometry->GetVertices()->GetVertexQuantity();
        primitives = type == Geometry::GT_POLYLINE_SEGMENTS ? n / 2
                     : type == Geometry::GT_POLYLINE_OPEN   ? n - 1
                                                            : n;
    } else if (type == Geometry::GT_TRIMESH) {
        primitives = geometry->GetIndices() ? geometry->GetIndices()->GetIndexQuantity() / 3 : 0;
    } else if (const auto* triangles = DynamicCast<Triangles>(geometry)) {
        primitives = triangles->GetTriangleQuantity();
    }
    if (primitives <= 0) return;
    const bool smooth = polyline && polyline->IsSmooth();
    Dx9::DWORD found[3] = {};
    if (polyline) {
        // The line width has no effect on this device. A smooth line blends over what is
        // there and puts back the blend states it found; any other line keeps them.
        if (smooth) {
            found[0] = m_stateCache->GetRenderState(R::D3DRS_ALPHABLENDENABLE);
            found[1] = m_stateCache->GetRenderState(R::D3DRS_SRCBLEND);
            found[2] = m_stateCache->GetRenderState(R::D3DRS_DESTBLEND);
            m_stateCache->SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 1);
            m_stateCache->SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
            m_stateCache->SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
            m_stateCache->SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
        } else {
            m_stateCache->SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 0);
        }
    }
    const Dx9::UINT vertices = Dx9::UINT(geometry->GetVertices()->GetVertexQuantity());
    const RenderingCaps* caps = GetCaps();
    const int limit = caps ? caps->GetCapability(CT_MAXPRIMITIVECOUNT) : 0;
    for (const Dx9DrawChunk& chunk : PlanDraws(type, primitives, limit)) {
        if (chunk.RepeatFirst) {
            DrawFanChunk(*geometry, chunk, vertices);
            continue;
        }
        m_lastResult = m_device->DrawIndexedPrimitive(PRIMITIVE_TYPES[type], 0, 0, vertices,
                                                      chunk.StartIndex, chunk.Count);
    }
    if (smooth) {
        m_stateCache->SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 0);
        m_stateCache->SetRenderState(R::D3DRS_ALPHABLENDENABLE, found[0]);
        m_stateCache->SetRenderState(R::D3DRS_SRCBLEND, found[1]);
        m_stateCache->SetRenderState(R::D3DRS_DESTBLEND, found[2]);
    }
}

}  // namespace QOR
