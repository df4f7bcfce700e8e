// StringTree: the debugging dump of an engine object, built by its SaveStrings: a title
// line, one line per property ("label value", the label by convention ending in " =") and
// child trees for the base class's part and for contained objects. The formatters fix how
// every dump prints numbers, colours, vectors, matrices, planes and quaternions, so that all
// dumps read alike.
//
// Matrices are stored row-major and printed by columns ("c0" is column 0 from top to
// bottom). Floats print with "%f"; a value at or below -FLT_MAX (NaN included) prints as
// "-INFINITY" and one at or above FLT_MAX as "INFINITY" (the same with DBL_MAX for doubles).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/ColorRGB.h"
#include "math/ColorRGBA.h"
#include "math/Matrix2.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Plane3.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

namespace QOR {

class RuntimeType;

class StringTree {
public:
    StringTree() = default;
    StringTree(const StringTree&) = delete;
    StringTree& operator=(const StringTree&) = delete;

    void Append(std::string line) { m_lines.push_back(std::move(line)); }
    void AppendChild(std::unique_ptr<StringTree> child) {
        if (child) m_children.push_back(std::move(child));
    }

    int GetLineQuantity() const { return int(m_lines.size()); }
    const std::string& GetLine(int i) const { return m_lines[size_t(i)]; }
    int GetChildQuantity() const { return int(m_children.size()); }
    StringTree* GetChild(int i) const { return m_children[size_t(i)].get(); }

    // The whole tree as text: each line on its own line, children indented by two spaces
    // per level below their parent's lines.
    std::string ToText(int indent = 0) const;

    static std::string FloatText(float value);
    static std::string DoubleText(double value);

    // The text itself, "<no title>" for null.
    static std::string FormatTitle(const char* text);
    // "type <name>", or the type name alone for a null name.
    static std::string FormatType(const RuntimeType& type, const char* name);
    static std::string FormatBool(const char* label, bool value);
    static std::string FormatInt(const char* label, int value);
    static std::string FormatUnsigned(const char* label, unsigned value);
    static std::string FormatFloat(const char* label, float value);
    static std::string FormatDouble(const char* label, double value);
    static std::string FormatPointer(const char* label, const void* value);
    // A null text prints as an empty value.
    static std::string FormatString(const char* label, const char* value);
    static std::string FormatColorRGBA(const char* label, const ColorRGBA& value);
    static std::string FormatColorRGB(const char* label, const ColorRGB& value);
    static std::string FormatVector2(const char* label, const Vector2f& value);
    static std::string FormatVector3(const char* label, const Vector3f& value);
    static std::string FormatVector4(const char* label, const Vector4f& value);
    static std::string FormatMatrix2(const char* label, const Matrix2f& value);
    static std::string FormatMatrix3(const char* label, const Matrix3f& value);
    static std::string FormatMatrix4(const char* label, const Matrix4f& value);
    static std::string FormatPlane3(const char* label, const Plane3f& value);
    static std::string FormatQuaternion(const char* label, const Quaternionf& value);
    static std::string FormatVector2d(const char* label, const Vector2d& value);
    static std::string FormatVector3d(const char* label, const Vector3d& value);
    static std::string FormatVector4d(const char* label, const Vector4d& value);
    static std::string FormatMatrix2d(const char* label, const Matrix2d& value);
    static std::string FormatMatrix3d(const char* label, const Matrix3d& value);
    static std::string FormatMatrix4d(const char* label, const Matrix4d& value);
    static std::string FormatPlane3d(const char* label, const Plane3d& value);
    static std::string FormatQuaterniond(const char* label, const Quaterniond& value);
    // A bounding volume, given by its centre and radius.
    static std::string FormatBound(const char* label, const Vector3f& center, float radius);

    // The tree of an array: titled by the title, then "quantity =" with the quantity, then
    // one line per element labelled with its index ("0: ", "1: ", ...). Null values or a
    // quantity below 1 give no element lines.
    static std::unique_ptr<StringTree> FormatFloatArray(const char* title, int quantity,
                                                        const float* values);
    static std::unique_ptr<StringTree> FormatIntArray(const char* title, int quantity,
                                                      const int32_t* values);
    static std::unique_ptr<StringTree> FormatVector3Array(const char* title, int quantity,
                                                          const Vector3f* values);
    // The same for any element type, each line made by line(label, element).
    template <class T, class Line>
    static std::unique_ptr<StringTree> FormatArray(const char* title, int quantity, const T* values,
                                                   Line line) {
        auto tree = std::make_unique<StringTree>();
        tree->Append(FormatTitle(title));
        tree->Append(FormatInt("quantity =", quantity));
        for (int i = 0; values && i < quantity; ++i)
            tree->Append(line((std::to_string(i) + ": ").c_str(), values[i]));
        return tree;
    }

private:
    std::vector<std::string> m_lines;
    std::vector<std::unique_ptr<StringTree>> m_children;
};

}  // namespace QOR
