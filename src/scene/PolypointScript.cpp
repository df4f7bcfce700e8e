// QOR.Polypoint: the active quantity (point sets are not constructed from scripts).
#include "scene/ActiveQuantityScript.h"
#include "scene/Polypoint.h"

namespace QOR {

namespace {

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Polypoint),
    ObjectMethodOf<&SetActiveQuantity<Polypoint>>("SetActiveQuantity"),
    ObjectMethodOf<&GetActiveQuantity<Polypoint>>("GetActiveQuantity"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Polypoint, Geometry::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
