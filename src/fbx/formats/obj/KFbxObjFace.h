// KFbxObjFace: one polygon of an OBJ file as its "f" statement gave it: the material, texture
// and smoothing group current then, and its corners. The corners' zero-based position,
// texture-coordinate and normal indices (-1 for none) live in the corner arrays of the face's
// group, from the face's first corner on.
#pragma once

#include <cstdint>

namespace QOR::Fbx {

class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxObjFace {
public:
    bool mHasNormals = true;
    bool mHasUVs = true;
    bool mHasTexture = false;
    int32_t mVertexCount = 0;
    KFbxSurfaceMaterial* mMaterial = nullptr;
    KFbxTexture* mTexture = nullptr;
    int32_t mSmoothingGroup = 0;
    // The position of the first corner in the group's corner arrays.
    int64_t mFirstCorner = 0;
};

}  // namespace QOR::Fbx
