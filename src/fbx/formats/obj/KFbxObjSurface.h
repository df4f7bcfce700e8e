// KFbxObjSurface: one free-form surface of an OBJ file while its "surf" ... "end" block is
// read: its "cstype" kind, degrees, control points (zero-based position indices) and the knot
// values of its "parm" statements in the u and v directions.
#pragma once

#include <cstdint>
#include <vector>

namespace QOR::Fbx {

class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxObjSurface {
public:
    // The kinds of "cstype".
    enum EType {
        eNone = 0,
        eBasisMatrix = 1,
        eBezier = 2,
        eBSpline = 3,
        eCardinal = 4,
        eTaylor = 5
    };

    int32_t mType = eNone;
    KFbxSurfaceMaterial* mMaterial = nullptr;
    KFbxTexture* mTexture = nullptr;
    bool mRational = false;
    int32_t mDegreeU = 0;
    int32_t mDegreeV = 0;
    int32_t mControlPointCount = 0;
    // u0 u1 v0 v1 of the "surf" statement.
    double mParameterRange[4] = {0.0, 0.0, 0.0, 0.0};
    std::vector<int32_t> mControlPoints;
    std::vector<double> mUValues;
    std::vector<double> mVValues;
};

}  // namespace QOR::Fbx
