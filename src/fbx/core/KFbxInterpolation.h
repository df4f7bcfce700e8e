// Interpolation helpers on four-component vectors (the layout of KFbxVector4) and on arrays
// of doubles, used when animation curve nodes evaluate composite values between keys. They
// hold no state; outputs may be inputs. Arrays may have any length.
#pragma once

namespace QOR::Fbx {

class KFbxMatrix;

double KFbxVector4Dot(const double a[4], const double b[4]);
void KFbxVector4Scale(double out[4], const double a[4], double scale);
void KFbxVector4Sum(double out[4], const double a[4], const double b[4]);

void KFbxArraySum(double* out, const double* a, const double* b, int count);
void KFbxArrayScale(double* out, const double* a, double scale, int count);
// out = (1 - t) a + t b.
void KFbxArrayInterpolate(double* out, const double* a, const double* b, double t, int count);
// The point at t of the cubic Bezier curve of the control arrays p0 to p3, by repeated
// interpolation.
void KFbxArrayCubicBezier(double* out, const double* p0, const double* p1, const double* p2,
                          const double* p3, double t, int count);

// a + 360 k degrees with the integer k that brings it nearest to b; exactly half a turn
// keeps k.
double KFbxNearestEquivalentAngle(double a, double b);

// The rotation of quaternion q = (x, y, z, w) in the block, 0 elsewhere but element 15 = 1.
void KFbxQuaternionToMatrix(KFbxMatrix& out, const double q[4]);

}  // namespace QOR::Fbx
