#include "scene/Triangles.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Triangles, "QOR.Triangles", Geometry)

Triangles::~Triangles() = default;

}  // namespace QOR
