// KFbxPropertyRow: one row of a class's property table (the handle member it fills, the
// name, the data type, the default and the flags), and the two walks over such a table: the
// creation of the properties in table order through the KFbxProperty::Init functions (each
// class's CreateProperties), and the writing of every default again (the classes' resets).
// Enumeration items are appended in table order after their property is made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxValueCode.h"

namespace QOR::Fbx {

struct KFbxPropertyDefault {
    // eFbxBool, eFbxInteger, eFbxNumber, eFbxVector, eFbxEnum, eFbxKString, eFbxTime; or
    // eFbxReference for a reference without a value, eFbxUndefined for a compound.
    int mCode = eFbxUndefined;
    double mValue[3] = {0.0, 0.0, 0.0};
    const char* mText = nullptr;
    // NULL-terminated enumeration items.
    const char* const* mItems = nullptr;
};

constexpr KFbxPropertyDefault DefaultBool(bool value) {
    return {eFbxBool, {value ? 1.0 : 0.0, 0.0, 0.0}};
}
constexpr KFbxPropertyDefault DefaultInt(int value) {
    return {eFbxInteger, {double(value), 0.0, 0.0}};
}
constexpr KFbxPropertyDefault DefaultNumber(double value) { return {eFbxNumber, {value, 0, 0}}; }
constexpr KFbxPropertyDefault DefaultDouble3(double x, double y, double z) {
    return {eFbxVector, {x, y, z}};
}
constexpr KFbxPropertyDefault DefaultEnum(int value, const char* const* items) {
    return {eFbxEnum, {double(value), 0.0, 0.0}, nullptr, items};
}
constexpr KFbxPropertyDefault DefaultString(const char* text) {
    return {eFbxKString, {0.0, 0.0, 0.0}, text};
}
constexpr KFbxPropertyDefault DefaultTime(double ticks) { return {eFbxTime, {ticks, 0, 0}}; }
constexpr KFbxPropertyDefault NoValue() { return {eFbxReference}; }
constexpr KFbxPropertyDefault Compound() { return {eFbxUndefined}; }

template <typename T> struct KFbxPropertyRow {
    KFbxProperty T::*mHandle;
    const char* mName;
    const KFbxDataType* mType;
    KFbxPropertyDefault mDefault;
    uint32_t mFlags = 0;
};

// Makes (or finds) one property into handle.
void KFbxInitProperty(KFbxProperty& handle, KFbxObject* object, const char* name,
                      const KFbxDataType& type, const KFbxPropertyDefault& value, bool forceSet,
                      uint32_t flags);
// Writes the default with the equality check (a value equal to the inherited one is not
// stored); references and compounds have none.
void KFbxWritePropertyDefault(KFbxProperty& handle, const KFbxPropertyDefault& value);

template <typename T, size_t N>
void KFbxInitProperties(T* object, const KFbxPropertyRow<T> (&table)[N], bool forceSet) {
    for (const KFbxPropertyRow<T>& row : table)
        KFbxInitProperty(object->*row.mHandle, object, row.mName, *row.mType, row.mDefault,
                         forceSet, row.mFlags);
}

template <typename T, size_t N>
void KFbxWritePropertyDefaults(T* object, const KFbxPropertyRow<T> (&table)[N]) {
    for (const KFbxPropertyRow<T>& row : table)
        KFbxWritePropertyDefault(object->*row.mHandle, row.mDefault);
}

}  // namespace QOR::Fbx
