// KFbxAxisSystem: how a scene's coordinates are to be read: which axis points up and which to
// the front (each with a sign), and the remaining coordinate axis with the sign that makes the
// frame right- or left-handed. Seven predefined systems are numbered 0 to 6. ConvertScene
// rewrites a scene's top nodes (and the camera up vectors of the whole tree) so that a scene
// stated in one system reads correctly in another.
#pragma once

#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

class KFbxNode;

class KFbxAxisSystem {
public:
    enum EAxis {
        eX = 0,
        eY = 1,
        eZ = 2
    };
    // Up vectors: 1 X, 2 Y, 3 Z, negative for the negative direction.
    enum EUpVector {
        eXAxis = 1,
        eYAxis = 2,
        eZAxis = 3
    };
    // Front vectors: the first or second axis left once the up axis is taken from X, Y, Z.
    enum EFrontVector {
        eParityEven = 1,
        eParityOdd = 2
    };
    enum ECoordSystem {
        eRightHanded = 0,
        eLeftHanded = 1
    };
    static constexpr int PREDEFINED_COUNT = 7;

    KFbxAxisSystem(int upVector, int frontVector, int coordSystem);
    // A predefined system; an index above 6 (or below 0) gives system 3.
    explicit KFbxAxisSystem(int predefined);
    KFbxAxisSystem(const KFbxAxisSystem& other) = default;
    KFbxAxisSystem& operator=(const KFbxAxisSystem& other) = default;
    virtual ~KFbxAxisSystem() = default;

    bool operator==(const KFbxAxisSystem& other) const;
    bool operator!=(const KFbxAxisSystem& other) const { return !(*this == other); }

    // 1 X, 2 Y, 3 Z; the sign into sign.
    int GetUpVector(int& sign) const;
    // 0 right-handed, 1 left-handed.
    int GetCoorSystem() const;
    // The signed permutation that carries a point of the source system into this one.
    KFbxMatrix GetConversionMatrix(const KFbxAxisSystem& source) const;
    // Converts the tree below root from the source system to this one: the top nodes'
    // translations (static and animated), pre-rotations, rotation offsets and rotation
    // limits, and every camera's up vector. Nothing when the systems are equal.
    void ConvertScene(KFbxNode* root, const KFbxAxisSystem& source) const;

    int mUpAxis;
    int mUpSign;
    int mFrontAxis;
    int mFrontSign;
    int mCoordAxis;
    int mCoordSign;
};

}  // namespace QOR::Fbx
