// What the getting and putting operations share about the records' fields: the longest names
// the records hold (longer ones are cut), and the sixteen texture maps of a material record with
// their map chunks and the chunks of their procedural data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Records3ds.h"

namespace QOR::Fbx {

inline constexpr size_t OBJECT_NAME3DS = 10;
inline constexpr size_t MATERIAL_NAME3DS = 16;
inline constexpr size_t MAP_NAME3DS = 15;
inline constexpr size_t PARENT_NAME3DS = 22;
inline constexpr size_t INSTANCE_NAME3DS = 11;
inline constexpr size_t MORPH_NAME3DS = 12;
inline constexpr size_t PROCEDURAL_NAME3DS = 16;

inline std::string CutName3ds(const std::string& text, size_t limit) {
    return text.substr(0, limit);
}

// In record order: texture to self-illumination mask, then the reflection map (which has no
// procedural data) and the reflection mask.
struct MaterialMap3ds {
    uint16_t map;
    uint16_t procedural;
    TextureMap3ds Material3ds::*field;
};

inline constexpr MaterialMap3ds MATERIAL_MAPS3DS[] = {
    {MAT_TEXMAP, MAT_SXP_TEXT_DATA, &Material3ds::texture},
    {MAT_TEXMASK, MAT_SXP_TEXT_MASKDATA, &Material3ds::texture_mask},
    {MAT_TEX2MAP, MAT_SXP_TEXT2_DATA, &Material3ds::texture2},
    {MAT_TEX2MASK, MAT_SXP_TEXT2_MASKDATA, &Material3ds::texture2_mask},
    {MAT_OPACMAP, MAT_SXP_OPAC_DATA, &Material3ds::opacity},
    {MAT_OPACMASK, MAT_SXP_OPAC_MASKDATA, &Material3ds::opacity_mask},
    {MAT_BUMPMAP, MAT_SXP_BUMP_DATA, &Material3ds::bump},
    {MAT_BUMPMASK, MAT_SXP_BUMP_MASKDATA, &Material3ds::bump_mask},
    {MAT_SPECMAP, MAT_SXP_SPEC_DATA, &Material3ds::specular_map},
    {MAT_SPECMASK, MAT_SXP_SPEC_MASKDATA, &Material3ds::specular_mask},
    {MAT_SHINMAP, MAT_SXP_SHIN_DATA, &Material3ds::shininess_map},
    {MAT_SHINMASK, MAT_SXP_SHIN_MASKDATA, &Material3ds::shininess_mask},
    {MAT_SELFIMAP, MAT_SXP_SELFI_DATA, &Material3ds::self_illum_map},
    {MAT_SELFIMASK, MAT_SXP_SELFI_MASKDATA, &Material3ds::self_illum_mask},
    {MAT_REFLMAP, 0, &Material3ds::reflection},
    {MAT_REFLMASK, MAT_SXP_REFL_MASKDATA, &Material3ds::reflection_mask},
};

// The maps before the reflection map, and the reflection mask.
inline constexpr int PLAIN_MAPS3DS = 14;
inline constexpr const MaterialMap3ds& REFLECTION_MASK3DS = MATERIAL_MAPS3DS[15];

}  // namespace QOR::Fbx
