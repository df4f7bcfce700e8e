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
// What KFbxInitProperty does with forceSet once it found the property in handle: the flags,
// then the default without the equality check (and an enumeration's missing items).
void KFbxWriteFoundRow(KFbxProperty& handle, const KFbxPropertyDefault& value, uint32_t flags);
// Writes the default with the equality check (a value equal to the inherited one is not
// stored); references and compounds have none.
void KFbxWritePropertyDefault(KFbxProperty& handle, const KFbxPropertyDefault& value);

// The ids at which the object finds every row of the table on its class's page, kept from an
// earlier object of the class; NULL when the rows must be looked up.
const int* KFbxFindRowIds(const KFbxObject* object, const void* table, size_t rows);
// Whether the handle of a row names a property of the object's class as the row wants it (an
// enumeration lists the row's items): a later object then finds the row at the same id.
bool KFbxRowFoundOnClass(const KFbxObject* object, const KFbxProperty& handle,
                         const KFbxPropertyDefault& value);
void KFbxKeepRowIds(const KFbxObject* object, const void* table, const int* ids, size_t rows);

template <typename T, size_t N>
void KFbxInitProperties(T* object, const KFbxPropertyRow<T> (&table)[N], bool forceSet) {
    // An object whose class holds every row takes the handles at the ids found by the object
    // before it, while no definition of the class changed since; with forceSet it writes each
    // row over what it found, as a row found by name is written.
    if (const int* ids = KFbxFindRowIds(object, table, N)) {
        PropertyPage* page = object->RootProperty.GetPage();
        for (size_t i = 0; i < N; ++i) {
            const KFbxPropertyRow<T>& row = table[i];
            KFbxProperty& handle = object->*row.mHandle;
            handle = KFbxProperty(page, ids[i]);
            if (forceSet)
                KFbxWriteFoundRow(handle, row.mDefault, row.mFlags);
            else if (row.mDefault.mCode == eFbxReference && row.mFlags)
                handle.ModifyFlag(row.mFlags, true);  // a reference takes its flags found or made
        }
        return;
    }
    for (const KFbxPropertyRow<T>& row : table)
        KFbxInitProperty(object->*row.mHandle, object, row.mName, *row.mType, row.mDefault,
                         forceSet, row.mFlags);
    if (forceSet) return;
    int ids[N];
    for (size_t i = 0; i < N; ++i) {
        const KFbxProperty& handle = object->*table[i].mHandle;
        if (!KFbxRowFoundOnClass(object, handle, table[i].mDefault)) return;
        ids[i] = handle.GetId();
    }
    KFbxKeepRowIds(object, table, ids, N);
}

template <typename T, size_t N>
void KFbxWritePropertyDefaults(T* object, const KFbxPropertyRow<T> (&table)[N]) {
    for (const KFbxPropertyRow<T>& row : table)
        KFbxWritePropertyDefault(object->*row.mHandle, row.mDefault);
}

}  // namespace QOR::Fbx
