/*
 * Ends an object's life while it is still whole, then returns its memory block.
 */
#include "fbx/core/KFbxPlug.h"

#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxSdkManager.h"

namespace QOR::Fbx {

void KFbxPlug::Destroy(bool recursive, bool dependents) {
    if (KFbxSdkManager* manager = GetSdkManager()) manager->UnregisterObject(this);
    Destruct(recursive, dependents);
    // Taken before the destructor runs, since only a live object can give the address of its
    // complete block.
    void* block = dynamic_cast<void*>(this);
    this->~KFbxPlug();
    KFbxFree(block);
}

}  // namespace QOR::Fbx
