// The split of long primitive runs at the device's primitive limit, checked by what the device
// would draw: every chunk of a run is expanded into its primitives (the vertices of each, in
// the order that gives its winding) as the device expands a draw, and the chunks together must
// give exactly the primitives of the whole run drawn at once, for every kind, run length and
// small limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/d3d9/Dx9Renderer.h"
#include "scene/Geometry.h"

namespace QOR {
namespace {

using Primitive = std::vector<int>;

// The primitives of `count` primitives of a kind drawn from `indices` starting at `start`.
std::vector<Primitive> Expand(int type, const std::vector<int>& indices, int start, int count) {
    std::vector<Primitive> primitives;
    for (int k = 0; k < count; ++k) {
        const auto at = [&](int i) { return indices.at(size_t(start + i)); };
        switch (type) {
            case Geometry::GT_POLYLINE_SEGMENTS:
                primitives.push_back({at(2 * k), at(2 * k + 1)});
                break;
            case Geometry::GT_POLYLINE_OPEN:
            case Geometry::GT_POLYLINE_CLOSED:
                primitives.push_back({at(k), at(k + 1)});
                break;
            case Geometry::GT_TRIMESH:
                primitives.push_back({at(3 * k), at(3 * k + 1), at(3 * k + 2)});
                break;
            case Geometry::GT_TRISTRIP:
                // Every other triangle of a strip is turned round to keep the winding.
                if (k % 2 == 0) {
                    primitives.push_back({at(k), at(k + 1), at(k + 2)});
                } else {
                    primitives.push_back({at(k + 1), at(k), at(k + 2)});
                }
                break;
            case Geometry::GT_TRIFAN:
                primitives.push_back({at(0), at(k + 1), at(k + 2)});
                break;
        }
    }
    return primitives;
}

// Indices a run of `count` primitives reads (a closed line's last index repeats the first).
int IndexCount(int type, int count) {
    switch (type) {
        case Geometry::GT_POLYLINE_SEGMENTS:
            return 2 * count;
        case Geometry::GT_TRIMESH:
            return 3 * count;
        case Geometry::GT_POLYLINE_OPEN:
        case Geometry::GT_POLYLINE_CLOSED:
            return count + 1;
        default:
            return count + 2;
    }
}

TEST(Dx9DrawSplitTest, ChunksDrawExactlyWhatOneDrawDraws) {
    const int kinds[] = {Geometry::GT_POLYLINE_SEGMENTS, Geometry::GT_POLYLINE_OPEN,
                         Geometry::GT_POLYLINE_CLOSED,   Geometry::GT_TRIMESH,
                         Geometry::GT_TRISTRIP,          Geometry::GT_TRIFAN};
    for (int type : kinds) {
        for (int limit = 2; limit <= 5; ++limit) {
            for (int count = 1; count <= 13; ++count) {
                SCOPED_TRACE("kind " + std::to_string(type) + ", limit " + std::to_string(limit) +
                             ", " + std::to_string(count) + " primitives");
                // Indices that differ from their positions, so that a wrong start shows.
                std::vector<int> indices(size_t(IndexCount(type, count)));
                for (size_t i = 0; i < indices.size(); ++i) indices[i] = int(100 + 7 * i);
                const std::vector<Primitive> whole = Expand(type, indices, 0, count);

                std::vector<Primitive> split;
                const std::vector<Dx9DrawChunk> chunks = Dx9Renderer::PlanDraws(type, count, limit);
                for (const Dx9DrawChunk& chunk : chunks) {
                    EXPECT_LE(int(chunk.Count), limit);
                    std::vector<Primitive> part;
                    if (chunk.RepeatFirst) {
                        // The scratch list: the run's first index, then the chunk's rim.
                        std::vector<int> scratch = {indices[0]};
                        for (int i = 1; i < int(chunk.Count) + 2; ++i)
                            scratch.push_back(indices.at(chunk.StartIndex + size_t(i)));
                        part = Expand(type, scratch, 0, int(chunk.Count));
                    } else {
                        part = Expand(type, indices, int(chunk.StartIndex), int(chunk.Count));
                    }
                    split.insert(split.end(), part.begin(), part.end());
                }
                EXPECT_EQ(split, whole);
            }
        }
    }
}

}  // namespace
}  // namespace QOR
