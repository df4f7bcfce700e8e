// KFbxVector4: four doubles (x, y, z, w), the toolkit's point (w 1 or 0), direction, Euler
// angles in degrees (x, y, z) and quaternion (x, y, z, w with w the scalar part). A plain
// value. The arithmetic operators act on all four components; length, dot and cross products
// and the comparisons use x, y and z only, and two vectors are equal when each of x, y and z
// differs by at most 1e-6.
#pragma once

namespace QOR::Fbx {

class KFbxVector4 {
public:
    constexpr KFbxVector4() = default;
    constexpr KFbxVector4(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}
    // From three doubles: w = 1.
    explicit KFbxVector4(const double xyz[3]) : mData{xyz[0], xyz[1], xyz[2], 1.0} {}
    KFbxVector4& operator=(const double xyz[3]);

    void Set(double x, double y, double z, double w = 1.0);
    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }

    KFbxVector4 operator+(const KFbxVector4& other) const;
    KFbxVector4 operator-(const KFbxVector4& other) const;
    KFbxVector4 operator-() const;
    KFbxVector4 operator*(double scale) const;
    KFbxVector4 operator/(double divisor) const;
    KFbxVector4& operator+=(const KFbxVector4& other);
    KFbxVector4& operator-=(const KFbxVector4& other);
    KFbxVector4& operator*=(double scale);
    KFbxVector4& operator/=(double divisor);

    double Length() const;
    double DotProduct(const KFbxVector4& other) const;
    // Divides x, y, z by the length; a zero vector stays zero; w is kept. Returns the length.
    double Normalize();
    // The cross product of the x, y, z parts, with w = 1.
    KFbxVector4 CrossProduct(const KFbxVector4& other) const;
    bool operator==(const KFbxVector4& other) const;
    bool operator!=(const KFbxVector4& other) const { return !(*this == other); }

    // out.xyz = v.xyz / length (all zero for a zero vector); out.w is not written.
    static void NormalizeInto(KFbxVector4& out, const KFbxVector4& v);
    // All four components divided by the four-component length.
    static void NormalizeQuaternion(KFbxVector4& out, const KFbxVector4& q);
    // The Hamilton product p q of two quaternions.
    static void QuaternionProduct(KFbxVector4& out, const KFbxVector4& p, const KFbxVector4& q);
    // The image of the Y axis under the rotation of q (w not written).
    static void QuaternionYAxis(KFbxVector4& out, const KFbxVector4& q);
    // True when one of x, y, z differs by more than the tolerance; a tolerance of 0 compares
    // the bytes, so 0.0 and -0.0 differ.
    static bool IsDifferent3(const KFbxVector4& a, const KFbxVector4& b, double tolerance);

    double mData[4] = {0.0, 0.0, 0.0, 0.0};
};

}  // namespace QOR::Fbx
