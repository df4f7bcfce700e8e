// QOR.Particles: the property SizeAdjust and the active quantity (particles are not
// constructed from scripts).
#include "scene/ActiveQuantityScript.h"
#include "scene/Particles.h"
#include "scripting/ObjectScript.h"

namespace QOR {

namespace {

int SizeAdjust(Particles& particles, lua_State* L) {
    return ScriptProperty::Float(L, particles, "SizeAdjust", particles.SizeAdjust);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Particles),
    ObjectMethodOf<&SizeAdjust>("_SizeAdjust"),
    ObjectMethodOf<&SetActiveQuantity<Particles>>("SetActiveQuantity"),
    ObjectMethodOf<&GetActiveQuantity<Particles>>("GetActiveQuantity"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Particles, TriMesh::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
