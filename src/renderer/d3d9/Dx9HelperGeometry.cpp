// Dx9Renderer: the helper geometry of the device owner, built once when the resources are
// loaded: the fixed meshes of screen rectangles, grids, tools, the sky and texture previews,
// the editing meshes of bounds and axes, and the named helper shapes (tool heads, rings,
// light and camera symbols), each a list of HelperMesh parts drawn in order.
#include <cmath>
#include <initializer_list>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "renderer/HelperFigures.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/HelperMesh.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/RenderingCaps.h"

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

namespace {

// Position-only vertices take three floats. PT2 adds a texture set of the default two floats, so
// its rows hold five, and PT3 widens set 0 to three floats, so its rows hold six. A table's row
// length has to match the format it is made with.
constexpr DWORD P = R::D3DFVF_XYZ;
constexpr DWORD PT2 = R::D3DFVF_XYZ | R::D3DFVF_TEX1;
constexpr DWORD PT3 = R::D3DFVF_XYZ | R::D3DFVF_TEX1 | R::D3DFVF_TEXCOORDSIZE3(0);
constexpr DWORD LIST = R::D3DPT_LINELIST, LINE_STRIP = R::D3DPT_LINESTRIP,
                TRIANGLES = R::D3DPT_TRIANGLELIST, STRIP = R::D3DPT_TRIANGLESTRIP,
                FAN = R::D3DPT_TRIANGLEFAN;
constexpr float TWO_PI = 6.28318530718f;

using Points = std::vector<float>;

// Strings the rows end to end with no mark between them and no check of their length. A row with a
// number missing would shift every vertex after it.
Points Flat(std::initializer_list<std::initializer_list<float>> vertices) {
    Points points;
    for (const auto& vertex : vertices) points.insert(points.end(), vertex);
    return points;
}

// Vertex tables, a few vertices a line.
// clang-format off
const Points CUBE_FACES = Flat({{-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, -1}, {1, -1, 1},
                                {1, 1, 1},    {-1, -1, 1}, {-1, 1, 1},  {-1, -1, -1}, {-1, 1, -1},
                                {-1, 1, -1},  {-1, 1, -1}, {1, 1, -1},  {-1, 1, 1},   {1, 1, 1},
                                {1, 1, 1},    {1, -1, 1},  {1, -1, 1},  {1, -1, -1},  {-1, -1, 1},
                                {-1, -1, -1}});
// Twelve edges as 24 points of a line list: four around y = -1, four around y = 1, then the four
// uprights that join them.
const Points CUBE_EDGES =
    Flat({{-1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, 1},  {1, -1, 1},  {-1, -1, 1},
          {-1, -1, 1},  {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},  {1, 1, -1},  {1, 1, 1},
          {1, 1, 1},    {-1, 1, 1},  {-1, 1, 1},  {-1, 1, -1}, {-1, -1, -1}, {-1, 1, -1},
          {1, -1, -1},  {1, 1, -1},  {1, -1, 1},  {1, 1, 1},   {-1, -1, 1},  {-1, 1, 1}});
// clang-format on

// The square of half-size h in the plane y = 0 as four segments.
Points Square(float h) {
    // A line list shares no points between segments, so each corner stands twice: 8 points for 4
    // segments.
    return Flat({{-h, 0, -h},
                 {h, 0, -h},
                 {h, 0, -h},
                 {h, 0, h},
                 {h, 0, h},
                 {-h, 0, h},
                 {-h, 0, h},
                 {-h, 0, -h}});
}

// Puts several tables into one mesh and so one draw. This works for lists; joined strips would
// gain stray primitives between the parts.
Points Join(std::initializer_list<Points> parts) {
    Points points;
    for (const Points& part : parts) points.insert(points.end(), part.begin(), part.end());
    return points;
}

// Placements, row vectors: a scale then a move; quarter turns.
Matrix4f Place(float sx, float sy, float sz, float tx = 0, float ty = 0, float tz = 0) {
    // The matrix function takes the move before the scale, the reverse of this function's own
    // parameters. Place(0.1, 0.05, 0.05, 1, 0, 0) sends (x, y, z) to (0.1x + 1, 0.05y, 0.05z).
    const float scale[3] = {sx, sy, sz}, move[3] = {tx, ty, tz};
    return MakeScaleTranslationMatrix(move, scale);
}
// Fills the upper 3×3 part row by row and leaves the rest as identity, so nothing is moved. The
// loop reads nine values whatever the list holds, so nine must be given. With row vectors, row 0
// is where the x axis goes.
Matrix4f Turn(std::initializer_list<float> rows) {
    Matrix4f m = Matrix4f::IDENTITY;
    auto value = rows.begin();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) m(row, column) = *value++;
    }
    return m;
}
// A quarter turn about x (y to z), about z (x to y), and a minus quarter turn about y (x to z).
const Matrix4f QUARTER_X = Turn({1, 0, 0, 0, 0, 1, 0, -1, 0});
// Sends (1, 0, 0) to (0, 1, 0), which turns a tool part built along x onto the y axis.
const Matrix4f QUARTER_Z = Turn({0, 1, 0, -1, 0, 0, 0, 0, 1});
// Sends (x, y, 0) to (0, y, x). One matrix therefore serves both the z axis, from parts along x,
// and the YZ plane, from parts drawn in XY.
const Matrix4f MINUS_QUARTER_Y = Turn({0, 0, 1, 0, 1, 0, -1, 0, 0});

// Works on bare positions in threes; texture coordinates in the list would be transformed as if
// they were points. The bound i + 2 leaves out an incomplete last point.
Points Placed(const Points& points, const Matrix4f& placement) {
    Points placed;
    placed.reserve(points.size());
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        HelperMesh::AppendPosition(placed, placement, points[i], points[i + 1], points[i + 2]);
    return placed;
}

// Points of a circle, i = 0 to count (the last closing on the first when `wrap`), at angle
// 2π i / divisions, each made by `point`.
template <class Point> Points Circle(int count, int divisions, bool wrap, Point point) {
    // Gives count + 1 points. With `wrap`, the index goes back to 0 at `divisions`, so the last
    // point equals the first bit for bit; the sine of a rounded 2π would leave a tiny gap.
    // Circle(48, 48, true, ...) gives 49 points for 48 segments.
    Points points;
    for (int i = 0; i <= count; ++i) {
        const float a = TWO_PI * float(wrap ? i % divisions : i) / float(divisions);
        const auto p = point(std::cos(a), std::sin(a));
        points.insert(points.end(), p.begin(), p.end());
    }
    return points;
}

// Shafts are built along x from this one line and turned to their axis afterwards.
const Points UNIT_LINE = Flat({{0, 0, 0}, {1, 0, 0}});
// Puts a figure's origin at x = 1, the far end of the shaft, a tenth as long and a twentieth as
// wide as it was drawn.
const Matrix4f HEAD = Place(0.1f, 0.05f, 0.05f, 1, 0, 0);
// Maps x = 0 to 0.2 and x = 1 to 1, so the shaft begins a little way out and leaves the centre of
// the tool free.
const Matrix4f SHAFT = Place(0.8f, 1, 1, 0.2f, 0, 0);

// One draw of a named shape. The vertices are bare positions, because `shape` makes each part in
// the format P.
struct Part {
    DWORD Type;
    Points Vertices;
};

// There is no default case: LINES breaks out to the final return, and a value outside the
// enumeration would end as a line list too.
DWORD PrimitiveOf(HelperRun::Kind kind) {
    switch (kind) {
        case HelperRun::LINE_STRIP:
            return LINE_STRIP;
        case HelperRun::TRIANGLES:
            return TRIANGLES;
        case HelperRun::TRIANGLE_STRIP:
            return STRIP;
        case HelperRun::TRIANGLE_FAN:
            return FAN;
        case HelperRun::LINES:
            break;
    }
    return LIST;
}

// The runs of a figure as parts, each placed (lines one pixel wide whatever their width).
std::vector<Part> Parts(const HelperFigure& figure, const Matrix4f& placement) {
    // Keeps the order of the runs, which becomes the order of drawing within the shape.
    std::vector<Part> parts;
    for (const HelperRun& run : figure)
        parts.push_back({PrimitiveOf(run.Type), Placed(run.Points, placement)});
    return parts;
}

}  // namespace

// Does nothing unless this renderer owns the device and the device has been made; the other
// renderers reach the meshes through m_owner. Running it again replaces each mesh and refills each
// named list.
void Dx9Renderer::CreateHelperGeometry() {
    if (!IsDeviceOwner() || !m_device || !m_deviceCreated) return;
    Dx9Device& device = *m_device;
    // Assigning to the slot frees a mesh left from an earlier build. The vertex count is not
    // passed on, as the flat table and the format determine it.
    const auto make = [&](HelperMeshId id, DWORD type, DWORD fvf, const Points& vertices) {
        m_helperMeshes[id] = HelperMesh::Create(device, type, fvf, vertices, m_lastResult);
    };
    // Half the side of an equilateral triangle whose corners lie at distance 1 from the origin:
    // (0.866, -0.5), (0, 1) and (-0.866, -0.5).
    const float h = std::sqrt(3.0f) / 2.0f;
    // A strip goes through the corners in a zigzag, so the third and fourth points are (1, 0) and
    // (1, 1). The texture coordinates repeat x and y.
    make(HM_UNIT_QUAD, STRIP, PT2,
         Flat({{0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}}));
    // The outline walks around the edge, unlike the strip above, and repeats the first corner to
    // close: 5 points for 4 segments.
    make(
        HM_UNIT_SQUARE_OUTLINE, LINE_STRIP, PT2,
        Flat(
            {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 0, 0, 1, 0}, {0, 0, 0, 0, 0}}));
    make(HM_TRIANGLE_OUTLINE, LINE_STRIP, P,
         Flat({{h, 0, -0.5f}, {0, 0, 1}, {-h, 0, -0.5f}, {h, 0, -0.5f}}));
    // Eleven steps give two lines each, 22 lines in all. At i = 3 they run from (0.3, 0, 0) to
    // (0.3, 0, 1) and from (0, 0, 0.3) to (1, 0, 0.3).
    Points grid;
    for (int i = 0; i <= 10; ++i) {
        const float u = float(i) / 10.0f;
        grid.insert(grid.end(), {u, 0, 0, u, 0, 1, 0, 0, u, 1, 0, u});
    }
    make(HM_GRID_LINES, LIST, P, grid);
    make(HM_TOOL_AXIS_X, LIST, P, Flat({{0, 0, 0}, {1, 0, 0}}));
    make(HM_TOOL_AXIS_Y, LIST, P, Flat({{0, 0, 0}, {0, 1, 0}}));
    make(HM_TOOL_AXIS_Z, LIST, P, Flat({{0, 0, 0}, {0, 0, 1}}));
    // The three plane tables are unit squares from the origin in strip order, with the corner
    // opposite the origin last.
    make(HM_TOOL_PLANE_YZ, STRIP, P, Flat({{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}));
    make(HM_TOOL_PLANE_XZ, STRIP, P, Flat({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}));
    make(HM_TOOL_PLANE_XY, STRIP, P, Flat({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}));
    make(HM_GRID_AXIS_X, LIST, P, Flat({{0, 0, 0}, {1, 0, 0}}));
    make(HM_GRID_AXIS_Z, LIST, P, Flat({{0, 0, 0}, {0, 0, 1}}));
    // clang-format off
    // The box of directions around the viewer, open towards it: x, y in [-1, 1], z in [0, 1].
    make(HM_SKY_OPEN_BOX, STRIP, PT3,
         Flat({{1, 1, 0, 1, 1, 0},    {1, 1, 1, 1, 1, -1},   {1, -1, 0, 1, -1, 0},
               {1, -1, 1, 1, -1, -1}, {-1, -1, 0, -1, -1, 0}, {-1, -1, 1, -1, -1, -1},
               {-1, 1, 0, -1, 1, 0},  {-1, 1, 1, -1, 1, -1},  {1, 1, 0, 1, 1, 0},
               {1, 1, 1, 1, 1, -1},   {1, 1, 1, 1, 1, -1},    {-1, 1, 1, -1, 1, -1},
               {1, -1, 1, 1, -1, -1}, {-1, -1, 1, -1, -1, -1}}));
    // The directions around the -z face laid flat on z = 1, out to ±4.
    make(HM_SKY_UNFOLDED, STRIP, PT3,
         Flat({{-4, 1, 1, 0, 1, 1},    {-4, -1, 1, 0, -1, 1},   {-3, 1, 1, -1, 1, 1},
               {-3, -1, 1, -1, -1, 1}, {-1, 1, 1, -1, 1, -1},   {-1, -1, 1, -1, -1, -1},
               {-1, -1, 1, -1, -1, -1}, {-1, -4, 1, -1, 0, 0},  {-1, -4, 1, -1, 0, 1},
               {1, -4, 1, 1, 0, 1},    {-1, -3, 1, -1, -1, 1},  {1, -3, 1, 1, -1, 1},
               {-1, -1, 1, -1, -1, -1}, {1, -1, 1, 1, -1, -1},  {1, -1, 1, 1, -1, -1},
               {4, -1, 1, 0, -1, 1},   {4, -1, 1, 0, -1, 1},    {4, 1, 1, 0, 1, 1},
               {3, -1, 1, 1, -1, 1},   {3, 1, 1, 1, 1, 1},      {1, -1, 1, 1, -1, -1},
               {1, 1, 1, 1, 1, -1},    {1, 1, 1, 1, 1, -1},     {1, 4, 1, 1, 0, -1},
               {1, 4, 1, 1, 0, 1},     {-1, 4, 1, -1, 0, 1},    {1, 3, 1, 1, 1, 1},
               {-1, 3, 1, -1, 1, 1},   {1, 1, 1, 1, 1, -1},     {-1, 1, 1, -1, 1, -1},
               {1, 1, 1, 1, 1, -1},    {-1, 1, 1, -1, 1, -1},   {1, -1, 1, 1, -1, -1},
               {-1, -1, 1, -1, -1, -1}}));
    // clang-format on
    const RenderingCaps* caps = GetCaps();
    // The meshes above are made for every device owner, those below only where the editing
    // capability is above 0. Elsewhere GetHelperMesh gives null for them and FindHelperShape finds
    // no name.
    if (!caps || caps->GetCapability(CT_EDITINGCONTEXT) <= 0) return;

    // The six faces of a cube texture as a cross on z = 1, 6 units wide and 8 high: -X, -Z,
    // +X in the middle row, +Y above, -Y and +Z below, each face as the other back end shows
    // it (its texels in image order), as a list of counter-clockwise triangles.
    Points cross;
    // Each cell is a face number and its centre. A face reaches one unit to every side, so
    // neighbours stand 2 apart: face 0 at (2, 1) covers x from 1 to 3 and y from 0 to 2.
    const struct {
        int Face;
        float X, Y;
    } cells[6] = {{5, 0, 1}, {0, 2, 1}, {1, -2, 1}, {2, 0, 3}, {3, 0, -1}, {4, 0, -3}};
    for (const auto& cell : cells) {
        // v runs down the image while y runs up, hence Y - v. For face 0, corner (-1, 1) gives the
        // position (1, 0, 1) and the direction (1, -1, 1).
        const auto corner = [&](float u, float v) {
            // The direction of face (+X, -X, +Y, -Y, +Z, -Z) at (u, v) of [-1, 1]^2.
            const float directions[6][3] = {{1, -v, -u}, {-1, -v, u}, {u, 1, v},
                                            {u, -1, -v}, {u, -v, 1},  {-u, -v, -1}};
            const float* d = directions[cell.Face];
            cross.insert(cross.end(), {cell.X + u, cell.Y - v, 1.0f, d[0], d[1], d[2]});
        };
        // Lower left, lower right, upper right, then lower left, upper right, upper left: both
        // triangles turn the same way. Six faces make 36 vertices.
        corner(-1, 1), corner(1, 1), corner(1, -1);
        corner(-1, 1), corner(1, -1), corner(-1, -1);
    }
    make(HM_CUBE_PREVIEW_CROSS, TRIANGLES, PT3, cross);
    // The bounding sphere: the unit sphere of 32 slices around z and 16 stacks, as the other
    // back end draws it, as a triangle list.
    Points sphere;
    // Each of the 16 × 32 cells gets two triangles, so the list holds 3072 vertices.
    constexpr int SLICES = 32, STACKS = 16;
    const auto spherePoint = [&](int stack, int slice) {
        // phi goes from 0 at z = 1 to π at z = -1. The slice wraps to 0 at 32, so the seam closes
        // on exactly the same points.
        const float phi = 3.14159265f * float(stack) / float(STACKS);
        const float theta = TWO_PI * float(slice % SLICES) / float(SLICES);
        sphere.insert(sphere.end(), {std::sin(phi) * std::cos(theta),
                                     std::sin(phi) * std::sin(theta), std::cos(phi)});
    };
    for (int stack = 0; stack < STACKS; ++stack) {
        for (int slice = 0; slice < SLICES; ++slice) {
            // Both triangles share the diagonal from (stack, slice) to (stack + 1, slice + 1).
            // Next to the poles one of the two shrinks to no area, since all slices meet there.
            spherePoint(stack, slice), spherePoint(stack + 1, slice);
            spherePoint(stack + 1, slice + 1);
            spherePoint(stack, slice), spherePoint(stack + 1, slice + 1);
            spherePoint(stack, slice + 1);
        }
    }
    make(HM_BOUND_SPHERE, TRIANGLES, P, sphere);
    make(HM_BOUND_BOX_SOLID, STRIP, P, CUBE_FACES);
    // Two axis crosses in one list: the first six points reach 0.5 from the centre, the last six
    // reach 1.
    make(HM_BOUND_MARKER, LIST, P,
         Flat({{-0.5f, 0, 0},
               {0.5f, 0, 0},
               {0, -0.5f, 0},
               {0, 0.5f, 0},
               {0, 0, -0.5f},
               {0, 0, 0.5f},
               {-1, 0, 0},
               {1, 0, 0},
               {0, -1, 0},
               {0, 1, 0},
               {0, 0, -1},
               {0, 0, 1}}));
    make(HM_BOUND_BOX_EDGES, LIST, P, CUBE_EDGES);
    const Points crossLines = Flat({{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}});
    // The pieces start at points 0, 4, 12, 16, 20 and 28 of 36, and some are there twice. Changing
    // their order or length moves those starts.
    make(HM_GRID_CROSS, LIST, P,
         Join({Flat({{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0, -0.5f}, {0, 0, 0.5f}}), Square(0.5f),
               crossLines, crossLines, Square(0.5f), Square(0.3f)}));
    make(HM_AXES_BOX_SOLID, STRIP, P, CUBE_FACES);
    make(HM_AXES_BOX_EDGES, LIST, P, CUBE_EDGES);

    // ---- Named shapes ------------------------------------------------------------------
    const auto shape = [&](const std::string& name, const std::vector<Part>& parts) {
        // The entry is made and emptied first, so a rebuild does not double the parts. A part
        // whose mesh could not be made is left out, and a name can therefore exist with an empty
        // list.
        HelperShape& list = m_helperShapes[name];
        list.clear();
        for (const Part& part : parts) {
            if (auto mesh = HelperMesh::Create(device, part.Type, P, part.Vertices, m_lastResult))
                list.push_back(std::move(mesh));
        }
    };
    // The fan goes around its hub (1, 1) and then back over the same points. That gives three
    // triangles in one winding and the same three in the other, so the tab shows from both sides
    // under culling.
    const Points tab = Flat({{1, 1, 0},
                             {1, 0.8f, 0},
                             {0.95f, 0.75f, 0},
                             {0.75f, 0.95f, 0},
                             {0.8f, 1, 0},
                             {0.75f, 0.95f, 0},
                             {0.95f, 0.75f, 0},
                             {1, 0.8f, 0}});
    const Points tabOutline = Flat(
        {{1, 1, 0}, {1, 0.8f, 0}, {0.95f, 0.75f, 0}, {0.75f, 0.95f, 0}, {0.8f, 1, 0}, {1, 1, 0}});
    // The same way there and back as in `tab`, with the inner corner (0.75, 0.75) added: four
    // triangles in each winding.
    const Points square = Flat({{1, 1, 0},
                                {1, 0.8f, 0},
                                {0.95f, 0.75f, 0},
                                {0.75f, 0.75f, 0},
                                {0.75f, 0.95f, 0},
                                {0.8f, 1, 0},
                                {0.75f, 0.95f, 0},
                                {0.75f, 0.75f, 0},
                                {0.95f, 0.75f, 0},
                                {1, 0.8f, 0}});
    const Points squareOutline = Flat({{1, 1, 0},
                                       {1, 0.8f, 0},
                                       {0.95f, 0.75f, 0},
                                       {0.75f, 0.75f, 0},
                                       {0.75f, 0.95f, 0},
                                       {0.8f, 1, 0},
                                       {1, 1, 0}});
    // The shapes are drawn in XY. QUARTER_X takes (x, y, 0) to (x, 0, y), and MINUS_QUARTER_Y
    // takes it to (0, y, x).
    const struct {
        const char* Suffix;
        Matrix4f Turn;
    } planes[] = {{"XY", Matrix4f::IDENTITY}, {"XZ", QUARTER_X}, {"YZ", MINUS_QUARTER_Y}};
    for (const auto& plane : planes) {
        shape(std::string("TranslateTool") + plane.Suffix,
              {{FAN, Placed(tab, plane.Turn)}, {LINE_STRIP, Placed(tabOutline, plane.Turn)}});
        shape(std::string("ScaleTool") + plane.Suffix,
              {{FAN, Placed(square, plane.Turn)}, {LINE_STRIP, Placed(squareOutline, plane.Turn)}});
    }
    const struct {
        const char* Suffix;
        Matrix4f Turn;
    } axes[] = {{"X", Matrix4f::IDENTITY}, {"Y", QUARTER_Z}, {"Z", MINUS_QUARTER_Y}};
    // The cube tables reach from -1 to 1, so this box is centred on the shaft's end and covers x
    // from 0.9 to 1.1.
    const Matrix4f box = Place(0.1f, 0.1f, 0.1f, 1, 0, 0);
    for (const auto& axis : axes) {
        // With row vectors the left matrix works first: scale and move along x, then turn. For Y
        // the shaft's start goes from (0, 0, 0) to (0.2, 0, 0) and then to (0, 0.2, 0); the other
        // order would move it off its axis.
        const Matrix4f head = HEAD * axis.Turn, shaft = SHAFT * axis.Turn;
        std::vector<Part> arrow = Parts(HelperFigures::Pyramid(), head);
        arrow.push_back({LIST, Placed(UNIT_LINE, shaft)});
        shape(std::string("TranslateTool") + axis.Suffix, arrow);
        shape(std::string("ScaleTool") + axis.Suffix, {{STRIP, Placed(CUBE_FACES, box * axis.Turn)},
                                                       {LIST, Placed(CUBE_EDGES, box * axis.Turn)},
                                                       {LIST, Placed(UNIT_LINE, shaft)}});
    }
    const Matrix4f scalar = Place(0.1f, 0.1f, 0.1f);
    shape("ScaleToolSCALAR",
          {{STRIP, Placed(CUBE_FACES, scalar)}, {LIST, Placed(CUBE_EDGES, scalar)}});
    using Point = std::array<float, 3>;
    // Each ring has radius 1 and lies in the plane across its axis, here x = 0.
    shape("RotateToolX", {{LINE_STRIP, Circle(48, 48, true, [](float c, float s) {
                               return Point{0, c, s};
                           })}});
    shape("RotateToolY", {{LINE_STRIP, Circle(48, 48, true, [](float c, float s) {
                               return Point{c, 0, s};
                           })}});
    // One table for two names: the Z ring and the view-vector ring hold the same points in the
    // plane z = 0.
    const Points ring = Circle(48, 48, true, [](float c, float s) { return Point{c, s, 0}; });
    shape("RotateToolZ", {{LINE_STRIP, ring}});
    shape("RotateToolVIEWVECTOR", {{LINE_STRIP, ring}});
    // The edge table goes in three times, so one draw goes over each of the 12 edges three times:
    // 36 lines.
    shape("UnitCube", {{STRIP, CUBE_FACES}, {LIST, Join({CUBE_EDGES, CUBE_EDGES, CUBE_EDGES})}});

    // The light and camera symbols, as the other back end draws them.
    const RendererVendor vendor = GetVendor();
    shape("UnitZCone", Parts(HelperFigures::UnitZCone(), Matrix4f::IDENTITY));
    // The figure is built with 1 on Intel adapters and with 5 on all others, so this shape depends
    // on the vendor read above.
    shape("UnitLightSphere",
          Parts(HelperFigures::UnitLightSphere(vendor == RV_INTEL ? 1 : 5), Matrix4f::IDENTITY));
    shape("DirLight", Parts(HelperFigures::DirLight(), Matrix4f::IDENTITY));
    shape("Camera", Parts(HelperFigures::Camera(), Matrix4f::IDENTITY));
}

// Frees the meshes of both tables, so pointers got earlier from GetHelperMesh or FindHelperShape
// end here. A renderer that does not own the device leaves them alone, since others may still draw
// with them.
void Dx9Renderer::ReleaseHelperGeometry() {
    if (!IsDeviceOwner()) return;
    for (std::unique_ptr<HelperMesh>& mesh : m_helperMeshes) mesh.reset();
    m_helperShapes.clear();
}

// Reads the owner's table, so renderers that share a device draw the same meshes. Null means no
// owner, an id out of range, or a mesh that was not made; callers must test for it.
const HelperMesh* Dx9Renderer::GetHelperMesh(HelperMeshId id) const {
    if (!m_owner || id < 0 || id >= HM_QUANTITY) return nullptr;
    return m_owner->m_helperMeshes[id].get();
}

// Uses find, as operator[] would add an empty shape for each unknown name. The list stays the
// owner's and may hold no meshes.
const Dx9Renderer::HelperShape* Dx9Renderer::FindHelperShape(const std::string& name) const {
    if (!m_owner) return nullptr;
    const auto found = m_owner->m_helperShapes.find(name);
    return found == m_owner->m_helperShapes.end() ? nullptr : &found->second;
}

// Counts names, so a shape none of whose meshes could be made is counted as well.
std::size_t Dx9Renderer::GetHelperShapeCount() const {
    return m_owner ? m_owner->m_helperShapes.size() : 0;
}

}  // namespace QOR
