/*
 * Turns control time into elapsed time and drives the motion that subclasses define. Update passes
 * the same elapsed value first to UpdateSystemMotion and then to UpdatePointMotion, and subclasses
 * use MoveSystem for the set as a whole. SetObject and Load both forget the previous control time,
 * so a jump in time across them moves nothing.
 */
#include "animation/PointMotionController.h"

#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Spatial.h"

namespace QOR {

bool PointMotionController::Update(double applicationTime) {
    // When the base refuses, the last control time stays as it was, so the next update that runs
    // covers the whole gap.
    if (!Controller::Update(applicationTime)) return false;
    const float t = float(GetControlTime(applicationTime));
    // Control times 2 and then 2.5 give 0.5; going back from 2.5 to 2 gives -0.5 and reverses the
    // motion.
    const float elapsed = m_hasLastControlTime ? t - m_lastControlTime : 0.0f;
    m_lastControlTime = t;
    m_hasLastControlTime = true;
    UpdateSystemMotion(elapsed);
    UpdatePointMotion(elapsed);
    return true;
}

void PointMotionController::SetObject(Object* object) {
    Controller::SetObject(object);
    // Reallocate is virtual and resets all speeds and axes, so speeds have to be set after
    // attaching the object.
    Reallocate(object ? CountPoints(object) : 0);
}

void PointMotionController::Reallocate(int quantity) {
    SystemLinearSpeed = 0.0f;
    SystemAngularSpeed = 0.0f;
    SystemLinearAxis = Vector3f(0.0f, 0.0f, 1.0f);
    SystemAngularAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_pointQuantity = quantity > 0 ? quantity : 0;
    m_hasLastControlTime = false;
}

void PointMotionController::MoveSystem(Spatial& spatial, float elapsed) const {
    if (elapsed == 0.0f) return;
    // The axis is not normalized here, so its length scales the distance: speed 2 over 0.5 along
    // (0, 0, 1) adds 1 to z.
    spatial.Local.SetTranslate(spatial.Local.GetTranslate() +
                               (elapsed * SystemLinearSpeed) * SystemLinearAxis);
    const Matrix3f turn(SystemAngularAxis, elapsed * SystemAngularSpeed);
    // With the turn on the left it applies after the current rotation, so the axis does not turn
    // along with the object.
    spatial.SetLocalRotation(turn * spatial.Local.GetRotate());
}

void PointMotionController::Load(Stream& stream, StreamLink* link) {
    Controller::Load(stream, link);
    if (stream.HasFailed()) return;
    m_hasLastControlTime = false;
    if (!stream.ReadInt(SystemLinearSpeed) || !stream.ReadInt(SystemAngularSpeed) ||
        !stream.ReadVector3(SystemLinearAxis))
        return;
    stream.ReadVector3(SystemAngularAxis);
}

bool PointMotionController::ReadPointQuantity(Stream& stream, uint64_t bytesPerPoint) {
    // Cleared first so that a failed read or a refused count leaves 0 points.
    m_pointQuantity = 0;
    int32_t q = 0;
    if (!stream.ReadInt(q)) return false;
    if (q <= 0) return true;
    // Checked before the caller allocates: 1000 points at 20 bytes each need 20000 bytes left in
    // the stream.
    if (!stream.CanRead(q, bytesPerPoint)) {
        stream.Fail("a point count exceeds the data");
        return false;
    }
    m_pointQuantity = q;
    return true;
}

void PointMotionController::Save(Stream& stream) const {
    Controller::Save(stream);
    stream.WriteValue(SystemLinearSpeed);
    stream.WriteValue(SystemAngularSpeed);
    stream.WriteVector3(SystemLinearAxis);
    stream.WriteVector3(SystemAngularAxis);
}

uint64_t PointMotionController::GetDiskUsed(const StreamVersion& version) const {
    return Controller::GetDiskUsed(version) + Stream::SizeOf(SystemLinearSpeed, SystemAngularSpeed,
                                                             SystemLinearAxis, SystemAngularAxis);
}

void PointMotionController::AppendSystemStrings(StringTree& tree) const {
    tree.Append(StringTree::FormatFloat("sys lin speed =", SystemLinearSpeed));
    tree.Append(StringTree::FormatFloat("sys ang speed =", SystemAngularSpeed));
    tree.Append(StringTree::FormatVector3("sys lin axis =", SystemLinearAxis));
    tree.Append(StringTree::FormatVector3("sys ang axis =", SystemAngularAxis));
}

}  // namespace QOR
