/*
 * Writes a document as an FBX 6 field file. Write prepares the scene by setting flags, giving
 * names to nameless objects and hiding properties that the target version lacks, then has
 * WriteDocument write the sections, and afterwards gives flags and names back. WriteDocument first
 * moves the members of sub-documents into the top document and returns them at the end, so those
 * two changes are nested and must be undone in reverse order. The sections share mFile, and after
 * most of them CheckFile decides whether the next is written.
 */
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"

#include <cstring>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxRenamingStrategyBase.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCachedEffect.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

constexpr int FILE_VERSION = 6100;
const char* const OPTION_PREFIX = "Export|AdvOptGrp|Fbx|";

// The numbers are compared with 200900 and 201000 further down. The first two are far smaller than
// the rest and so still count as older.
const struct {
    const char* mTag;
    int mNumber;
} VERSION_TAGS[] = {{"FBX200508_MB70", 2005}, {"FBX60_MB60", 60},    {"FBX200602_MB75", 200602},
                    {"FBX200608", 200608},    {"FBX200611", 200611}, {"FBX200900", 200900},
                    {"FBX201000", 201000}};

// The sources of a kind of an object, in order.
template <typename F> void ForEachSource(const KFbxObject& owner, const KFbxClassId& classId, F f) {
    // The count is taken once, before the loop, so the callback must not add or remove sources of
    // the owner. Callers that need to do so collect the objects first.
    const int count = owner.RootProperty.GetSrcObjectCount(classId);
    for (int i = 0; i < count; ++i)
        if (KFbxObject* object = owner.RootProperty.GetSrcObject(classId, i)) f(*object);
}

// Renaming changes names of every object the files name; the names are noted to give them
// back after the write.
void NoteNames(KFbxScene& scene, std::vector<std::pair<KFbxObject*, KString>>& names) {
    // The scene is noted apart because it is not among its own sources. This has to run before the
    // first name is changed.
    const int count = scene.RootProperty.GetSrcObjectCountAny();
    names.emplace_back(&scene, scene.GetNameAsString());
    for (int i = 0; i < count; ++i)
        if (KFbxObject* object = scene.RootProperty.GetSrcObjectAny(i))
            names.emplace_back(object, object->GetNameAsString());
}

}  // namespace

// ----- Layer-element names -----

const char* KFbxWriterFbx6::MappingModeName(int code) {
    // The three name functions forward to the layer-element classes, so the words in the file come
    // from the tables there.
    return KFbxLayerElement::GetMappingModeName(code);
}

const char* KFbxWriterFbx6::ReferenceModeName(int code) {
    return KFbxLayerElement::GetReferenceModeName(code);
}

const char* KFbxWriterFbx6::BlendModeName(int code) {
    return KFbxLayerElementTexture::GetBlendModeName(code);
}

// ----- Construction and files -----

KFbxWriterFbx6::KFbxWriterFbx6(KFbxSdkManager* manager, KFbxExporter* exporter, int mode,
                               int formatId)
    : KFbxWriter(manager, formatId), mOwner(exporter), mFileMode(mode) {
    // Without an exporter no settings are set here, and GetOption then answers with its defaults.
    SetMode(mode);
    if (exporter) SetIOSettings(exporter->GetIOSettings());
}

// Closes a file that is still open, so a writer dropped halfway does not leave it so.
KFbxWriterFbx6::~KFbxWriterFbx6() {
    if (mFile) FileClose();
    delete mObjectHierarchy;
    delete mWriteReferences;
}

// Tags must match exactly, and 0 stands for any other. "FBX200900v7" also gives 0, so
// PreprocessScene hides no properties for it.
int KFbxWriterFbx6::GetVersionNumber(const KString& tag) {
    for (const auto& entry : VERSION_TAGS)
        if (tag == entry.mTag) return entry.mNumber;
    return 0;
}

// Takes the name without the common prefix: "Animation" asks for "Export|AdvOptGrp|Fbx|Animation".
// A missing settings object gives the default.
bool KFbxWriterFbx6::GetOption(const char* name, bool defaultValue) const {
    const KFbxIOSettings* settings = mIOSettings;
    return settings
               ? settings->GetBoolProp((KString(OPTION_PREFIX) + name).GetBuffer(), defaultValue)
               : defaultValue;
}

KString KFbxWriterFbx6::GetStringOption(const char* name) const {
    return mIOSettings ? mIOSettings->GetStringProp((KString(OPTION_PREFIX) + name).GetBuffer(), "")
                       : KString();
}

bool KFbxWriterFbx6::FileCreate(const char* fileName) {
    return CreateFieldFile(mFile, mOwner, FILE_VERSION, false, fileName, mFileMode);
}

bool KFbxWriterFbx6::FileClose() { return CloseFieldFile(mFile); }

void KFbxWriterFbx6::WritePluginObject(KFbxObject* parameters) {
    if (parameters && mFile) WriteObjectPropertiesAndFlags(*parameters);
}

// ----- The outer write -----

bool KFbxWriterFbx6::Write(KFbxDocument* document) {
    if (!document) {
        mError.SetCode(eInvalidDocumentHandle);
        return false;
    }
    // Numbers are written with a decimal point whatever the locale: the field file does not
    // use the locale, so nothing is switched here.
    mScene = KFbxCast<KFbxScene>(document);
    // Both modes follow from this one tag and are set anew by each write, so nothing carries over
    // from the one before.
    mTemplateMode = mProperties70 = mExportVersionTag == "FBX200900v7";
    // Remembered so that an error left from earlier does not fail this write; only a change to
    // another code does.
    const int errorBefore = GetLastErrorID();
    document->Emit(KFbxEventPreExport(document));
    if (mScene) {
        PreprocessScene(mScene);
        NotifyPreExport(mScene);
    }
    // The result is kept rather than returned at once, because names and flags have to be given
    // back after a failed write too.
    bool result = WriteDocument(document, nullptr);
    if (mScene) {
        NotifyPostExport(mScene);
        PostprocessScene(mScene);
    }
    document->Emit(KFbxEventPostExport(document));
    if (GetLastErrorID() != errorBefore && GetLastErrorID() != -1) result = false;
    mScene = nullptr;
    return result;
}

// The field file collects its errors, so one check after a section covers all its fields. An
// identifier of -1 means no error. Whatever the file reports is passed on under the one code for a
// full disk, with the file's own message.
bool KFbxWriterFbx6::CheckFile() {
    if (!mFile || mFile->GetLastErrorID() == -1) return true;
    mError.SetCodeAndMessage(eOutOfDiskSpace, mFile->GetLastErrorString());
    return false;
}

void KFbxWriterFbx6::WriteBanner(const char* title) {
    mFile->WriteComment("");
    mFile->WriteComment(title);
    mFile->WriteComment("------------------------------------------------------------------");
    mFile->WriteComment("");
}

// Writes into the given file, or into the writer's own if none is given. After the flattening
// there is no early return: steps are skipped through ok, so that RestoreDocuments is reached on
// each path.
bool KFbxWriterFbx6::WriteDocument(KFbxDocument* document, KFbx* file) {
    if (!document) {
        mError.SetCode(eInvalidDocumentHandle);
        return false;
    }
    // Write has set the scene already. When this is called on its own the scene comes from the
    // document, and the old value returns at the end.
    KFbxScene* const savedScene = mScene;
    if (!mScene) mScene = KFbxCast<KFbxScene>(document);
    delete mObjectHierarchy;
    mObjectHierarchy = new Fbx6TypeObjectHierarchy;
    // Comes before references and definitions are collected, so that objects of sub-documents
    // count as members of this document.
    FlattenDocuments(document, *mObjectHierarchy, true);
    KFbx* const ownFile = mFile;
    bool ok = true;
    if (file) {
        mFile = file;
    } else if (!mFile) {
        mError.SetCode(eFileNotCreated);
        ok = false;
    }
    if (KFbxScene* scene = KFbxCast<KFbxScene>(document)) {
        // Layer elements name the materials and textures connected to their node.
        scene->ConnectMaterialsToNodes();
        scene->ConnectTexturesToNodes();
    }
    mWritten.clear();
    if (ok) ok = WriteDocumentDescription(document);
    delete mWriteReferences;
    mWriteReferences = new Fbx6TypeWriteReferences;
    if (ok) ok = WriteReferences(document, *mWriteReferences);
    Fbx6TypeDefinition definitions;
    if (ok) {
        // The total of the definitions is the scale for the progress. Generic types are marked
        // between collecting and writing, as the definitions are written from the same table that
        // the objects section uses later.
        CollectDefinitions(document, definitions);
        if (mProgress) mProgress->SetTotal(float(definitions.GetTotal()));
        MarkGenericTypes(definitions);
        WriteDefinitions(document, definitions);
        ok = CheckFile();
    }
    if (ok) {
        WriteObjectsSection(document, definitions);
        ok = CheckFile();
    }
    if (ok) {
        WritePassword();
        ok = CheckFile();
    }
    if (ok) {
        WriteConnectionsSection(document);
        ok = CheckFile();
    }
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (ok && scene && GetOption("Animation", true)) {
        // A take without its stack or layer ends the section (closed) and is logged; the
        // rest of the file is written as usual.
        if (!WriteTakes(scene))
            KFbx7Warn(*scene, "Fbx6TakeWithoutLayer",
                      "A take has no animation stack or layer: it and the takes after it are "
                      "left out.");
        ok = CheckFile();
    }
    if (ok && scene && GetOption("Global_Settings", true)) {
        WriteVersion5(scene);
        ok = CheckFile();
    }
    // A file handed in stays open and gets no summary, and only the member is put back. The
    // writer's own file has its section closed before the summary is written.
    if (file) {
        mFile = ownFile;
    } else if (mFile) {
        mFile->ProjectCloseSection();
        if (ok && scene) WriteSummary(scene);
        // The check stands first so that it runs, and records a file error, even if an earlier
        // step has failed.
        ok = CheckFile() && ok;
    }
    RestoreDocuments(document, *mObjectHierarchy);
    mScene = savedScene;
    return ok;
}

bool KFbxWriterFbx6::WriteDocumentDescription(KFbxDocument* document) {
    WriteBanner(" Document Description");
    mFile->FieldWriteBegin("Document");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteStringNamed("Name", document->GetName());
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
    return CheckFile();
}

// Writes nothing if the option is off or the password is empty.
void KFbxWriterFbx6::WritePassword() {
    if (!GetOption("Password_Enable", true)) return;
    const KString password = GetStringOption("Password");
    if (!password.IsEmpty()) mFile->WriteNodeIdPassword(password.GetBuffer());
}

// ----- Scene preparation -----

bool KFbxWriterFbx6::PreprocessScene(KFbxScene* scene) {
    if (!scene) return true;
    // Lists left from an earlier write would give objects outdated flags and names.
    mSavedFlags.clear();
    mSavedNames.clear();
    // Caches and cached effects are not written; their flag words come back afterwards.
    ForEachSource(*scene, KFbxCachedEffect::ClassId, [&](KFbxObject& effect) {
        mSavedFlags.emplace_back(&effect, effect.GetObjectFlagWord());
        effect.SetObjectFlags(1, true);
    });
    ForEachSource(*scene, KFbxCache::ClassId, [&](KFbxObject& cache) {
        const int effects = cache.RootProperty.GetDstObjectCount(KFbxCachedEffect::ClassId);
        // The scene is one of the cache's destinations. With two cached effects and the scene the
        // count is 3 = 2 + 1, and the cache is skipped; a further user makes it 4, and the cache
        // is written.
        if (cache.RootProperty.GetDstObjectCountAny() != effects + 1) return;
        mSavedFlags.emplace_back(&cache, cache.GetObjectFlagWord());
        cache.SetObjectFlags(1, true);
    });
    // Stands before the default names below, so PostprocessScene takes those back as well.
    NoteNames(*scene, mSavedNames);
    int index = 0;
    ForEachSource(*scene, KFbxNodeAttribute::ClassId, [&](KFbxObject& object) {
        // Counted before the test for a name, so the number is the position among all attributes:
        // a nameless third one without a node becomes "NodeAttribute 2".
        const int i = index++;
        if (*object.GetName()) return;
        const KFbxNode* node = static_cast<KFbxNodeAttribute&>(object).GetNode();
        object.SetName(node ? node->GetName()
                            : (KString("NodeAttribute ") + KString(i)).GetBuffer());
    });
    ForEachSource(*scene, KFbxDeformer::ClassId, [&](KFbxObject& object) {
        if (*object.GetName()) return;
        // The name comes from the node that carries the deformed attribute: a skin on node "Body"
        // becomes "Skin Body". Without such a node the deformer stays nameless.
        const auto* attribute = static_cast<KFbxNodeAttribute*>(
            object.RootProperty.GetDstObject(KFbxNodeAttribute::ClassId));
        const KFbxNode* node = attribute ? attribute->GetNode() : nullptr;
        if (!node) return;
        const int type = static_cast<KFbxDeformer&>(object).GetDeformerType();
        const char* prefix = type == 1 ? "Skin " : type == 2 ? "VertexCache " : " ";
        object.SetName((KString(prefix) + node->GetName()).GetBuffer());
    });
    ForEachSource(*scene, KFbxSubDeformer::ClassId, [&](KFbxObject& object) {
        if (*object.GetName()) return;
        // The linked node is a source of the sub-deformer, so one linked to "Hip" becomes "Cluster
        // Hip".
        const KFbxObject* link = object.RootProperty.GetSrcObject(KFbxNode::ClassId);
        if (link) object.SetName((KString("Cluster ") + link->GetName()).GetBuffer());
    });
    const int version = GetVersionNumber(mExportVersionTag);
    // An unknown tag gives no version to compare with, so neither step is done then.
    if (version != 0) {
        HideUnsupportedProperties(scene, true, version);
        KFbxMaterialConverter converter(scene->GetSdkManager());
        converter.AssignTexturesToLayerElements(scene);
    }
    // Character poses are written with the character option only.
    if (scene->GetCharacterPoseCount() > 0 && !GetOption("Character", true)) {
        for (int i = 0; i < scene->GetCharacterPoseCount(); ++i)
            if (KFbxObject* pose = scene->GetCharacterPose(i)) {
                mSavedFlags.emplace_back(pose, pose->GetObjectFlagWord());
                pose->SetObjectFlags(1, true);
            }
    }
    // Animation objects are written by the takes, not as objects.
    for (const KFbxClassId* classId : {&KFbxAnimStack::ClassId, &KFbxAnimLayer::ClassId,
                                       &KFbxAnimCurveNode::ClassId, &KFbxAnimCurve::ClassId})
        ForEachSource(*scene, *classId, [&](KFbxObject& object) {
            mSavedFlags.emplace_back(&object, object.GetObjectFlagWord());
            object.SetObjectFlags(1, true);
        });
    // Runs last, so that it also covers the names given above. The strategy object is not kept:
    // the noted names undo its changes.
    KFbxRenamingStrategyFbx6 renaming;
    renaming.MarkScene(scene);
    return true;
}

bool KFbxWriterFbx6::PostprocessScene(KFbxScene* scene) {
    if (scene) {
        // From the last change to the first, so an object changed twice gets its first value.
        for (auto it = mSavedFlags.rbegin(); it != mSavedFlags.rend(); ++it)
            it->first->SetObjectFlagWord(it->second);
        for (auto it = mSavedNames.rbegin(); it != mSavedNames.rend(); ++it)
            it->first->SetName(it->second.GetBuffer());
        // The version has no effect when showing: the properties noted in mHiddenProperties are
        // shown again.
        HideUnsupportedProperties(scene, false, GetVersionNumber(mExportVersionTag));
    }
    mSavedFlags.clear();
    mSavedNames.clear();
    return GetVersionNumber(mExportVersionTag) < 200900;
}

// With hide set, marks the properties that the version cannot hold as not saved and notes them;
// without it, clears the marks from that list. The type tests use ranges of codes and so depend on
// the order of the enumeration. For 200611 all three groups are hidden, for 200900 only the one
// from eFbxByte to eFbxHalfFloat, for 201000 none.
void KFbxWriterFbx6::HideUnsupportedProperties(KFbxScene* scene, bool hide, int version) {
    if (!hide) {
        for (auto it = mHiddenProperties.rbegin(); it != mHiddenProperties.rend(); ++it) {
            KFbxProperty property = it->mObject->FindPropertyHierarchical(it->mName.GetBuffer());
            if (property.IsValid()) property.ModifyFlag(PropertyFlag::NotSaved, false);
        }
        mHiddenProperties.clear();
        return;
    }
    if (!scene) return;
    const auto visit = [&](KFbxObject& object) {
        for (KFbxProperty property = object.GetFirstProperty(); property.IsValid();
             property = object.GetNextProperty(property)) {
            const int code = property.GetTypeCode();
            const char* typeName = property.GetPropertyDataType().GetName();
            bool unsupported = false;
            if (code >= eFbxByte && code <= eFbxHalfFloat)
                unsupported = version < 201000;
            else if (code == eFbxVector2 || (code >= eFbxBlob && code <= eFbxDateTime))
                unsupported = version < 200900;
            else if (typeName && std::strcmp(typeName, "Compound") == 0)
                unsupported = version < 200900;
            // A property that was already marked is not noted, or showing the properties again
            // would clear a mark that the scene had set itself.
            if (!unsupported || property.GetFlag(PropertyFlag::NotSaved)) continue;
            property.ModifyFlag(PropertyFlag::NotSaved, true);
            mHiddenProperties.push_back({&object, property.GetHierarchicalName()});
        }
    };
    visit(*scene);
    const int count = scene->RootProperty.GetSrcObjectCountAny();
    for (int i = 0; i < count; ++i)
        if (KFbxObject* object = scene->RootProperty.GetSrcObjectAny(i)) visit(*object);
}

// ----- Sub-documents -----

void KFbxWriterFbx6::FlattenDocuments(KFbxDocument* document, Fbx6TypeObjectHierarchy& hierarchy,
                                      bool isTop) {
    // Works from the innermost document outwards. Each sub-document takes out its members and
    // records them with their owner and both names; only the top call then renames the recorded
    // objects and adds them to its document. The sub-documents themselves stay where they are.
    if (!document) return;
    if (isTop) hierarchy.Clear();
    std::vector<KFbxDocument*> subDocuments;
    ForEachSource(*document, KFbxDocument::ClassId, [&](KFbxObject& sub) {
        subDocuments.push_back(static_cast<KFbxDocument*>(&sub));
    });
    for (KFbxDocument* sub : subDocuments) {
        Fbx6TypeObjectHierarchy inner;
        FlattenDocuments(sub, inner, false);
        for (int i = 0; i < inner.GetCount(); ++i) hierarchy.Add(inner.Get(i));
    }
    if (!isTop) {
        // The document's path without its first element: "Scene::Library" gives "Library".
        KString prefix = KFbxDocument::GetPathName(document);
        const int colons = prefix.Find("::");
        prefix = colons >= 0 ? prefix.Mid(colons + 2) : KString(document->GetName());
        // Removing a member changes the list of sources being walked, so the members are collected
        // before the first is removed.
        std::vector<KFbxObject*> members;
        const int count = document->RootProperty.GetSrcObjectCountAny();
        for (int i = count - 1; i >= 0; --i) {
            KFbxObject* object = document->RootProperty.GetSrcObjectAny(i);
            if (!object || KFbxCast<KFbxDocument>(object)) continue;
            members.push_back(object);
        }
        for (KFbxObject* object : members) {
            // In a sub-document with the path "Scene::Library" the object "Box" is recorded with
            // the new name "Library::Box". The path keeps equal names from different sub-documents
            // apart.
            const KString original = object->GetNameWithoutNameSpacePrefix();
            document->RemoveMember(object);
            hierarchy.Add({object, document, original, prefix + "::" + original});
        }
        return;
    }
    for (int i = 0; i < hierarchy.GetCount(); ++i) {
        const Fbx6TypeObjectHierarchy::Record& record = hierarchy.Get(i);
        record.mObject->SetInitialName(record.mNewName.GetBuffer());
        record.mObject->SetName(record.mNewName.GetBuffer());
        document->AddMember(record.mObject);
    }
}

// Undoes FlattenDocuments from its records: each object gets its name back, leaves the top
// document and returns to the one it came from. The records are cleared at the end, so a second
// call changes nothing.
void KFbxWriterFbx6::RestoreDocuments(KFbxDocument* document, Fbx6TypeObjectHierarchy& hierarchy) {
    for (int i = 0; i < hierarchy.GetCount(); ++i) {
        const Fbx6TypeObjectHierarchy::Record& record = hierarchy.Get(i);
        record.mObject->SetInitialName(record.mOriginalName.GetBuffer());
        record.mObject->SetName(record.mOriginalName.GetBuffer());
        if (document) document->RemoveMember(record.mObject);
        if (record.mDocument) record.mDocument->AddMember(record.mObject);
    }
    hierarchy.Clear();
}

// ----- Registration -----

namespace {

KFbxWriter* NewFbx6Writer(KFbxSdkManager* manager, KFbxExporter* exporter, int mode, int formatId) {
    return KFbxNew<KFbxWriterFbx6>(manager, exporter, mode, formatId);
}

// The value itself is not used. Its initializer runs at program start and enters the factory into
// the table of built-in formats.
const bool g_installed = [] {
    KFbxGetBuiltInFormats().mFbx6Writer = &NewFbx6Writer;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
