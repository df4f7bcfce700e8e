// Small helpers of the FBX 5 writer's block groups: property values by name, the open-field
// pairs and the dashed comment lines.
#pragma once

#include <functional>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxNew.h"

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"

namespace QOR::Fbx::Fbx5Write {

inline const char* const DASHES = "----------------------------------------------------";

// The named property's value, or fallback when the object has no such property.
inline double Number(const KFbxObject& object, const char* name, double fallback = 0.0) {
    const KFbxProperty property = object.FindProperty(name);
    return property.IsValid() ? property.GetDoubleValue() : fallback;
}
inline int Integer(const KFbxObject& object, const char* name, int fallback = 0) {
    const KFbxProperty property = object.FindProperty(name);
    return property.IsValid() ? property.GetIntValue() : fallback;
}
inline bool Flag(const KFbxObject& object, const char* name, bool fallback = false) {
    const KFbxProperty property = object.FindProperty(name);
    return property.IsValid() ? property.GetBoolValue() : fallback;
}
inline void Vector(const KFbxObject& object, const char* name, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    const KFbxProperty property = object.FindProperty(name);
    if (!property.IsValid()) return;
    const KFbxDouble3 value = property.GetDouble3();
    for (int k = 0; k < 3; ++k) out[k] = value.mData[k];
}
inline void WriteVector(KFbx& file, const char* field, const KFbxObject& object, const char* name) {
    double values[3];
    Vector(object, name, values);
    file.FieldWrite3DoublesNamed(field, values);
}

// A field with the value (when given) and a block that body fills.
inline void Block(KFbx& file, const char* name, const char* value,
                  const std::function<void()>& body) {
    file.FieldWriteBegin(name);
    if (value) file.FieldWriteString(value);
    file.FieldWriteBlockBegin();
    body();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// The names of the document's animation stacks, in order.
inline std::vector<KString> AnimStackNames(const KFbxDocument& document) {
    KBaseArray<KString*> names;
    document.FillAnimStackNameArray(names);
    std::vector<KString> out;
    for (int i = 0; i < names.GetCount(); ++i) {
        if (names[i]) out.push_back(*names[i]);
        KFbxDelete(names[i]);
    }
    return out;
}

// A field of two integers.
inline void WriteIntPair(KFbx& file, const char* name, int a, int b) {
    file.FieldWriteBegin(name);
    file.FieldWriteInt(a);
    file.FieldWriteInt(b);
    file.FieldWriteEnd();
}

// The three comment lines that open a section of an ASCII file.
inline void Banner(KFbx& file, const char* title) {
    file.WriteComment(title);
    file.WriteComment(DASHES);
    file.WriteComment("");
}

}  // namespace QOR::Fbx::Fbx5Write
