// The script class QOR.Effect: no methods, properties or constants of its own beyond the
// indexing of the binding pattern.
#include "graphics/Effect.h"

namespace QOR {

namespace {

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Effect),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Effect, ObjectScript::OBJECT, METHODS, nullptr, nullptr)

}  // namespace QOR
