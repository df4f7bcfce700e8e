// KFbxVector2: two doubles (x, y), the toolkit's texture coordinate. A plain value.
#pragma once

namespace QOR::Fbx {

class KFbxVector2 {
public:
    constexpr KFbxVector2() = default;
    constexpr KFbxVector2(double x, double y) : mData{x, y} {}

    void Set(double x, double y) {
        mData[0] = x;
        mData[1] = y;
    }
    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }
    // Exact comparison.
    bool operator==(const KFbxVector2& other) const {
        return mData[0] == other.mData[0] && mData[1] == other.mData[1];
    }
    bool operator!=(const KFbxVector2& other) const { return !(*this == other); }

    double mData[2] = {0.0, 0.0};
};

}  // namespace QOR::Fbx
