/*
 * Defines RefractionAtom's factory, destructor and RTTI entry, whose parent is TextureAtom,
 * passing over the EnvironmentAtomBase template.
 */
#include "shading/RefractionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(RefractionAtom, "QOR.RefractionAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(RefractionAtom)
QOR_REGISTER_FACTORY(RefractionAtom)

RefractionAtom::~RefractionAtom() = default;

}  // namespace QOR
