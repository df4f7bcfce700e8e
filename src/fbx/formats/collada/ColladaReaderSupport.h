// What the files of the COLLADA reader share: element names and texts.
#pragma once

#include <libxml/tree.h>

#include <cstring>
#include <string>

#include "fbx/core/KString.h"

namespace QOR::Fbx::ColladaReading {

// An element of the name.
inline bool Named(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

inline std::string Text(const KString& text) {
    return std::string(text.GetBuffer(), text.GetLen());
}

}  // namespace QOR::Fbx::ColladaReading
