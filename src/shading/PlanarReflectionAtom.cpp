/*
 * Defines the RTTI entry, factory and destructor; the RTTI parent is ReflectionAtom, passing over
 * the EnvironmentAtom template between them.
 */
#include "shading/PlanarReflectionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarReflectionAtom, "QOR.PlanarReflectionAtom", ReflectionAtom)
QOR_IMPLEMENT_FACTORY(PlanarReflectionAtom)
QOR_REGISTER_FACTORY(PlanarReflectionAtom)

PlanarReflectionAtom::~PlanarReflectionAtom() = default;

}  // namespace QOR
