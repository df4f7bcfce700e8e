/*
 * Keeps one heap-allocated weight table tied to the lifetime of an SDK object. SetValues and Copy
 * decide which table is held, and both Destruct and the destructor release it. Creation and
 * cloning are handed to the shared object helpers.
 */
#include "fbx/geometry/KFbxGeometryWeightedMap.h"

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/geometry/KFbxWeightTable.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxGeometryWeightedMap::KFbxGeometryWeightedMap(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name),
      mError(KFbxErrorTables::GenericError.mTexts, KFbxErrorTables::GenericError.mSize) {}

KFbxGeometryWeightedMap::~KFbxGeometryWeightedMap() { KFbxDelete(mValues); }

KFbxGeometryWeightedMap* KFbxGeometryWeightedMap::Create(KFbxSdkManager* manager,
                                                         const char* name) {
    return KFbxCreateOf<KFbxGeometryWeightedMap>(manager, name);
}

KFbxObject* KFbxGeometryWeightedMap::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneCopyAfterReference);
}

KFbxGeometryWeightedMap* KFbxGeometryWeightedMap::CloneAs(KFbxObject* container,
                                                          int cloneType) const {
    return KFbxCloneAs<KFbxGeometryWeightedMap>(this, container, cloneType);
}

void KFbxGeometryWeightedMap::Destruct(bool recursive, bool dependents) {
    KFbxDelete(mValues);
    // The destructor deletes mValues as well, so the pointer has to be null by then or the table
    // would be freed twice.
    mValues = nullptr;
    KFbxObject::Destruct(recursive, dependents);
}

void KFbxGeometryWeightedMap::SetValues(KFbxWeightTable* table) {
    // Without this test, setting the table already held would free it and then store the dangling
    // pointer.
    if (table == mValues) return;
    KFbxDelete(mValues);
    mValues = table;
}

KFbxObject& KFbxGeometryWeightedMap::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    KFbxObject::Copy(source);
    const auto& other = static_cast<const KFbxGeometryWeightedMap&>(source);
    if (!other.mValues) {
        SetValues(nullptr);
        return *this;
    }
    // A table already held is refilled in place, so a pointer obtained from GetValues stays valid
    // when the source has a table.
    if (!mValues) mValues = KFbxNew<KFbxWeightTable>();
    if (mValues) mValues->CopyFrom(*other.mValues);
    return *this;
}

}  // namespace QOR::Fbx
