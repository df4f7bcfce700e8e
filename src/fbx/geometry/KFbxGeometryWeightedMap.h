// KFbxGeometryWeightedMap: an object that owns one weighted mapping between the points of two
// geometries (a KFbxWeightTable: source points to destination points), which the FBX files
// carry between a geometry and its source.
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxWeightTable;

class KFbxGeometryWeightedMap : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxGeometryWeightedMap];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxGeometryWeightedMap* Create(KFbxSdkManager* manager, const char* name);
    KFbxGeometryWeightedMap(KFbxSdkManager* manager, const char* name);

    // Both types copy this map into the clone.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxGeometryWeightedMap* CloneAs(KFbxObject* container, int cloneType) const;
    // The object's copy, then the source's relations in a table of this map's own (same class
    // only).
    KFbxObject& Copy(const KFbxObject& source) override;

    // The table; NULL until one is set or copied.
    KFbxWeightTable* GetValues() const { return mValues; }
    // The map takes the table over; a table held before is freed.
    void SetValues(KFbxWeightTable* table);
    const KError& GetError() const { return mError; }

protected:
    ~KFbxGeometryWeightedMap() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    KFbxWeightTable* mValues = nullptr;
    KError mError;
};

}  // namespace QOR::Fbx
