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
#include "scene/TriMesh.h"
#include "scene/Triangles.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace {

namespace R = D3D9;

// Indexed by the geometry type, so the entries must stay in the order of Geometry's type
// constants. A closed polyline is a line strip too: DrawElements asks for n lines, which read n +
// 1 indices, so its index list has to come back to the first vertex.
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

// Cuts a run of primitives into chunks of at most limit, where 0 or less means one chunk. Ten
// triangles of a mesh with limit 4 give start indices 0, 12, 24 and counts 4, 4, 2. A strip of ten
// with limit 5 is cut at 4, giving starts 0, 4, 8.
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
        // A later fan chunk does not start at the centre vertex, so it cannot be drawn straight
        // from the geometry's index buffer and goes through DrawFanChunk.
        chunk.RepeatFirst = type == Geometry::GT_TRIFAN && first > 0;
        chunks.push_back(chunk);
    }
    return chunks;
}

// Also used to make room for a larger scratch buffer; the capacity goes to 0 with the pointer, so
// the next fan chunk creates one.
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
    // A fan of n triangles takes n + 2 indices. For StartIndex 4 and Count 4 that is 6: source[0],
    // then source[5] to source[9], so the list must hold at least 10; a shorter one draws nothing.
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
    // Puts back the buffer that OnEnableIndexBuffer recorded, because the draws that follow expect
    // the geometry's own indices to be bound.
    m_device->SetIndices(m_currentIndices);
}

// ---- Triangle batches --------------------------------------------------------------------

namespace {

// Batches above this many triangles are refused (a bound on what one call may allocate).
constexpr int MAX_BATCH_TRIANGLES = 1 << 20;

}  // namespace

// Opens a batch that AddVertex fills and EndTriangles draws. A count that is not positive or is
// above the bound leaves m_batch null, and both then do nothing with it, so callers need no check
// of their own.
void Dx9Renderer::BeginTriangles(int triangleCount) {
    Renderer::BeginTriangles(triangleCount);
    m_batch = nullptr;
    m_batchCount = 0;
    m_batchCapacity = 0;
    if (triangleCount <= 0) return;
    if (triangleCount > MAX_BATCH_TRIANGLES) {
        System::LogFunction("Dx9Renderer: a batch of %d triangles is refused\n", triangleCount);
        return;
    }
    Attributes attributes;
    // Three position and four colour floats per vertex: AddVertex copies exactly these amounts
    // through raw pointers.
    attributes.SetPChannels(3);
    attributes.SetCChannels(0, 4);
    m_batchCapacity = 3 * triangleCount;
    m_batch = new TriMesh(new VertexBuffer(attributes, m_batchCapacity),
                          new IndexBuffer(m_batchCapacity));
}

// Appends one vertex, its colour given as four bytes, four floats or null. Bytes are scaled to
// 0..1, so 51 becomes 0.2. A null colour repeats that of the vertex before, so a run of one colour
// needs it just once.
void Dx9Renderer::AddVertex(const float position[3], const void* color, bool byteColour) {
    // Vertices beyond the batch's 3n are ignored.
    if (!m_batch || !position || m_batchCount >= m_batchCapacity) return;
    VertexBuffer& vertices = *m_batch->GetVertices();
    const int i = m_batchCount;
    std::memcpy(vertices.Position3(i), position, 3 * sizeof(float));
    float* target = vertices.Color3(0, i);
    if (color && byteColour) {
        const auto* bytes = static_cast<const std::uint8_t*>(color);
        for (int c = 0; c < 4; ++c) target[c] = float(bytes[c]) / 255.0f;
    } else if (color) {
        std::memcpy(target, color, 4 * sizeof(float));
    } else if (i > 0) {
        std::memcpy(target, vertices.Color3(0, i - 1), 4 * sizeof(float));
    } else {
        // The first vertex without a colour takes the zero colour.
        std::fill(target, target + 4, 0.0f);
    }
    m_batch->GetIndices()->GetIndices()[i] = i;
    ++m_batchCount;
}

void Dx9Renderer::EndTriangles() {
    Renderer::EndTriangles();
    ObjectPointer<Geometry> batch = m_batch;
    m_batch = nullptr;
    // An unfinished last triangle is dropped: 8 vertices give 6 used ones.
    const int used = m_batchCount - m_batchCount % 3;
    m_batchCount = 0;
    m_batchCapacity = 0;
    if (!batch || used <= 0) return;
    if (used < batch->GetIndices()->GetIndexQuantity()) {
        // DrawElements takes the triangle count from the index quantity, so a partly filled batch
        // needs an index buffer of just the used length. The spare vertices stay, but no index
        // refers to them.
        auto* indices = new IndexBuffer(used);
        for (int i = 0; i < used; ++i) indices->GetIndices()[i] = i;
        batch->SetIndices(indices);
    }
    Geometry* previous = m_currentGeometry;
    // DrawElements works on m_currentGeometry, so the batch takes its place during the draw and
    // the earlier geometry comes back afterwards.
    m_currentGeometry = batch;
    EnableIndexBuffer(batch->GetIndices());
    const Attributes& attributes = batch->GetVertices()->GetAttributes();
    const ResourceId buffer = EnableVertexBuffer(attributes, attributes, batch->GetVertices());
    DrawElements();
    DisableVertexBuffer(buffer);
    DisableIndexBuffer(batch->GetIndices());
    m_currentGeometry = previous;
    // The batch is not drawn again, so what the renderer loaded for it is released while the mesh
    // still exists.
    ReleaseGeometryResources(batch);
}

// ---- Scene geometry --------------------------------------------------------------------

void Dx9Renderer::DrawElements() {
    Geometry* geometry = m_currentGeometry;
    if (!m_device || !m_stateCache || !geometry || !geometry->GetVertices()) return;
    UploadWorldViewProjection(0);
    const int type = geometry->GetGeometryType();
    // Keeps the type inside PRIMITIVE_TYPES, relying on the constants running from GT_POLYPOINT to
    // GT_TRIFAN.
    if (type < Geometry::GT_POLYPOINT || type > Geometry::GT_TRIFAN) return;
    if (type == Geometry::GT_POLYPOINT) {
        const auto* points = DynamicCast<Polypoint>(geometry);
        // Points are drawn without indices and in one call, not through PlanDraws.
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
        // Seven active points make 3 separate segments, 6 lines of an open polyline or 7 of a
        // closed one. An open polyline with fewer than two points comes out at 0 or less and stops
        // at the test below.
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
    // The device is told the full vertex range, from 0 up to this count, so the indices of each
    // chunk may refer to the whole buffer.
    const Dx9::UINT vertices = Dx9::UINT(geometry->GetVertices()->GetVertexQuantity());
    const RenderingCaps* caps = GetCaps();
    // Without capabilities the limit is 0, which PlanDraws takes as no limit.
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
