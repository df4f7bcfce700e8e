// KFbxPropertyIterator: a walk over every property of an object (compound children
// included), in the order of its property page; the handle is empty at the end.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxPropertyIterator {
public:
    explicit KFbxPropertyIterator(const KFbxObject* object) : mObject(object) {}

    void First() { mProperty = mObject ? mObject->GetFirstProperty() : KFbxProperty(); }
    void Next() {
        if (mObject && mProperty.IsValid()) mProperty = mObject->GetNextProperty(mProperty);
    }
    const KFbxProperty& Get() const { return mProperty; }

private:
    KFbxProperty mProperty;
    const KFbxObject* mObject;
};

}  // namespace QOR::Fbx
