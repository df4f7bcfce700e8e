/*
 * Moves the points of an attached Polypoint by writing straight into its vertex buffer, and turns
 * their normals when the buffer has them. The base class works out the elapsed control time and
 * calls UpdateSystemMotion, which changes the local placement, and then UpdatePointMotion, which
 * changes the vertices. The four per-point arrays share the length m_pointQuantity, set by
 * Reallocate or Load. Since positions and normals are changed in place, each update builds on the
 * result of the one before.
 */
#include "animation/PointController.h"

#include <algorithm>

#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Polypoint.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PointController, "De4.PointController", Controller)
QOR_IMPLEMENT_FACTORY(PointController)
QOR_REGISTER_FACTORY(PointController)

namespace {

// Per point: two speeds and two axes.
constexpr uint64_t POINT_SIZE = 4 + 4 + 12 + 12;

}  // namespace

PointController::PointController() = default;
PointController::~PointController() = default;

// A Polypoint without a vertex buffer counts as 0 points, as does an object of another type, so
// the buffer should be in place before the object is attached.
int PointController::CountPoints(Object* object) const {
    auto* points = DynamicCast<Polypoint>(object);
    return points && points->GetVertices() ? points->GetVertices()->GetVertexQuantity() : 0;
}

void PointController::Reallocate(int quantity) {
    // The base clamps the count and resets the system motion; the arrays below are sized from
    // m_pointQuantity, not from the raw argument.
    PointMotionController::Reallocate(quantity);
    const size_t q = size_t(m_pointQuantity);
    PointLinearSpeed.assign(q, 0.0f);
    PointAngularSpeed.assign(q, 0.0f);
    PointLinearAxis.assign(q, Vector3f(0.0f, 0.0f, 1.0f));
    PointAngularAxis.assign(q, Vector3f(0.0f, 0.0f, 1.0f));
}

void PointController::UpdateSystemMotion(float elapsed) {
    if (auto* points = DynamicCast<Polypoint>(GetObject())) MoveSystem(*points, elapsed);
}

void PointController::UpdatePointMotion(float elapsed) {
    auto* points = DynamicCast<Polypoint>(GetObject());
    if (!points || !points->GetVertices() || elapsed == 0.0f) return;
    VertexBuffer& vertices = *points->GetVertices();
    const Attributes& layout = vertices.GetAttributes();
    // The loop below writes x, y and z through a float pointer, so a position with fewer than
    // three channels would be overrun.
    if (layout.GetPChannels() < 3) return;
    // The smallest count wins: 50 active points, 40 controller points and 45 vertices move 40
    // points, which keeps both the arrays and the buffer within bounds.
    const int n =
        std::min({points->GetActiveQuantity(), m_pointQuantity, vertices.GetVertexQuantity()});
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        const Vector3f step = (elapsed * PointLinearSpeed[size_t(i)]) * PointLinearAxis[size_t(i)];
        float* p = vertices.Position3(i);
        p[0] += step.x;
        p[1] += step.y;
        p[2] += step.z;
    }
    if (layout.GetNChannels() >= 3) {
        for (int i = 0; i < n; ++i) {
            // An angular speed of 2 over 0.5 units of control time gives a turn by an angle of 1
            // about the point's own axis.
            const Matrix3f turn(PointAngularAxis[size_t(i)],
                                elapsed * PointAngularSpeed[size_t(i)]);
            float* normal = vertices.Normal3(i);
            Vector3f v = turn * Vector3f(normal[0], normal[1], normal[2]);
            // The normal is turned again from its stored value at the next update, so without this
            // rounding errors in its length would build up.
            v.Normalize();
            normal[0] = v.x;
            normal[1] = v.y;
            normal[2] = v.z;
        }
    }
    // This comes after both loops so that the new positions and normals are covered by one
    // invalidation.
    vertices.Invalidate();
}

void PointController::Load(Stream& stream, StreamLink* link) {
    PointMotionController::Load(stream, link);
    if (stream.HasFailed() || !ReadPointQuantity(stream, POINT_SIZE)) return;
    const size_t q = size_t(m_pointQuantity);
    // Sizing before the reads keeps the four arrays equal in length even when one of the reads
    // fails and the rest are skipped.
    PointLinearSpeed.assign(q, 0.0f);
    PointAngularSpeed.assign(q, 0.0f);
    PointLinearAxis.assign(q, Vector3f(0.0f, 0.0f, 1.0f));
    PointAngularAxis.assign(q, Vector3f(0.0f, 0.0f, 1.0f));
    const int n = m_pointQuantity;
    if (stream.ReadInts(n, PointLinearSpeed.data()) &&
        stream.ReadInts(n, PointAngularSpeed.data()) &&
        stream.ReadVector3s(n, PointLinearAxis.data()))
        stream.ReadVector3s(n, PointAngularAxis.data());
}

void PointController::Save(Stream& stream) const {
    // The order here is the order Load reads: base record, count, both speed arrays, then both
    // axis arrays.
    PointMotionController::Save(stream);
    stream.WriteValue(m_pointQuantity);
    stream.WriteInts(m_pointQuantity, PointLinearSpeed.data());
    stream.WriteInts(m_pointQuantity, PointAngularSpeed.data());
    stream.WriteVector3s(m_pointQuantity, PointLinearAxis.data());
    stream.WriteVector3s(m_pointQuantity, PointAngularAxis.data());
}

uint64_t PointController::GetDiskUsed(const StreamVersion& version) const {
    // The 4 bytes are the point count; 3 points take 4 + 3 * 32 = 100 bytes after the base record.
    return PointMotionController::GetDiskUsed(version) + 4 + POINT_SIZE * uint64_t(m_pointQuantity);
}

std::unique_ptr<StringTree> PointController::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    AppendSystemStrings(*tree);
    tree->AppendChild(Controller::SaveStrings(nullptr));
    tree->AppendChild(
        StringTree::FormatFloatArray("point lin speed", m_pointQuantity, PointLinearSpeed.data()));
    tree->AppendChild(
        StringTree::FormatFloatArray("point ang speed", m_pointQuantity, PointAngularSpeed.data()));
    tree->AppendChild(
        StringTree::FormatVector3Array("point lin axis", m_pointQuantity, PointLinearAxis.data()));
    tree->AppendChild(
        StringTree::FormatVector3Array("point ang axis", m_pointQuantity, PointAngularAxis.data()));
    return tree;
}

}  // namespace QOR
