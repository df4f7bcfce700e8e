// The light and camera symbols of the 3D view, drawn through the named helper shapes of the
// back end: a light by its type, a camera as its figure and, when selected, its view volume.
#include <cmath>

#include "math/Matrix3.h"
#include "math/Transformation.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"

namespace QOR {

void Renderer::DrawLightSymbol(LightNode* node, bool highlighted, float alphaScale, float size) {
    const Light* light = node ? node->GetLight() : nullptr;
    if (!light) return;
    Transformation placement = node->World;
    Vector3f scale = placement.GetScale();
    float alpha = 0.33f;
    if (light->Type == Light::LT_SPOT) {
        // The cone opens as wide as the light's.
        const float t = std::tan(light->Angle);
        scale.x *= t;
        scale.y *= t;
        alpha = 0.25f;
    }
    alpha *= alphaScale;
    placement.SetScale(scale * size);
    const ColorRGBA color =
        highlighted ? ColorRGBA(1, 1, 0, alpha)
                    : ColorRGBA(light->Diffuse.r, light->Diffuse.g, light->Diffuse.b, alpha);
    const char* shape = "ScaleToolSCALAR";
    switch (light->Type) {
        case Light::LT_DIRECTIONAL:
            shape = "DirLight";
            break;
        case Light::LT_POINT:
            shape = "UnitLightSphere";
            break;
        case Light::LT_SPOT:
            shape = "UnitZCone";
            break;
        default:
            break;
    }
    PushTransformationT(&placement);
    DrawHelperShape(shape, color);
    PopTransformation();
}

void Renderer::DrawCameraSymbol(CameraNode* node, bool selected, float alphaScale, float size,
                                const ColorRGBA& volumeColor) {
    Camera* camera = node ? node->GetCamera() : nullptr;
    if (!camera) return;
    const float alpha = (selected ? 0.25f : 0.125f) * alphaScale;
    Transformation placement = node->World;
    placement.SetScale(placement.GetScale() * size);
    PushTransformationT(&placement);
    DrawHelperShape("Camera", selected ? ColorRGBA(1, 1, 0, alpha) : ColorRGBA(1, 1, 1, alpha));
    PopTransformation();
    if (!selected) return;
    // The view volume as the unit cube carried onto it.
    Matrix4f volume;
    if (camera->Perspective) {
        volume = (camera->GetViewMatrix() * camera->GetProjectionMatrix()).Inverse();
    } else {
        float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
        camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        Transformation box;
        box.SetRotate(
            Matrix3f(camera->GetDVector(), camera->GetUVector(), camera->GetRVector(), true));
        box.SetScale(Vector3f(rMax, uMax, dMax));
        box.SetTranslate(camera->GetLocation());
        box.GetHomogeneous(volume);
    }
    PushTransformation(&volume);
    DrawHelperShape("UnitCube", volumeColor);
    PopTransformation();
}

}  // namespace QOR
