// Option rows: the options of a KFbxIOSettings tree as data, one row per option or group in
// creation order, each with its path below a root ("IncludeGrp|Animation" below "Import"), its
// data type, label, default, presentation flags and enumeration items. The standard import and
// export trees and the options of the reader and writer formats are tables of these rows.
#pragma once

#include <cmath>
#include <cstdint>

#include "fbx/core/KFbxProperty.h"

namespace QOR::Fbx {

class KFbxIOSettings;

namespace OptionRows {

// What an entry asks beyond the defaults; the low bits are property flags set after
// creation.
inline constexpr uint32_t HIDDEN = 1u << 16;
inline constexpr uint32_t NOT_SAVED = 1u << 17;
inline constexpr uint32_t DISABLED = 1u << 18;
inline constexpr uint32_t HIDDEN_ON_EXPORT = 1u << 19;
inline constexpr uint32_t UNIT_ITEMS = 1u << 20;
inline constexpr uint32_t GROUP = 1u << 21;
inline constexpr uint32_t PROPERTY_FLAGS = 0xFFFFu;

enum class Value {
    None,
    Bool,
    Integer,
    Number,
    Text
};

struct OptionRow {
    const char* mPath;
    const char* mType;
    const char* mLabel;
    Value mValue;
    double mNumber;
    const char* mText;
    uint32_t mFlags;
    const char* const* mItems;
    int mItemCount;
    double mMinimum;
    double mMaximum;
};

inline constexpr double NO_LIMIT = HUGE_VAL;

constexpr OptionRow Group(const char* path, const char* label, uint32_t flags = 0) {
    return {path,          "KString", label, Value::None, 0,       nullptr,
            flags | GROUP, nullptr,   0,     NO_LIMIT,    NO_LIMIT};
}
constexpr OptionRow Bool(const char* path, const char* label, bool value, uint32_t flags = 0) {
    return {path,  "Bool",  label, Value::Bool, value ? 1.0 : 0.0, nullptr,
            flags, nullptr, 0,     NO_LIMIT,    NO_LIMIT};
}
constexpr OptionRow Integer(const char* path, const char* label, int value, uint32_t flags = 0) {
    return {path,  "Integer", label, Value::Integer, double(value), nullptr,
            flags, nullptr,   0,     NO_LIMIT,       NO_LIMIT};
}
constexpr OptionRow Number(const char* path, const char* label, double value, uint32_t flags = 0,
                           double minimum = NO_LIMIT, double maximum = NO_LIMIT) {
    return {path,  "Number", label, Value::Number, value,  nullptr,
            flags, nullptr,  0,     minimum,       maximum};
}
constexpr OptionRow Text(const char* path, const char* type, const char* label, const char* value,
                         uint32_t flags = 0) {
    return {path, type, label, Value::Text, 0, value, flags, nullptr, 0, NO_LIMIT, NO_LIMIT};
}
constexpr OptionRow Untyped(const char* path, const char* type, const char* label) {
    return {path, type, label, Value::None, 0, nullptr, 0, nullptr, 0, NO_LIMIT, NO_LIMIT};
}
template <int N>
constexpr OptionRow Enum(const char* path, const char* label, int value,
                         const char* const (&items)[N], uint32_t flags = 0) {
    return {path,  "Enum", label, Value::Integer, double(value), nullptr,
            flags, items,  N,     NO_LIMIT,       NO_LIMIT};
}
constexpr OptionRow Enum(const char* path, const char* label, int value, uint32_t flags = 0) {
    return {path,  "Enum",  label, Value::Integer, double(value), nullptr,
            flags, nullptr, 0,     NO_LIMIT,       NO_LIMIT};
}

}  // namespace OptionRows

// Adds the row's option (or group) under root, which with the row's path leads to an existing
// parent; nothing when the parent is missing. An option of that name and type is found rather
// than added twice, and its default is written again; enumeration items are added when the
// enumeration does not hold them yet. HIDDEN_ON_EXPORT hides an option of an export tree.
void KFbxAddOptionRow(KFbxIOSettings& settings, const char* root, const OptionRows::OptionRow& row,
                      bool import);

}  // namespace QOR::Fbx
