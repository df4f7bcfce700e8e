// QOR.ParticleController and QOR.PointController: nothing of their own beyond indexing; the
// rest comes from QOR.Controller.
#include "animation/ParticleController.h"
#include "animation/PointController.h"

namespace QOR {

namespace {

constexpr ObjectMethod PARTICLE_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ParticleController),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectMethod POINT_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(PointController),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ParticleController, Controller::SCRIPT_CLASS, PARTICLE_METHODS, nullptr,
                           nullptr)
QOR_IMPLEMENT_SCRIPT_CLASS(PointController, Controller::SCRIPT_CLASS, POINT_METHODS, nullptr,
                           nullptr)

}  // namespace QOR
