/*
 * Gives surface patches their evaluation, stream records and text dumps. The base class handles
 * the parameter bounds and builds an orthonormal frame from whatever position and derivatives a
 * derived patch supplies. The B-spline patch forwards each evaluation to a rectangle it owns,
 * which is created in one place, Build, reached from both the constructor and Load. The kind
 * number must be set before Build runs, since it decides which directions carry knots and which an
 * open flag. Load, Save and GetDiskUsed follow the same layout, so a change to one needs the same
 * change in the others.
 */
#include "scene/SurfacePatch.h"

#include <algorithm>
#include <cstdio>

#include "math/BSplineBasis.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SurfacePatch, "De4.SurfacePatch", Object)
QOR_IMPLEMENT_ABSTRACT_FACTORY(SurfacePatch)
QOR_REGISTER_FACTORY(SurfacePatch)
QOR_IMPLEMENT_RTTI(BSplineSurfacePatch, "De4.BSplineSurfacePatch", SurfacePatch)
QOR_IMPLEMENT_FACTORY(BSplineSurfacePatch)
QOR_REGISTER_FACTORY(BSplineSurfacePatch)

// ---- SurfacePatch ------------------------------------------------------------------------------

SurfacePatch::SurfacePatch(float umin, float umax, float vmin, float vmax, bool rectangular)
    : UMin(umin), UMax(umax), VMin(vmin), VMax(vmax), Rectangular(rectangular) {}

SurfacePatch::~SurfacePatch() = default;

// The two derivatives need not be perpendicular, so the second tangent is derived again from the
// normal. With unit derivatives (1,0,0) and (0.6,0.8,0) the normal is (0,0,1), and normal x
// tangent gives (0,1,0) as the final second tangent. The u direction is kept exactly; only the v
// direction is turned.
void SurfacePatch::ComputeFrame(float u, float v, Vector3f& position, Vector3f& tangent,
                                Vector3f& secondTangent, Vector3f& normal) {
    position = Position(u, v);
    tangent = DerivativeU(u, v);
    secondTangent = DerivativeV(u, v);
    tangent.Normalize();
    secondTangent.Normalize();
    normal = tangent.UnitCross(secondTangent);
    // Must come last: the normal above is computed from the v derivative that this line
    // overwrites. Both operands are unit and perpendicular, so the result needs no normalising.
    secondTangent = normal.Cross(tangent);
}

void SurfacePatch::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    // Load returns nothing, so a failure in the base record shows only in the stream's state.
    if (stream.HasFailed()) return;
    // The reads run in the order Save writes them and stop at the first that fails, which leaves
    // the remaining bounds as they were.
    if (!stream.ReadInt(UMin) || !stream.ReadInt(UMax) || !stream.ReadInt(VMin) ||
        !stream.ReadInt(VMax)) {
        return;
    }
    stream.ReadBool(Rectangular);
}

void SurfacePatch::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteValue(UMin);
    stream.WriteValue(UMax);
    stream.WriteValue(VMin);
    stream.WriteValue(VMax);
    stream.WriteBool(Rectangular);
}

uint64_t SurfacePatch::GetDiskUsed(const StreamVersion& version) const {
    // Four bounds of 4 bytes and the 1-byte flag: 4 x 4 + 1 = 17.
    return Object::GetDiskUsed(version) + 17;
}

std::unique_ptr<StringTree> SurfacePatch::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatFloat("umin =", UMin));
    tree->Append(StringTree::FormatFloat("umax =", UMax));
    tree->Append(StringTree::FormatFloat("vmin =", VMin));
    tree->Append(StringTree::FormatFloat("vmax =", VMax));
    tree->Append(StringTree::FormatBool("rect =", Rectangular));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

// ---- BSplineSurfacePatch ---------------------------------------------------------------------

BSplineSurfacePatch::BSplineSurfacePatch() : SurfacePatch(0.0f, 1.0f, 0.0f, 1.0f, true) {}

// Flattens the rows into one grid, direction 0 outer. The first row sets the width for all: a
// shorter row is filled up with default points and the surplus of a longer one is dropped, so rows
// of 4, 3 and 5 points give a 3 x 4 grid.
BSplineSurfacePatch::BSplineSurfacePatch(int kind, const std::vector<std::vector<Vector3f>>& points,
                                         int degree0, int degree1, bool loop0, bool loop1,
                                         bool open0, bool open1, const std::vector<float>& knots0,
                                         const std::vector<float>& knots1)
    : BSplineSurfacePatch() {
    // Set before Build, which reads the kind to choose the rectangle's constructor.
    m_kind = kind;
    const int n0 = int(points.size());
    const int n1 = points.empty() ? 0 : int(points[0].size());
    std::vector<Vector3f> grid;
    for (const std::vector<Vector3f>& row : points) {
        for (int j = 0; j < n1; ++j)
            grid.push_back(j < int(row.size()) ? row[size_t(j)] : Vector3f());
    }
    Build(grid, n0, n1, degree0, degree1, loop0, loop1, open0, open1, knots0, knots1);
}

BSplineSurfacePatch::~BSplineSurfacePatch() = default;

// Kind 2 has knots in direction 1 only, kind 3 in direction 0 only, kind 4 in both. This has to
// agree with the switch in Build, because the record layout is derived from it.
bool BSplineSurfacePatch::IsNonUniform(int dim) const {
    return dim == 0 ? (m_kind == 3 || m_kind == 4) : (m_kind == 2 || m_kind == 4);
}

namespace {

// The interior knots of a non-uniform direction of n given points: its basis runs over one
// more point when the direction loops.
int KnotQuantity(int n, int degree, bool loop) {
    // Seven points of degree 3 give 7 - 3 - 1 = 3 interior knots, or 4 when looped. Too few points
    // for the degree would go negative, so the result is held at 0.
    return std::max(0, n + (loop ? 1 : 0) - degree - 1);
}

}  // namespace

int BSplineSurfacePatch::GetStoredKnotQuantity(int dim) const {
    // Without a rectangle there are no counts or degrees to derive a quantity from, so the answer
    // is 0 whatever the kind.
    if (!m_rectangle || !IsNonUniform(dim)) return 0;
    return KnotQuantity(m_rectangle->GetNumCtrlPoints(dim), m_rectangle->GetDegree(dim),
                        m_rectangle->IsLoop(dim));
}

void BSplineSurfacePatch::Build(const std::vector<Vector3f>& grid, int n0, int n1, int degree0,
                                int degree1, bool loop0, bool loop1, bool open0, bool open1,
                                const std::vector<float>& knots0,
                                const std::vector<float>& knots1) {
    // The old rectangle goes first, so a kind outside 1 to 4 leaves the patch with none, a state
    // the evaluations, Save and the dump all handle.
    m_rectangle.reset();
    if (m_kind < 1 || m_kind > 4) return;
    // The rectangle takes an array of row pointers, so each entry points into the flat grid: with
    // n1 = 4, row 2 starts at element 8. With n1 = 0 the entries stay null.
    std::vector<const Vector3f*> rows(size_t(std::max(n0, 0)), nullptr);
    for (int i = 0; i < n0 && n1 > 0; ++i) rows[size_t(i)] = grid.data() + size_t(i) * size_t(n1);
    const Vector3f* const* net = rows.empty() ? nullptr : rows.data();
    // Knots the caller left short are not handed over: the basis then spaces them evenly.
    const float* k0 =
        int(knots0.size()) >= KnotQuantity(n0, degree0, loop0) ? knots0.data() : nullptr;
    const float* k1 =
        int(knots1.size()) >= KnotQuantity(n1, degree1, loop1) ? knots1.data() : nullptr;
    // The types of the last two arguments pick the constructor: a bool for a uniform direction, a
    // float pointer for a non-uniform one. A null k0 or k1 is still a pointer, so missing knots do
    // not change which constructor is chosen.
    switch (m_kind) {
        case 1:
            m_rectangle = std::make_unique<BSplineRectangle>(n0, n1, net, degree0, degree1, loop0,
                                                             loop1, open0, open1);
            break;
        case 2:
            m_rectangle = std::make_unique<BSplineRectangle>(n0, n1, net, degree0, degree1, loop0,
                                                             loop1, open0, k1);
            break;
        case 3:
            m_rectangle = std::make_unique<BSplineRectangle>(n0, n1, net, degree0, degree1, loop0,
                                                             loop1, k0, open1);
            break;
        // Only kind 4 gets here, as the check at the top has turned away everything outside 1 to
        // 4.
        default:
            m_rectangle = std::make_unique<BSplineRectangle>(n0, n1, net, degree0, degree1, loop0,
                                                             loop1, k0, k1);
            break;
    }
}

// As in the derivatives below, u and v go to the rectangle unchanged; they are not clamped to the
// patch's bounds here.
Vector3f BSplineSurfacePatch::Position(float u, float v) {
    return m_rectangle ? m_rectangle->P(u, v) : Vector3f();
}
Vector3f BSplineSurfacePatch::DerivativeU(float u, float v) {
    return m_rectangle ? m_rectangle->PU(u, v) : Vector3f();
}
Vector3f BSplineSurfacePatch::DerivativeV(float u, float v) {
    return m_rectangle ? m_rectangle->PV(u, v) : Vector3f();
}
Vector3f BSplineSurfacePatch::DerivativeUU(float u, float v) {
    return m_rectangle ? m_rectangle->PUU(u, v) : Vector3f();
}
Vector3f BSplineSurfacePatch::DerivativeUV(float u, float v) {
    return m_rectangle ? m_rectangle->PUV(u, v) : Vector3f();
}
Vector3f BSplineSurfacePatch::DerivativeVV(float u, float v) {
    return m_rectangle ? m_rectangle->PVV(u, v) : Vector3f();
}

void BSplineSurfacePatch::Load(Stream& stream, StreamLink* link) {
    SurfacePatch::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t kind = 0, n0 = 0, n1 = 0;
    if (!stream.ReadInt(kind) || !stream.ReadInt(n0) || !stream.ReadInt(n1)) return;
    // Multiplied in 64 bits, since two large 32-bit counts from the stream could overflow an int.
    const int64_t points = int64_t(n0) * int64_t(n1);
    // Each sign is tested by itself because two negative counts have a positive product. The size
    // is checked against the stream before the grid is allocated, so a corrupt count cannot ask
    // for a huge buffer.
    if (n0 < 0 || n1 < 0 || n0 >= BSplineBasisf::MAX_CTRL_POINTS ||
        n1 >= BSplineBasisf::MAX_CTRL_POINTS || !stream.CanRead(points, 12)) {
        stream.Fail("a surface patch's control-point counts exceed the data");
        return;
    }
    std::vector<Vector3f> grid(static_cast<size_t>(points));
    if (points > 0 && !stream.ReadVector3s(int(points), grid.data())) return;
    int32_t degree0 = 0, degree1 = 0;
    bool loop0 = false, loop1 = false;
    if (!stream.ReadInt(degree0) || !stream.ReadInt(degree1) || !stream.ReadBool(loop0) ||
        !stream.ReadBool(loop1)) {
        return;
    }
    // Needed before the loop, where IsNonUniform reads it to tell a flag from knots.
    m_kind = kind;
    bool open[2] = {false, false};
    std::vector<float> knots[2];
    const int32_t counts[2] = {n0, n1}, degrees[2] = {degree0, degree1};
    const bool loops[2] = {loop0, loop1};
    // A kind outside 1 to 4 has neither flags nor knots in the record, matching Save, which stops
    // early when there is no rectangle.
    for (int dim = 0; dim < 2 && m_kind >= 1 && m_kind <= 4; ++dim) {
        if (!IsNonUniform(dim)) {
            if (!stream.ReadBool(open[dim])) return;
            continue;
        }
        // The KnotQuantity formula, but in 64 bits and without the floor at 0: 2 points of degree
        // 3 give -2, which fails the load instead of passing as no knots.
        const int64_t quantity = int64_t(counts[dim]) + (loops[dim] ? 1 : 0) - degrees[dim] - 1;
        if (quantity < 0 || !stream.CanRead(quantity, 4)) {
            stream.Fail("a surface patch's knot count does not match its data");
            return;
        }
        knots[dim].resize(size_t(quantity));
        if (quantity > 0 && !stream.ReadInts(int(quantity), knots[dim].data())) return;
    }
    // Reached only when every read succeeded; an early return above leaves the rectangle
    // untouched.
    Build(grid, n0, n1, degree0, degree1, loop0, loop1, open[0], open[1], knots[0], knots[1]);
}

void BSplineSurfacePatch::Save(Stream& stream) const {
    SurfacePatch::Save(stream);
    stream.WriteValue(m_kind);
    // A patch without a rectangle writes zero counts, zero degrees and false loop flags, then
    // ends, so its record still has the fixed part that Load expects.
    const BSplineRectangle* r = m_rectangle.get();
    const int n0 = r ? r->GetNumCtrlPoints(0) : 0;
    const int n1 = r ? r->GetNumCtrlPoints(1) : 0;
    stream.WriteValue(int32_t(n0));
    stream.WriteValue(int32_t(n1));
    for (int i = 0; i < n0; ++i) {
        for (int j = 0; j < n1; ++j) stream.WriteVector3(r->GetControlPoint(i, j));
    }
    stream.WriteValue(int32_t(r ? r->GetDegree(0) : 0));
    stream.WriteValue(int32_t(r ? r->GetDegree(1) : 0));
    stream.WriteBool(r && r->IsLoop(0));
    stream.WriteBool(r && r->IsLoop(1));
    if (!r) return;
    for (int dim = 0; dim < 2; ++dim) {
        if (!IsNonUniform(dim)) {
            stream.WriteBool(r->IsOpen(dim));
            continue;
        }
        // Only the interior knots are written, the same number Load works out from the counts,
        // degree and loop flag; no knot count is stored.
        const int quantity = GetStoredKnotQuantity(dim);
        for (int i = 0; i < quantity; ++i) stream.WriteValue(r->GetKnot(dim, i));
    }
}

uint64_t BSplineSurfacePatch::GetDiskUsed(const StreamVersion& version) const {
    // The fixed part is the kind, two counts and two degrees at 4 bytes each, plus two loop flags:
    // 5 x 4 + 2 = 22. A 4 x 4 patch of kind 1 adds 12 x 16 = 192 for its points and 2 for its open
    // flags.
    uint64_t size = SurfacePatch::GetDiskUsed(version) + 22;
    const BSplineRectangle* r = m_rectangle.get();
    if (!r) return size;
    size += 12 * uint64_t(r->GetNumCtrlPoints(0)) * uint64_t(r->GetNumCtrlPoints(1));
    for (int dim = 0; dim < 2; ++dim)
        size += IsNonUniform(dim) ? 4 * uint64_t(GetStoredKnotQuantity(dim)) : 1;
    return size;
}

std::unique_ptr<StringTree> BSplineSurfacePatch::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    const BSplineRectangle* r = m_rectangle.get();
    tree->Append(StringTree::FormatInt("ctrl0 quantity =", r ? r->GetNumCtrlPoints(0) : 0));
    tree->Append(StringTree::FormatInt("ctrl1 quantity =", r ? r->GetNumCtrlPoints(1) : 0));
    tree->Append(StringTree::FormatInt("degree0 =", r ? r->GetDegree(0) : 0));
    tree->Append(StringTree::FormatInt("degree1 =", r ? r->GetDegree(1) : 0));
    tree->Append(StringTree::FormatBool("loop0 =", r && r->IsLoop(0)));
    tree->Append(StringTree::FormatBool("loop1 =", r && r->IsLoop(1)));
    char label[64];
    // The points and the per-direction lines need a rectangle; without one the dump shows just the
    // zero and false values above.
    if (r) {
        for (int i = 0; i < r->GetNumCtrlPoints(0); ++i) {
            for (int j = 0; j < r->GetNumCtrlPoints(1); ++j) {
                std::snprintf(label, sizeof label, "ctrl(%d,%d) =", i, j);
                tree->Append(StringTree::FormatVector3(label, r->GetControlPoint(i, j)));
            }
        }
        for (int dim = 0; dim < 2; ++dim) {
            if (!IsNonUniform(dim)) {
                tree->Append(
                    StringTree::FormatBool(dim == 0 ? "open0 =" : "open1 =", r->IsOpen(dim)));
                continue;
            }
            for (int i = 0; i < GetStoredKnotQuantity(dim); ++i) {
                std::snprintf(label, sizeof label, "knot%d(%d) =", dim, i);
                tree->Append(StringTree::FormatFloat(label, r->GetKnot(dim, i)));
            }
        }
    }
    // The base class's dump hangs below as a child node, so the bounds appear there and not among
    // these lines.
    tree->AppendChild(SurfacePatch::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR
