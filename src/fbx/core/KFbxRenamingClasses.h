// What the scene-wide renamings share: the classes whose objects they rename, in order, the
// scene's objects of each of those classes, and the removal of a case mark ("_ncl2_" with its
// letter sets).
#pragma once

#include <array>
#include <iterator>
#include <vector>

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

constexpr EFbxClass KFBX_RENAMED_CLASSES[] = {
    eFbxClass_KFbxNode,           eFbxClass_KFbxNodeAttribute,   eFbxClass_KFbxPose,
    eFbxClass_KFbxGlobalSettings, eFbxClass_KFbxSurfaceMaterial, eFbxClass_KFbxTexture,
    eFbxClass_KFbxVideo,          eFbxClass_KFbxDeformer,        eFbxClass_KFbxSubDeformer,
    eFbxClass_KFbxConstraint};

// The scene's objects of each class of KFBX_RENAMED_CLASSES, a row per class in that order,
// each row in the order of the scene's connections as the class's own view lists them. One
// walk over the scene's sources sorts them; no view is built per class. An object of two of
// the classes is in both rows.
using KFbxRenamedObjects = std::array<std::vector<KFbxObject*>, std::size(KFBX_RENAMED_CLASSES)>;
void KFbxCollectRenamedObjects(const KFbxObject& scene, KFbxRenamedObjects& rows);

// The letters that the mark's "ul" set names become lower case, those of its "lu" set upper
// case, and the name ends before the mark; false (nothing changed) without a mark.
bool KFbxRestoreCaseMark(KString& name);

}  // namespace QOR::Fbx
