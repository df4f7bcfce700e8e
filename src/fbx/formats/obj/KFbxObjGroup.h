// KFbxObjGroup: the faces that an OBJ file files under one group name, by smoothing group
// (ascending, compared as unsigned) and in file order within one, with the corner indices of
// every face and what all or any of the faces have.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "fbx/formats/obj/KFbxObjFace.h"

namespace QOR::Fbx {

class KFbxObjGroup {
public:
    // A face and its corners (position, UV and normal index of each) in the group.
    void AddFace(KFbxObjFace face, const std::vector<int32_t>& positions,
                 const std::vector<int32_t>& uvs, const std::vector<int32_t>& normals);

    // Faces (indices into mFaces) by smoothing group.
    std::map<uint32_t, std::vector<int32_t>> mFacesBySmoothingGroup;
    std::vector<KFbxObjFace> mFaces;
    std::vector<int32_t> mPositionIndices;
    std::vector<int32_t> mUVIndices;
    std::vector<int32_t> mNormalIndices;
    bool mAllNormals = true;
    bool mAllUVs = true;
    bool mAllTextured = true;
    bool mAnyTextured = false;
    int32_t mFaceCount = 0;
};

}  // namespace QOR::Fbx
