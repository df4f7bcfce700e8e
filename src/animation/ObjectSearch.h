// The name and ID searches over the objects a controller refers to (arrays, joints, goals):
// each object in order, skipping nulls; the single-result searches stop at the first hit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/Object.h"

namespace QOR::ObjectSearch {

template <class List> Object* ByName(const List& objects, const std::string& name) {
    for (Object* object : objects) {
        if (!object) continue;
        if (Object* found = object->GetObjectByName(name)) return found;
    }
    return nullptr;
}

template <class List>
void AllByName(const List& objects, const std::string& name, std::vector<Object*>& out) {
    for (Object* object : objects) {
        if (object) object->GetAllObjectsByName(name, out);
    }
}

template <class List> Object* ByID(const List& objects, uint32_t id) {
    for (Object* object : objects) {
        if (!object) continue;
        if (Object* found = object->GetObjectByID(id)) return found;
    }
    return nullptr;
}

}  // namespace QOR::ObjectSearch
