/*
 * Carries property values between KFbxProperty objects and the fields of a file, and builds the
 * "P" records of a "Properties70" block on top of that. A type code selects the case in both the
 * write and the read switch, so the two have to agree on how many values a type takes and in what
 * order. A "P" record is read by position: name, type, label and flags, then the value, then
 * limits or enum items for user properties. On reading, each record is matched to an existing
 * property or creates a new one before its value is applied. Templates are copied onto objects
 * with the same lookup by hierarchical name.
 */
#include "fbx/formats/fbx7/KFbx7Properties.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbx7BinaryData.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

constexpr uint32_t FLAG_ANIMATABLE = PropertyFlag::Animatable;
constexpr uint32_t FLAG_USER = PropertyFlag::UserDefined;
constexpr uint32_t FLAG_ANIMATED = PropertyFlag::Animated;

// Relies on the numeric order of the type codes: a code inserted between eFbxByte and
// eFbxHalfFloat would gain limits, and with them two more values in its records.
bool HasLimits(int code) {
    return (code >= eFbxByte && code <= eFbxHalfFloat) || code == eFbxInteger || code == eFbxNumber;
}

// Decides whether a limit is written as an integer. It also depends on the order of the codes.
bool IsIntegerCode(int code) {
    return (code >= eFbxByte && code <= eFbxULongLong) || code == eFbxInteger;
}

// The result is zero-initialized, so a Get that stores nothing yields 0 and not an undefined
// value. T must have the size that the code stands for, as Get receives a bare pointer.
template <typename T> T Value(const KFbxProperty& property, int code) {
    T value{};
    property.Get(&value, code);
    return value;
}

// A code without a case writes no value, and ReadValue reads none for it.
void WriteValue(KFbx& fbx, const KFbxProperty& property, int code) {
    switch (code) {
        case eFbxByte:
            fbx.FieldWriteByte(Value<int8_t>(property, code));
            break;
        case eFbxUByte:
            fbx.FieldWriteUByte(Value<uint8_t>(property, code));
            break;
        case eFbxShort:
            fbx.FieldWriteShort(Value<int16_t>(property, code));
            break;
        case eFbxUShort:
            fbx.FieldWriteUShort(Value<uint16_t>(property, code));
            break;
        case eFbxUInteger:
            fbx.FieldWriteUInt(Value<uint32_t>(property, code));
            break;
        case eFbxLongLong:
            fbx.FieldWriteInt64(Value<int64_t>(property, code));
            break;
        case eFbxULongLong:
            fbx.FieldWriteUInt64(Value<uint64_t>(property, code));
            break;
        case eFbxHalfFloat:
            // The property is asked for an ordinary float here, so the conversion from half
            // precision happens in Get.
            fbx.FieldWriteFloat(Value<float>(property, eFbxFloat));
            break;
        case eFbxBool:
            fbx.FieldWriteInt(property.GetBoolValue() ? 1 : 0);
            break;
        case eFbxInteger:
        case eFbxEnum:
            fbx.FieldWriteInt(Value<int32_t>(property, code));
            break;
        case eFbxFloat:
            fbx.FieldWriteFloat(Value<float>(property, code));
            break;
        case eFbxNumber:
            fbx.FieldWriteDouble(Value<double>(property, code));
            break;
        case eFbxVector2:
            fbx.FieldWriteDoubles(property.GetDouble2Prop().mData, 2);
            break;
        case eFbxVector:
            fbx.FieldWriteDoubles(property.GetDouble3().mData, 3);
            break;
        case eFbxVector4:
            fbx.FieldWriteDoubles(property.GetDouble4().mData, 4);
            break;
        case eFbxMatrix: {
            const KFbxMatrix matrix = property.GetMatrix();
            // Four rows of four doubles, which ReadValue takes back as 16 single numbers in the
            // same order.
            for (int row = 0; row < 4; ++row) fbx.FieldWriteDoubles(matrix[row].mData, 4);
            break;
        }
        case eFbxKString:
            fbx.FieldWriteString(property.GetStringValue());
            break;
        case eFbxTime:
            fbx.FieldWriteTime(property.GetTimeValue());
            break;
        case eFbxBlob: {
            KFbxBinaryBlobReader reader(property);
            KFbx7WriteBinaryData(fbx, reader);
            break;
        }
        case eFbxDistance: {
            const KFbxDistance distance = property.GetDistanceProp();
            KString unit;
            distance.GetUnitName(unit);
            // A distance takes two values, the number and then the name of its unit.
            fbx.FieldWriteFloat(distance.GetValue());
            fbx.FieldWriteString(unit);
            break;
        }
        case eFbxDateTime: {
            KString text;
            property.GetDateTimeValue().ToString(text);
            fbx.FieldWriteString(text);
            break;
        }
        default:
            break;
    }
}

// A limit in the property's own kind: integers for the integer codes, doubles otherwise.
void WriteLimit(KFbx& fbx, int code, double limit) {
    // The 64-bit codes must be tested first, since IsIntegerCode accepts them too and would send
    // them through the 32-bit branch.
    if (code == eFbxLongLong || code == eFbxULongLong)
        fbx.FieldWriteInt64(int64_t(limit));
    else if (IsIntegerCode(code))
        fbx.FieldWriteInt(int32_t(limit));
    else
        fbx.FieldWriteDouble(limit);
}

// The next value as a double, whatever numeric kind the file holds it in.
double ReadNumber(KFbx& fbx) {
    // The type letter stored with the value picks the read call, so a property of type double can
    // take a value that the file holds as an integer. Letters not listed are read as a double.
    switch (fbx.FieldGetValueType()) {
        case 'I':
        case 'Y':
        case 'C':
        case 'B':
            return fbx.FieldReadInt();
        case 'L':
            return double(fbx.FieldReadInt64());
        case 'F':
            return fbx.FieldReadFloat();
        default:
            return fbx.FieldReadDouble();
    }
}

// A number of the file as an integer of type T: out-of-range values are clamped and NaN is
// 0, as the conversion of such values is not defined.
template <typename T> T ToInteger(double value) {
    // NaN is the one value that differs from itself. The limits are tested with <= and >= because
    // the largest int64_t rounds up to 2^63 as a double, and casting that value back would
    // overflow. For int, 3e9 becomes 2147483647 and -2.7 becomes -2.
    if (!(value == value)) return 0;
    if (value <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(value);
}

// Reads the value at the current position of the open field and sets it on the property. The code
// must be the one of the property, as it decides how many values are consumed.
void ReadValue(KFbx& fbx, KFbxProperty& property, int code) {
    switch (code) {
        case eFbxByte:
        case eFbxUByte:
        case eFbxShort:
        case eFbxUShort:
        case eFbxUInteger:
        case eFbxBool:
        case eFbxInteger:
        case eFbxEnum: {
            // The smaller integer kinds all pass through int and are set with the code
            // eFbxInteger, leaving the conversion to the property's own type to Set.
            const int value = ToInteger<int>(ReadNumber(fbx));
            if (code == eFbxBool) {
                const bool flag = value != 0;
                property.Set(&flag, eFbxBool);
            } else {
                property.Set(&value, eFbxInteger);
            }
            break;
        }
        case eFbxLongLong:
        case eFbxULongLong: {
            // A stored 64-bit integer is read directly, because the way through a double would
            // lose digits above 2^53. Other kinds are converted and clamped.
            const int64_t value = fbx.FieldGetValueType() == 'L'
                                      ? fbx.FieldReadInt64()
                                      : ToInteger<int64_t>(ReadNumber(fbx));
            property.Set(&value, eFbxLongLong);
            break;
        }
        case eFbxHalfFloat:
        case eFbxFloat: {
            const float value = float(ReadNumber(fbx));
            property.Set(&value, eFbxFloat);
            break;
        }
        case eFbxNumber: {
            const double value = ReadNumber(fbx);
            property.Set(&value, eFbxNumber);
            break;
        }
        case eFbxVector2:
        case eFbxVector:
        case eFbxVector4:
        case eFbxMatrix: {
            const int count = code == eFbxVector2   ? 2
                              : code == eFbxVector  ? 3
                              : code == eFbxVector4 ? 4
                                                    : 16;
            // Sized for the largest case, the matrix, and zeroed; the smaller vectors use the
            // front part.
            double values[16] = {};
            for (int i = 0; i < count; ++i) values[i] = ReadNumber(fbx);
            if (code == eFbxMatrix) {
                KFbxMatrix matrix;
                // Row by row: value 6 goes to row 1, column 2.
                for (int i = 0; i < 16; ++i) matrix.Set(i / 4, i % 4, values[i]);
                property.Set(&matrix, code);
            } else {
                property.Set(values, code);
            }
            break;
        }
        case eFbxKString: {
            const KString value(fbx.FieldReadString());
            property.Set(&value, code);
            break;
        }
        case eFbxTime: {
            const KTime value = fbx.FieldReadTime();
            property.Set(&value, code);
            break;
        }
        case eFbxBlob: {
            // A blob that does not decode keeps its value.
            KFbxBinaryBlobTarget target;
            if (KFbx7ReadBinaryData(fbx, target)) target.AssignTo(property);
            break;
        }
        case eFbxDistance: {
            // The number has its own statement so that it is sure to be read before the unit name.
            const float value = float(ReadNumber(fbx));
            const KFbxDistance distance(value, fbx.FieldReadString());
            property.Set(&distance, code);
            break;
        }
        case eFbxDateTime: {
            // Text that does not parse as a date leaves the property with the value it had.
            KFbxDateTime value = property.GetDateTimeValue();
            if (value.FromString(fbx.FieldReadString())) property.Set(&value, code);
            break;
        }
        default:
            break;
    }
}

// Types whose records are read without a value. A type with no name counts as one of them, and the
// comparison is case-sensitive.
bool NoValueType(const KFbxDataType& type) {
    const char* name = type.GetName();
    return !name || !std::strcmp(name, "Action") || !std::strcmp(name, "event") ||
           !std::strcmp(name, "Compound");
}

}  // namespace

// Gives code outside the "P" records the same conversions, on a field that the caller has opened
// and will close.
void KFbxReadPropertyValue(KFbx& fbx, KFbxProperty& property, int code) {
    ReadValue(fbx, property, code);
}

double KFbxReadPropertyNumber(KFbx& fbx) { return ReadNumber(fbx); }

bool KFbxPropertyHasLimits(int code) { return HasLimits(code); }

bool KFbxPropertyHasNoValue(const KFbxDataType& type) { return NoValueType(type); }

void KFbxWritePropertyValue(KFbx& fbx, const KFbxProperty& property, int code) {
    WriteValue(fbx, property, code);
}

void KFbxWritePropertyLimit(KFbx& fbx, int code, double limit) { WriteLimit(fbx, code, limit); }

// Writes one "P" record in the order that KFbx7ReadProperties70 reads it. Invalid properties and
// those marked as not saved leave no record.
void KFbx7WriteProperty(KFbx& fbx, const KFbxProperty& property) {
    if (!property.IsValid() || property.GetFlag(PropertyFlag::NotSaved)) return;
    const KFbxDataType type = property.GetPropertyDataType();
    const bool animatable = property.GetFlag(FLAG_ANIMATABLE);
    const bool user = property.GetFlag(FLAG_USER);
    const char* typeName = type.GetName() ? type.GetName() : "";
    KString flags;
    KString second;
    if (animatable) {
        // An animatable property puts its data type's own name in the type string; others put the
        // general file type name there.
        second = typeName;
        flags = "A";
        if (property.GetFlag(FLAG_ANIMATED)) flags += "+";
    } else {
        second = KFbxDataType::GetFileTypeName(type);
    }
    // The letters add up: an animated, animatable user property gets "A+U". The reader searches
    // for each character separately, so their order does not matter to it.
    if (user) flags += "U";
    fbx.FieldWriteBegin("P");
    fbx.FieldWriteString(property.GetHierarchicalName());
    fbx.FieldWriteString(second);
    // The label is left empty when it would repeat the type string, ignoring case. The reader then
    // looks the type up by the type string instead.
    fbx.FieldWriteString(second.CompareNoCase(typeName) == 0 ? "" : typeName);
    fbx.FieldWriteString(flags);
    // An "Action" holds a flag like a Bool.
    const int code = std::strcmp(typeName, "Action") == 0 ? int(eFbxBool) : property.GetTypeCode();
    WriteValue(fbx, property, code);
    // Limits only when the property has both: a property without limits stays without.
    if (HasLimits(code) && animatable && user && property.HasMinLimit() && property.HasMaxLimit()) {
        // Minimum before maximum, both or neither, as the reader takes them as a pair.
        WriteLimit(fbx, code, property.GetMinLimit());
        WriteLimit(fbx, code, property.GetMaxLimit());
    }
    // The items of a user enum follow its index as one string, for example "Low~Mid~High".
    if (code == eFbxEnum && user) {
        KString items;
        for (int i = 0; i < property.GetEnumCount(); ++i) {
            if (i) items += "~";
            items += property.GetEnumValue(i);
        }
        fbx.FieldWriteString(items);
    }
    fbx.FieldWriteEnd();
}

void KFbx7ReadProperties70(KFbx& fbx, KFbxObject& object) {
    if (!fbx.FieldReadBegin("Properties70")) return;
    // A field without a block has nothing to read, but it still has to be closed before returning.
    if (!fbx.FieldReadBlockBegin()) {
        fbx.FieldReadEnd();
        return;
    }
    // Must be matched by EndCreateOrFind below. For that reason the loop has no return, and each
    // continue after a record has been opened closes that record first.
    object.RootProperty.BeginCreateOrFind();
    const int count = fbx.FieldGetInstanceCount("P");
    for (int i = 0; i < count; ++i) {
        if (!fbx.FieldReadBeginAt("P", i)) continue;
        const std::string name = fbx.FieldReadString();
        const std::string typeText = fbx.FieldReadString();
        const std::string label = fbx.FieldReadString();
        const std::string flags = fbx.FieldReadString();
        const bool animatable = flags.find('A') != std::string::npos;
        const bool user = flags.find('U') != std::string::npos;
        const bool animated = flags.find('+') != std::string::npos;
        // The label names the exact data type when present, otherwise the type string does. If
        // neither is known by name, the type string is tried as a general file type name.
        KFbxDataType type =
            KFbxDataType::FindByName(label.empty() ? typeText.c_str() : label.c_str());
        if (!type.IsValid()) type = KFbxDataType::FindByFileTypeName(typeText.c_str());
        if (!type.IsValid() || name.empty()) {
            KFbx7Warn(object, "Fbx7UnknownPropertyType",
                      ("Property \"" + name + "\" of \"" + object.GetName() +
                       "\" has the unknown type \"" + typeText + "\" and is skipped.")
                          .c_str());
            fbx.FieldReadEnd();
            continue;
        }
        KFbxProperty property = object.FindPropertyHierarchical(name.c_str());
        if (!property.IsValid()) {
            // The path is split at the last bar: "A|B|C" looks for the parent "A|B" and creates
            // the child "C". A parent has to exist already, so its record must come before those
            // of its children; otherwise the record is skipped.
            const size_t bar = name.rfind('|');
            if (bar == std::string::npos) {
                property = KFbxProperty::Create(&object, type, name.c_str(), "");
            } else {
                const KFbxProperty parent =
                    object.FindPropertyHierarchical(name.substr(0, bar).c_str());
                if (parent.IsValid())
                    property =
                        KFbxProperty::CreateChild(parent, type, name.substr(bar + 1).c_str(), "");
            }
        }
        if (!property.IsValid()) {
            fbx.FieldReadEnd();
            continue;
        }
        // The flags follow the record in both directions, set or cleared, but ModifyFlag is called
        // just for those that differ.
        if (property.GetFlag(FLAG_ANIMATABLE) != animatable)
            property.ModifyFlag(FLAG_ANIMATABLE, animatable);
        if (property.GetFlag(FLAG_USER) != user) property.ModifyFlag(FLAG_USER, user);
        if (property.GetFlag(FLAG_ANIMATED) != animated)
            property.ModifyFlag(FLAG_ANIMATED, animated);
        // The code comes from the property and not from the record, so an existing property keeps
        // its own type and the value is converted to that.
        const int code = property.GetTypeCode();
        if (!NoValueType(type)) ReadValue(fbx, property, code);
        // Limits and items only as far as the record holds them.
        if (user && code == eFbxEnum) {
            if (fbx.FieldGetRemainingValueCount() > 0) {
                // The index was read before the items were known, so it is kept here and set again
                // once the list is complete.
                const int selected = property.GetIntValue();
                const std::string items = fbx.FieldReadString();
                size_t start = 0;
                // For "Low~High" the first pass takes characters 0 to 2 and moves start to 4, and
                // the second takes the rest and stops. A text ending in "~" yields an empty last
                // item; an empty text adds nothing. Items that the property already has are not
                // added twice.
                while (!items.empty() && start <= items.size()) {
                    const size_t tilde = items.find('~', start);
                    const std::string item = items.substr(
                        start, tilde == std::string::npos ? std::string::npos : tilde - start);
                    if (property.FindEnumValue(item.c_str(), false) < 0)
                        property.AddEnumValue(item.c_str());
                    if (tilde == std::string::npos) break;
                    start = tilde + 1;
                }
                property.Set(&selected, eFbxInteger);
            }
        } else if (user && HasLimits(code) && fbx.FieldGetRemainingValueCount() >= 2) {
            // Reading has to follow the order of writing, minimum first.
            const double minimum = ReadNumber(fbx);
            const double maximum = ReadNumber(fbx);
            property.SetMinLimit(minimum);
            property.SetMaxLimit(maximum);
        }
        fbx.FieldReadEnd();
    }
    object.RootProperty.EndCreateOrFind();
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
}

// Sends a warning through the object's own message channel. If no message can be created, the
// warning is dropped and the caller carries on.
void KFbx7Warn(const KFbxObject& object, const char* id, const char* text) {
    KFbxLogMsg* message = KFbxLogMsg::New("KFbxLogMsg:Warning");
    if (!message) return;
    message->SetAttribute(KFbxLogMsg::RAW_MESSAGE, text).SetAttribute(KFbxLogMsg::MESSAGE_ID, id);
    object.EmitMessage(message);
}

// False means "not known to be equal": different type codes, undefined or reference types and
// codes beyond eFbxDateTime give false without any comparison.
bool KFbx7SameValue(const KFbxProperty& a, const KFbxProperty& b) {
    const int code = a.GetTypeCode();
    if (code != b.GetTypeCode()) return false;
    if (code == eFbxUndefined || code == eFbxReference || code > eFbxDateTime) return false;
    return a.CompareValue(b);
}

void KFbxApplyTemplate(KFbxObject& object, const KFbxObject& model, bool onlyInherited) {
    // Name lookups through the page's cache while the template's properties are matched.
    object.RootProperty.BeginCreateOrFind();
    for (KFbxProperty source = model.GetFirstProperty(); source.IsValid();
         source = model.GetNextProperty(source)) {
        // Values that the model merely inherits are not its own and are not passed on.
        if (source.IsValueInherited()) continue;
        const KString name = source.GetHierarchicalName();
        KFbxProperty target = object.FindPropertyHierarchical(name.GetBuffer());
        if (!target.IsValid()) {
            // A property that the object lacks is created under the matching parent, or directly
            // under the root. If that parent is missing on the object, the property is left out.
            const KFbxProperty parent = source.GetParent();
            const KFbxProperty targetParent =
                parent.IsRoot()
                    ? object.RootProperty
                    : object.FindPropertyHierarchical(parent.GetHierarchicalName().GetBuffer());
            if (!targetParent.IsValid()) continue;
            target = KFbxProperty::CreateFrom(targetParent, source);
        }
        // The types must be the same, so a property of equal name but other type keeps its value.
        // With onlyInherited, a value that the object has set itself is kept too.
        if (target.IsValid() && target.GetPropertyDataType() == source.GetPropertyDataType() &&
            (!onlyInherited || target.IsValueInherited()))
            target.CopyValue(source);
    }
    object.RootProperty.EndCreateOrFind();
}

}  // namespace QOR::Fbx
