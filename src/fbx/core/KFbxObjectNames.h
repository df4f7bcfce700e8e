// KFbxObjectNames: the names of an object as a record of their own: its initial name, its
// current name and its name space (and a fourth text the object core does not use). The
// renaming strategies work on such records and copy the result back into the objects.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxObjectNames {
public:
    KFbxObjectNames() = default;
    // A record of an object's name: initial and current name, no name space.
    explicit KFbxObjectNames(const char* name) : mInitialName(name), mName(name) {}

    KString GetInitialName() const { return mInitialName; }
    void SetInitialName(const char* name) { mInitialName = name; }
    KString GetCurrentName() const { return mName; }
    void SetCurrentName(const char* name) { mName = name; }
    KString GetNameSpace() const { return mNameSpace; }
    void SetNameSpace(const char* nameSpace) { mNameSpace = nameSpace; }

private:
    KString mUnused;
    KString mInitialName;
    KString mName;
    KString mNameSpace;
};

}  // namespace QOR::Fbx
