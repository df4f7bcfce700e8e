// TriangleTree: a hierarchy of axis-aligned boxes over the model-space triangles of a mesh,
// for queries that want the few triangles near a box out of thousands (collision sweeps).
// A triangle enters with the box of its three positions as stored; a box query answers
// every triangle whose box meets the query box (closed on both sides), so a caller that
// goes on to test the exact positions finds the same triangles as a scan of all of them
// would, in the same ascending order. A triangle with a coordinate that is not finite has
// no box and is answered by every query; an absent triangle (an index outside the vertex
// buffer) is never answered.
//
// The tree remembers the buffers it was built from by their ids and change counts:
// IsCurrentFor tells whether the mesh still has those buffers, unchanged.
#pragma once

#include <cstdint>
#include <vector>

namespace QOR {

class Triangles;

class TriangleTree {
public:
    // The tree of the mesh's triangles as they are now.
    explicit TriangleTree(const Triangles& mesh);

    bool IsCurrentFor(const Triangles& mesh) const;

    // Appends the triangles whose boxes meet [low, high] to `out`, ascending.
    void Query(const float low[3], const float high[3], std::vector<int32_t>& out) const;

    int GetTriangleQuantity() const { return int(m_triangles.size() + m_unbounded.size()); }

private:
    struct Key {
        uint32_t vertices = 0, indices = 0;
        uint64_t vertexChanges = 0, indexChanges = 0;
        int32_t triangles = 0;
        bool operator==(const Key&) const = default;
    };
    // A node's box; an inner node's children are first and first + 1 in the node array, a
    // leaf's triangles m_triangles[first .. first + count).
    struct Node {
        float low[3], high[3];
        int32_t first = 0;
        int32_t count = 0;  // 0 for an inner node
    };
    struct Box {
        float low[3], high[3];
    };

    static Key KeyOf(const Triangles& mesh);

    Key m_key;
    std::vector<Node> m_nodes;
    // The triangles in leaf order, each with its box.
    std::vector<int32_t> m_triangles;
    std::vector<Box> m_boxes;
    std::vector<int32_t> m_unbounded;
};

}  // namespace QOR
