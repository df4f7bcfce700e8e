#include "scene/SurfaceMesh.h"

#include <algorithm>
#include <array>
#include <memory>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/LargeMemory.h"
#include "scene/LinkedObject.h"
#include "scene/VertexBlend.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SurfaceMesh, "De4.SurfaceMesh", TriMesh)
QOR_IMPLEMENT_FACTORY(SurfaceMesh)
QOR_REGISTER_FACTORY(SurfaceMesh)

namespace {

// One edge of the current level: its patch, its two ends with their parameters, the vertex
// that splits it and how many triangles use it.
struct SurfaceEdge {
    SurfacePatch* patch = nullptr;
    int v0 = -1, v1 = -1;
    Vector2f param0, param1;
    int newVertex = -1;
    Vector2f midParam;
    int triangleCount = 0;
    int next = -1;
    int prev = -1;
};

// Left uninitialised when made in bulk: every level writes each record it uses.
struct SurfaceTriangle {
    SurfacePatch* patch;
    int v[3];
};

// The edges of one level: chained buckets whose walk order numbers the new vertices (bucket
// of {a, b}: (a XOR b) mod the bucket count, new edges at the head of their chain), with
// doubly linked chains so that an edge leaves in constant time, and beside them an index
// from the vertex pair to the edge (open addressing, linear probing) so that a look-up does
// not walk a chain: XOR of neighbouring vertex numbers crowds into few buckets.
class EdgeTable {
public:
    // buckets: the chain count; capacity: the most edges held at once.
    EdgeTable(int buckets, int64_t capacity) {
        // A load of at most four fifths.
        size_t slots = 16;
        while (slots < size_t(std::max<int64_t>(capacity, 1)) / 4 * 5 + 5) slots *= 2;
        // The tables of a fine level run to tens of megabytes, first written right here:
        // advised as large pages before that, they fault in a few large pages each.
        Reserve(m_heads, size_t(std::max(buckets, 1)));
        m_heads.assign(size_t(std::max(buckets, 1)), -1);
        Reserve(m_slots, slots);
        m_slots.assign(slots, Slot{-1, 0});
        m_mask = slots - 1;
        Reserve(m_pool, size_t(std::max<int64_t>(capacity, 1)));
    }

    SurfaceEdge* Find(int x, int y) {
        const int slot = m_slots[Probe(Key(x, y))].edge;
        return slot >= 0 ? &m_pool[size_t(slot)] : nullptr;
    }

    // Finds or creates {x, y}; a new edge takes the patch and parameters. Its count grows.
    SurfaceEdge& Insert(SurfacePatch* patch, int x, int y, const Vector2f& px, const Vector2f& py,
                        int increment) {
        const uint64_t key = Key(x, y);
        const size_t at = Probe(key);
        if (m_slots[at].edge < 0) {
            int slot;
            if (!m_free.empty()) {
                slot = m_free.back();
                m_free.pop_back();
            } else {
                slot = int(m_pool.size());
                m_pool.emplace_back();
            }
            SurfaceEdge& edge = m_pool[size_t(slot)];
            edge = SurfaceEdge();
            edge.patch = patch;
            edge.v0 = x;
            edge.v1 = y;
            edge.param0 = px;
            edge.param1 = py;
            const size_t bucket = Bucket(x, y);
            edge.next = m_heads[bucket];
            edge.prev = -1;
            if (edge.next >= 0) m_pool[size_t(edge.next)].prev = slot;
            m_heads[bucket] = slot;
            m_slots[at] = Slot{slot, Hash(key)};
            ++m_size;
        }
        SurfaceEdge& edge = m_pool[size_t(m_slots[at].edge)];
        edge.triangleCount += increment;
        return edge;
    }

    // One triangle less on {x, y}; the edge leaves the table at 0.
    void Release(int x, int y) {
        const size_t at = Probe(Key(x, y));
        const int slot = m_slots[at].edge;
        if (slot < 0) return;
        SurfaceEdge& edge = m_pool[size_t(slot)];
        if (--edge.triangleCount > 0) return;
        if (edge.prev >= 0) {
            m_pool[size_t(edge.prev)].next = edge.next;
        } else {
            m_heads[Bucket(edge.v0, edge.v1)] = edge.next;
        }
        if (edge.next >= 0) m_pool[size_t(edge.next)].prev = edge.prev;
        m_free.push_back(slot);
        --m_size;
        Erase(at);
    }

    // Buckets in increasing order, each chain from its head.
    template <class F> void Walk(F&& visit) {
        for (int head : m_heads) {
            for (int e = head; e >= 0; e = m_pool[size_t(e)].next) visit(m_pool[size_t(e)]);
        }
    }

    int Size() const { return m_size; }

private:
    template <class T> static void Reserve(std::vector<T>& values, size_t n) {
        values.reserve(n);
        Platform::AdviseLargePages(values.data(), n * sizeof(T));
    }
    static uint64_t Key(int x, int y) {
        const uint32_t a = uint32_t(std::min(x, y)), b = uint32_t(std::max(x, y));
        return uint64_t(a) << 32 | b;
    }
    // A key's home slot is its hash masked to the slot count (never above 32 bits).
    static uint32_t Hash(uint64_t key) { return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 20); }
    size_t Home(uint32_t hash) const { return size_t(hash) & m_mask; }
    uint64_t KeyOf(int slot) const {
        const SurfaceEdge& edge = m_pool[size_t(slot)];
        return Key(edge.v0, edge.v1);
    }
    // The index slot holding key's edge, or the empty one where it would go.
    size_t Probe(uint64_t key) const {
        const uint32_t hash = Hash(key);
        size_t at = Home(hash);
        while (m_slots[at].edge >= 0 &&
               (m_slots[at].hash != hash || KeyOf(m_slots[at].edge) != key))
            at = (at + 1) & m_mask;
        return at;
    }
    // Empties a slot and moves later entries of its run back, so probes need no markers.
    void Erase(size_t at) {
        size_t hole = at;
        for (size_t next = (hole + 1) & m_mask; m_slots[next].edge >= 0;
             next = (next + 1) & m_mask) {
            const size_t home = Home(m_slots[next].hash);
            // The entry may fill the hole when its home does not lie in (hole, next].
            const bool between =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (between) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole].edge = -1;
    }
    size_t Bucket(int x, int y) const { return size_t(uint32_t(x ^ y) % uint32_t(m_heads.size())); }

    std::vector<int> m_heads;
    std::vector<SurfaceEdge> m_pool;
    std::vector<int> m_free;
    // Pool indices by the hash of their vertex pair, each beside that hash so that a probe
    // visits the pool only for a likely match; edge -1 empty.
    struct Slot {
        int edge;
        uint32_t hash;
    };
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_size = 0;
};

// The parameter at corner `vertex` of an edge.
template <class Edge> const Vector2f& ParamAt(const Edge& edge, int vertex) {
    return edge.v0 == vertex ? edge.param0 : edge.param1;
}

// Vertex v, new on the edge {v0, v1} at parameter `mid` of its patch: on the patch with the
// patch's normal, or at the edge's midpoint for a triangle without a patch.
void PlaceEdgeVertex(VertexBuffer& vertices, SurfacePatch* patch, int v0, int v1,
                     const Vector2f& mid, int v, bool normals) {
    Vector3f at;
    if (patch && normals) {
        Vector3f tangent, second, normal;
        patch->ComputeFrame(mid.x, mid.y, at, tangent, second, normal);
        StoreNormal(vertices, v, normal);
    } else if (patch) {
        at = patch->Position(mid.x, mid.y);
    } else {
        at = (vertices.GetPosition(v0) + vertices.GetPosition(v1)) * 0.5f;
    }
    StorePosition(vertices, v, at);
    BlendColorsAndTCoords(vertices, v, v0, v1);
}

// Whether no triangle repeats a vertex and no two triangles have the same three vertices.
// Then every level keeps that, and the inner edges of a split triangle are its own: no
// other triangle makes them.
bool DistinctTriangles(const int32_t* indices, int triangles) {
    std::vector<std::array<int32_t, 3>> sets(static_cast<size_t>(triangles));
    for (int t = 0; t < triangles; ++t) {
        std::array<int32_t, 3>& set = sets[size_t(t)];
        std::copy(indices + 3 * t, indices + 3 * t + 3, set.begin());
        std::sort(set.begin(), set.end());
        if (set[0] == set[1] || set[1] == set[2]) return false;
    }
    std::sort(sets.begin(), sets.end());
    return std::adjacent_find(sets.begin(), sets.end()) == sets.end();
}

// The levels of a mesh of distinct triangles, numbered exactly as the edge table numbers
// them, without the table. Its walk visits the edges of a level by bucket ((a XOR b) mod the
// bucket count) and, within a bucket, newest first; an edge stays in the table from its
// first use to the split of its last triangle, so the edges at a walk are those of that
// level, and a counting sort gives their order. Every edge of the next level is found from
// what it comes from: the halves of an edge from that edge, the inner edges of a triangle
// from nothing, as they are new.
class DistinctSplit {
public:
    // An edge of the current level, in the order of its first use.
    struct Edge {
        SurfacePatch* patch;
        int v0, v1;
        Vector2f param0, param1;
        Vector2f midParam;
        int newVertex;
        // The halves at v0 and at v1 once a triangle has split the edge, else -1.
        int half[2];
    };
    struct Triangle {
        SurfacePatch* patch;
        int v[3];
        // The edge from v[k] to v[k + 1].
        int e[3];
    };

    // buckets: the walk's bucket count; triangles: the most triangles held before the last
    // level (whose triangles go straight to the index slots).
    DistinctSplit(int buckets, int64_t triangles)
        : m_buckets(uint32_t(std::max(buckets, 1))),
          m_triangles(new Triangle[static_cast<size_t>(std::max<int64_t>(triangles, 1))]) {
        Platform::AdviseLargePages(m_triangles.get(), size_t(triangles) * sizeof(Triangle));
    }

    // Level zero: the edges in the order of their first use by the triangles.
    void Start(const int32_t* indices, const Vector2f* params, int triangles,
               SurfacePatch* const* patches) {
        EdgeTable first(1, 3 * int64_t(triangles));
        m_edges.reserve(3 * size_t(triangles));
        SurfaceEdge* base = nullptr;
        for (int t = 0; t < triangles; ++t) {
            Triangle& record = m_triangles[size_t(t)];
            record.patch = patches[t];
            for (int k = 0; k < 3; ++k) record.v[k] = indices[3 * t + k];
            for (int k = 0; k < 3; ++k) {
                const int k1 = (k + 1) % 3;
                SurfaceEdge& edge = first.Insert(record.patch, record.v[k], record.v[k1],
                                                 params[3 * t + k], params[3 * t + k1], 1);
                if (!base) base = &edge;
                const int index = int(&edge - base);
                if (index == int(m_edges.size()))
                    m_edges.push_back(
                        NewEdge(edge.patch, edge.v0, edge.v1, edge.param0, edge.param1));
                record.e[k] = index;
            }
        }
    }

    // Splits the triangles of a level once: a vertex on every edge from `vertices` on (place
    // puts it), each triangle into four, the centre one in its place and three appended.
    // On the last level the triangles' vertices go to `out` instead. Answers the number of
    // vertices after the level.
    template <class Place> int Pass(int vertices, int triangles, int32_t* out, Place&& place) {
        Order();
        for (int i : m_order) {
            Edge& edge = m_edges[size_t(i)];
            edge.midParam = (edge.param0 + edge.param1) * 0.5f;
            edge.newVertex = vertices++;
            place(edge);
        }
        std::vector<Edge> next;
        if (!out) next.reserve(2 * m_edges.size() + 3 * size_t(triangles));
        const auto make = [&](SurfacePatch* patch, int x, int y, const Vector2f& px,
                              const Vector2f& py) {
            next.push_back(NewEdge(patch, x, y, px, py));
            return int(next.size()) - 1;
        };
        for (int t = 0; t < triangles; ++t) {
            const Triangle record = m_triangles[size_t(t)];
            Edge* side[3];
            Vector2f p[3], mp[3];
            int m[3];
            for (int k = 0; k < 3; ++k) {
                side[k] = &m_edges[size_t(record.e[k])];
                p[k] = ParamAt(*side[k], record.v[k]);
                m[k] = side[k]->newVertex;
                mp[k] = side[k]->midParam;
            }
            if (out) {
                Write(out, t, {m[0], m[1], m[2]});
                Write(out, triangles + 3 * t, {record.v[0], m[0], m[2]});
                Write(out, triangles + 3 * t + 1, {m[0], record.v[1], m[1]});
                Write(out, triangles + 3 * t + 2, {m[2], m[1], record.v[2]});
                continue;
            }
            // The halves of each side, at its start and at its end.
            int from[3], to[3];
            for (int k = 0; k < 3; ++k) {
                Edge& edge = *side[k];
                const int a = record.v[k], b = record.v[(k + 1) % 3];
                if (edge.half[0] < 0) {
                    const int first = make(record.patch, a, m[k], p[k], mp[k]);
                    const int second = make(record.patch, m[k], b, mp[k], p[(k + 1) % 3]);
                    edge.half[0] = edge.v0 == a ? first : second;
                    edge.half[1] = edge.v0 == a ? second : first;
                }
                from[k] = edge.half[edge.v0 == a ? 0 : 1];
                to[k] = edge.half[edge.v0 == a ? 1 : 0];
            }
            const int inner[3] = {make(record.patch, m[0], m[1], mp[0], mp[1]),
                                  make(record.patch, m[1], m[2], mp[1], mp[2]),
                                  make(record.patch, m[2], m[0], mp[2], mp[0])};
            m_triangles[size_t(t)] = {
                record.patch, {m[0], m[1], m[2]}, {inner[0], inner[1], inner[2]}};
            m_triangles[size_t(triangles + 3 * t)] = {
                record.patch, {record.v[0], m[0], m[2]}, {from[0], inner[2], to[2]}};
            m_triangles[size_t(triangles + 3 * t + 1)] = {
                record.patch, {m[0], record.v[1], m[1]}, {to[0], from[1], inner[0]}};
            m_triangles[size_t(triangles + 3 * t + 2)] = {
                record.patch, {m[2], m[1], record.v[2]}, {inner[1], to[1], from[2]}};
        }
        m_edges.swap(next);
        return vertices;
    }

private:
    static Edge NewEdge(SurfacePatch* patch, int x, int y, const Vector2f& px, const Vector2f& py) {
        return {patch, x, y, px, py, Vector2f(), -1, {-1, -1}};
    }
    static void Write(int32_t* out, int t, std::array<int, 3> v) {
        std::copy(v.begin(), v.end(), out + 3 * size_t(t));
    }
    size_t Bucket(const Edge& edge) const {
        return size_t(uint32_t(edge.v0 ^ edge.v1) % m_buckets);
    }
    // The walk's order of the current edges: by bucket, newest first within one.
    void Order() {
        m_starts.assign(size_t(m_buckets) + 1, 0);
        for (const Edge& edge : m_edges) ++m_starts[Bucket(edge) + 1];
        for (size_t b = 1; b < m_starts.size(); ++b) m_starts[b] += m_starts[b - 1];
        m_order.resize(m_edges.size());
        for (size_t i = m_edges.size(); i-- > 0;)
            m_order[size_t(m_starts[Bucket(m_edges[i])]++)] = int(i);
    }

    uint32_t m_buckets;
    std::unique_ptr<Triangle[]> m_triangles;
    std::vector<Edge> m_edges;
    std::vector<int> m_starts;
    std::vector<int> m_order;
};

// The levels of any mesh through the edge table. place(patch, a, b, mid, v) puts new vertex v
// on the edge {a, b}; the last level's triangles go to `out`.
template <class Place>
void SplitThroughTable(const int32_t* originals, const Vector2f* params,
                       SurfacePatch* const* patches, int t0, int v0, int level, int edgeCount,
                       int64_t triangleCount, int32_t* out, Place&& place) {
    // At most the previous level's edges and the new level's at once.
    EdgeTable edges(edgeCount, edgeCount + int64_t(edgeCount) / 2 + 3);
    const std::unique_ptr<SurfaceTriangle[]> triangles(
        new SurfaceTriangle[static_cast<size_t>(triangleCount)]);
    Platform::AdviseLargePages(triangles.get(), size_t(triangleCount) * sizeof(SurfaceTriangle));
    for (int t = 0; t < t0; ++t) {
        SurfaceTriangle& record = triangles[size_t(t)];
        record.patch = patches[t];
        for (int k = 0; k < 3; ++k) record.v[k] = originals[3 * t + k];
        for (int k = 0; k < 3; ++k) {
            const int k1 = (k + 1) % 3;
            edges.Insert(record.patch, record.v[k], record.v[k1], params[3 * t + k],
                         params[3 * t + k1], 1);
        }
    }

    int currentVertices = v0, currentTriangles = t0;
    for (int pass = 0; pass < level; ++pass) {
        // A vertex on every edge, numbered in walk order.
        int next = currentVertices;
        edges.Walk([&](SurfaceEdge& edge) {
            edge.midParam = (edge.param0 + edge.param1) * 0.5f;
            edge.newVertex = next++;
            place(edge.patch, edge.v0, edge.v1, edge.midParam, edge.newVertex);
        });

        // Each triangle into four: the centre one in its place, three appended.
        for (int t = 0; t < currentTriangles; ++t) {
            SurfaceTriangle& record = triangles[size_t(t)];
            SurfacePatch* patch = record.patch;
            const int a = record.v[0], b = record.v[1], c = record.v[2];
            const SurfaceEdge& ab = *edges.Find(a, b);
            const SurfaceEdge& bc = *edges.Find(b, c);
            const SurfaceEdge& ca = *edges.Find(c, a);
            const Vector2f pa = ParamAt(ab, a), pb = ParamAt(bc, b), pc = ParamAt(ca, c);
            const int mab = ab.newVertex, mbc = bc.newVertex, mca = ca.newVertex;
            const Vector2f pab = ab.midParam, pbc = bc.midParam, pca = ca.midParam;
            edges.Release(a, b);
            edges.Release(b, c);
            edges.Release(c, a);
            edges.Insert(patch, a, mab, pa, pab, 1);
            edges.Insert(patch, mab, b, pab, pb, 1);
            edges.Insert(patch, b, mbc, pb, pbc, 1);
            edges.Insert(patch, mbc, c, pbc, pc, 1);
            edges.Insert(patch, c, mca, pc, pca, 1);
            edges.Insert(patch, mca, a, pca, pa, 1);
            edges.Insert(patch, mab, mbc, pab, pbc, 2);
            edges.Insert(patch, mbc, mca, pbc, pca, 2);
            edges.Insert(patch, mca, mab, pca, pab, 2);
            record = {patch, {mab, mbc, mca}};
            triangles[size_t(currentTriangles + 3 * t)] = {patch, {a, mab, mca}};
            triangles[size_t(currentTriangles + 3 * t + 1)] = {patch, {mab, b, mbc}};
            triangles[size_t(currentTriangles + 3 * t + 2)] = {patch, {mca, mbc, c}};
        }
        currentVertices = next;
        currentTriangles *= 4;
    }
    for (int64_t t = 0; t < triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) *out++ = triangles[size_t(t)].v[k];
    }
}

}  // namespace

SurfaceMesh::SurfaceMesh() = default;

SurfaceMesh::SurfaceMesh(VertexBuffer* vertices, IndexBuffer* indices, Vector2fArray* parameters,
                         const std::vector<ObjectPointer<SurfacePatch>>& patches,
                         bool allowDynamicChange)
    : TriMesh(vertices, indices),
      m_originalVertices(vertices),
      m_originalIndices(indices),
      m_originalParameters(parameters),
      m_patches(patches),
      m_allowDynamicChange(allowDynamicChange) {
    m_fullVertexQuantity = vertices ? vertices->GetVertexQuantity() : 0;
    m_patchQuantity = indices ? indices->GetIndexQuantity() / 3 : 0;
    m_patches.resize(size_t(m_patchQuantity));
    if (m_allowDynamicChange) {
        m_surfaceInfo.assign(size_t(m_fullVertexQuantity), SurfaceInfo());
        AssignSurfaceInfo();
    }
}

SurfaceMesh::~SurfaceMesh() = default;

SurfacePatch* SurfaceMesh::GetPatch(int i) const {
    return i >= 0 && i < int(m_patches.size()) ? m_patches[size_t(i)].Get() : nullptr;
}

void SurfaceMesh::AssignSurfaceInfo() {
    if (!m_originalIndices || !m_originalParameters) return;
    const int32_t* indices = m_originalIndices->GetIndices();
    const Vector2f* params = m_originalParameters->GetData();
    const int corners = std::min(m_originalIndices->GetIndexQuantity() / 3 * 3,
                                 m_originalParameters->GetQuantity());
    for (int k = 0; k < corners; ++k) {
        const int v = indices[k];
        if (v < 0 || v >= int(m_surfaceInfo.size())) continue;
        m_surfaceInfo[size_t(v)] = {GetPatch(k / 3), params[k]};
    }
}

bool SurfaceMesh::CheckOriginals() const {
    const char* fault = nullptr;
    const int vertexCount = m_originalVertices->GetVertexQuantity();
    const int indexCount = m_originalIndices ? m_originalIndices->GetIndexQuantity() : 0;
    if (!m_originalIndices || !m_originalParameters) {
        fault = "its original indices or parameters are missing";
    } else if (m_originalVertices->GetAttributes().GetPChannels() != 3) {
        fault = "its positions do not have 3 channels";
    } else if (m_originalParameters->GetQuantity() < indexCount / 3 * 3) {
        fault = "it has fewer parameters than triangle corners";
    } else if (int(m_patches.size()) < indexCount / 3) {
        fault = "it has fewer patches than triangles";
    } else {
        const int32_t* indices = m_originalIndices->GetIndices();
        for (int k = 0; k < indexCount / 3 * 3 && !fault; ++k) {
            if (indices[k] < 0 || indices[k] >= vertexCount)
                fault = "an index lies outside its vertices";
        }
    }
    if (!fault) return true;
    System::LogFunction("SurfaceMesh::SetLevel: %s: %s; the mesh stays as it is\n",
                        GetQualifiedName(QN_LOG).c_str(), fault);
    return false;
}

void SurfaceMesh::SetLevel(int level) {
    if (IsLocked() || level == m_level) return;
    if (level < 0) {
        System::LogFunction("SurfaceMesh::SetLevel: %s: level %d is negative\n",
                            GetQualifiedName(QN_LOG).c_str(), level);
        return;
    }
    if (!CheckOriginals()) return;
    const int v0 = m_originalVertices->GetVertexQuantity();
    const int t0 = m_originalIndices->GetIndexQuantity() / 3;
    const int32_t* originals = m_originalIndices->GetIndices();
    const Vector2f* params = m_originalParameters->GetData();

    // Level zero's edges, counted in a table of index-count buckets.
    int e0 = 0;
    {
        EdgeTable count(3 * t0, 3 * int64_t(t0));
        const Vector2f none;
        for (int t = 0; t < t0; ++t) {
            for (int k = 0; k < 3; ++k)
                count.Insert(nullptr, originals[3 * t + k], originals[3 * t + (k + 1) % 3], none,
                             none, 1);
        }
        e0 = count.Size();
    }
    int64_t vertexCount = v0, edgeCount = e0, triangleCount = t0;
    for (int i = 0; i < level; ++i) {
        vertexCount += edgeCount;
        edgeCount = 3 * triangleCount + 2 * edgeCount;
        triangleCount *= 4;
        if (vertexCount > MAX_VERTICES || 3 * triangleCount > MAX_INDICES) {
            System::LogFunction(
                "SurfaceMesh::SetLevel: %s: level %d would exceed %lld vertices "
                "or %lld indices\n",
                GetQualifiedName(QN_LOG).c_str(), level, (long long)MAX_VERTICES,
                (long long)MAX_INDICES);
            return;
        }
    }
    m_level = level;

    // Level zero: the original vertices at the front of the new buffer.
    const Attributes& attributes = m_originalVertices->GetAttributes();
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, int(vertexCount));
    std::copy(m_originalVertices->GetData(),
              m_originalVertices->GetData() + size_t(v0) * size_t(vertices->GetVertexSize()),
              vertices->GetData());
    SetVertices(vertices);
    if (m_allowDynamicChange) {
        m_surfaceInfo.assign(size_t(vertexCount), SurfaceInfo());
        AssignSurfaceInfo();
    }
    const bool normals = attributes.GetNChannels() == 3;
    const auto place = [&](SurfacePatch* patch, int a, int b, const Vector2f& mid, int v) {
        PlaceEdgeVertex(*vertices, patch, a, b, mid, v, normals);
        if (m_allowDynamicChange) m_surfaceInfo[size_t(v)] = {patch, mid};
    };
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(int(3 * triangleCount));
    std::vector<SurfacePatch*> patches(static_cast<size_t>(t0));
    for (int t = 0; t < t0; ++t) patches[size_t(t)] = GetPatch(t);
    if (level > 0 && DistinctTriangles(originals, t0)) {
        DistinctSplit split(int(edgeCount), triangleCount / 4);
        split.Start(originals, params, t0, patches.data());
        int currentVertices = v0, currentTriangles = t0;
        for (int pass = 0; pass < level; ++pass) {
            currentVertices =
                split.Pass(currentVertices, currentTriangles,
                           pass + 1 == level ? indices->GetIndices() : nullptr,
                           [&](const DistinctSplit::Edge& edge) {
                               place(edge.patch, edge.v0, edge.v1, edge.midParam, edge.newVertex);
                           });
            currentTriangles *= 4;
        }
    } else {
        SplitThroughTable(originals, params, patches.data(), t0, v0, level, int(edgeCount),
                          triangleCount, indices->GetIndices(), place);
    }
    m_fullVertexQuantity = int32_t(vertexCount);
    UpdateModelBound();
    SetIndices(indices);
    RefreshDynamicPositions();
}

void SurfaceMesh::Lock() {
    if (IsLocked()) return;
    m_originalVertices = nullptr;
    m_originalIndices = nullptr;
    m_originalParameters = nullptr;
    m_patches.clear();
}

void SurfaceMesh::RefreshDynamicPositions() {
    VertexBuffer* vertices = GetVertices();
    if (!m_allowDynamicChange || !vertices || vertices->GetAttributes().GetPChannels() != 3) return;
    const int n =
        std::min({m_fullVertexQuantity, int(m_surfaceInfo.size()), vertices->GetVertexQuantity()});
    for (int i = 0; i < n; ++i) {
        const SurfaceInfo& info = m_surfaceInfo[size_t(i)];
        if (!info.Patch) continue;
        StorePosition(*vertices, i, info.Patch->Position(info.Param.x, info.Param.y));
    }
    vertices->Invalidate();
    UpdateMS(true);
}

// ---- Look-ups ----------------------------------------------------------------------------------

std::vector<Object*> SurfaceMesh::GetOwnedObjects() const {
    std::vector<Object*> objects = {m_originalVertices, m_originalIndices, m_originalParameters};
    for (const ObjectPointer<SurfacePatch>& patch : m_patches) objects.push_back(patch);
    return objects;
}

Object* SurfaceMesh::GetObjectByName(const std::string& name) {
    if (Object* found = TriMesh::GetObjectByName(name)) return found;
    return FindByName(GetOwnedObjects(), name);
}

void SurfaceMesh::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    TriMesh::GetAllObjectsByName(name, objects);
    FindAllByName(GetOwnedObjects(), name, objects);
}

Object* SurfaceMesh::GetObjectByID(uint32_t id) {
    if (Object* found = TriMesh::GetObjectByID(id)) return found;
    return FindByID(GetOwnedObjects(), id);
}

// ---- Stream, dump, clone ---------------------------------------------------------------------

void SurfaceMesh::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadInt(m_level) || !stream.ReadInt(m_fullVertexQuantity) ||
        !stream.ReadInt(m_patchQuantity) || !stream.ReadBool(m_allowDynamicChange)) {
        return;
    }
    if (m_level < 0 || m_fullVertexQuantity < 0 || m_patchQuantity < 0) {
        stream.Fail("a surface mesh's level or counts are negative");
        return;
    }
    // The original vertices' link ID says whether patch link IDs follow.
    uint32_t originalID = 0;
    if (!stream.ReadInt(originalID)) return;
    if (link) link->AddLinkID(originalID);
    if (!stream.ReadLinks(2, link)) return;
    if (originalID != 0) {
        int32_t quantity = m_patchQuantity;
        if (!stream.CanRead(quantity, 4)) {
            stream.Fail("a surface mesh's patch quantity exceeds the data");
            return;
        }
        m_patches.assign(size_t(quantity), nullptr);
        if (!stream.ReadLinks(quantity, link)) return;
    }
    if (m_allowDynamicChange) {
        if (!stream.CanRead(m_fullVertexQuantity, 12)) {
            stream.Fail("a surface mesh's vertex quantity exceeds the data");
            return;
        }
        m_surfaceInfo.assign(size_t(m_fullVertexQuantity), SurfaceInfo());
        for (SurfaceInfo& info : m_surfaceInfo) {
            if (!stream.ReadLink(link) || !stream.ReadVector2(info.Param)) return;
        }
    }
}

void SurfaceMesh::Link(Stream& stream, StreamLink* link) {
    TriMesh::Link(stream, link);
    m_originalVertices = ResolveLink<VertexBuffer>(stream, link, *this, "original vertices");
    m_originalIndices = ResolveLink<IndexBuffer>(stream, link, *this, "original indices");
    m_originalParameters = ResolveLink<Vector2fArray>(stream, link, *this, "original parameters");
    for (ObjectPointer<SurfacePatch>& patch : m_patches)
        patch = ResolveLink<SurfacePatch>(stream, link, *this, "patch");
    for (SurfaceInfo& info : m_surfaceInfo)
        info.Patch = ResolveLink<SurfacePatch>(stream, link, *this, "vertex patch");
    // Without its original vertices the mesh is locked: the rest of the originals go too.
    if (!m_originalVertices) Lock();
}

bool SurfaceMesh::Register(Stream& stream) const {
    if (!TriMesh::Register(stream)) return false;
    RegisterAll(GetOwnedObjects(), stream);
    for (const SurfaceInfo& info : m_surfaceInfo) {
        if (info.Patch) info.Patch->Register(stream);
    }
    return true;
}

void SurfaceMesh::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(m_level);
    stream.WriteValue(m_fullVertexQuantity);
    stream.WriteValue(m_patchQuantity);
    stream.WriteBool(m_allowDynamicChange);
    stream.WriteLinkID(m_originalVertices.Get());
    stream.WriteLinkID(m_originalIndices.Get());
    stream.WriteLinkID(m_originalParameters.Get());
    if (!IsLocked()) {
        for (int i = 0; i < m_patchQuantity; ++i) stream.WriteLinkID(GetPatch(i));
    }
    if (m_allowDynamicChange) {
        for (int i = 0; i < m_fullVertexQuantity; ++i) {
            const SurfaceInfo* info =
                i < int(m_surfaceInfo.size()) ? &m_surfaceInfo[size_t(i)] : nullptr;
            stream.WriteLinkID(info ? info->Patch.Get() : nullptr);
            stream.WriteVector2(info ? info->Param : Vector2f(0.0f, 0.0f));
        }
    }
}

uint64_t SurfaceMesh::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size = TriMesh::GetDiskUsed(version) + 25;
    if (!IsLocked()) size += 4 * uint64_t(m_patchQuantity);
    if (m_allowDynamicChange) size += 12 * uint64_t(m_fullVertexQuantity);
    return size;
}

std::unique_ptr<StringTree> SurfaceMesh::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("level =", m_level));
    tree->Append(StringTree::FormatBool("locked =", IsLocked()));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    if (m_originalVertices) tree->AppendChild(m_originalVertices->SaveStrings("original vbuffer"));
    if (m_originalIndices) tree->AppendChild(m_originalIndices->SaveStrings("original ibuffer"));
    if (m_originalParameters)
        tree->AppendChild(m_originalParameters->SaveStrings("original parameters"));
    for (const ObjectPointer<SurfacePatch>& patch : m_patches) {
        if (patch) tree->AppendChild(patch->SaveStrings(nullptr));
    }
    return tree;
}

void SurfaceMesh::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<SurfaceMesh> copy;
    if (IsLocked()) {
        // No originals to rebuild from: the clone shares the current mesh, locked.
        copy = new SurfaceMesh;
        copy->SetVertices(GetVertices());
        copy->SetIndices(GetIndices());
        copy->m_level = m_level;
        copy->m_fullVertexQuantity = m_fullVertexQuantity;
        copy->m_patchQuantity = m_patchQuantity;
        copy->m_allowDynamicChange = m_allowDynamicChange;
        copy->m_surfaceInfo = m_surfaceInfo;
    } else {
        copy = new SurfaceMesh(m_originalVertices, m_originalIndices, m_originalParameters,
                               m_patches, m_allowDynamicChange);
    }
    CloneData(copy, map);
    clone = copy.Get();
}

void SurfaceMesh::CloneData(Object* clone, CloneMap* map) const {
    Spatial::CloneData(clone, map);
    auto* copy = DynamicCast<SurfaceMesh>(clone);
    if (!copy) return;
    copy->SetLevel(m_level);
    if (IsLocked()) copy->Lock();
}

}  // namespace QOR
