/*
 * Supplies the runtime type, factory and destructor; the rendering and record code come from the
 * EnvironmentAtom template.
 */
#include "shading/CubicReflectionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicReflectionAtom, "QOR.CubicReflectionAtom", ReflectionAtom)
QOR_IMPLEMENT_FACTORY(CubicReflectionAtom)
QOR_REGISTER_FACTORY(CubicReflectionAtom)

CubicReflectionAtom::~CubicReflectionAtom() = default;

}  // namespace QOR
