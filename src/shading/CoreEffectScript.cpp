// QOR.CoreEffect: no methods of its own; everything is found on QOR.ShaderEffect.
#include "shading/CoreEffect.h"

namespace QOR {

namespace {

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(CoreEffect),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(CoreEffect, ShaderEffect::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
