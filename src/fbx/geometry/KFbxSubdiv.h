// KFbxSubdiv: a subdivision surface as a stack of meshes, one per level: the base mesh (level
// 0) and the finest mesh (the last level), with the current level, the scheme, the
// tessellation pattern and the display smoothness, which pass unread between files. The
// meshes are not owned.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxMesh;

class KFbxSubdiv : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSubdiv];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxSubdiv* Create(KFbxSdkManager* manager, const char* name);
    KFbxSubdiv(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

    // A subdivision surface with this one's geometry (the levels are not copied).
    KFbxSubdiv* CloneSubdiv(KFbxObject* container, int cloneType) const;
    KString GetTypeName() const override { return KString("Subdiv"); }
    EAttributeType GetAttributeType() const override { return eSUBDIV; }

    // levelCount entries (a negative count as 0), the new ones NULL; the base mesh is entry 0
    // and the finest the last entry (NULL without levels).
    void InitSubdivLevel(int levelCount, int scheme, int pattern);
    // Entry 0 (the last entry) and the base (finest) mesh become mesh; false without levels.
    bool SetBaseMesh(KFbxMesh* mesh);
    bool SetFinestMesh(KFbxMesh* mesh);
    KFbxMesh* GetBaseMesh() const { return mBaseMesh; }
    KFbxMesh* GetFinestMesh() const { return mFinestMesh; }
    // NULL outside the levels.
    KFbxMesh* GetMesh(int level) const;
    int GetLevelCount() const { return mLevelCount; }
    int GetScheme() const { return mScheme; }
    int GetTessPattern() const { return mPattern; }
    void SetCurrentLevel(int level) { mCurrentLevel = level; }
    int GetCurrentLevel() const { return mCurrentLevel; }
    void SetDisplaySmoothness(int smoothness) { mSmoothness = smoothness; }
    int GetDisplaySmoothness() const { return mSmoothness; }

private:
    KBaseArray<KFbxMesh*> mLevels;
    KFbxMesh* mBaseMesh = nullptr;
    KFbxMesh* mFinestMesh = nullptr;
    int mCurrentLevel = 0;
    int mLevelCount = 0;
    int mScheme = 0;
    int mPattern = 0;
    int mSmoothness = 0;
};

}  // namespace QOR::Fbx
