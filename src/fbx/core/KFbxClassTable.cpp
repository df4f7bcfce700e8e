/*
 * Holds the fixed data from which toolkit classes are registered, and the array of class ids,
 * which starts out empty. One table is expanded from the shared class list and indexed directly by
 * row number; the other pairs rows with create functions and is searched by row. A caller reads a
 * row for its names and relations, asks whether the class is built, and fetches an allocator by
 * row. The lookups change nothing and do not touch the ids, so they work the same before, during
 * and after registration.
 */
#include "fbx/core/KFbxClassTable.h"

#include "fbx/animation/KFbxAnimCurveKFCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvalClassic.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/animation/KFbxKFCurveFilter.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCachedEffect.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryWeightedMap.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxProceduralGeometry.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxUIImporter.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxEnvironment.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxImage.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxLodGroup.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxOpticalReference.h"
#include "fbx/scene/KFbxPreviewGenerator.h"
#include "fbx/scene/KFbxProcessor.h"
#include "fbx/scene/KFbxProcessorShaderDependency.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxUIDefinition.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

// The default constructor of KFbxClassId is constexpr, so these ids are empty from the start of
// the program, before any dynamic initialisation runs. Code in another static initialiser can
// therefore read an id and find it empty, not indeterminate. KFbxClassIdOf hands out references
// into this array, so assigning to an element changes what later readers of that row see, while
// handles copied earlier keep their old record pointer.
KFbxClassId gFbxClassIds[eFbxClassCount];

namespace {

// Expands the same list that makes the EFbxClass enumerators, in the same order, so element n
// describes the enumerator with value n. The class name is the list's spelling turned into a
// string, so the row eFbxClass_KfbxConstraintCustom is named "KfbxConstraintCustom", with its
// small b, although its C++ class is KFbxConstraintCustom. Parent and allocator columns are pasted
// into enumerator names, so a misspelt class there fails to compile, and None in either gives
// eFbxClass_None, which is -1.
constexpr KFbxClassRow ROWS[eFbxClassCount] = {
#define QOR_FBX_CLASS(Class, Parent, AllocatorOf, Type, SubType, Prefix) \
    {#Class, eFbxClass_##Parent, eFbxClass_##AllocatorOf, Type, SubType, Prefix},
#include "fbx/core/KFbxClassTable.inc"
#undef QOR_FBX_CLASS
};

// The rows whose classes are built, with the create function of those that have their own.
struct BuiltClass {
    // The key of the search. Entries are matched by this value and not by position, so their order
    // need not follow the class list.
    EFbxClass mRow;
    // Null means that the class is built but has no create function of its own, which differs from
    // having no entry at all. KFbxIsClassBuilt tells the two apart, whereas KFbxGetClassAllocator
    // returns NULL for both.
    KFbxObjectAllocator mCreate;
};

// Adding a class to the shared list is not enough to have it built: without an entry here it
// compiles, has a row and an id, and still counts as not built. An entry with a create function
// also needs the header of its class included above, because KFbxCreate is instantiated for that
// type. Where the entry is null, objects can come only from an allocator set by other means or
// from an ancestor's, found by the upward walk in KFbxClassId::Create.
const BuiltClass BUILT[] = {
    {eFbxClass_KFbxObject, &KFbxCreate<KFbxObject>},
    {eFbxClass_KFbxThumbnail, &KFbxCreate<KFbxThumbnail>},
    {eFbxClass_KFbxDocumentInfo, &KFbxCreate<KFbxDocumentInfo>},
    {eFbxClass_KFbxIOSettings, &KFbxCreate<KFbxIOSettings>},
    {eFbxClass_KFbxGlobalSettings, &KFbxCreate<KFbxGlobalSettings>},
    {eFbxClass_KFbxIO, &KFbxCreate<KFbxIO>},
    {eFbxClass_KFbxKFCurveFilter, &KFbxCreate<KFbxKFCurveFilter>},
    {eFbxClass_KFbxKFCurveFilterKeyReducer, &KFbxCreate<KFbxKFCurveFilterKeyReducer>},
    {eFbxClass_KFbxKFCurveFilterConstantKeyReducer,
     &KFbxCreate<KFbxKFCurveFilterConstantKeyReducer>},
    {eFbxClass_KFbxKFCurveFilterMatrixConverter, &KFbxCreate<KFbxKFCurveFilterMatrixConverter>},
    {eFbxClass_KFbxKFCurveFilterResample, &KFbxCreate<KFbxKFCurveFilterResample>},
    {eFbxClass_KFbxKFCurveFilterUnroll, &KFbxCreate<KFbxKFCurveFilterUnroll>},
    {eFbxClass_KFbxKFCurveFilterGimbleKiller, &KFbxCreate<KFbxKFCurveFilterGimbleKiller>},
    {eFbxClass_KFbxKFCurveFilterTSS, &KFbxCreate<KFbxKFCurveFilterTSS>},
    {eFbxClass_KFbxKFCurveFilterKeySync, &KFbxCreate<KFbxKFCurveFilterKeySync>},
    {eFbxClass_KFbxKFCurveFilterScale, &KFbxCreate<KFbxKFCurveFilterScale>},
    {eFbxClass_KFbxCollection, &KFbxCreate<KFbxCollection>},
    {eFbxClass_KFbxDocument, &KFbxCreate<KFbxDocument>},
    {eFbxClass_KFbxScene, &KFbxCreate<KFbxScene>},
    {eFbxClass_KFbxLibrary, &KFbxCreate<KFbxLibrary>},
    {eFbxClass_KFbxImporter, &KFbxCreate<KFbxImporter>},
    {eFbxClass_KFbxExporter, &KFbxCreate<KFbxExporter>},
    {eFbxClass_KFbxNode, &KFbxCreate<KFbxNode>},
    {eFbxClass_KFbxVideo, &KFbxCreate<KFbxVideo>},
    {eFbxClass_KFbxNodeAttribute, &KFbxCreate<KFbxNodeAttribute>},
    {eFbxClass_KFbxLodGroup, &KFbxCreate<KFbxLodGroup>},
    {eFbxClass_KFbxNull, &KFbxCreate<KFbxNull>},
    {eFbxClass_KFbxMarker, &KFbxCreate<KFbxMarker>},
    {eFbxClass_KFbxCamera, &KFbxCreate<KFbxCamera>},
    {eFbxClass_KFbxCameraStereo, &KFbxCreate<KFbxCameraStereo>},
    {eFbxClass_KFbxCameraSwitcher, &KFbxCreate<KFbxCameraSwitcher>},
    {eFbxClass_KFbxLight, &KFbxCreate<KFbxLight>},
    {eFbxClass_KFbxSkeleton, &KFbxCreate<KFbxSkeleton>},
    {eFbxClass_KFbxOpticalReference, &KFbxCreate<KFbxOpticalReference>},
    {eFbxClass_KFbxCache, &KFbxCreate<KFbxCache>},
    {eFbxClass_KFbxDeformer, &KFbxCreate<KFbxDeformer>},
    {eFbxClass_KFbxSubDeformer, &KFbxCreate<KFbxSubDeformer>},
    {eFbxClass_KFbxTexture, &KFbxCreate<KFbxTexture>},
    {eFbxClass_KFbxSurfaceMaterial, &KFbxCreate<KFbxSurfaceMaterial>},
    {eFbxClass_KFbxSkin, &KFbxCreate<KFbxSkin>},
    {eFbxClass_KFbxVertexCacheDeformer, &KFbxCreate<KFbxVertexCacheDeformer>},
    {eFbxClass_KFbxCluster, &KFbxCreate<KFbxCluster>},
    {eFbxClass_KFbxCachedEffect, &KFbxCreate<KFbxCachedEffect>},
    {eFbxClass_KFbxLayerContainer, &KFbxCreate<KFbxLayerContainer>},
    {eFbxClass_KFbxGeometryBase, &KFbxCreate<KFbxGeometryBase>},
    {eFbxClass_KFbxShape, &KFbxCreate<KFbxShape>},
    {eFbxClass_KFbxGeometry, &KFbxCreate<KFbxGeometry>},
    {eFbxClass_KFbxMesh, &KFbxCreate<KFbxMesh>},
    {eFbxClass_KFbxPatch, &KFbxCreate<KFbxPatch>},
    {eFbxClass_KFbxNurb, &KFbxCreate<KFbxNurb>},
    {eFbxClass_KFbxNurbsSurface, &KFbxCreate<KFbxNurbsSurface>},
    {eFbxClass_KFbxNurbsCurve, &KFbxCreate<KFbxNurbsCurve>},
    {eFbxClass_KFbxTrimNurbsSurface, &KFbxCreate<KFbxTrimNurbsSurface>},
    {eFbxClass_KFbxBoundary, &KFbxCreate<KFbxBoundary>},
    {eFbxClass_KFbxProceduralGeometry, &KFbxCreate<KFbxProceduralGeometry>},
    {eFbxClass_KFbxSubdiv, &KFbxCreate<KFbxSubdiv>},
    {eFbxClass_KFbxGeometryWeightedMap, &KFbxCreate<KFbxGeometryWeightedMap>},
    {eFbxClass_KFbxLayeredTexture, &KFbxCreate<KFbxLayeredTexture>},
    {eFbxClass_KFbxSurfaceLambert, &KFbxCreate<KFbxSurfaceLambert>},
    {eFbxClass_KFbxSurfacePhong, &KFbxCreate<KFbxSurfacePhong>},
    {eFbxClass_KFbxAnimStack, &KFbxCreate<KFbxAnimStack>},
    {eFbxClass_KFbxAnimLayer, &KFbxCreate<KFbxAnimLayer>},
    {eFbxClass_KFbxAnimCurveNode, &KFbxCreate<KFbxAnimCurveNode>},
    {eFbxClass_KFbxAnimCurveBase, nullptr},
    // KFbxAnimCurve takes KFbxAnimCurveKFCurve's allocator at registration.
    {eFbxClass_KFbxAnimCurve, nullptr},
    {eFbxClass_KFbxAnimCurveKFCurve, &KFbxCreate<KFbxAnimCurveKFCurve>},
    {eFbxClass_KFbxAnimEvaluator, nullptr},
    {eFbxClass_KFbxAnimEvalClassic, &KFbxCreate<KFbxAnimEvalClassic>},
    {eFbxClass_KFbxUIObject, nullptr},
    {eFbxClass_KFbxUIDefinition, &KFbxCreate<KFbxUIDefinition>},
    {eFbxClass_KFbxUIImporter, &KFbxCreate<KFbxUIImporter>},
    {eFbxClass_KFbxUIWidgetDefinition, &KFbxCreate<KFbxUIWidgetDefinition>},
    {eFbxClass_KFbxImageWidgetPreviewGenerator, nullptr},
    // The widget kinds are made by the widget definition's create function.
    {eFbxClass_KFbxUIWidgetAngle, nullptr},
    {eFbxClass_KFbxUIWidgetBoolean, nullptr},
    {eFbxClass_KFbxUIWidgetChooseList, nullptr},
    {eFbxClass_KFbxUIWidgetColor, nullptr},
    {eFbxClass_KFbxUIWidgetMappableColor, nullptr},
    {eFbxClass_KFbxUIWidgetDate, nullptr},
    {eFbxClass_KFbxUIWidgetFileReference, nullptr},
    {eFbxClass_KFbxUIWidgetFloat, nullptr},
    {eFbxClass_KFbxUIWidgetFloatMenu, nullptr},
    {eFbxClass_KFbxUIWidgetFloatMenuChoice, nullptr},
    {eFbxClass_KFbxUIWidgetMappableFloat, nullptr},
    {eFbxClass_KFbxUIWidgetStackPanel, nullptr},
    {eFbxClass_KFbxUIWidgetImageFileReference, nullptr},
    {eFbxClass_KFbxUIWidgetInteger, nullptr},
    {eFbxClass_KFbxUIWidgetIllustratedInteger, nullptr},
    {eFbxClass_KFbxUIWidgetName, nullptr},
    {eFbxClass_KFbxUIWidgetPercent, nullptr},
    {eFbxClass_KFbxUIWidgetSampleSize, nullptr},
    {eFbxClass_KFbxUIWidgetSize, nullptr},
    {eFbxClass_KFbxUIWidgetString, nullptr},
    {eFbxClass_KFbxUIWidgetTime, nullptr},
    {eFbxClass_KFbxUIWidgetChoice, nullptr},
    {eFbxClass_KFbxUIWidgetChoiceDetail, nullptr},
    {eFbxClass_KFbxUIWidgetDependency, nullptr},
    {eFbxClass_KFbxUIWidgetVector2, nullptr},
    {eFbxClass_KFbxUIWidgetVector3, nullptr},
    {eFbxClass_KFbxUIWidgetVector4, nullptr},
    {eFbxClass_KFbxUIWidgetReference, nullptr},
    {eFbxClass_KFbxUIWidgetButton, nullptr},
    {eFbxClass_KFbxUIWidgetLabel, nullptr},
    {eFbxClass_KFbxUIWidgetPresets, nullptr},
    {eFbxClass_KFbxUIWidgetStatistics, nullptr},
    {eFbxClass_KFbxUIWidgetUnits, nullptr},
    {eFbxClass_KFbxUIWidgetWarning, nullptr},
    {eFbxClass_KFbxUIWidgetFrameRate, nullptr},
    {eFbxClass_KFbxUIWidgetWeb, nullptr},
    {eFbxClass_KFbxUIWidgetTextLine, nullptr},
    {eFbxClass_KFbxUIWidgetAlias, nullptr},
    {eFbxClass_KFbxPreviewGenerator, nullptr},
    {eFbxClass_KFbxThumbnailGenerator, nullptr},
    {eFbxClass_KFbxObjectThumbnailGenerator, &KFbxCreate<KFbxObjectThumbnailGenerator>},
    {eFbxClass_KFbxEnvironment, &KFbxCreate<KFbxEnvironment>},
    {eFbxClass_KFbxSwatchScene, &KFbxCreate<KFbxSwatchScene>},
    {eFbxClass_KFbxExposureControl, &KFbxCreate<KFbxExposureControl>},
    {eFbxClass_KFbxCameraManipulator, &KFbxCreate<KFbxCameraManipulator>},
    {eFbxClass_KFbxBindingTableBase, nullptr},
    {eFbxClass_KFbxImplementation, &KFbxCreate<KFbxImplementation>},
    {eFbxClass_KFbxBindingTable, &KFbxCreate<KFbxBindingTable>},
    {eFbxClass_KFbxBindingOperator, &KFbxCreate<KFbxBindingOperator>},
    {eFbxClass_KFbxContainer, &KFbxCreate<KFbxContainer>},
    {eFbxClass_KFbxContainerTemplate, &KFbxCreate<KFbxContainerTemplate>},
    {eFbxClass_KFbxGenericNode, &KFbxCreate<KFbxGenericNode>},
    {eFbxClass_KFbxObjectMetaData, &KFbxCreate<KFbxObjectMetaData>},
    {eFbxClass_KFbxSelectionNode, &KFbxCreate<KFbxSelectionNode>},
    {eFbxClass_KFbxSelectionSet, &KFbxCreate<KFbxSelectionSet>},
    {eFbxClass_KFbxCollectionExclusive, &KFbxCreate<KFbxCollectionExclusive>},
    {eFbxClass_KFbxDisplayLayer, &KFbxCreate<KFbxDisplayLayer>},
    {eFbxClass_KFbxReference, &KFbxCreate<KFbxReference>},
    {eFbxClass_KFbxImage, &KFbxCreate<KFbxImage>},
    {eFbxClass_KFbxRawImage, &KFbxCreate<KFbxRawImage>},
    {eFbxClass_KFbxTiledImage, &KFbxCreate<KFbxTiledImage>},
    {eFbxClass_KFbxProcessor, &KFbxCreate<KFbxProcessor>},
    {eFbxClass_KFbxProcessorXRefCopy, &KFbxCreate<KFbxProcessorXRefCopy>},
    {eFbxClass_KFbxProcessorXRefCopyUserLibrary, &KFbxCreate<KFbxProcessorXRefCopyUserLibrary>},
    {eFbxClass_KFbxProcessorShaderDependency, &KFbxCreate<KFbxProcessorShaderDependency>},
    {eFbxClass_KFbxImageProcess, nullptr},
    {eFbxClass_KFbxPose, &KFbxCreate<KFbxPose>},
    {eFbxClass_KFbxControlSetPlug, &KFbxCreate<KFbxControlSetPlug>},
    {eFbxClass_KFbxCharacterPose, &KFbxCreate<KFbxCharacterPose>},
    {eFbxClass_KFbxConstraint, &KFbxCreate<KFbxConstraint>},
    {eFbxClass_KFbxConstraintAim, &KFbxCreate<KFbxConstraintAim>},
    {eFbxClass_KFbxConstraintParent, &KFbxCreate<KFbxConstraintParent>},
    {eFbxClass_KFbxConstraintPosition, &KFbxCreate<KFbxConstraintPosition>},
    {eFbxClass_KFbxConstraintRotation, &KFbxCreate<KFbxConstraintRotation>},
    {eFbxClass_KFbxConstraintScale, &KFbxCreate<KFbxConstraintScale>},
    {eFbxClass_KFbxCharacter, &KFbxCreate<KFbxCharacter>},
    {eFbxClass_KFbxConstraintSingleChainIK, &KFbxCreate<KFbxConstraintSingleChainIK>},
    {eFbxClass_KfbxConstraintCustom, &KFbxCreate<KFbxConstraintCustom>},
};

// A linear search from the front, so if a row were entered twice the first entry would win. The
// pointer returned leads into the static table and stays valid for the whole run; callers must
// test it for null before reading the create function.
const BuiltClass* FindBuilt(EFbxClass row) {
    for (const BuiltClass& built : BUILT)
        if (built.mRow == row) return &built;
    // Reached for rows without an entry, and for eFbxClass_None as well, since no entry uses it.
    return nullptr;
}

}  // namespace

// Indexes without a range check. A parent or allocator column may hold eFbxClass_None, so test for
// that value before passing a column back in here to climb the table: -1 would read in front of
// the array. The reference is to static data and can be kept.
const KFbxClassRow& KFbxGetClassRow(EFbxClass row) { return ROWS[row]; }

// Depends on the entry alone, not on its create function or on whether a manager has registered
// the class yet. For eFbxClass_KFbxUIWidgetAngle it is true although that entry's create function
// is null.
bool KFbxIsClassBuilt(EFbxClass row) { return FindBuilt(row) != nullptr; }

// Looks up exactly the row it is given and does not follow that row's mAllocatorOf. For a class
// that borrows its allocator, pass the row named in that column: eFbxClass_KFbxAnimCurve itself
// gives NULL, while eFbxClass_KFbxAnimCurveKFCurve gives the function that makes the curve
// objects.
KFbxObjectAllocator KFbxGetClassAllocator(EFbxClass row) {
    // Lets a caller pass an allocator column straight in, even when it holds None. The search
    // would also end in NULL; this only spares the scan.
    if (row == eFbxClass_None) return nullptr;
    const BuiltClass* built = FindBuilt(row);
    // NULL here has two meanings, no entry or an entry without a create function; a caller that
    // must know which asks KFbxIsClassBuilt.
    return built ? built->mCreate : nullptr;
}

}  // namespace QOR::Fbx
