/*
 * Packs the corners of a group's faces into three parallel arrays, so a face needs only its first
 * corner and its corner count to find them again.
 */
#include "fbx/formats/obj/KFbxObjGroup.h"

namespace QOR::Fbx {

void KFbxObjGroup::AddFace(KFbxObjFace face, const std::vector<int32_t>& positions,
                           const std::vector<int32_t>& uvs, const std::vector<int32_t>& normals) {
    // Taken before the corners are appended: with 7 corners stored, a new triangle gets first
    // corner 7 and count 3.
    face.mFirstCorner = int64_t(mPositionIndices.size());
    face.mVertexCount = int32_t(positions.size());
    mPositionIndices.insert(mPositionIndices.end(), positions.begin(), positions.end());
    mUVIndices.insert(mUVIndices.end(), uvs.begin(), uvs.end());
    mNormalIndices.insert(mNormalIndices.end(), normals.begin(), normals.end());
    // The cast puts group -1 at 4294967295, after the other groups.
    mFacesBySmoothingGroup[uint32_t(face.mSmoothingGroup)].push_back(int32_t(mFaces.size()));
    mFaces.push_back(face);
    ++mFaceCount;
    if (!face.mHasNormals) mAllNormals = false;
    if (!face.mHasUVs) mAllUVs = false;
    if (face.mHasTexture)
        mAnyTextured = true;
    else
        mAllTextured = false;
}

}  // namespace QOR::Fbx
