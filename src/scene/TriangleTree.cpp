/*
 * Builds a box tree over a mesh's triangles in the constructor and answers box queries by walking
 * it. The build gathers one entry per finite triangle and reorders the entries in place, so that
 * each leaf is a contiguous range of them. That final order is then copied into two parallel
 * arrays which the leaves index. Queries descend from node 0 with an explicit stack, then add the
 * triangles that have no box. No step updates a built tree; a caller compares keys to learn that
 * it is stale.
 */
#include "scene/TriangleTree.h"

#include <algorithm>
#include <cmath>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/Triangles.h"

namespace QOR {

namespace {

// Triangles per leaf: a query visits few leaves, and the exact test after it is cheap.
constexpr int LEAF_SIZE = 4;
// Median splits keep the depth at log2 of the leaf count; 64 holds any int32 quantity.
constexpr int MAX_DEPTH = 64;

struct Entry {
    float low[3], high[3];
    float centre[3];
    int32_t triangle;
};

// Written as rejections, so boxes that only touch still meet, and a NaN query bound rejects
// nothing.
bool Meets(const float* low, const float* high, const float* queryLow, const float* queryHigh) {
    for (int k = 0; k < 3; ++k) {
        if (high[k] < queryLow[k] || low[k] > queryHigh[k]) return false;
    }
    return true;
}

}  // namespace

// A missing buffer leaves its id and change count at 0.
TriangleTree::Key TriangleTree::KeyOf(const Triangles& mesh) {
    Key key;
    if (const VertexBuffer* vertices = mesh.GetVertices()) {
        key.vertices = vertices->GetID();
        key.vertexChanges = vertices->GetChangeCount();
    }
    if (const IndexBuffer* indices = mesh.GetIndices()) {
        key.indices = indices->GetID();
        key.indexChanges = indices->GetChangeCount();
    }
    key.triangles = mesh.GetTriangleQuantity();
    return key;
}

bool TriangleTree::IsCurrentFor(const Triangles& mesh) const { return KeyOf(mesh) == m_key; }

TriangleTree::TriangleTree(const Triangles& mesh) : m_key(KeyOf(mesh)) {
    std::vector<Entry> entries;
    entries.reserve(size_t(std::max(m_key.triangles, 0)));
    const VertexBuffer* vertices = mesh.GetVertices();
    for (int t = 0; t < m_key.triangles; ++t) {
        int corner[3];
        // A skipped triangle leaves a gap: later ones keep their mesh numbers, since the entry
        // stores t.
        if (!mesh.GetVertexTriangle(t, corner[0], corner[1], corner[2])) continue;
        Entry entry;
        entry.triangle = t;
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            const Vector3f p = vertices->GetPosition(corner[k]);
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                finite = finite && std::isfinite(c[a]);
                entry.low[a] = k == 0 ? c[a] : std::min(entry.low[a], c[a]);
                entry.high[a] = k == 0 ? c[a] : std::max(entry.high[a], c[a]);
            }
        }
        // A NaN centre would break the strict ordering that the median split's comparison needs.
        if (!finite) {
            m_unbounded.push_back(t);
            continue;
        }
        // Halved before adding: corners at 3e38 on both sides would sum to infinity, while 1.5e38
        // + 1.5e38 stays finite.
        for (int a = 0; a < 3; ++a) entry.centre[a] = 0.5f * entry.low[a] + 0.5f * entry.high[a];
        entries.push_back(entry);
    }
    // Without nodes, a query still answers the unbounded triangles.
    if (entries.empty()) return;

    // Top down: each node splits its entries at the median centre along the axis where the
    // centres spread most.
    struct Pending {
        int32_t node, begin, end;
    };
    std::vector<Pending> pending{{0, 0, int32_t(entries.size())}};
    // Only an estimate: 100 entries reserve 51 nodes, but halving them down to 3 or 4 makes 63.
    // Nodes are addressed by index, so growth does no harm.
    m_nodes.reserve(2 * entries.size() / LEAF_SIZE + 1);
    m_nodes.emplace_back();
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        Node node;
        float centreLow[3], centreHigh[3];
        for (int a = 0; a < 3; ++a) {
            node.low[a] = centreLow[a] = INFINITY;
            node.high[a] = centreHigh[a] = -INFINITY;
        }
        for (int32_t i = p.begin; i < p.end; ++i) {
            const Entry& e = entries[size_t(i)];
            for (int a = 0; a < 3; ++a) {
                node.low[a] = std::min(node.low[a], e.low[a]);
                node.high[a] = std::max(node.high[a], e.high[a]);
                centreLow[a] = std::min(centreLow[a], e.centre[a]);
                centreHigh[a] = std::max(centreHigh[a], e.centre[a]);
            }
        }
        if (p.end - p.begin <= LEAF_SIZE) {
            node.first = p.begin;
            node.count = p.end - p.begin;
            m_nodes[size_t(p.node)] = node;
            continue;
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (centreHigh[a] - centreLow[a] > centreHigh[axis] - centreLow[axis]) axis = a;
        }
        // Splitting by count gives two non-empty halves even when all centres coincide: 5 entries
        // become 2 and 3.
        const int32_t middle = p.begin + (p.end - p.begin) / 2;
        // Moves entries only within this node's range, so leaf ranges already recorded stay valid.
        std::nth_element(
            entries.begin() + p.begin, entries.begin() + middle, entries.begin() + p.end,
            [axis](const Entry& x, const Entry& y) { return x.centre[axis] < y.centre[axis]; });
        // Taken before the two placeholders are added, which makes the children adjacent; each is
        // filled in when its range is popped.
        node.first = int32_t(m_nodes.size());
        node.count = 0;
        m_nodes[size_t(p.node)] = node;
        m_nodes.emplace_back();
        m_nodes.emplace_back();
        pending.push_back({node.first, p.begin, middle});
        pending.push_back({node.first + 1, middle, p.end});
    }
    m_triangles.resize(entries.size());
    m_boxes.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        m_triangles[i] = entries[i].triangle;
        std::copy_n(entries[i].low, 3, m_boxes[i].low);
        std::copy_n(entries[i].high, 3, m_boxes[i].high);
    }
}

void TriangleTree::Query(const float low[3], const float high[3], std::vector<int32_t>& out) const {
    const size_t start = out.size();
    if (!m_nodes.empty()) {
        // An inner node pops one index and pushes two, so the stack grows by at most one per
        // level.
        int32_t stack[MAX_DEPTH];
        int depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const Node& node = m_nodes[size_t(stack[--depth])];
            if (!Meets(node.low, node.high, low, high)) continue;
            // Leaves hold at least one triangle, so a count of 0 is unambiguous.
            if (node.count == 0) {
                stack[depth++] = node.first;
                stack[depth++] = node.first + 1;
                continue;
            }
            for (int32_t i = node.first; i < node.first + node.count; ++i) {
                const Box& box = m_boxes[size_t(i)];
                if (Meets(box.low, box.high, low, high)) out.push_back(m_triangles[size_t(i)]);
            }
        }
    }
    // Added before the sort so that they fall into ascending order; what the caller already had in
    // the list stays untouched.
    out.insert(out.end(), m_unbounded.begin(), m_unbounded.end());
    std::sort(out.begin() + std::ptrdiff_t(start), out.end());
}

}  // namespace QOR
