// KTypeWriteReferences: the reference names that one FBX 7 write gives to the objects that
// other objects of the written documents are instances of ("Reference_1" ...). An object
// record whose model has a name here carries "ReferenceTo" and that name.
#pragma once

#include <utility>
#include <vector>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxObject;

class KTypeWriteReferences {
public:
    void Add(const KFbxObject* object, const KString& name) { mEntries.emplace_back(object, name); }
    // The name of the object's first entry; false when it has none.
    bool GetReferenceName(const KFbxObject* object, KString& name) const {
        for (const auto& [entry, entryName] : mEntries)
            if (entry == object) {
                name = entryName;
                return true;
            }
        return false;
    }
    int GetCount() const { return int(mEntries.size()); }
    void Clear() { mEntries.clear(); }

private:
    std::vector<std::pair<const KFbxObject*, KString>> mEntries;
};

}  // namespace QOR::Fbx
