// Transformation: the affine map from a scene object's model space into its parent's or the
// world's space, in single precision. Two forms:
//   - rotation-scale (RS) form: Y = R S X + T, with R a rotation, S = diag(scale), T the
//     translation;
//   - general form: Y = M X + T for any 3x3 M; the stored scale takes no part.
// Three flags record the shortcuts that hold (identity, RS form, uniform scale). Setters
// maintain them and nothing recomputes them from the values, so a transformation whose
// values happen to be the identity stays non-identity until MakeIdentity. Every operation
// looks at the flags first, so the common cases need no general 3x3 inversion.
//
// Scripts refer to a transformation by address rather than copying it. The script class
// lives above this layer; it records its box in the binding fields and installs the hooks
// that PushToLua and the destructor call (SetScriptHooks).
#pragma once

#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Plane3.h"
#include "math/Vector3.h"

namespace QOR {

template <class Real> class Box3;
using Box3f = Box3<float>;
class VirtualMachine;

class Transformation {
public:
    // Where a transformation's one script box lives; see the script class.
    struct ScriptBinding {
        bool Pushed = false;             // a box exists (or existed) in Machine
        bool Owned = false;              // the box deletes the object when collected
        bool Permanent = false;          // never deleted through a box; leaves its box alone
        Transformation** Box = nullptr;  // the pointer slot inside the box
        VirtualMachine* Machine = nullptr;
    };

    // Installed by the script class at start-up. Push leaves the object's box on the
    // machine's stack and returns its index; Release is the destructor's clean-up of a
    // pushed object's box.
    struct ScriptHooks {
        int (*Push)(Transformation& object, VirtualMachine* machine, bool owned) = nullptr;
        void (*Release)(Transformation& object) = nullptr;
    };
    // Installs the hooks and returns the ones they replace.
    static ScriptHooks SetScriptHooks(const ScriptHooks& hooks);

    // The identity.
    constexpr Transformation()
        : m_matrix(1, 0, 0, 0, 1, 0, 0, 0, 1),
          m_translate(0, 0, 0),
          m_scale(1, 1, 1),
          m_isIdentity(true),
          m_isRSMatrix(true),
          m_isUniformScale(true) {}
    // Copies the map and its flags; the copy has no script box.
    Transformation(const Transformation& other);
    // Copies the map and its flags; this object's script box stays its own.
    Transformation& operator=(const Transformation& other);
    // The frame of a box: columns of the matrix are its axes, translation its centre, in RS
    // form; withScale scales by the box's full extents (2 Extent[i]), so that the unit cube
    // [-0.5, 0.5]^3 maps onto the box.
    Transformation(const Box3f& box, bool withScale);
    virtual ~Transformation();

    // Leaves this object's script box on the machine's stack (creating it when needed) and
    // returns its stack index; 0 when no script class is installed.
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    void MakeIdentity();
    // Scale (1, 1, 1) with the uniform flag set; the other flags are unchanged.
    void MakeUnitScale();

    // RS form with rotation r; the uniform-scale flag is unchanged.
    void SetRotate(const Matrix3f& r) {
        m_matrix = r;
        m_isIdentity = false;
        m_isRSMatrix = true;
    }
    const Matrix3f& GetRotate() const { return m_matrix; }
    // General form with matrix m: all three flags cleared, the scale kept but unused.
    void SetMatrix(const Matrix3f& m) {
        m_matrix = m;
        m_isIdentity = false;
        m_isRSMatrix = false;
        m_isUniformScale = false;
    }
    const Matrix3f& GetMatrix() const { return m_matrix; }
    void SetTranslate(const Vector3f& t) {
        m_translate = t;
        m_isIdentity = false;
    }
    const Vector3f& GetTranslate() const { return m_translate; }
    // Uniform exactly when the three values compare equal (a NaN makes it non-uniform).
    void SetScale(const Vector3f& s) {
        const bool uniform = s.x == s.y && s.y == s.z;
        m_scale = uniform ? Vector3f(s.x, s.x, s.x) : s;
        m_isUniformScale = uniform;
        m_isIdentity = false;
    }
    const Vector3f& GetScale() const { return m_scale; }
    void SetUniformScale(float s) {
        m_scale = Vector3f(s, s, s);
        m_isIdentity = false;
        m_isUniformScale = true;
    }
    // The first scale value, whatever the flags.
    float GetUniformScale() const { return m_scale.x; }

    bool IsIdentity() const { return m_isIdentity; }
    bool IsRSMatrix() const { return m_isRSMatrix; }
    // RS form with a uniform scale (the stored uniform flag alone can be set in general
    // form, after MakeUnitScale).
    bool IsUniformScale() const { return m_isRSMatrix && m_isUniformScale; }

    // The largest stretch factor: the largest |scale| in RS form, the largest absolute row
    // sum of the matrix in general form. A NaN candidate never replaces the running maximum.
    float GetNorm() const;

    Vector3f ApplyForward(const Vector3f& x) const {
        if (m_isIdentity) {
            return x;
        }
        // General form scales by 1, which is exact: one path serves both forms without a
        // second branch.
        const Vector3f& s = m_isRSMatrix ? m_scale : UNIT_SCALE;
        return m_matrix * Vector3f(s.x * x.x, s.y * x.y, s.z * x.z) + m_translate;
    }
    // The forward map of count points; the arrays must not overlap.
    void ApplyForward(int count, const Vector3f* in, Vector3f* out) const;
    // The image of a plane. With a uniform scale the normal keeps its length (the constant
    // scales); otherwise the normal comes out of unit length. A transformed normal of zero
    // length gives non-finite values.
    Plane3f ApplyForward(const Plane3f& plane) const;

    // The inverse map. skipTest goes to the 3x3 inverse: false keeps its singularity test
    // (a singular map then sends every point to the zero vector), true divides by the
    // determinant whatever it is. A zero uniform scale gives MAX_REAL components.
    Vector3f ApplyInverse(const Vector3f& y, bool skipTest = false) const;
    // The inverse of the linear part alone (no translation).
    Vector3f InvertVector(const Vector3f& v, bool skipTest = false) const;

    // This becomes the map that applies b first and then a. Either operand may be this
    // object.
    void Product(const Transformation& a, const Transformation& b);
    // result becomes the inverse map, in general form (identity stays identity); its scale
    // is not written. result may be this object.
    void Inverse(Transformation& result, bool skipTest = false) const;

    // The 4x4 form for row vectors: the transpose of [R S | T; 0 0 0 1] (of [M | T; 0 0 0 1]
    // in general form), so (x, y, z, 1) times it gives (Y, 1). The identity flag is not
    // consulted.
    void GetHomogeneous(Matrix4f& homogeneous) const;

    ScriptBinding& Binding() { return m_binding; }
    const ScriptBinding& Binding() const { return m_binding; }

    // The process-wide identity, constant-initialised before any other initialiser runs.
    static Transformation IDENTITY;

private:
    static constexpr Vector3f UNIT_SCALE{1.0f, 1.0f, 1.0f};

    // The linear part as one matrix: R diag(S) in RS form, M in general form.
    Matrix3f LinearPart() const;
    // diag(S)^-1 v through one reciprocal: (x s1 s2, y s0 s2, z s0 s1) / (s0 s1 s2).
    Vector3f DivideByScale(const Vector3f& v) const;
    // The inverse of the linear part applied to v.
    Vector3f InvertLinear(const Vector3f& v, bool skipTest) const;

    Matrix3f m_matrix;
    Vector3f m_translate;
    Vector3f m_scale;
    bool m_isIdentity;
    bool m_isRSMatrix;
    bool m_isUniformScale;
    ScriptBinding m_binding;
};

}  // namespace QOR
