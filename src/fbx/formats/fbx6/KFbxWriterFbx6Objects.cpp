// The smaller objects of FBX 6 files: the camera fields of the camera kinds, camera switchers
// and subdivision surfaces inside their blocks, and the objects of their own kind that hold
// little besides their properties: generic nodes, containers, selection nodes and sets,
// collections, caches, implementations, binding tables and operators, control-set plugs.
#include <vector>

#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/core/KFbxBindingTableBase.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbxDeformerReading.h"
#include "fbx/formats/fbx7/KFbxRigReading.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxCollection.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "fbx/scene/KFbxXRefManager.h"

namespace QOR::Fbx {

namespace {

// Bit passed to GetObjectFlags. SourcesOf filters by it, and WriteSmallObjects tests it by hand
// for generic nodes and control-set plugs, which it takes from the scene's own lists.
constexpr uint32_t NOT_WRITTEN = 1;
// Path of the option whose children IsSkipped walks. Each child holds the hierarchical name of a
// property as its string value.
const char* const SKIPPED_OPTION = "Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties";

// The document's sources of the class (exactly of it when asked) without object flag 1.
std::vector<KFbxObject*> SourcesOf(const KFbxDocument& document, const KFbxClassId& classId,
                                   bool exact = false) {
    std::vector<KFbxObject*> out;
    // An invalid class id gives an empty list, so the loops over the result simply do nothing.
    if (!classId.IsValid()) return out;
    const int count = document.RootProperty.GetSrcObjectCount(classId);
    for (int i = 0; i < count; ++i) {
        KFbxObject* object = document.RootProperty.GetSrcObject(classId, i);
        // With exact set, an object whose runtime class is not classId itself, such as one of a
        // derived class, drops out.
        if (object && !object->GetObjectFlags(NOT_WRITTEN) &&
            (!exact || object->GetRuntimeClassId() == classId))
            out.push_back(object);
    }
    return out;
}

// An invalid property leaves the whole field out instead of writing an empty or zero one.
void WriteVector(KFbx& file, const char* name, const KFbxProperty& property) {
    if (!property.IsValid()) return;
    file.FieldWriteBegin(name);
    file.FieldWriteDoubles(property.GetDouble3().mData, 3);
    file.FieldWriteEnd();
}

// True when a child of the skipped-properties option names the property.
bool IsSkipped(const KFbxIOSettings* settings, const KFbxProperty& property) {
    // Without settings the property stays invalid, and nothing counts as skipped.
    const KFbxProperty skipped = settings ? settings->GetProperty(SKIPPED_OPTION) : KFbxProperty();
    if (!skipped.IsValid() || !property.IsValid()) return false;
    // The full hierarchical name is compared, so a child that holds only the last part of a nested
    // property's name doesn't match.
    const KString name = property.GetHierarchicalName();
    for (KFbxProperty child = skipped.GetChild(); child.IsValid(); child = child.GetSibling())
        if (child.GetStringValue() == name) return true;
    return false;
}

}  // namespace

// ----- Inside the blocks of node attributes -----

void KFbxWriterFbx6::WriteCameraFields(const KFbxCamera& camera) {
    // Field and property names differ in places: "Up" is read from "UpVector", "LookAt" from
    // "InterestPosition" and "CameraOrthoZoom" from "OrthoZoom". Properties the camera lacks are
    // left out one by one.
    WriteVector(*mFile, "Position", camera.FindProperty("Position"));
    WriteVector(*mFile, "Up", camera.FindProperty("UpVector"));
    WriteVector(*mFile, "LookAt", camera.FindProperty("InterestPosition"));
    for (const char* name : {"ShowInfoOnMoving", "ShowAudio"}) {
        const KFbxProperty property = camera.FindProperty(name);
        if (property.IsValid()) mFile->FieldWriteIntNamed(name, property.GetBoolValue() ? 1 : 0);
    }
    WriteVector(*mFile, "AudioColor", camera.FindProperty("AudioColor"));
    if (const KFbxProperty zoom = camera.FindProperty("OrthoZoom"); zoom.IsValid())
        mFile->FieldWriteDoubleNamed("CameraOrthoZoom", zoom.GetDoubleValue());
}

// Returns false only when the precomputation file was to be embedded and that failed; the
// remaining fields are written either way.
bool KFbxWriterFbx6::WriteCameraStereo(KFbxCameraStereo& camera) {
    WriteTypeFlags(camera.GetNode());
    mFile->FieldWriteIntNamed("Version", 100);
    bool embedded = true;
    const KString precomp = camera.PrecompFileName.GetStringValue();
    // A camera without a precomputation file has nothing to embed.
    if (GetOption("EMBEDDED", false) && mFile->IsBinary() && !precomp.IsEmpty()) {
        mFile->FieldWriteBegin("PrecompFileContent");
        // The result is kept and not returned at once, because the field must still be closed and
        // the eye cameras written.
        embedded = mFile->FieldWriteEmbeddedFile(
            precomp.GetBuffer(), camera.RelativePrecompFileName.GetStringValue().GetBuffer());
        mFile->FieldWriteEnd();
    }
    // Left first, then right, both into the same open block with no field around either, so the
    // field names repeat and only the order tells the eyes apart. A side that isn't a KFbxCamera
    // is passed over.
    for (const KFbxObject* side : {camera.GetLeftCamera(), camera.GetRightCamera()})
        if (const KFbxCamera* eye = KFbxCast<KFbxCamera>(side)) WriteCameraFields(*eye);
    return embedded;
}

void KFbxWriterFbx6::WriteCameraSwitcher(const KFbxCameraSwitcher& switcher) {
    mFile->FieldWriteIntNamed("Version", 101);
    mFile->FieldWriteStringNamed("Name", "Model::Camera Switcher");
    mFile->FieldWriteIntNamed("CameraId", switcher.GetCameraIndex());
    mFile->FieldWriteIntNamed("CameraName", 100);
    // One string per camera, in index order, inside a single field.
    mFile->FieldWriteBegin("CameraIndexName");
    for (int i = 0; i < switcher.GetCameraNameCount(); ++i)
        mFile->FieldWriteString(switcher.GetCameraName(i));
    mFile->FieldWriteEnd();
}

void KFbxWriterFbx6::WriteSubdiv(const KFbxSubdiv& subdiv) {
    mFile->FieldWriteIntNamed("GeometryVersion", 100);
    mFile->FieldWriteIntNamed("LevelCount", subdiv.GetLevelCount());
    mFile->FieldWriteIntNamed("CurrentLevel", subdiv.GetCurrentLevel());
    mFile->FieldWriteIntNamed("Smoothness", subdiv.GetDisplaySmoothness());
}

// ----- Objects of their own -----

void KFbxWriterFbx6::ReportEmbeddingFailure(const KFbxObject& object) {
    // Records the failure twice, as the writer's error code and as a warning tied to the object.
    // It doesn't stop the writing; the loops in WriteSmallObjects go on with the next object.
    const std::string text =
        std::string("A file of \"") + object.GetName() + "\" could not be embedded.";
    mError.SetCodeAndMessage(eOutOfMemoryForEmbedding, text.c_str());
    KFbx7Warn(object, "Fbx6EmbeddingFailed", text.c_str());
}

// Leaves both the object's field and its block open so that the caller can add content. Each call
// must be matched by FieldWriteBlockEnd and then FieldWriteEnd, or later objects would end up
// nested in this one.
void KFbxWriterFbx6::WriteVersionedObject(KFbxObject& object, const char* fieldName,
                                          const char* versionField) {
    WriteObjectHeader(object, fieldName);
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteIntNamed(versionField, 100);
    WriteObjectPropertiesAndFlags(object);
}

bool KFbxWriterFbx6::WriteContainer(KFbxContainer& container) {
    WriteVersionedObject(container, "Container");
    // Content is written only for a binary file with embedding on. In a text file with EMBEDDED
    // set, the bracket is true and its negation false, yet...
    const bool embedded = !(GetOption("EMBEDDED", false) && mFile->IsBinary()) ||
                          KFbxWriteContainerContent(*mFile, container);
    // Reached on failure as well, so the block is closed before the result goes back.
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
    return embedded;
}

bool KFbxWriterFbx6::WriteBindingTable(KFbxBindingTableBase& table) {
    WriteObjectHeader(table, "BindingTable");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteIntNamed("Version", 100);
    // A table known only by its absolute description URL is written with the relative one
    // too, for this block only.
    KFbxProperty relative = table.FindProperty("DescRelativeURL");
    const KFbxProperty absolute = table.FindProperty("DescAbsoluteURL");
    // Both URL properties must exist, for the temporary relative URL as well as for embedding
    // further down.
    const bool urls = relative.IsValid() && absolute.IsValid();
    const bool madeRelative =
        urls && relative.GetStringValue().IsEmpty() && !absolute.GetStringValue().IsEmpty();
    if (madeRelative) {
        // Has to happen before the properties are written, since WriteObjectPropertiesAndFlags
        // takes the values from the table itself.
        const KString path =
            mFile->GetRelativeMediaPath(absolute.GetStringValue().GetBuffer()).GetBuffer();
        relative.Set(&path, eFbxKString);
    }
    WriteObjectPropertiesAndFlags(table);
    // Puts back the empty string that madeRelative required at the start, so the caller's table
    // doesn't keep the made-up path.
    if (madeRelative) {
        const KString empty;
        relative.Set(&empty, eFbxKString);
    }
    KFbxWriteBindingEntries(*mFile, table);
    bool embedded = true;
    const KFbxXRefManager* references = mManager ? mManager->GetXRefManager() : nullptr;
    // The null test of references comes before its use in the loop, and a manager that is missing
    // leads to the same result: no files are embedded and the method returns true. Listing either
    // URL property as skipped is enough to turn embedding off.
    if (GetOption("EMBEDDED", false) && mFile->IsBinary() && urls && references &&
        !IsSkipped(mIOSettings, relative) && !IsSkipped(mIOSettings, absolute)) {
        mFile->FieldWriteIntNamed("Version", 100);
        // The absolute property wins when it names at least one URL; otherwise the relative one is
        // used, in its restored state.
        const KFbxProperty& named = KFbxXRefManager::CountUrls(absolute) > 0
                                        ? absolute
                                        : static_cast<KFbxProperty&>(relative);
        for (int i = 0; i < KFbxXRefManager::CountUrls(named); ++i) {
            // Each URL gets a "File" block, even one that can't be resolved; that block then stays
            // empty.
            mFile->FieldWriteBegin("File");
            mFile->FieldWriteBlockBegin();
            KString resolved;
            // A file that cannot be found cannot be embedded either: that is a failure too.
            const bool found = references->ResolvePropertyUrl(named, i, resolved);
            // Once false, embedded stays false, so one missing file among several makes the whole
            // table report a failure.
            embedded = found && embedded;
            if (found) {
                mFile->FieldWriteStringNamed("Filename", resolved);
                mFile->FieldWriteStringNamed("RelativeFilename",
                                             mFile->GetRelativeMediaPath(resolved.GetBuffer()));
                mFile->FieldWriteBegin("Content");
                // The call stands to the left of && on purpose of order: with embedded first, a
                // failure on file 1 would short-circuit and file 2 would never be written.
                embedded =
                    mFile->FieldWriteEmbeddedFile(resolved.GetBuffer(), resolved.GetBuffer()) &&
                    embedded;
                mFile->FieldWriteEnd();
            }
            mFile->FieldWriteBlockEnd();
            mFile->FieldWriteEnd();
        }
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
    return embedded;
}

// Returns nothing, since no file is embedded here and so nothing can fail to embed.
void KFbxWriterFbx6::WriteBindingOperator(KFbxBindingTableBase& bindingOperator) {
    WriteVersionedObject(bindingOperator, "BindingOperator");
    KFbxWriteBindingEntries(*mFile, bindingOperator);
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

// The document must not be null, as it is dereferenced for the source lists. The order of the
// loops is the order of the objects in the file.
void KFbxWriterFbx6::WriteSmallObjects(KFbxDocument* document) {
    // Ends what WriteVersionedObject, or the header and block of a control-set plug, left open:
    // the block first, then the field.
    const auto close = [&] {
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    };
    // Null when the document isn't a scene. Generic nodes, containers and control-set plugs are
    // then left out, while the other kinds are still written.
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (scene) {
        for (int i = 0; i < scene->GetGenericNodeCount(); ++i)
            if (KFbxObject* node = scene->GetGenericNode(i);
                node && !node->GetObjectFlags(NOT_WRITTEN)) {
                WriteVersionedObject(*node, "GenericNode");
                close();
            }
        for (KFbxObject* object : SourcesOf(*document, KFbxContainer::ClassId))
            if (!WriteContainer(*static_cast<KFbxContainer*>(object)))
                ReportEmbeddingFailure(*object);
    }
    for (KFbxObject* object : SourcesOf(*document, KFbxSelectionNode::ClassId)) {
        // Here the version field bears the same name as the object's field, unlike the other
        // calls, which leave it to the default.
        WriteVersionedObject(*object, "SelectionNode", "SelectionNode");
        KFbxWriteSelectionNodeContent(*mFile, *static_cast<KFbxSelectionNode*>(object));
        close();
    }
    for (KFbxObject* object : SourcesOf(*document, KFbxSelectionSet::ClassId)) {
        WriteVersionedObject(*object, "Collection");
        KFbxWriteSelectionSetMembers(*mFile, *static_cast<KFbxSelectionSet*>(object));
        close();
    }
    // The exact match keeps out classes derived from KFbxCollection. Selection sets already go out
    // under the same "Collection" field in the loop above, together with their members.
    for (KFbxObject* object : SourcesOf(*document, KFbxCollection::ClassId, true)) {
        WriteVersionedObject(*object, "Collection");
        close();
    }
    for (KFbxObject* object : SourcesOf(*document, KFbxCache::ClassId)) {
        WriteVersionedObject(*object, "Cache");
        close();
    }
    // Follows the order ByReferenceDepth gives, not that of the document's source list.
    for (KFbxObject* object : ByReferenceDepth(document, KFbxImplementation::ClassId)) {
        WriteVersionedObject(*object, "Implementation");
        close();
    }
    for (KFbxObject* object : SourcesOf(*document, KFbxBindingTable::ClassId))
        if (!WriteBindingTable(*static_cast<KFbxBindingTableBase*>(object)))
            ReportEmbeddingFailure(*object);
    for (KFbxObject* object : SourcesOf(*document, KFbxBindingOperator::ClassId))
        WriteBindingOperator(*static_cast<KFbxBindingTableBase*>(object));
    // Leaves the whole method, so anything added below would also depend on the scene and on the
    // "Character" option, which counts as on when unset.
    if (!scene || !GetOption("Character", true)) return;
    for (int i = 0; i < scene->GetControlSetPlugCount(); ++i) {
        KFbxObject* plug = scene->GetControlSetPlug(i);
        if (!plug || plug->GetObjectFlags(NOT_WRITTEN)) continue;
        // The header is written by hand instead of through WriteVersionedObject, because a plug
        // has "Type" and "MultiLayer" before its properties and no version field.
        WriteObjectHeader(*plug, "ControlSetPlug");
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteStringNamed("Type", plug->GetTypeName());
        mFile->FieldWriteIntNamed("MultiLayer", 0);
        WriteObjectPropertiesAndFlags(*plug);
        close();
    }
}

}  // namespace QOR::Fbx
