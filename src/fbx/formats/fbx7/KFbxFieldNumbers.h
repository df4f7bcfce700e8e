// The numbers of the open field of an FBX file, whether the field holds them as one array
// value (FBX 7 files, and some FBX 6 binary ones) or as values one by one (FBX 6 files): an
// array of the wanted type is used where it lies, anything else is converted into storage of
// the view's own. Never more numbers than the field holds.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

template <typename T> class KFbxFieldNumbers {
public:
    // The rest of the open field.
    explicit KFbxFieldNumbers(KFbx& file) { Read(file); }
    // A named field of the current block; Found() tells whether it is there.
    KFbxFieldNumbers(KFbx& file, const char* name) {
        mFound = file.FieldReadBegin(name);
        if (!mFound) return;
        Read(file);
        file.FieldReadEnd();
    }
    KFbxFieldNumbers(const KFbxFieldNumbers&) = delete;
    KFbxFieldNumbers& operator=(const KFbxFieldNumbers&) = delete;

    bool Found() const { return mFound; }
    int Count() const { return mCount; }
    const T* Data() const { return mData; }
    T operator[](int i) const { return mData[i]; }
    std::vector<T> ToVector() const { return std::vector<T>(mData, mData + mCount); }

private:
    void Read(KFbx& file) {
        if (file.FieldGetRemainingValueCount() <= 0) return;
        const char type = file.FieldGetValueType();
        int count = 0;
        if (type == 'a' || type == 'd' || type == 'f') {
            const double* values = file.FieldReadDoubleArray(count);
            Take(values, count);
        } else if (type == 'i' || type == 'l' || type == 'b') {
            if constexpr (std::is_same_v<T, bool>) {
                const bool* values = file.FieldReadBoolArray(count);
                Take(values, count);
            } else {
                const int32_t* values = file.FieldReadIntArray(count);
                Take(values, count);
            }
        } else {
            const int values = file.FieldGetRemainingValueCount();
            Own(values);
            for (int i = 0; i < values; ++i) {
                if constexpr (std::is_floating_point_v<T>)
                    mOwned[size_t(i)] = T(file.FieldReadDouble());
                else if constexpr (std::is_same_v<T, bool>)
                    mOwned[size_t(i)] = file.FieldReadInt() != 0;
                else
                    mOwned[size_t(i)] = T(file.FieldReadInt());
            }
        }
    }
    template <typename S> void Take(const S* values, int count) {
        if (!values || count <= 0) return;
        if constexpr (std::is_same_v<S, T>) {
            mData = values;
            mCount = count;
        } else {
            Own(count);
            for (int i = 0; i < count; ++i) mOwned[size_t(i)] = Convert(values[i]);
        }
    }
    // A real number read as an integer keeps its whole part; one beyond the integer's range
    // takes the nearest end of it, and NaN reads as 0.
    template <typename S> static T Convert(S value) {
        if constexpr (std::is_floating_point_v<S> && std::is_integral_v<T> &&
                      !std::is_same_v<T, bool>) {
            if (std::isnan(value)) return T(0);
            if (value <= S(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
            if (value >= S(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        }
        return T(value);
    }
    void Own(int count) {
        mOwned.reset(new T[size_t(count)]());
        mData = mOwned.get();
        mCount = count;
    }

    bool mFound = true;
    const T* mData = nullptr;
    int mCount = 0;
    std::unique_ptr<T[]> mOwned;
};

}  // namespace QOR::Fbx
