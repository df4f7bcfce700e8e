// GeneratedConstant: the type ids of the program constants that generated programs ask the
// renderer for, beyond the renderer-state ids of ProgramConstant (which end at MAX_TYPES).
// The core effect's program generator writes them into the programs' constant lists; the
// renderer computes their values from the effect being drawn. A family of ids holds one id
// per light, texture slot or bump atom, from its _FIRST id on.
//
// From GC_SCENE_COLOR to GC_TEXTURE_MATRIX_LAST they stand for the state bindings that the
// Direct3D 9 translation of a program replaces by constants.
#pragma once

namespace QOR {

enum GeneratedConstant : int {
    GC_FIRST = 117,
    // Per light (8): the spot cone's edge (cosines of the outer and inner cone).
    GC_SPOT_CONE_FIRST = 117,
    // Per light (8), two registers: the shadow camera's depth mapping into the cube atlas.
    GC_SHADOW_ATLAS_FIRST = 125,
    // Per light (8): the share of the diffuse light that a shadowed or projected light saves.
    GC_SAVE_DIFFUSE_FIRST = 133,
    // Per texture slot (16): the width and height of the slot's image.
    GC_TEXTURE_SIZE_FIRST = 141,
    GC_TEXTURE_SIZE_LAST = 156,
    // The viewport's offset in the window, then the window mapping of a planar image: plain,
    // and with the blur level of the refraction and of the reflection image.
    GC_VIEWPORT_OFFSET = 157,
    GC_WINDOW_MAPPING = 158,
    GC_REFRACTION_WINDOW_MAPPING = 159,
    GC_REFLECTION_WINDOW_MAPPING = 160,
    // Refraction: the planar plane's falloff, clip plane and origin, the index, dispersion,
    // colour and wobble.
    GC_PLANAR_REFRACTION_FALLOFF = 161,
    GC_REFRACTION_CLIP_PLANE = 162,
    GC_REFRACTION_PLANE_ORIGIN = 163,
    GC_REFRACTION_INDEX = 164,
    GC_DISPERSION = 165,
    GC_REFRACTION_COLOR = 166,
    GC_REFRACTION_WOBBLE = 167,
    // Reflection: the same, and the Fresnel term.
    GC_PLANAR_REFLECTION_FALLOFF = 168,
    GC_REFLECTION_CLIP_PLANE = 169,
    GC_REFLECTION_PLANE_ORIGIN = 170,
    GC_FRESNEL = 171,
    GC_REFLECTION_COLOR = 172,
    GC_REFLECTION_WOBBLE = 173,
    // The first bump atom's parallax, then the strength of each bump atom (4).
    GC_BUMP_PARALLAX = 174,
    GC_BUMP_STRENGTH_FIRST = 175,
    GC_BUMP_STRENGTH_LAST = 178,
    // The material's emissive colour and alpha.
    GC_SCENE_COLOR = 179,
    // Per light (8): the material's ambient, diffuse and specular colour times the light's.
    GC_LIGHT_PRODUCT_FIRST = 180,
    GC_LIGHT_PRODUCT_LAST = 203,
    // Per light (8): the position and the spot direction in eye space.
    GC_EYE_LIGHT_FIRST = 204,
    GC_EYE_LIGHT_LAST = 219,
    GC_SHININESS = 220,
    // Per texture unit (8): the texture matrix in the four forms of the renderer's matrices.
    GC_TEXTURE_MATRIX_FIRST = 221,
    GC_TEXTURE_MATRIX_LAST = 252,
    // The alpha test's reference, and the depth offset of the polygon offset state.
    GC_ALPHA_REFERENCE = 253,
    GC_POLYGON_OFFSET = 254,
    GC_LAST = 254
};

}  // namespace QOR
