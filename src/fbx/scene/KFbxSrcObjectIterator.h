// KFbxSrcObjectIterator: a walk over the sources of a class of an object's root property, in
// connection order. The count is taken when the iterator is made: sources connected later are
// not visited.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxSrcObjectIterator {
public:
    KFbxSrcObjectIterator(const KFbxObject* object, const KFbxClassId& classId)
        : mRoot(object ? object->RootProperty : KFbxProperty()),
          mClassId(classId),
          mCount(mRoot.GetSrcObjectCount(classId)) {}

    // The next source; NULL at the end.
    KFbxObject* GetNext() {
        return ++mIndex < mCount ? mRoot.GetSrcObject(mClassId, mIndex) : nullptr;
    }
    int GetCount() const { return mCount; }

private:
    KFbxProperty mRoot;
    KFbxClassId mClassId;
    int mCount;
    int mIndex = -1;
};

}  // namespace QOR::Fbx
