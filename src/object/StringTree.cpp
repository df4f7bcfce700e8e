/*
 * Turns values into text: static helpers each format one value as a label, a space and the value,
 * and ToText joins the lines and child nodes of a tree into one indented text. Scalars, vectors
 * and bounds go through FloatText or DoubleText, which put words in place of values at or beyond
 * the ends of the range. Colours, planes, quaternions and matrices hand their components straight
 * to printf formats instead. The array helpers pass a one-element formatter to FormatArray and
 * return the node it gives.
 */
#include "object/StringTree.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>

#include "object/RuntimeType.h"
#include "system/FormatText.h"

namespace QOR {

namespace {

// printf into a string of whatever length the text needs (matrices of large values exceed
// any fixed buffer).
template <class... Values> std::string Print(const char* format, Values... values) {
    return FormatText(format, values...);
}

// A null label counts as empty, but the space is still written, so a null label with the value 5
// gives " 5".
std::string Line(const char* label, const std::string& value) {
    return std::string(label ? label : "") + " " + value;
}

}  // namespace

// Depth first: a node's own lines come before its children, which sit two spaces deeper. The line
// "a" with a child holding "b" gives "a", then "  b", each ended by a newline, the last one
// included. The indent must not be negative, since it is converted to an unsigned length, and
// child pointers must not be null.
std::string StringTree::ToText(int indent) const {
    std::string text;
    const std::string pad(size_t(indent), ' ');
    for (const std::string& line : m_lines) text += pad + line + "\n";
    for (const auto& child : m_children) text += child->ToText(indent + 2);
    return text;
}

std::string StringTree::FloatText(float value) {
    // The test is negated so that NaN, which fails every ordered comparison, also ends here; value
    // <= -FLT_MAX would let it through to the format below.
    if (!(value > -FLT_MAX)) return "-INFINITY";
    if (value >= FLT_MAX) return "INFINITY";
    // Fixed notation with six decimals: 0.0000001 prints as 0.000000, while values near FLT_MAX
    // take 39 digits before the point.
    return Print("%f", double(value));
}

// Works as FloatText does but with the limits of double, so 1e39, which is beyond the float range,
// still prints as digits.
std::string StringTree::DoubleText(double value) {
    if (!(value > -DBL_MAX)) return "-INFINITY";
    if (value >= DBL_MAX) return "INFINITY";
    return Print("%f", value);
}

// Only a null title is replaced; an empty one stays empty.
std::string StringTree::FormatTitle(const char* text) { return text ? text : "<no title>"; }

// A null name drops the brackets as well, while an empty name still gives "<>" after the type
// name.
std::string StringTree::FormatType(const RuntimeType& type, const char* name) {
    return name ? Print("%s <%s>", type.GetName(), name) : std::string(type.GetName());
}

std::string StringTree::FormatBool(const char* label, bool value) {
    return Line(label, value ? "true" : "false");
}

std::string StringTree::FormatInt(const char* label, int value) {
    return Line(label, Print("%d", value));
}

std::string StringTree::FormatUnsigned(const char* label, unsigned value) {
    return Line(label, Print("%u", value));
}

std::string StringTree::FormatFloat(const char* label, float value) {
    return Line(label, FloatText(value));
}

std::string StringTree::FormatDouble(const char* label, double value) {
    return Line(label, DoubleText(value));
}

// The form of %p depends on the C library and the address on the run, so this line is no use for
// comparing two dumps.
std::string StringTree::FormatPointer(const char* label, const void* value) {
    return Line(label, Print("%p", value));
}

std::string StringTree::FormatString(const char* label, const char* value) {
    return Line(label, value ? value : "");
}

std::string StringTree::FormatColorRGBA(const char* label, const ColorRGBA& c) {
    return Line(label, Print("(r: %f, g: %f, b: %f, a: %f)", double(c.r), double(c.g), double(c.b),
                             double(c.a)));
}

std::string StringTree::FormatColorRGB(const char* label, const ColorRGB& c) {
    return Line(label, Print("(r: %f, g: %f, b: %f)", double(c.r), double(c.g), double(c.b)));
}

std::string StringTree::FormatVector2(const char* label, const Vector2f& v) {
    return Line(label, "(x: " + FloatText(v.x) + ", y: " + FloatText(v.y) + ")");
}

std::string StringTree::FormatVector3(const char* label, const Vector3f& v) {
    return Line(
        label, "(x: " + FloatText(v.x) + ", y: " + FloatText(v.y) + ", z: " + FloatText(v.z) + ")");
}

std::string StringTree::FormatVector4(const char* label, const Vector4f& v) {
    return Line(label, "(x: " + FloatText(v[0]) + ", y: " + FloatText(v[1]) +
                           ", z: " + FloatText(v[2]) + ", w: " + FloatText(v[3]) + ")");
}

std::string StringTree::FormatVector2d(const char* label, const Vector2d& v) {
    return Line(label, "(x: " + DoubleText(v.x) + ", y: " + DoubleText(v.y) + ")");
}

std::string StringTree::FormatVector3d(const char* label, const Vector3d& v) {
    return Line(label, "(x: " + DoubleText(v.x) + ", y: " + DoubleText(v.y) +
                           ", z: " + DoubleText(v.z) + ")");
}

std::string StringTree::FormatVector4d(const char* label, const Vector4d& v) {
    return Line(label, "(x: " + DoubleText(v[0]) + ", y: " + DoubleText(v[1]) +
                           ", z: " + DoubleText(v[2]) + ", w: " + DoubleText(v[3]) + ")");
}

namespace {

// "[c0:(...),c1:(...),...]" of an n x n row-major matrix, by columns; the last column's
// name has no colon when lastWithoutColon is set (the 4x4 form).
template <class Real> std::string Columns(const Real* m, int n, bool lastWithoutColon) {
    std::string text = "[";
    for (int c = 0; c < n; ++c) {
        if (c > 0) text += ",";
        // For n = 4 with the flag set, the heads are "c0:(", "c1:(", "c2:(" and "c3(". Both
        // formats take the same single integer.
        text += Print(lastWithoutColon && c == n - 1 ? "c%d(" : "c%d:(", c);
        for (int r = 0; r < n; ++r) {
            if (r > 0) text += ",";
            // Rows lie one after another, so a column is read in steps of n: for n = 3, column 1
            // takes elements 1, 4 and 7.
            text += Print("%f", double(m[r * n + c]));
        }
        text += ")";
    }
    return text + "]";
}

}  // namespace

// The size must match the matrix type, because Columns gets a bare pointer and reads n * n
// elements unchecked. Rows (1, 2) and (3, 4) print as
// "[c0:(1.000000,3.000000),c1:(2.000000,4.000000)]".
std::string StringTree::FormatMatrix2(const char* label, const Matrix2f& m) {
    return Line(label, Columns(m.Data(), 2, false));
}

std::string StringTree::FormatMatrix3(const char* label, const Matrix3f& m) {
    return Line(label, Columns(m.Data(), 3, false));
}

std::string StringTree::FormatMatrix4(const char* label, const Matrix4f& m) {
    return Line(label, Columns(m.Data(), 4, true));
}

std::string StringTree::FormatMatrix2d(const char* label, const Matrix2d& m) {
    return Line(label, Columns(m.Data(), 2, false));
}

std::string StringTree::FormatMatrix3d(const char* label, const Matrix3d& m) {
    return Line(label, Columns(m.Data(), 3, false));
}

std::string StringTree::FormatMatrix4d(const char* label, const Matrix4d& m) {
    return Line(label, Columns(m.Data(), 4, true));
}

// The constant is printed with its stored sign, after the normal.
std::string StringTree::FormatPlane3(const char* label, const Plane3f& p) {
    return Line(label, Print("(nx: %f, ny: %f, nz: %f, c: %f)", double(p.Normal.x),
                             double(p.Normal.y), double(p.Normal.z), double(p.Constant)));
}

std::string StringTree::FormatPlane3d(const char* label, const Plane3d& p) {
    return Line(label, Print("(nx: %f, ny: %f, nz: %f, c: %f)", p.Normal.x, p.Normal.y, p.Normal.z,
                             p.Constant));
}

// Here w comes first, unlike in FormatVector4, and three decimals are kept: 0.70710678 prints as
// 0.707, so the exact value can't be recovered from the text.
std::string StringTree::FormatQuaternion(const char* label, const Quaternionf& q) {
    return Line(label, Print("(w: %.3f, x: %.3f, y: %.3f, z: %.3f)", double(q.w), double(q.x),
                             double(q.y), double(q.z)));
}

std::string StringTree::FormatQuaterniond(const char* label, const Quaterniond& q) {
    return Line(label, Print("(w: %.3f, x: %.3f, y: %.3f, z: %.3f)", q.w, q.x, q.y, q.z));
}

std::string StringTree::FormatBound(const char* label, const Vector3f& center, float radius) {
    return Line(label, "(x: " + FloatText(center.x) + ", y: " + FloatText(center.y) +
                           ", z: " + FloatText(center.z) + ", r: " + FloatText(radius) + ")");
}

// FormatFloat can be passed as a plain function address because it is static; its value parameter
// has to suit the element type.
std::unique_ptr<StringTree> StringTree::FormatFloatArray(const char* title, int quantity,
                                                         const float* values) {
    return FormatArray(title, quantity, values, &FormatFloat);
}

std::unique_ptr<StringTree> StringTree::FormatIntArray(const char* title, int quantity,
                                                       const int32_t* values) {
    return FormatArray(title, quantity, values, &FormatInt);
}

// This formatter takes its element by const reference, where the float and int ones take theirs by
// value, so FormatArray must keep accepting both forms.
std::unique_ptr<StringTree> StringTree::FormatVector3Array(const char* title, int quantity,
                                                           const Vector3f* values) {
    return FormatArray(title, quantity, values, &FormatVector3);
}

}  // namespace QOR
