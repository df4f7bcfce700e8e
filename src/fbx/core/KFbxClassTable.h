// The class table: one row per class of the toolkit, in registration order
// (KFbxClassTable.inc), and the static class id of every row. The id of a row is empty until
// the first SDK manager registers the class and again after the last one is gone; each
// class's objects report their row's id (its ClassId). A row whose class is not built yet
// stays empty: queries by its id find nothing and objects of it cannot be created.
#pragma once

#include "fbx/core/KFbxClassId.h"

namespace QOR::Fbx {

enum EFbxClass : int {
    eFbxClass_None = -1,
#define QOR_FBX_CLASS(Class, Parent, AllocatorOf, Type, SubType, Prefix) eFbxClass_##Class,
#include "fbx/core/KFbxClassTable.inc"
#undef QOR_FBX_CLASS
    eFbxClassCount
};

extern KFbxClassId gFbxClassIds[eFbxClassCount];

inline KFbxClassId& KFbxClassIdOf(EFbxClass row) { return gFbxClassIds[row]; }

struct KFbxClassRow {
    const char* mName;
    EFbxClass mParent;
    EFbxClass mAllocatorOf;
    const char* mFbxFileTypeName;
    const char* mFbxFileSubTypeName;
    const char* mObjectTypePrefix;
};

// The row of the table; rows run from 0 to eFbxClassCount - 1.
const KFbxClassRow& KFbxGetClassRow(EFbxClass row);
// Whether the class of a row is built and registered by KFbxSdkManager::RegisterAllClasses.
bool KFbxIsClassBuilt(EFbxClass row);
// The create function that makes objects of a row's class (the row's "allocator of"); NULL
// for an abstract class or one that is not built.
KFbxObjectAllocator KFbxGetClassAllocator(EFbxClass row);

}  // namespace QOR::Fbx
