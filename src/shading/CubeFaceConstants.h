// CubeFaceConstants: the script constants of the cube-face bits, shared by the script classes
// that take face masks (shadow-lighting atoms and cubic environment atoms).
#pragma once

#include "scripting/ObjectScript.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

inline constexpr ObjectConstant CUBE_FACE_CONSTANTS[] = {
    {"NO_FACES", ShadowLightingAtom::NO_FACES},
    {"POSITIVE_X", ShadowLightingAtom::POSITIVE_X},
    {"NEGATIVE_X", ShadowLightingAtom::NEGATIVE_X},
    {"POSITIVE_Y", ShadowLightingAtom::POSITIVE_Y},
    {"NEGATIVE_Y", ShadowLightingAtom::NEGATIVE_Y},
    {"POSITIVE_Z", ShadowLightingAtom::POSITIVE_Z},
    {"NEGATIVE_Z", ShadowLightingAtom::NEGATIVE_Z},
    {"ALL_FACES", ShadowLightingAtom::ALL_FACES},
    {"", -2},
};

}  // namespace QOR
