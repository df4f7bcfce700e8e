// SceneKind: what the scene classes that add little or nothing to their base share: a clone
// made as a new object of the class and filled by the class's CloneData, and a dump titled
// with the type and object name over the base's dump.
#pragma once

#include <memory>
#include <string>

#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "object/StringTree.h"

namespace QOR {

template <class T> void CloneAsNew(const T& source, ObjectPointer<Object>& clone, CloneMap* map) {
    ObjectPointer<T> copy = new T;
    source.CloneData(copy, map);
    clone = copy.Get();
}

inline std::unique_ptr<StringTree> DumpOver(const RuntimeType& type, const std::string& name,
                                            std::unique_ptr<StringTree> base) {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(type, name.c_str()));
    tree->AppendChild(std::move(base));
    return tree;
}

}  // namespace QOR
