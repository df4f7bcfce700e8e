/*
 * Defines the RTTI entry, factory and destructor; the RTTI parent is RefractionAtom, passing over
 * the EnvironmentAtom template between them.
 */
#include "shading/PlanarRefractionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarRefractionAtom, "QOR.PlanarRefractionAtom", RefractionAtom)
QOR_IMPLEMENT_FACTORY(PlanarRefractionAtom)
QOR_REGISTER_FACTORY(PlanarRefractionAtom)

PlanarRefractionAtom::~PlanarRefractionAtom() = default;

}  // namespace QOR
