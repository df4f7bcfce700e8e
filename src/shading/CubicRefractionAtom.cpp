/*
 * Supplies the runtime type, factory and destructor; the shared template does the rest, with
 * RefractionAtom as base.
 */
#include "shading/CubicRefractionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicRefractionAtom, "QOR.CubicRefractionAtom", RefractionAtom)
QOR_IMPLEMENT_FACTORY(CubicRefractionAtom)
QOR_REGISTER_FACTORY(CubicRefractionAtom)

CubicRefractionAtom::~CubicRefractionAtom() = default;

}  // namespace QOR
