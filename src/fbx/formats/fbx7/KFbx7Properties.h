// The property blocks of FBX 7 records: one "P" field per property (hierarchical name, type,
// label, flags "A", "+", "U", the value by data-type code, then the limits of user-defined
// animatable numbers and the items of user-defined enumerations), shared by the reader, the
// writer and the property templates of "Definitions".
#pragma once

#include <string>

namespace QOR::Fbx {

class KFbx;
class KFbxDataType;
class KFbxObject;
class KFbxProperty;

// The "P" field of one property; nothing for an empty handle or a property never stored.
void KFbx7WriteProperty(KFbx& fbx, const KFbxProperty& property);
// The "Properties70" block of the open record into the object's properties: missing
// properties are created, unknown data types and missing parents skip their record.
void KFbx7ReadProperties70(KFbx& fbx, KFbxObject& object);
// The value of one property by its data-type code, as both FBX 6 and FBX 7 property blocks
// hold it (a blob is its byte count and a block of "BinaryData"); shared with the FBX 6
// reader. The next value as a double whatever numeric kind holds it; whether a code has
// limits; whether a data type carries no value ("Action", "event", "Compound").
void KFbxReadPropertyValue(KFbx& fbx, KFbxProperty& property, int code);
double KFbxReadPropertyNumber(KFbx& fbx);
bool KFbxPropertyHasLimits(int code);
bool KFbxPropertyHasNoValue(const KFbxDataType& type);
// The writing side: the value by its data-type code, and one limit in the value's own kind
// (integers for the integer codes, 64-bit for the 64-bit ones, doubles otherwise).
void KFbxWritePropertyValue(KFbx& fbx, const KFbxProperty& property, int code);
void KFbxWritePropertyLimit(KFbx& fbx, int code, double limit);
// Gives the object the values its class template (model) holds of its own: properties the
// object lacks are created under their parent when it has one; a value is copied when the
// data types agree and, with onlyInherited, only into a property that still inherits.
void KFbxApplyTemplate(KFbxObject& object, const KFbxObject& model, bool onlyInherited);
// The values of two properties of one data-type code are equal (kinds without a comparison
// count as different).
bool KFbx7SameValue(const KFbxProperty& a, const KFbxProperty& b);
// A warning of the FBX 7 reader or writer on the log, through the object's manager.
void KFbx7Warn(const KFbxObject& object, const char* id, const char* text);

}  // namespace QOR::Fbx
