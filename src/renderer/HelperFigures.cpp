/*
 * Builds the helper figures as lists of runs, each a primitive kind, a line width and a flat array
 * of coordinates. The small builders at the top produce and transform such arrays, and the public
 * functions combine them into finished figures by value, so callers may change what they get.
 * Widths are set per run, which is why wide and thin lines are collected separately. The vertex
 * order matters throughout, since fans and strips take their triangles from it and line lists read
 * their points in pairs.
 */
#include "renderer/HelperFigures.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"

namespace QOR {

namespace {

constexpr float TWO_PI = 6.28318530718f;

using Points = std::vector<float>;
using Point = std::array<float, 3>;

// Flattens the points to x, y, z triples, the layout HelperRun::Points expects: two points become
// six floats.
Points Flat(std::initializer_list<Point> vertices) {
    Points points;
    for (const Point& vertex : vertices) points.insert(points.end(), vertex.begin(), vertex.end());
    return points;
}

HelperRun Run(HelperRun::Kind type, Points points, float width = 1.0f) {
    HelperRun run;
    run.Type = type;
    run.Width = width;
    run.Points = std::move(points);
    return run;
}

// Every point through `map`.
template <class Map> Points Mapped(const Points& points, Map map) {
    Points mapped;
    mapped.reserve(points.size());
    // The bound i + 2 < size admits whole triples only, so a stray one or two floats at the end
    // are dropped and an empty array gives an empty result.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        const Point p = map(points[i], points[i + 1], points[i + 2]);
        mapped.insert(mapped.end(), p.begin(), p.end());
    }
    return mapped;
}

// Transforms every run but leaves its kind and width alone, so a line of width 2.5 stays that wide
// however small the figure is scaled. The figure is taken by value, and the caller's copy is not
// altered.
template <class Map> HelperFigure Mapped(HelperFigure figure, Map map) {
    for (HelperRun& run : figure) run.Points = Mapped(run.Points, map);
    return figure;
}

// Points of a circle for i = 0 to count at angle 2 pi i / divisions, each made by `point`.
template <class Make> Points Circle(int count, int divisions, Make point) {
    Points points;
    // The end is inclusive: count = divisions = 32 gives 33 points, the last at a full turn back
    // on the first. This closes a fan or line strip without an extra step.
    for (int i = 0; i <= count; ++i) {
        const float a = TWO_PI * float(i) / float(divisions);
        const Point p = point(std::cos(a), std::sin(a));
        points.insert(points.end(), p.begin(), p.end());
    }
    return points;
}

// The twelve edges of the cube +-1 as pairs of points.
const Points CUBE_EDGES =
    Flat({{-1, -1, -1}, {1, -1, -1},  {1, -1, -1}, {1, -1, 1},  {1, -1, 1},   {-1, -1, 1},
          {-1, -1, 1},  {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},  {1, 1, -1},   {1, 1, 1},
          {1, 1, 1},    {-1, 1, 1},   {-1, 1, 1},  {-1, 1, -1}, {-1, -1, -1}, {-1, 1, -1},
          {1, -1, -1},  {1, 1, -1},   {1, -1, 1},  {1, 1, 1},   {-1, -1, 1},  {-1, 1, 1}});

// The triangles (indexed) of a subdivided icosahedron of the radius, and its vertices.
void Icosahedron(int subdivisions, float radius, Points* triangles, Points* vertices) {
    // Three position channels are what the Position3 reads below rely on.
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    StandardMesh generator(attributes);
    ObjectPointer<TriMesh> mesh = generator.SubdividedIcosahedron(subdivisions, radius);
    // Without a mesh both outputs stay as they were, so the caller ends up with an empty run
    // instead of a failure. Otherwise points are appended, not assigned; either output may be null
    // when it is not wanted.
    if (!mesh) return;
    VertexBuffer& buffer = *mesh->GetVertices();
    // The indices are expanded into plain vertices because a HelperRun has no index array; a
    // vertex used by several triangles is therefore repeated.
    if (triangles) {
        const IndexBuffer& indices = *mesh->GetIndices();
        for (int i = 0; i < indices.GetIndexQuantity(); ++i) {
            const int index = indices.GetIndices()[i];
            if (index < 0 || index >= buffer.GetVertexQuantity()) continue;
            const float* p = buffer.Position3(index);
            triangles->insert(triangles->end(), p, p + 3);
        }
    }
    if (vertices) {
        for (int i = 0; i < buffer.GetVertexQuantity(); ++i) {
            const float* p = buffer.Position3(i);
            vertices->insert(vertices->end(), p, p + 3);
        }
    }
}

}  // namespace

namespace HelperFigures {

// The side fan names its first base corner again at the end: six points make four triangles, one
// per side. The base needs four points for its two triangles, and the sixteen line points pair up
// into four slanted and four base edges.
HelperFigure Pyramid() {
    return {
        Run(HelperRun::TRIANGLE_FAN,
            Flat({{1, 0, 0}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}})),
        Run(HelperRun::TRIANGLE_FAN, Flat({{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}})),
        Run(HelperRun::LINES, Flat({{1, 0, 0},
                                    {-1, 1, 1},
                                    {1, 0, 0},
                                    {-1, -1, 1},
                                    {1, 0, 0},
                                    {-1, -1, -1},
                                    {1, 0, 0},
                                    {-1, 1, -1},
                                    {-1, 1, 1},
                                    {-1, 1, -1},
                                    {-1, 1, -1},
                                    {-1, -1, -1},
                                    {-1, -1, -1},
                                    {-1, -1, 1},
                                    {-1, -1, 1},
                                    {-1, 1, 1}}))};
}

HelperFigure UnitZCone() {
    // The centre of the fan is the cone's tip at the origin; the 33 rim points then give 32
    // triangles.
    Points fan = Flat({{0, 0, 0}});
    const Points rim = Circle(32, 32, [](float c, float s) {
        return Point{0.166f * c, 0.166f * s, -0.166f};
    });
    fan.insert(fan.end(), rim.begin(), rim.end());
    Points rays, thin;
    for (int i = 0; i < 6; ++i) {
        const float a = TWO_PI * float(i) / 6.0f, c = std::cos(a), s = std::sin(a);
        // Radius and depth are equal at both ends, so each ray leaves the origin at 45 degrees to
        // -z, in line with the cone's side (0.166 out, 0.166 down). The six rays are 60 degrees
        // apart.
        rays.insert(rays.end(), {0.2f * c, 0.2f * s, -0.2f, 0.5f * c, 0.5f * s, -0.5f});
    }
    for (int i = 0; i < 12; ++i) {
        const float a = TWO_PI * float(i) / 12.0f;
        const float d[3] = {std::cos(a), std::sin(a), -1.0f};
        const bool even = i % 2 == 0;
        // Each thin ray is two segments with a gap between them. Even ones run from 0 to 0.05 and
        // from 0.2 to 1.0, odd ones from 0 to 0.1 and from 0.2 to 0.5, so long and short rays
        // alternate every 30 degrees.
        const float r = even ? 0.05f : 0.1f, u = even ? 1.0f : 0.5f;
        thin.insert(thin.end(), {0, 0, 0, r * d[0], r * d[1], r * d[2], 0.2f * d[0], 0.2f * d[1],
                                 0.2f * d[2], u * d[0], u * d[1], u * d[2]});
    }
    return {Run(HelperRun::TRIANGLE_FAN, fan), Run(HelperRun::LINES, rays, 2.5f),
            Run(HelperRun::LINES, thin)};
}

HelperFigure UnitLightSphere(int subdivisions) {
    Points ball, directions;
    Icosahedron(subdivisions, 0.125f, &ball, nullptr);
    // The ray directions come from a fixed subdivision level, so a finer ball does not bring more
    // rays.
    Icosahedron(1, 0.125f, nullptr, &directions);
    Points wide, thin;
    for (std::size_t i = 0; i + 2 < directions.size(); i += 3) {
        // p already has length 0.125, so the factors multiply the ball's radius: wide rays reach
        // from 0.1875 to 0.375 and thin ones from 0.21875 to about 0.547, both clear of the
        // surface.
        const float* p = &directions[i];
        wide.insert(wide.end(),
                    {1.5f * p[0], 1.5f * p[1], 1.5f * p[2], 3.0f * p[0], 3.0f * p[1], 3.0f * p[2]});
        thin.insert(thin.end(), {1.75f * p[0], 1.75f * p[1], 1.75f * p[2], 4.375f * p[0],
                                 4.375f * p[1], 4.375f * p[2]});
    }
    return {Run(HelperRun::TRIANGLES, ball), Run(HelperRun::LINES, wide, 2.5f),
            Run(HelperRun::LINES, thin)};
}

HelperFigure DirLight() {
    const Points disk = Circle(32, 32, [](float c, float s) {
        return Point{0.1f * c, 0.1f * s, 0};
    });
    Points wide, thin;
    for (int i = 0; i < 6; ++i) {
        const float a = TWO_PI * float(i) / 6.0f;
        // The rays start inside the disk, at 0.066 of its radius 0.1. Wide and thin rays share x
        // and y, so the thin one shows as a longer tip: it reaches z = -0.75 where the wide one
        // stops at -0.5.
        const float x = 0.066f * std::cos(a), y = 0.066f * std::sin(a);
        wide.insert(wide.end(), {x, y, -0.1f, x, y, -0.5f});
        thin.insert(thin.end(), {x, y, -0.16f, x, y, -0.75f});
    }
    Points fan = Flat({{0, 0, 0}});
    fan.insert(fan.end(), disk.begin(), disk.end());
    HelperFigure figure = {Run(HelperRun::TRIANGLE_FAN, fan), Run(HelperRun::LINE_STRIP, disk),
                           Run(HelperRun::LINES, wide, 2.5f), Run(HelperRun::LINES, thin)};
    // The arrow of the translate tool, half its size, turned to point down -z below the disk.
    HelperFigure arrow = Mapped(Pyramid(), [](float x, float y, float z) {
        return Point{0.1f * x + 1.0f, 0.05f * y, 0.05f * z};
    });
    // The shaft is added after the first mapping because its points are already in arrow space. It
    // ends at x = 1, inside the head, which spans 0.9 to 1.1.
    arrow.push_back(Run(HelperRun::LINES, Flat({{0.2f, 0, 0}, {1, 0, 0}}), 2.5f));
    arrow = Mapped(arrow, [](float x, float y, float z) {
        return Point{-0.5f * z, 0.5f * y, -0.5f * x};
    });
    // Follows the halving, so the shift is in final units. The tip goes from x = 1.1 to z = -0.55
    // and then to -1.05; the shaft ends up between z = -0.6 and -1.0.
    arrow = Mapped(arrow, [](float x, float y, float z) { return Point{x, y, z - 0.5f}; });
    figure.insert(figure.end(), arrow.begin(), arrow.end());
    return figure;
}

HelperFigure Camera() {
    // The body: half sizes (0.1, 0.066, 0.033) scaled by 1.5, as two fans of three faces.
    const auto body = [](float x, float y, float z) {
        return Point{0.15f * x, 0.099f * y, 0.0495f * z};
    };
    // The lens and the up markers are written in unscaled units and enlarged by 1.5 here, while
    // the body mapping has that factor multiplied in. A change of size has to be made in both.
    const auto lens = [](float x, float y, float z) { return Point{1.5f * x, 1.5f * y, 1.5f * z}; };
    Points tube;
    // Seventeen pairs of points make sixteen quads, the last pair closing the ring. After scaling,
    // the tube begins at z = -0.0495, exactly on the body's face, and ends at -0.099.
    for (int i = 0; i <= 16; ++i) {
        const float a = TWO_PI * float(i) / 16.0f;
        const float x = 0.05f * std::cos(a), y = 0.05f * std::sin(a);
        tube.insert(tube.end(), {x, y, -0.033f, x, y, -0.066f});
    }
    return {
        Run(HelperRun::TRIANGLE_FAN,
            Mapped(Flat({{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}),
                   body)),
        Run(HelperRun::TRIANGLE_FAN, Mapped(Flat({{-1, -1, -1},
                                                  {-1, -1, 1},
                                                  {-1, 1, 1},
                                                  {-1, 1, -1},
                                                  {1, 1, -1},
                                                  {1, -1, -1},
                                                  {1, -1, 1},
                                                  {-1, -1, 1}}),
                                            body)),
        Run(HelperRun::LINES, Mapped(CUBE_EDGES, body)),
        Run(HelperRun::TRIANGLE_STRIP, Mapped(tube, lens)),
        Run(HelperRun::LINES, Mapped(Flat({{-0.0833f, 0.066f, 0}, {-0.0833f, 0.166f, 0}}), lens),
            2.5f),
        Run(HelperRun::LINES, Mapped(Flat({{-0.0833f, 0.066f, 0}, {-0.0833f, 0.233f, 0}}), lens)),
    };
}

}  // namespace HelperFigures

}  // namespace QOR
