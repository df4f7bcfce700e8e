/*
 * Defines ReflectionAtom's factory, destructor and RTTI entry, whose parent is TextureAtom,
 * passing over the EnvironmentAtomBase template.
 */
#include "shading/ReflectionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ReflectionAtom, "QOR.ReflectionAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(ReflectionAtom)
QOR_REGISTER_FACTORY(ReflectionAtom)

ReflectionAtom::~ReflectionAtom() = default;

}  // namespace QOR
