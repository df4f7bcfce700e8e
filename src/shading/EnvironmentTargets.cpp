#include "shading/EnvironmentTargets.h"

#include "scene/Triangles.h"

namespace QOR {

Triangles* PlanarTargets::GetPlane() const { return DynamicCast<Triangles>(Plane.Get()); }

bool CubicTargets::BeginPass() {
    if (UpToDate) return false;
    UpToDate = true;
    return Dynamic && IsReady();
}

bool PlanarTargets::BeginPass() {
    if (UpToDate) return false;
    UpToDate = true;
    return IsReady();
}

bool PlanarTargets::SetPlane(Triangles* plane) {
    if (plane && plane->GetTriangleQuantity() <= 0) return false;
    Plane = plane;
    return true;
}

void EnvironmentTargets::SetTexture(Texture* texture) {
    if (texture) texture->SetOffscreen(true);
    TargetTexture = texture;
}

}  // namespace QOR
