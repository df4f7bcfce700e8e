// Triangulation of planar polygons with holes, given as closed contours of points in the
// plane z = 0 (the filled faces of glyph outlines). The tessellator reports triangles,
// fans and strips of point indices to a sink, as it finds them; where edges cross, it asks
// the sink for a new point at the crossing, so that overlapping contours are filled as
// their winding rule says instead of being dropped.
#pragma once

#include <vector>

namespace QOR::Platform {

class TessellationSink {
public:
    enum Primitive : int {
        TRIANGLES = 0,
        TRIANGLE_FAN = 1,
        TRIANGLE_STRIP = 2,
        OTHER = 3
    };

    virtual ~TessellationSink() = default;
    // A new primitive of that kind starts; its vertices follow.
    virtual void Begin(Primitive primitive) = 0;
    // The next vertex, by point index.
    virtual void Vertex(int index) = 0;
    // A point where edges cross (x, y, z): the index of the point the sink made for it, or
    // -1 to refuse it (the polygon is then given up).
    virtual int Combine(const double point[3]) = 0;
};

// Tessellates the contours (lists of indices into points, which holds x, y, z per point) with
// the even-odd winding rule when evenOdd, else the non-zero one. Indices outside the points
// are passed over. False when the tessellator could not be made or gave up the polygon
// (whatever it reported before stays with the sink).
bool TessellatePolygon(const std::vector<double>& points,
                       const std::vector<std::vector<int>>& contours, bool evenOdd,
                       TessellationSink& sink);

}  // namespace QOR::Platform
