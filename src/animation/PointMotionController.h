// PointMotionController: what the particle and point controllers share. The whole set moves
// along SystemLinearAxis at SystemLinearSpeed and turns about SystemAngularAxis at
// SystemAngularSpeed (its local placement), and every point moves with a speed of its own.
//
// Motion follows the control time: each update that runs moves everything by its speeds
// times the control time elapsed since the previous update (none at the first update after
// loading or attaching), so the motion depends on how much time passed, not on how many
// updates ran, and a control time that stays put moves nothing.
//
// Record (after the Controller record): the two system speeds (floats) and the two system
// axes; the subclasses append theirs.
#pragma once

#include "animation/Controller.h"
#include "math/Vector3.h"

namespace QOR {

class Spatial;

class PointMotionController : public Controller {
public:
    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    // The base rule, then the system and point motion over the elapsed control time.
    bool Update(double applicationTime) override;
    // Stores the object, then Reallocate with its point count (0 for null).
    void SetObject(Object* object) override;

    // The set's own motion and the points' motion over `elapsed` units of control time.
    virtual void UpdateSystemMotion(float elapsed) = 0;
    virtual void UpdatePointMotion(float elapsed) = 0;

    // Every speed and change 0, every axis (0, 0, 1), and `quantity` points (0 or more).
    virtual void Reallocate(int quantity);
    int GetPointQuantity() const { return m_pointQuantity; }

    float SystemLinearSpeed = 0.0f;
    float SystemAngularSpeed = 0.0f;
    Vector3f SystemLinearAxis = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f SystemAngularAxis = Vector3f(0.0f, 0.0f, 1.0f);

protected:
    PointMotionController() = default;
    // The number of points of the object that SetObject reallocates for.
    virtual int CountPoints(Object* object) const = 0;
    // Moves and turns a spatial as one over the elapsed time.
    void MoveSystem(Spatial& spatial, float elapsed) const;
    // The dump lines of the system speeds and axes.
    void AppendSystemStrings(StringTree& tree) const;
    // The point count read from a record: checked against what is left at `bytesPerPoint`.
    bool ReadPointQuantity(Stream& stream, uint64_t bytesPerPoint);

    int32_t m_pointQuantity = 0;

private:
    // The control time of the previous update that ran; unset after loading or attaching.
    float m_lastControlTime = 0.0f;
    bool m_hasLastControlTime = false;
};

}  // namespace QOR
