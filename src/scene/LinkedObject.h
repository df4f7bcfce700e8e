// Helpers of the records that hold further objects beside their base's (originals, patches,
// segments): resolving a link ID to an object of the field's type, and searching and
// registering a list of such objects.
#pragma once

#include <string>
#include <vector>

#include "object/Object.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "system/System.h"

namespace QOR {

// The loaded object under the next link ID when it has the type the field needs; an
// object of another type is logged and not kept.
template <class T>
T* ResolveLink(Stream& stream, StreamLink* link, const Object& owner, const char* field) {
    Object* object = stream.GetFromMap(stream.ReadLinkID(link));
    T* typed = DynamicCast<T>(object);
    if (object && !typed) {
        System::LogFunction("Stream::Load: %s: its %s %s has another type; none is kept\n",
                            owner.GetQualifiedName(QN_LOG).c_str(), field,
                            object->GetQualifiedName(QN_LOG).c_str());
    }
    return typed;
}

// The first match of the objects' own searches, in order (nulls skipped).
inline Object* FindByName(const std::vector<Object*>& objects, const std::string& name) {
    for (Object* object : objects) {
        if (!object) continue;
        if (Object* found = object->GetObjectByName(name)) return found;
    }
    return nullptr;
}

inline Object* FindByID(const std::vector<Object*>& objects, uint32_t id) {
    for (Object* object : objects) {
        if (!object) continue;
        if (Object* found = object->GetObjectByID(id)) return found;
    }
    return nullptr;
}

inline void FindAllByName(const std::vector<Object*>& objects, const std::string& name,
                          std::vector<Object*>& found) {
    for (Object* object : objects) {
        if (object) object->GetAllObjectsByName(name, found);
    }
}

inline void RegisterAll(const std::vector<Object*>& objects, Stream& stream) {
    for (Object* object : objects) {
        if (object) object->Register(stream);
    }
}

}  // namespace QOR
