#include "fbx/core/KFbxClassTable.h"

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

KFbxClassId gFbxClassIds[eFbxClassCount];

namespace {

constexpr KFbxClassRow ROWS[eFbxClassCount] = {
#define QOR_FBX_CLASS(Class, Parent, AllocatorOf, Type, SubType, Prefix) \
    {#Class, eFbxClass_##Parent, eFbxClass_##AllocatorOf, Type, SubType, Prefix},
#include "fbx/core/KFbxClassTable.inc"
#undef QOR_FBX_CLASS
};

// The rows whose classes are built, with the create function of those that have their own.
struct BuiltClass {
    EFbxClass mRow;
    KFbxObjectAllocator mCreate;
};

const BuiltClass BUILT[] = {
    {eFbxClass_KFbxObject, &KFbxCreate<KFbxObject>},
    {eFbxClass_KFbxIOSettings, &KFbxCreate<KFbxIOSettings>},
    {eFbxClass_KFbxAnimCurveBase, nullptr},
    {eFbxClass_KFbxUIObject, nullptr},
    {eFbxClass_KFbxBindingTableBase, nullptr},
    {eFbxClass_KFbxImageProcess, nullptr},
};

const BuiltClass* FindBuilt(EFbxClass row) {
    for (const BuiltClass& built : BUILT)
        if (built.mRow == row) return &built;
    return nullptr;
}

}  // namespace

const KFbxClassRow& KFbxGetClassRow(EFbxClass row) { return ROWS[row]; }

bool KFbxIsClassBuilt(EFbxClass row) { return FindBuilt(row) != nullptr; }

KFbxObjectAllocator KFbxGetClassAllocator(EFbxClass row) {
    if (row == eFbxClass_None) return nullptr;
    const BuiltClass* built = FindBuilt(row);
    return built ? built->mCreate : nullptr;
}

}  // namespace QOR::Fbx
