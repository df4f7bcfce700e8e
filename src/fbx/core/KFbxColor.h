// KFbxColor: red, green, blue and alpha as doubles, each kept within 0 to 1 by the setters
// (the copy and the assignment go through them too). A plain value.
#pragma once

namespace QOR::Fbx {

class KFbxColor {
public:
    KFbxColor() = default;
    KFbxColor(double red, double green, double blue, double alpha = 1.0) {
        Set(red, green, blue, alpha);
    }
    KFbxColor(const KFbxColor& other) { *this = other; }
    KFbxColor& operator=(const KFbxColor& other) {
        Set(other.mRed, other.mGreen, other.mBlue, other.mAlpha);
        return *this;
    }

    void Set(double red, double green, double blue, double alpha = 1.0) {
        mRed = Clamp(red);
        mGreen = Clamp(green);
        mBlue = Clamp(blue);
        mAlpha = Clamp(alpha);
    }
    bool operator==(const KFbxColor& o) const {
        return mRed == o.mRed && mGreen == o.mGreen && mBlue == o.mBlue && mAlpha == o.mAlpha;
    }
    bool operator!=(const KFbxColor& o) const { return !(*this == o); }

    double mRed = 1.0;
    double mGreen = 1.0;
    double mBlue = 1.0;
    double mAlpha = 1.0;

private:
    // NaN is not within the range either: it becomes 0.
    static double Clamp(double v) { return !(v > 0.0) ? 0.0 : (v > 1.0 ? 1.0 : v); }
};

}  // namespace QOR::Fbx
