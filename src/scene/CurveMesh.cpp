/*
 * Refines a polyline along curve segments by repeated halving. The control vertices and their
 * parameter pairs are kept as originals, and SetSubdivisionLevel rebuilds the drawn line from
 * them, so a level can go down as well as up. With dynamic change on, vertices also keep samples
 * (segment and parameter) from which UpdatePositions places them again. LockLevel drops the
 * originals and ends refinement; streaming and cloning handle both the refinable and the locked
 * form.
 */
#include "scene/CurveMesh.h"

#include <algorithm>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/LinkedObject.h"
#include "scene/VertexBlend.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CurveSegment, "De4.CurveSegment", Object)
QOR_IMPLEMENT_ABSTRACT_FACTORY(CurveSegment)
QOR_REGISTER_FACTORY(CurveSegment)
QOR_IMPLEMENT_RTTI(CurveMesh, "De4.CurveMesh", Polyline)
QOR_IMPLEMENT_FACTORY(CurveMesh)
QOR_REGISTER_FACTORY(CurveMesh)

// ---- CurveSegment ------------------------------------------------------------------------------

CurveSegment::CurveSegment() = default;

CurveSegment::~CurveSegment() = default;

// Takes the part of the second derivative at right angles to the first, scaled by v . v. With v =
// (2, 0, 0) and a = (1, 3, 0) it is (4, 12, 0) - (4, 0, 0) = (0, 12, 0), so the normal is (0, 1,
// 0). Where a is parallel to v, the vector is zero before Normalize.
Vector3f CurveSegment::GetNormal(float u) const {
    const Vector3f v = GetFirstDerivative(u);
    const Vector3f a = GetSecondDerivative(u);
    Vector3f normal = a * v.Dot(v) - v * v.Dot(a);
    normal.Normalize();
    return normal;
}

// ---- CurveMesh ---------------------------------------------------------------------------------

namespace {

// A piece of the line during refinement: two vertex indices and the parameters of its ends on the
// segment. Edges are kept in line order, each one's second being the next one's first; the index
// buffer is built on that.
struct CurveEdge {
    CurveSegment* segment = nullptr;
    int first = -1, second = -1;
    float t0 = 0.0f, t1 = 0.0f;
};

}  // namespace

CurveMesh::CurveMesh() = default;

CurveMesh::CurveMesh(VertexBuffer* vertices,
                     const std::vector<ObjectPointer<CurveSegment>>& segments,
                     FloatArray* parameters, bool allowDynamicChange)
    : Polyline(vertices, false, true),
      m_originalVertices(vertices),
      m_originalParameters(parameters),
      m_segments(segments),
      m_allowDynamicChange(allowDynamicChange) {
    // n control vertices give n - 1 segments, and none for an empty or missing buffer. The resize
    // drops surplus segments and fills a short list with null, which marks an edge without a
    // curve.
    m_fullVertexQuantity = vertices ? vertices->GetVertexQuantity() : 0;
    m_segmentQuantity = std::max(m_fullVertexQuantity - 1, 0);
    m_segments.resize(size_t(m_segmentQuantity));
    if (m_allowDynamicChange) {
        m_samples.assign(size_t(m_fullVertexQuantity), CurveSample());
        InitializeSamples();
    }
}

CurveMesh::~CurveMesh() = default;

CurveSegment* CurveMesh::GetSegment(int i) const {
    return i >= 0 && i < int(m_segments.size()) ? m_segments[size_t(i)].Get() : nullptr;
}

// Parameters come in pairs, the start and end of each segment. An inner vertex is written twice
// and keeps the start of the segment after it: with 0, 1, 1, 2 vertex 1 gets {segment 0, 1}, then
// {segment 1, 1}. The samples must be sized beforehand; with none, n is -1 and nothing is written.
void CurveMesh::InitializeSamples() {
    if (!m_originalParameters) return;
    const float* t = m_originalParameters->GetData();
    const int n = std::min(
        {m_segmentQuantity, m_originalParameters->GetQuantity() / 2, int(m_samples.size()) - 1});
    for (int i = 0; i < n; ++i) {
        m_samples[size_t(i)] = {GetSegment(i), t[2 * i]};
        m_samples[size_t(i) + 1] = {GetSegment(i), t[2 * i + 1]};
    }
}

// Needs m_originalVertices, so SetSubdivisionLevel turns a locked line away first. An empty buffer
// is refused too: even 0 segments require one control vertex.
bool CurveMesh::CheckOriginals() const {
    const char* fault = nullptr;
    if (!m_originalParameters) {
        fault = "its original parameters are missing";
    } else if (m_originalVertices->GetAttributes().GetPChannels() != 3) {
        fault = "its positions do not have 3 channels";
    } else if (m_originalVertices->GetVertexQuantity() < m_segmentQuantity + 1) {
        fault = "it has fewer control vertices than segment ends";
    } else if (m_originalParameters->GetQuantity() < 2 * m_segmentQuantity) {
        fault = "it has fewer parameters than segment ends";
    }
    if (!fault) return true;
    System::LogFunction("CurveMesh::SetSubdivisionLevel: %s: %s; the line stays as it is\n",
                        GetQualifiedName(QN_LOG).c_str(), fault);
    return false;
}

void CurveMesh::SetSubdivisionLevel(int level) {
    if (IsLevelLocked() || level == m_level) return;
    const int s = m_segmentQuantity;
    // A pass adds one vertex per edge and doubles the edges: 2 segments at level 2 go from 3
    // vertices and 2 edges to 5 and 4, then 9 and 8. The 64-bit totals and the early break keep a
    // large level from overflowing before it is refused.
    int64_t vertexTotal = s + 1, edgeTotal = s;
    for (int i = 0; i < level; ++i) {
        vertexTotal += edgeTotal;
        edgeTotal *= 2;
        if (vertexTotal > MAX_VERTICES) break;
    }
    if (level < 0 || vertexTotal > MAX_VERTICES) {
        System::LogFunction("CurveMesh::SetSubdivisionLevel: %s: level %d is refused\n",
                            GetQualifiedName(QN_LOG).c_str(), level);
        return;
    }
    if (!CheckOriginals()) return;
    m_level = level;

    ObjectPointer<VertexBuffer> vertices =
        new VertexBuffer(m_originalVertices->GetAttributes(), int(vertexTotal));
    // The control vertices take the first s + 1 places, and new vertices are appended behind them.
    // Writing into a new buffer leaves the originals intact for the next level.
    const size_t floats = size_t(s + 1) * size_t(vertices->GetVertexSize());
    std::copy(m_originalVertices->GetData(), m_originalVertices->GetData() + floats,
              vertices->GetData());
    SetVertices(vertices);
    std::vector<CurveEdge> edges(static_cast<size_t>(edgeTotal));
    if (m_allowDynamicChange) {
        m_samples.assign(size_t(vertexTotal), CurveSample());
        InitializeSamples();
    }
    const float* t = m_originalParameters->GetData();
    for (int i = 0; i < s; ++i)
        edges[size_t(i)] = {GetSegment(i), i, i + 1, t[2 * i], t[2 * i + 1]};

    // Each pass splits every edge, the last one first, so that none is overwritten unread.
    int v = s + 1, e = s;
    for (int pass = 0; pass < level; ++pass) {
        // Edge i becomes edges 2i and 2i + 1. With edges (0,1) and (1,2), edge 1 gets vertex 3 and
        // gives (1,3) and (3,2) in places 2 and 3; edge 0 then gets vertex 4 and gives (0,4) and
        // (4,1). The line runs 0, 4, 1, 3, 2.
        for (int i = e - 1; i >= 0; --i) {
            const CurveEdge edge = edges[size_t(i)];
            // Halves the parameter interval, not the length, so the new vertex need not lie midway
            // between its neighbours.
            const float mid = (edge.t0 + edge.t1) * 0.5f;
            const int m = v++;
            if (edge.segment) {
                StorePosition(*vertices, m, edge.segment->GetPosition(mid));
                StoreNormal(*vertices, m, edge.segment->GetNormal(mid));
            } else {
                // An edge without a segment is split at its middle.
                StorePosition(
                    *vertices, m,
                    (vertices->GetPosition(edge.first) + vertices->GetPosition(edge.second)) *
                        0.5f);
            }
            BlendColorsAndTCoords(*vertices, m, edge.first, edge.second);
            if (m_allowDynamicChange) m_samples[size_t(m)] = {edge.segment, mid};
            edges[size_t(2 * i + 1)] = {edge.segment, m, edge.second, mid, edge.t1};
            edges[size_t(2 * i)] = {edge.segment, edge.first, m, edge.t0, mid};
        }
        e *= 2;
    }

    m_fullVertexQuantity = int32_t(vertexTotal);
    // Room for the closing index a polyline keeps.
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(int(vertexTotal) + 1);
    int32_t* out = indices->GetIndices();
    // The buffer holds vertices in order of creation, so the indices carry the order along the
    // line: the first of each edge, then the end of the last. The example above gives 0, 4, 1, 3,
    // 2 and the closing 0, which lies beyond the active quantity.
    for (int i = 0; i < e; ++i) out[i] = edges[size_t(i)].first;
    out[vertexTotal - 1] = e > 0 ? edges[size_t(e) - 1].second : 0;
    out[vertexTotal] = out[0];
    SetIndices(indices);
    SetActiveQuantity(int(vertexTotal));
    UpdateModelBound();
    UpdatePositions();
}

// Evaluates each sample's segment again, so the line can follow a changed segment without being
// refined anew. Positions alone are rewritten, and a vertex whose sample has no segment is left as
// it is.
void CurveMesh::UpdatePositions() {
    VertexBuffer* vertices = GetVertices();
    if (!m_allowDynamicChange || !vertices || vertices->GetAttributes().GetPChannels() != 3) return;
    const int n =
        std::min({m_fullVertexQuantity, int(m_samples.size()), vertices->GetVertexQuantity()});
    for (int i = 0; i < n; ++i) {
        const CurveSample& sample = m_samples[size_t(i)];
        if (sample.Segment)
            StorePosition(*vertices, i, sample.Segment->GetPosition(sample.Parameter));
    }
    vertices->Invalidate();
    UpdateMS(true);
}

// Nothing here brings the originals back. The samples keep their segments, so UpdatePositions
// still works on a locked dynamic line; GetSegment gives null from now on, though
// m_segmentQuantity stays.
void CurveMesh::LockLevel() {
    m_originalVertices = nullptr;
    m_originalParameters = nullptr;
    m_segments.clear();
}

// ---- Look-ups ----------------------------------------------------------------------------------

std::vector<Object*> CurveMesh::GetOwnedObjects() const {
    std::vector<Object*> objects = {m_originalVertices, m_originalParameters};
    for (const ObjectPointer<CurveSegment>& segment : m_segments) objects.push_back(segment);
    return objects;
}

Object* CurveMesh::GetObjectByName(const std::string& name) {
    if (Object* found = Polyline::GetObjectByName(name)) return found;
    return FindByName(GetOwnedObjects(), name);
}

void CurveMesh::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Polyline::GetAllObjectsByName(name, objects);
    FindAllByName(GetOwnedObjects(), name, objects);
}

Object* CurveMesh::GetObjectByID(uint32_t id) {
    if (Object* found = Polyline::GetObjectByID(id)) return found;
    return FindByID(GetOwnedObjects(), id);
}

// ---- Stream, dump, clone ---------------------------------------------------------------------

void CurveMesh::Load(Stream& stream, StreamLink* link) {
    Polyline::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadInt(m_segmentQuantity) || !stream.ReadInt(m_level) ||
        !stream.ReadInt(m_fullVertexQuantity) || !stream.ReadBool(m_allowDynamicChange)) {
        return;
    }
    if (m_segmentQuantity < 0 || m_level < 0 || m_fullVertexQuantity < 0) {
        stream.Fail("a curve mesh's level or counts are negative");
        return;
    }
    uint32_t parametersID = 0;
    // The parameters' ID is read by hand because its value decides whether segment links follow.
    // It still has to enter the link list in its place, since Link takes the IDs in file order.
    if (!stream.ReadLink(link) || !stream.ReadInt(parametersID)) return;
    if (link) link->AddLinkID(parametersID);
    if (parametersID != 0) {
        // Checked before the list is sized, so a damaged count cannot ask for a huge allocation.
        if (!stream.CanRead(m_segmentQuantity, 4)) {
            stream.Fail("a curve mesh's segment quantity exceeds the data");
            return;
        }
        m_segments.assign(size_t(m_segmentQuantity), nullptr);
        if (!stream.ReadLinks(m_segmentQuantity, link)) return;
    }
    if (m_allowDynamicChange) {
        if (!stream.CanRead(m_fullVertexQuantity, 8)) {
            stream.Fail("a curve mesh's vertex quantity exceeds the data");
            return;
        }
        m_samples.assign(size_t(m_fullVertexQuantity), CurveSample());
        for (CurveSample& sample : m_samples) {
            if (!stream.ReadLink(link) || !stream.ReadInt(sample.Parameter)) return;
        }
    }
}

void CurveMesh::Link(Stream& stream, StreamLink* link) {
    Polyline::Link(stream, link);
    // One ResolveLink for each ID that Load stored, in the same order. The lists have the sizes
    // Load gave them, so clearing them waits until their IDs have been taken.
    m_originalVertices = ResolveLink<VertexBuffer>(stream, link, *this, "original vertices");
    m_originalParameters = ResolveLink<FloatArray>(stream, link, *this, "original parameters");
    for (ObjectPointer<CurveSegment>& segment : m_segments)
        segment = ResolveLink<CurveSegment>(stream, link, *this, "segment");
    for (CurveSample& sample : m_samples)
        sample.Segment = ResolveLink<CurveSegment>(stream, link, *this, "vertex segment");
    // Segments are stored only with parameters, and nothing refines without vertices.
    if (!m_originalParameters) m_segments.clear();
    if (!m_originalVertices) LockLevel();
}

bool CurveMesh::Register(Stream& stream) const {
    if (!Polyline::Register(stream)) return false;
    RegisterAll(GetOwnedObjects(), stream);
    for (const CurveSample& sample : m_samples) {
        // A locked line no longer lists its segments, so those its samples use are registered
        // here; Save writes links to them.
        if (sample.Segment) sample.Segment->Register(stream);
    }
    return true;
}

void CurveMesh::Save(Stream& stream) const {
    Polyline::Save(stream);
    stream.WriteValue(m_segmentQuantity);
    stream.WriteValue(m_level);
    stream.WriteValue(m_fullVertexQuantity);
    stream.WriteBool(m_allowDynamicChange);
    stream.WriteLinkID(m_originalVertices.Get());
    stream.WriteLinkID(m_originalParameters.Get());
    if (m_originalParameters) {
        for (int i = 0; i < m_segmentQuantity; ++i) stream.WriteLinkID(GetSegment(i));
    }
    if (m_allowDynamicChange) {
        for (int i = 0; i < m_fullVertexQuantity; ++i) {
            // A vertex beyond the samples is written as a null link and 0, which keeps the record
            // as long as m_fullVertexQuantity tells Load.
            const CurveSample* sample = i < int(m_samples.size()) ? &m_samples[size_t(i)] : nullptr;
            stream.WriteLinkID(sample ? sample->Segment.Get() : nullptr);
            stream.WriteValue(sample ? sample->Parameter : 0.0f);
        }
    }
}

uint64_t CurveMesh::GetDiskUsed(const StreamVersion& version) const {
    // The 21 bytes are three integers (12), one bool (1) and two link IDs (8). A dynamic line of 2
    // segments and 9 vertices adds 8 for its segments and 72 for its samples, 101 in all.
    uint64_t size = Polyline::GetDiskUsed(version) + 21;
    if (m_originalParameters) size += 4 * uint64_t(m_segmentQuantity);
    if (m_allowDynamicChange) size += 8 * uint64_t(m_fullVertexQuantity);
    return size;
}

std::unique_ptr<StringTree> CurveMesh::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("level =", m_level));
    tree->Append(StringTree::FormatBool("locked =", IsLevelLocked()));
    tree->AppendChild(Polyline::SaveStrings(nullptr));
    if (m_originalVertices) tree->AppendChild(m_originalVertices->SaveStrings("original vbuffer"));
    if (m_originalParameters)
        tree->AppendChild(m_originalParameters->SaveStrings("original parameters"));
    for (const ObjectPointer<CurveSegment>& segment : m_segments) {
        if (segment) tree->AppendChild(segment->SaveStrings(nullptr));
    }
    return tree;
}

void CurveMesh::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<CurveMesh> copy;
    if (IsLevelLocked()) {
        // No originals to rebuild from: the clone shares the current line, locked.
        copy = new CurveMesh;
        copy->SetVertices(GetVertices());
        copy->SetIndices(GetIndices());
        copy->SetContiguous(GetContiguous());
        copy->SetActiveQuantity(GetActiveQuantity());
        // With the level already equal, SetSubdivisionLevel in CloneData leaves the shared line
        // alone.
        copy->m_level = m_level;
        copy->m_fullVertexQuantity = m_fullVertexQuantity;
        copy->m_segmentQuantity = m_segmentQuantity;
        copy->m_allowDynamicChange = m_allowDynamicChange;
        copy->m_samples = m_samples;
    } else {
        // Hands the source's control buffer, parameters and segments to the copy, which starts
        // unrefined; CloneData then brings it to the source's level.
        copy = new CurveMesh(m_originalVertices, m_segments, m_originalParameters,
                             m_allowDynamicChange);
    }
    CloneData(copy, map);
    clone = copy.Get();
}

// Calls Spatial::CloneData directly: the vertices and indices were put in place by CreateClone, or
// are rebuilt by the level change below.
void CurveMesh::CloneData(Object* clone, CloneMap* map) const {
    Spatial::CloneData(clone, map);
    auto* copy = DynamicCast<CurveMesh>(clone);
    if (!copy) return;
    copy->SetSubdivisionLevel(m_level);
    if (IsLevelLocked()) copy->LockLevel();
}

}  // namespace QOR
