#include "fbx/formats/KFbxAxisConversion.h"

#include "fbx/scene/KFbxAxisSystem.h"

namespace QOR::Fbx {

namespace {

// The roles of a system, in the order coordinate, up, front: the axis of each and its sign.
struct Roles {
    int mAxis[3];
    double mSign[3];
};

Roles RolesOf(const KFbxAxisSystem& system) {
    Roles roles{{system.mCoordAxis, system.mUpAxis, system.mFrontAxis},
                {double(system.mCoordSign), double(system.mUpSign), double(system.mFrontSign)}};
    bool valid = true;
    for (int r = 0; r < 3; ++r) valid = valid && roles.mAxis[r] >= 0 && roles.mAxis[r] <= 2;
    valid = valid && roles.mAxis[0] != roles.mAxis[1] && roles.mAxis[1] != roles.mAxis[2] &&
            roles.mAxis[0] != roles.mAxis[2];
    if (!valid)
        return RolesOf(KFbxAxisSystem(KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd,
                                      KFbxAxisSystem::eRightHanded));
    for (double& sign : roles.mSign) sign = sign < 0 ? -1.0 : 1.0;
    return roles;
}

}  // namespace

KFbxAxisConversion::KFbxAxisConversion() : mSource{0, 1, 2}, mSign{1, 1, 1} {}

KFbxAxisConversion::KFbxAxisConversion(const KFbxAxisSystem& source, const KFbxAxisSystem& target)
    : KFbxAxisConversion() {
    const Roles from = RolesOf(source);
    const Roles to = RolesOf(target);
    // Each role's value moves from its axis in the source to its axis in the target.
    for (int r = 0; r < 3; ++r) {
        mSource[to.mAxis[r]] = from.mAxis[r];
        mSign[to.mAxis[r]] = from.mSign[r] * to.mSign[r];
    }
    // The determinant of the signed permutation: its parity times its signs.
    const bool odd = (mSource[0] == 0 && mSource[1] == 2) || (mSource[0] == 2 && mSource[1] == 1) ||
                     (mSource[0] == 1 && mSource[1] == 0);
    mHandedness = (odd ? -1.0 : 1.0) * mSign[0] * mSign[1] * mSign[2];
}

KFbxAxisConversion KFbxAxisConversion::ToZUp(const KFbxAxisSystem& scene) {
    return KFbxAxisConversion(scene,
                              KFbxAxisSystem(KFbxAxisSystem::eZAxis, -KFbxAxisSystem::eParityOdd,
                                             KFbxAxisSystem::eRightHanded));
}

KFbxVector4 KFbxAxisConversion::Point(const KFbxVector4& p) const {
    KFbxVector4 out = p;
    for (int j = 0; j < 3; ++j) out[j] = mSign[j] * p[mSource[j]];
    return out;
}

KFbxVector4 KFbxAxisConversion::Scale(const KFbxVector4& s) const {
    KFbxVector4 out = s;
    for (int j = 0; j < 3; ++j) out[j] = s[mSource[j]];
    return out;
}

KFbxVector4 KFbxAxisConversion::RotationAxis(const KFbxVector4& axis) const {
    KFbxVector4 out = Point(axis);
    for (int j = 0; j < 3; ++j) out[j] *= mHandedness;
    return out;
}

KFbxVector4 KFbxAxisConversion::Rotation(const KFbxVector4& euler) const {
    KFbxMatrix rotation;
    KFbxMatrix::SetEulerRotation(rotation, euler[0], euler[1], euler[2]);
    // Row vectors: a file point q = p C, so the file's block is C^T R C, with
    // C[i][j] = sign j where i is the source of axis j.
    KFbxMatrix turned;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turned[i][j] = mSign[i] * mSign[j] * rotation[mSource[i]][mSource[j]];
    KFbxVector4 result;
    KFbxMatrix::ToEulerClamped(result, turned);
    return result;
}

}  // namespace QOR::Fbx
