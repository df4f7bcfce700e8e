// ParticleController: moves a Particles object. The whole system moves and turns as one (its
// local placement) and grows or shrinks (its size factor, never below 0); every active
// particle moves along its own axis at its own speed and changes its own size. Only as many
// particles move as both the controller's arrays and the particles' arrays hold.
//
// Record (after the PointMotionController record): SystemSizeChange (float), the point count
// q, then when q > 0 the q speeds, q axes and q size changes. Script class
// QOR.ParticleController: PointControllersScript.cpp.
#pragma once

#include <vector>

#include "animation/PointMotionController.h"

namespace QOR {

class ParticleController : public PointMotionController {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ParticleController)

public:
    ParticleController();
    ~ParticleController() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void UpdateSystemMotion(float elapsed) override;
    void UpdatePointMotion(float elapsed) override;
    void Reallocate(int quantity) override;

    float SystemSizeChange = 0.0f;
    std::vector<float> PointLinearSpeed;
    std::vector<Vector3f> PointLinearAxis;
    std::vector<float> PointSizeChange;

protected:
    // The particles' location count.
    int CountPoints(Object* object) const override;
};

}  // namespace QOR
