// The stream samples (support/StreamSamples.h) of the object layer's streamable classes, which
// every test executable above the layer links: the shared arrays and Script. Included by the
// file of each executable that runs the check.
#pragma once

#include <cstddef>

#include "object/SharedArray.h"
#include "scripting/Script.h"
#include "support/StreamSamples.h"

namespace QOR::Test {

template <class T> ObjectPointer<SharedArray<T>> MakeEmptyArray() { return new SharedArray<T>; }

// Three elements with distinct bytes in every component.
template <class T> ObjectPointer<SharedArray<T>> MakeFilledArray() {
    constexpr int QUANTITY = 3;
    T* elements = new T[QUANTITY]();
    auto* bytes = reinterpret_cast<unsigned char*>(elements);
    for (size_t b = 0; b < sizeof(T) * QUANTITY; ++b) bytes[b] = static_cast<unsigned char>(b + 1);
    ObjectPointer<SharedArray<T>> array = new SharedArray<T>(QUANTITY, elements);
    array->SetName("array");
    return array;
}

template <class... T> bool RegisterArraySamples() {
    (RegisterStreamSample<SharedArray<T>>(&MakeEmptyArray<T>, &MakeFilledArray<T>), ...);
    return true;
}

inline const bool OBJECT_STREAM_SAMPLES =
    RegisterArraySamples<float, int32_t, double, Vector2f, Vector2d, Vector3f, Vector3d, Vector4f,
                         Vector4d, Quaternionf, Quaterniond, ColorRGB, ColorRGBA, Matrix2f,
                         Matrix2d, Matrix3f, Matrix3d, Matrix4f, Matrix4d, Plane3f, Plane3d>() &&
    RegisterStreamSample<Script>(+[](Script& script) {
        script.SetName("script");
        script.SetFile("lamp.lua");
        script.SetText("function Update() end");
    });

}  // namespace QOR::Test
