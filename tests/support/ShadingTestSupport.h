// Test support for the program generator, shared by its tests and its benchmark: the light
// of the generator's table of combinations.
#pragma once

#include "object/ObjectPointer.h"
#include "scene/Light.h"

namespace QOR::Test {

// A light of the type four units above the origin, shining down (-z), with an orange
// diffuse and a white specular colour; a spot has a half angle of 0.5, a point light a
// linear attenuation of 0.25.
inline ObjectPointer<Light> MakeTableLight(int type) {
    ObjectPointer<Light> light = new Light(type);
    light->Diffuse = ColorRGB(0.75f, 0.5f, 0.25f);
    light->Specular = ColorRGB(1, 1, 1);
    light->Position = Vector3f(0, 0, 4);
    light->DVector = Vector3f(0, 0, 1);
    if (type == Light::LT_SPOT) light->SetAngle(0.5f);
    if (type == Light::LT_POINT) light->Linear = 0.25f;
    return light;
}

}  // namespace QOR::Test
