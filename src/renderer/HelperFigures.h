// HelperFigures: the figures of the light and camera symbols ("UnitZCone", "UnitLightSphere",
// "DirLight", "Camera") and of the pyramid that heads the translate arrows, as runs of
// primitives in the figure's own space. Both back ends build their named helper shapes from
// these runs, so that a symbol looks the same whichever back end draws it.
#pragma once

#include <vector>

namespace QOR {

struct HelperRun {
    enum Kind : int {
        LINES,
        LINE_STRIP,
        TRIANGLES,
        TRIANGLE_STRIP,
        TRIANGLE_FAN
    };
    Kind Type = LINES;
    // Line width in pixels; back ends without wide lines draw every line one pixel wide.
    float Width = 1.0f;
    // x, y, z of each vertex.
    std::vector<float> Points;
};

using HelperFigure = std::vector<HelperRun>;

namespace HelperFigures {

// The pyramid with its apex at (1, 0, 0) and its square base at x = -1 (+-1 in y and z):
// the sides as a fan around the apex, the base as a fan, and the eight edges as lines.
HelperFigure Pyramid();
// A cone opening towards -z: the fan to a circle of radius 0.166 at z = -0.166, six wide rays
// and twelve thin ones of alternating lengths.
HelperFigure UnitZCone();
// A ball of radius 0.125 (an icosahedron subdivided `subdivisions` times) with rays along the
// vertex directions of the once-subdivided icosahedron, wide and then thin.
HelperFigure UnitLightSphere(int subdivisions);
// A disk of radius 0.1 facing z with its outline, rays down -z and an arrow pointing down -z.
HelperFigure DirLight();
// A camera body with its edges, a lens ring looking down -z and an up marker.
HelperFigure Camera();

}  // namespace HelperFigures

}  // namespace QOR
