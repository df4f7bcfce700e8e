// What the scene-wide renamings share: the classes whose objects they rename, in order, the
// walk over a scene's objects of one class (the count read again after every object), and
// the removal of a case mark ("_ncl2_" with its letter sets).
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

constexpr EFbxClass KFBX_RENAMED_CLASSES[] = {
    eFbxClass_KFbxNode,           eFbxClass_KFbxNodeAttribute,   eFbxClass_KFbxPose,
    eFbxClass_KFbxGlobalSettings, eFbxClass_KFbxSurfaceMaterial, eFbxClass_KFbxTexture,
    eFbxClass_KFbxVideo,          eFbxClass_KFbxDeformer,        eFbxClass_KFbxSubDeformer,
    eFbxClass_KFbxConstraint};

template <typename F> void KFbxForEachRenamedObject(KFbxObject& scene, EFbxClass row, F&& visit) {
    const KFbxClassId& classId = KFbxClassIdOf(row);
    if (!classId.IsValid()) return;
    for (int i = 0; i < scene.RootProperty.GetSrcObjectCount(classId); ++i)
        if (KFbxObject* object = scene.RootProperty.GetSrcObject(classId, i)) visit(object);
}

// The letters that the mark's "ul" set names become lower case, those of its "lu" set upper
// case, and the name ends before the mark; false (nothing changed) without a mark.
bool KFbxRestoreCaseMark(KString& name);

}  // namespace QOR::Fbx
