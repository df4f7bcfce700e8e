// Resolving a link ID of a record in the link pass: the loaded object under the next link
// ID when it has the type the field needs; an object of another type is logged and not kept.
#pragma once

#include "object/Object.h"
#include "object/Stream.h"
#include "system/System.h"

namespace QOR {

template <class T>
T* ResolveLink(Stream& stream, StreamLink* link, const Object& owner, const char* field) {
    Object* object = stream.GetFromMap(stream.ReadLinkID(link));
    T* typed = DynamicCast<T>(object);
    if (object && !typed) {
        System::LogFunction("Stream::Load: %s: its %s %s has another type; none is kept\n",
                            owner.GetQualifiedName(14).c_str(), field,
                            object->GetQualifiedName(14).c_str());
    }
    return typed;
}

}  // namespace QOR
