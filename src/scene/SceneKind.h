// SceneKind: what the scene classes that add little or nothing to their base share: a clone
// made as a new object of the class and filled by the class's CloneData (or as a copy
// through a memory stream that then takes the source's CloneData), a dump titled
// with the type and object name over the base's dump, and the index buffer of the kinds
// that draw their vertices in order.
#pragma once

#include <memory>
#include <string>

#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "object/StringTree.h"

namespace QOR {

class IndexBuffer;

// An index buffer of `slots` indices running through the n vertices in order and around
// again (slot k holds k mod n; 0 when n is 0): the points of a point set, the line of a
// polyline and its closing index.
ObjectPointer<IndexBuffer> MakeLoopIndices(int n, int slots);

template <class T> void CloneAsNew(const T& source, ObjectPointer<Object>& clone, CloneMap* map) {
    ObjectPointer<T> copy = new T;
    source.CloneData(copy, map);
    clone = copy.Get();
}

// A copy through a memory stream with unique names (its own copies of everything the
// record links), then the source's CloneData on it.
template <class T> void CloneByCopy(const T& source, ObjectPointer<Object>& clone, CloneMap* map) {
    Object::Copy(&source, clone, true);
    if (clone) source.CloneData(clone, map);
}

inline std::unique_ptr<StringTree> DumpOver(const RuntimeType& type, const std::string& name,
                                            std::unique_ptr<StringTree> base) {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(type, name.c_str()));
    tree->AppendChild(std::move(base));
    return tree;
}

}  // namespace QOR
