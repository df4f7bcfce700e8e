// SharedArray: an engine object that owns a plain array of values of one element type, so
// that several objects can share the array by reference count and so that it streams as one
// record. Keyframe controllers keep their key times and values in them. One template serves
// the 21 element types below; each instance is a streamable class of its own, with its own
// type name, factory and string tree, and has no script class.
//
// Record (after the Object record): the quantity n (4 bytes), then n elements, each as its
// packed little-endian components (4-byte ints or floats, 8-byte doubles). Quaternions are
// stored (w, x, y, z), planes as normal then constant, matrices row-major.
#pragma once

#include <cstdint>
#include <memory>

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
#include "object/Object.h"

namespace QOR {

template <class T> class SharedArray : public Object {
public:
    static const RuntimeType TYPE;
    const RuntimeType* GetType() const override { return &TYPE; }

    // Takes ownership of an array allocated with new[] (null for an empty array).
    SharedArray(int quantity = 0, T* array = nullptr)
        : m_quantity(array && quantity > 0 ? quantity : 0), m_array(array) {}
    ~SharedArray() override { delete[] m_array; }

    int GetQuantity() const { return m_quantity; }
    T* GetData() { return m_array; }
    const T* GetData() const { return m_array; }
    T& operator[](int i) { return m_array[i]; }
    const T& operator[](int i) const { return m_array[i]; }

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    // The type line, then the Object tree, then an element tree titled with title: the line
    // "quantity =" and one line per element labelled "%d: ".
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    static Object* Factory(Stream& stream);
    static void InitializeFactory();
    static bool RegisterFactory();

private:
    int m_quantity;
    T* m_array;
    static bool ms_factoryQueued;
};

using FloatArray = SharedArray<float>;
using IntArray = SharedArray<int32_t>;
using DoubleArray = SharedArray<double>;
using Vector2fArray = SharedArray<Vector2f>;
using Vector2dArray = SharedArray<Vector2d>;
using Vector3fArray = SharedArray<Vector3f>;
using Vector3dArray = SharedArray<Vector3d>;
using Vector4fArray = SharedArray<Vector4f>;
using Vector4dArray = SharedArray<Vector4d>;
using QuaternionfArray = SharedArray<Quaternionf>;
using QuaterniondArray = SharedArray<Quaterniond>;
using ColorRGBArray = SharedArray<ColorRGB>;
using ColorRGBAArray = SharedArray<ColorRGBA>;
using Matrix2fArray = SharedArray<Matrix2f>;
using Matrix2dArray = SharedArray<Matrix2d>;
using Matrix3fArray = SharedArray<Matrix3f>;
using Matrix3dArray = SharedArray<Matrix3d>;
using Matrix4fArray = SharedArray<Matrix4f>;
using Matrix4dArray = SharedArray<Matrix4d>;
using Plane3fArray = SharedArray<Plane3f>;
using Plane3dArray = SharedArray<Plane3d>;

// The type records, defined with the classes in SharedArray.cpp.
template <> const RuntimeType SharedArray<float>::TYPE;
template <> const RuntimeType SharedArray<int32_t>::TYPE;
template <> const RuntimeType SharedArray<double>::TYPE;
template <> const RuntimeType SharedArray<Vector2f>::TYPE;
template <> const RuntimeType SharedArray<Vector2d>::TYPE;
template <> const RuntimeType SharedArray<Vector3f>::TYPE;
template <> const RuntimeType SharedArray<Vector3d>::TYPE;
template <> const RuntimeType SharedArray<Vector4f>::TYPE;
template <> const RuntimeType SharedArray<Vector4d>::TYPE;
template <> const RuntimeType SharedArray<Quaternionf>::TYPE;
template <> const RuntimeType SharedArray<Quaterniond>::TYPE;
template <> const RuntimeType SharedArray<ColorRGB>::TYPE;
template <> const RuntimeType SharedArray<ColorRGBA>::TYPE;
template <> const RuntimeType SharedArray<Matrix2f>::TYPE;
template <> const RuntimeType SharedArray<Matrix2d>::TYPE;
template <> const RuntimeType SharedArray<Matrix3f>::TYPE;
template <> const RuntimeType SharedArray<Matrix3d>::TYPE;
template <> const RuntimeType SharedArray<Matrix4f>::TYPE;
template <> const RuntimeType SharedArray<Matrix4d>::TYPE;
template <> const RuntimeType SharedArray<Plane3f>::TYPE;
template <> const RuntimeType SharedArray<Plane3d>::TYPE;

extern template class SharedArray<float>;
extern template class SharedArray<int32_t>;
extern template class SharedArray<double>;
extern template class SharedArray<Vector2f>;
extern template class SharedArray<Vector2d>;
extern template class SharedArray<Vector3f>;
extern template class SharedArray<Vector3d>;
extern template class SharedArray<Vector4f>;
extern template class SharedArray<Vector4d>;
extern template class SharedArray<Quaternionf>;
extern template class SharedArray<Quaterniond>;
extern template class SharedArray<ColorRGB>;
extern template class SharedArray<ColorRGBA>;
extern template class SharedArray<Matrix2f>;
extern template class SharedArray<Matrix2d>;
extern template class SharedArray<Matrix3f>;
extern template class SharedArray<Matrix3d>;
extern template class SharedArray<Matrix4f>;
extern template class SharedArray<Matrix4d>;
extern template class SharedArray<Plane3f>;
extern template class SharedArray<Plane3d>;

}  // namespace QOR
