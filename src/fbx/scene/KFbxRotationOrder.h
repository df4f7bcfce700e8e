// KFbxRotationOrder: the order in which a node's three Euler angles (degrees) apply. A node's
// code is twice its "RotationOrder" item: "Euler XYZ" 0 (about X first, then Y, then Z),
// "Euler XZY" 2, "Euler YZX" 4, "Euler YXZ" 6, "Euler ZXY" 8, "Euler ZYX" 10 and
// "Spheric XYZ" 12, which goes through a quaternion of the half angles.
#pragma once

#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

class KFbxRotationOrder {
public:
    enum EOrder {
        eEULER_XYZ = 0,
        eEULER_XZY = 2,
        eEULER_YZX = 4,
        eEULER_YXZ = 6,
        eEULER_ZXY = 8,
        eEULER_ZYX = 10,
        eSPHERIC_XYZ = 12
    };

    constexpr explicit KFbxRotationOrder(int code = eEULER_XYZ) : mCode(code) {}

    int GetOrder() const { return mCode; }
    void SetOrder(int code) { mCode = code; }
    // The rotation block of the angles (x, y, z about X, Y, Z); other elements unchanged.
    void AnglesToMatrix(KFbxMatrix& out, const KFbxVector4& angles) const;
    // The angles of a pure rotation block (w not written).
    void MatrixToAngles(KFbxVector4& angles, const KFbxMatrix& m) const;

private:
    int mCode;
};

}  // namespace QOR::Fbx
