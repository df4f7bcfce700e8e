/*
 * Maps points, vectors and planes through a linear part and a translation, and composes and
 * inverts such maps. The linear part has two forms: a rotation with a separate scale applied
 * before it (RS form), or one general matrix. The identity, RS and uniform-scale flags choose the
 * cheapest correct formula in each method, so they must be kept in step with the matrix and scale.
 * Script support hangs on a shared set of hooks, reached when an object is pushed and when a
 * pushed one is destroyed.
 */
#include "math/Transformation.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "math/Box3.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace QOR {

namespace {

// One set serves all transformations. Push and Release are each tested before the call, so the
// class also works with no scripting attached.
Transformation::ScriptHooks g_scriptHooks;

}  // namespace

// Constant initialisation makes this usable from the constructors of other static objects,
// whatever their order.
constinit Transformation Transformation::IDENTITY;

Transformation::ScriptHooks Transformation::SetScriptHooks(const ScriptHooks& hooks) {
    // The old set is handed back so that a caller can restore it later.
    const ScriptHooks previous = g_scriptHooks;
    g_scriptHooks = hooks;
    return previous;
}

// The script binding is deliberately not in this list: it belongs to one object, and a copied
// Pushed flag would make the copy's destructor call Release as well.
Transformation::Transformation(const Transformation& other)
    : m_matrix(other.m_matrix),
      m_translate(other.m_translate),
      m_scale(other.m_scale),
      m_isIdentity(other.m_isIdentity),
      m_isRSMatrix(other.m_isRSMatrix),
      m_isUniformScale(other.m_isUniformScale) {}

// Copies the value and leaves this object's own script binding in place.
Transformation& Transformation::operator=(const Transformation& other) {
    m_matrix = other.m_matrix;
    m_translate = other.m_translate;
    m_scale = other.m_scale;
    m_isIdentity = other.m_isIdentity;
    m_isRSMatrix = other.m_isRSMatrix;
    m_isUniformScale = other.m_isUniformScale;
    return *this;
}

Transformation::Transformation(const Box3f& box, bool withScale)
    : m_matrix(box.Axis[0], box.Axis[1], box.Axis[2], true),
      m_translate(box.Center),
      m_scale(1, 1, 1),
      m_isIdentity(false),
      m_isRSMatrix(true),
      m_isUniformScale(true) {
    if (withScale) {
        // Doubling turns a half size into a full edge: extent 3 gives scale 6, which stretches the
        // range -0.5 to 0.5 to -3 to 3.
        SetScale(Vector3f(2.0f * box.Extent[0], 2.0f * box.Extent[1], 2.0f * box.Extent[2]));
    }
}

Transformation::~Transformation() {
    if (m_binding.Pushed) {
        // The hook runs before the binding is cleared, so it can still read the binding of the
        // object it receives.
        if (g_scriptHooks.Release) {
            g_scriptHooks.Release(*this);
        }
        m_binding.Pushed = false;
        m_binding.Owned = false;
        m_binding.Box = nullptr;
        m_binding.Machine = nullptr;
    }
}

int Transformation::PushToLua(VirtualMachine* machine, bool owned) {
    return g_scriptHooks.Push ? g_scriptHooks.Push(*this, machine, owned) : 0;
}

// Resets the values along with the flags, because code that does not test m_isIdentity still reads
// the matrix, translation and scale.
void Transformation::MakeIdentity() {
    m_matrix = Matrix3f::IDENTITY;
    m_translate = Vector3f(0, 0, 0);
    m_scale = Vector3f(1, 1, 1);
    m_isIdentity = true;
    m_isRSMatrix = true;
    m_isUniformScale = true;
}

void Transformation::MakeUnitScale() {
    m_scale = Vector3f(1, 1, 1);
    m_isUniformScale = true;
}

// In RS form the rotation keeps lengths, so the largest absolute scale is the norm: (2, -5, 3)
// gives 5. A general matrix uses the largest absolute row sum, so a row (1, -2, 0) counts as 3.
float Transformation::GetNorm() const {
    float norm;
    if (m_isRSMatrix) {
        norm = std::fabs(m_scale.x);
        for (float candidate : {std::fabs(m_scale.y), std::fabs(m_scale.z)}) {
            if (norm < candidate) {
                norm = candidate;
            }
        }
    } else {
        const Matrix3f& m = m_matrix;
        norm = std::fabs(m(0, 0)) + std::fabs(m(0, 1)) + std::fabs(m(0, 2));
        for (int row = 1; row < 3; ++row) {
            const float candidate =
                std::fabs(m(row, 0)) + std::fabs(m(row, 1)) + std::fabs(m(row, 2));
            if (norm < candidate) {
                norm = candidate;
            }
        }
    }
    return norm;
}

void Transformation::ApplyForward(int count, const Vector3f* in, Vector3f* out) const {
    if (count <= 0) {
        return;
    }
    if (m_isIdentity) {
        std::memcpy(out, in, sizeof(Vector3f) * static_cast<size_t>(count));
        return;
    }
    // Every point goes through the same operations, in the same order, as the single-point
    // map: (s0 x, s1 y, s2 z) first (RS form only), then the rows of the matrix, summed
    // left to right, then the translation. The results are identical bit for bit.
    const float* e = m_matrix.Data();
    const bool rs = m_isRSMatrix;
    const float s0 = m_scale.x;
    const float s1 = m_scale.y;
    const float s2 = m_scale.z;
    int i = 0;
#if defined(__SSE2__)
    // Four points at a time: their twelve floats are loaded as three registers, turned
    // into one register per coordinate, mapped lane by lane with the scalar operations in
    // the scalar order, and turned back.
    const __m128 m00 = _mm_set1_ps(e[0]), m01 = _mm_set1_ps(e[1]), m02 = _mm_set1_ps(e[2]);
    const __m128 m10 = _mm_set1_ps(e[3]), m11 = _mm_set1_ps(e[4]), m12 = _mm_set1_ps(e[5]);
    const __m128 m20 = _mm_set1_ps(e[6]), m21 = _mm_set1_ps(e[7]), m22 = _mm_set1_ps(e[8]);
    const __m128 tx = _mm_set1_ps(m_translate.x);
    const __m128 ty = _mm_set1_ps(m_translate.y);
    const __m128 tz = _mm_set1_ps(m_translate.z);
    const __m128 sx = _mm_set1_ps(s0), sy = _mm_set1_ps(s1), sz = _mm_set1_ps(s2);
    // Treats the points as one run of floats, which relies on Vector3f being three floats with no
    // padding.
    const float* src = &in[0].x;
    float* dst = &out[0].x;
    // With 10 points this runs twice and leaves points 8 and 9 to the scalar loop.
    for (; i + 4 <= count; i += 4, src += 12, dst += 12) {
        // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3
        const __m128 a = _mm_loadu_ps(src);
        const __m128 b = _mm_loadu_ps(src + 4);
        const __m128 c = _mm_loadu_ps(src + 8);
        // _MM_SHUFFLE names lanes from the highest down, and the two low lanes come from the first
        // operand: this takes lanes 2 and 3 of b, then 1 and 2 of c.
        const __m128 x2y2x3y3 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
        const __m128 y0z0y1z1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
        __m128 x = _mm_shuffle_ps(a, x2y2x3y3, _MM_SHUFFLE(2, 0, 3, 0));
        __m128 y = _mm_shuffle_ps(y0z0y1z1, x2y2x3y3, _MM_SHUFFLE(3, 1, 2, 0));
        __m128 z = _mm_shuffle_ps(y0z0y1z1, c, _MM_SHUFFLE(3, 0, 3, 1));
        // A general matrix already contains its scale, so multiplying here would apply it twice.
        if (rs) {
            x = _mm_mul_ps(sx, x);
            y = _mm_mul_ps(sy, y);
            z = _mm_mul_ps(sz, z);
        }
        // The grouping must stay as it is: float addition is not associative, and another order
        // could change the last bits compared with the scalar path.
        const __m128 rx = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(m00, x), _mm_mul_ps(m01, y)), _mm_mul_ps(m02, z)), tx);
        const __m128 ry = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(m10, x), _mm_mul_ps(m11, y)), _mm_mul_ps(m12, z)), ty);
        const __m128 rz = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(m20, x), _mm_mul_ps(m21, y)), _mm_mul_ps(m22, z)), tz);
        // Back to x0 y0 z0 x1, y1 z1 x2 y2, z2 x3 y3 z3.
        const __m128 x0y0x1y1 = _mm_unpacklo_ps(rx, ry);
        const __m128 x2y2x3y3r = _mm_unpackhi_ps(rx, ry);
        const __m128 z0z1x1y1 = _mm_shuffle_ps(rz, x0y0x1y1, _MM_SHUFFLE(3, 2, 1, 0));
        const __m128 z2z3x3y3 = _mm_shuffle_ps(rz, x2y2x3y3r, _MM_SHUFFLE(3, 2, 3, 2));
        _mm_storeu_ps(dst, _mm_shuffle_ps(x0y0x1y1, z0z1x1y1, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(dst + 4, _mm_shuffle_ps(z0z1x1y1, x2y2x3y3r, _MM_SHUFFLE(1, 0, 1, 3)));
        // The register holds z2 z3 x3 y3, so picking lanes 0, 2, 3, 1 puts z3 last.
        _mm_storeu_ps(dst + 8, _mm_shuffle_ps(z2z3x3y3, z2z3x3y3, _MM_SHUFFLE(1, 3, 2, 0)));
    }
#endif
    // Handles the points left over from the blocks of four, or all of them in a build without
    // SSE2.
    for (; i < count; ++i) {
        out[i] = ApplyForward(in[i]);
    }
}

// Divides each component by its own scale with a single division. For scale (2, 4, 5) the inverse
// product is 1/40 and syz is 20, so x is multiplied by 0.5. No scale may be zero.
Vector3f Transformation::DivideByScale(const Vector3f& v) const {
    const float sxy = m_scale.x * m_scale.y;
    const float sxz = m_scale.x * m_scale.z;
    const float syz = m_scale.y * m_scale.z;
    const float inv = 1.0f / (sxy * m_scale.z);
    return Vector3f(v.x * syz * inv, v.y * sxz * inv, v.z * sxy * inv);
}

// Undoes the forward steps in reverse: first the rotation, whose transpose is its inverse, then
// the scale. skipTest matters to the general matrix alone.
Vector3f Transformation::InvertLinear(const Vector3f& v, bool skipTest) const {
    if (m_isRSMatrix) {
        const Vector3f rotated = v * m_matrix;  // R^T v
        return m_isUniformScale ? rotated / m_scale.x : DivideByScale(rotated);
    }
    return m_matrix.Inverse(skipTest) * v;
}

Vector3f Transformation::ApplyInverse(const Vector3f& y, bool skipTest) const {
    if (m_isIdentity) {
        return y;
    }
    // The translation is added last going forward, so it has to come off first.
    return InvertLinear(y - m_translate, skipTest);
}

// A vector is a difference of points, in which the translation cancels, so it is not subtracted
// here.
Vector3f Transformation::InvertVector(const Vector3f& v, bool skipTest) const {
    if (m_isIdentity) {
        return v;
    }
    return InvertLinear(v, skipTest);
}

Plane3f Transformation::ApplyForward(const Plane3f& plane) const {
    if (m_isIdentity) {
        return plane;
    }
    if (m_isRSMatrix && m_isUniformScale) {
        const Vector3f normal = m_matrix * plane.Normal;
        // A uniform scale leaves the normal's direction to the rotation and stretches the
        // constant. The plane x = 3 under scale 2 and translation (1, 0, 0) gets constant 1 + 6 =
        // 7, where the point x = 3 lands.
        return Plane3f(normal, normal.Dot(m_translate) + m_scale.x * plane.Constant);
    }
    // The normal maps by the inverse transpose of the linear part and is renormalised.
    Vector3f normal;
    if (m_isRSMatrix) {
        normal = m_matrix * DivideByScale(plane.Normal);
    } else {
        normal = plane.Normal * m_matrix.Inverse(false);
    }
    // The constant has to shrink or grow with the normal. For x = 3 and scale (2, 1, 1) the mapped
    // normal has length 0.5, so invLength is 2 and the constant becomes 6.
    const float length = std::sqrt(normal.Dot(normal));
    const float invLength = 1.0f / length;
    normal = normal * invLength;
    return Plane3f(normal, normal.Dot(m_translate) + invLength * plane.Constant);
}

// Folds the scale into the matrix, giving both forms as one matrix for the general formulas.
Matrix3f Transformation::LinearPart() const {
    return m_isRSMatrix ? m_matrix.TimesDiagonal(m_scale) : m_matrix;
}

void Transformation::Product(const Transformation& a, const Transformation& b) {
    if (a.m_isIdentity) {
        *this = b;
        return;
    }
    if (b.m_isIdentity) {
        *this = a;
        return;
    }
    // Every operand value is read before this object is written, so a or b may be this.
    if (a.m_isRSMatrix && b.m_isRSMatrix && a.m_isUniformScale) {
        // A uniform scale commutes with a rotation, so a's factor can move past b's rotation and
        // the product stays in RS form. A non-uniform scale in a would be caught between the two
        // rotations, which is why that case takes the general path below.
        const Matrix3f rotate = a.m_matrix * b.m_matrix;
        const Vector3f translate = (a.m_matrix * b.m_translate) * a.m_scale.x + a.m_translate;
        const bool bUniform = b.m_isUniformScale;
        const float uniform = a.m_scale.x * b.m_scale.x;
        const Vector3f scaled = b.m_scale * a.m_scale.x;
        SetRotate(rotate);
        SetTranslate(translate);
        // Read into a local earlier, since the setters may already have changed b if it is this
        // object. Uniform scales 2 and 3 combine to 6 and keep the flag that allows the short
        // formulas.
        if (bUniform) {
            m_scale = Vector3f(uniform, uniform, uniform);
            m_isUniformScale = true;
        } else {
            SetScale(scaled);
        }
        return;
    }
    const Matrix3f A = a.LinearPart();
    const Matrix3f B = b.LinearPart();
    // b is applied first, so its translation passes through a's linear part: A (B x + tb) + ta.
    const Vector3f translate = A * b.m_translate + a.m_translate;
    SetMatrix(A * B);
    SetTranslate(translate);
}

void Transformation::Inverse(Transformation& result, bool skipTest) const {
    if (m_isIdentity) {
        result = *this;
        return;
    }
    Matrix3f inverse;
    if (m_isRSMatrix && m_isUniformScale) {
        // For a rotation times one factor s the inverse is the transpose over s, with no general
        // matrix inversion.
        inverse = m_matrix.Transpose() / m_scale.x;
    } else {
        inverse = LinearPart().Inverse(skipTest);
    }
    // Solving y = M x + t for x gives the translation -(M^-1 t).
    const Vector3f translate = -(inverse * m_translate);
    result.m_matrix = inverse;
    result.m_translate = translate;
    result.m_isIdentity = false;
    // The inverse applies its scale after the rotation, an order the RS form cannot express in
    // general, so the result is stored as a plain matrix. result may be this object, as both parts
    // were computed before the first write.
    result.m_isRSMatrix = false;
    result.m_isUniformScale = false;
}

// Lays the map out for row vectors: (x, y, z, 1) times h gives the mapped point, so the linear
// part is transposed and the translation fills the last row.
void Transformation::GetHomogeneous(Matrix4f& h) const {
    const Matrix3f& m = m_matrix;
    for (int c = 0; c < 3; ++c) {
        // Row c of the result is column c of the matrix, scaled by s_c in RS form.
        const float s = m_scale[c];
        for (int r = 0; r < 3; ++r) {
            h(c, r) = m_isRSMatrix ? m(r, c) * s : m(r, c);
        }
        h(c, 3) = 0.0f;
    }
    h(3, 0) = m_translate.x;
    h(3, 1) = m_translate.y;
    h(3, 2) = m_translate.z;
    h(3, 3) = 1.0f;
}

}  // namespace QOR
