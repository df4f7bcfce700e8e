// PointController: moves a Polypoint. The whole set moves and turns as one (its local
// placement); every active point moves along its own axis at its own speed and, when the
// buffer has normals, turns its normal about its own axis. Only as many points move as both
// the controller's arrays and the buffer hold, and a buffer whose points moved is
// invalidated so that renderers load it again.
//
// Record (after the PointMotionController record): the point count q, then when q > 0 the q
// linear speeds, q angular speeds, q linear axes and q angular axes. Script class
// QOR.PointController: PointControllersScript.cpp.
#pragma once

#include <vector>

#include "animation/PointMotionController.h"

namespace QOR {

class PointController : public PointMotionController {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(PointController)

public:
    PointController();
    ~PointController() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void UpdateSystemMotion(float elapsed) override;
    void UpdatePointMotion(float elapsed) override;
    void Reallocate(int quantity) override;

    std::vector<float> PointLinearSpeed;
    std::vector<float> PointAngularSpeed;
    std::vector<Vector3f> PointLinearAxis;
    std::vector<Vector3f> PointAngularAxis;

protected:
    // The point set's vertex count.
    int CountPoints(Object* object) const override;
};

}  // namespace QOR
