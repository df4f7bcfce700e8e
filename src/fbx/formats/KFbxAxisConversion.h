// KFbxAxisConversion: carries values from a scene's axis system into the fixed axis system of
// a file format that has one (3DS and DXF drawings stand Z up, -Y to the front,
// right-handed). The conversion is a signed permutation of the axes: each file axis takes one
// scene axis with a sign. A left-handed scene mirrors, so rotation axes turn the other way.
#pragma once

#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxAxisSystem;

class KFbxAxisConversion {
public:
    // The identity.
    KFbxAxisConversion();
    // From source to target; a damaged system (repeated or unknown axes) counts as the
    // default one, Y up.
    KFbxAxisConversion(const KFbxAxisSystem& source, const KFbxAxisSystem& target);
    // From the scene's system to Z up, -Y to the front, right-handed.
    static KFbxAxisConversion ToZUp(const KFbxAxisSystem& scene);

    // A point or a direction (w kept).
    KFbxVector4 Point(const KFbxVector4& p) const;
    // Per-axis factors: permuted, without signs.
    KFbxVector4 Scale(const KFbxVector4& s) const;
    // The axis of a rotation: a point, negated when the conversion mirrors.
    KFbxVector4 RotationAxis(const KFbxVector4& axis) const;
    // Euler angles in degrees (the order of KFbxMatrix::SetEulerRotation).
    KFbxVector4 Rotation(const KFbxVector4& euler) const;
    bool Mirrors() const { return mHandedness < 0; }

private:
    int mSource[3];
    double mSign[3];
    double mHandedness = 1;
};

}  // namespace QOR::Fbx
