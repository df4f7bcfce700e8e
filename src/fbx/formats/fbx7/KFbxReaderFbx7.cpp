/*
 * Reads FBX 7 files into a document; KFbxReaderFbx7 is a thin front that forwards to
 * KFbxReaderFbx7Impl. Opening creates the KFbx that the later steps read from, and Read then takes
 * the sections in a fixed order, from settings and documents through definitions and objects to
 * connections and embedded files. Objects are entered in mObjects under their file identifier,
 * where instances, connections and consumers look them up, so they must be read before those.
 * Reading works on a current field, so each successful begin call needs its matching end call
 * before the next field is opened.
 */
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProgress.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbx7BinaryData.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxLayerReading.h"
#include "fbx/formats/fbx7/KFbxThumbnailReading.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxStatistics.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxLodGroup.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxOpticalReference.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// Setting paths, read in Opened and written in ReadTakeInfo; they must match the paths under which
// the settings keep these values.
const char* const PASSWORD_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Password";
const char* const CURRENT_TAKE_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name";

// The types read first, in this order, and those read last; the others keep the order of
// "Definitions".
const char* const FIRST_TYPES[] = {"NodeAttribute", "Model", "Material", "Texture", "Video"};
const char* const LAST_TYPES[] = {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"};

struct AttributeKind {
    const char* mSubType;
    KFbxClassId* mClassId;
};

// Maps a sub-type to a class by exact, case-sensitive comparison. Four sub-types lead to the
// skeleton class, and CreateObject later sets the skeleton type from the same string. An unlisted
// sub-type becomes a null attribute, so the record still gives an object that connections can
// find.
KFbxClassId AttributeClass(const char* subType) {
    const AttributeKind kinds[] = {
        {"Null", &KFbxNull::ClassId},
        {"Camera", &KFbxCamera::ClassId},
        {"CameraStereo", &KFbxCameraStereo::ClassId},
        {"CameraSwitcher", &KFbxCameraSwitcher::ClassId},
        {"Light", &KFbxLight::ClassId},
        {"LimbNode", &KFbxSkeleton::ClassId},
        {"Limb", &KFbxSkeleton::ClassId},
        {"Root", &KFbxSkeleton::ClassId},
        {"Effector", &KFbxSkeleton::ClassId},
        {"Marker", &KFbxMarker::ClassId},
        {"LodGroup", &KFbxLodGroup::ClassId},
        {"Optical", &KFbxOpticalReference::ClassId},
    };
    for (const AttributeKind& kind : kinds)
        if (std::strcmp(subType, kind.mSubType) == 0) return *kind.mClassId;
    return KFbxNull::ClassId;
}

// Lists the hook slots in the order in which they are offered a record; the first one that returns
// an object takes it. The closing null pointer stops the loops over the table, so a new slot needs
// a larger array with the null kept last.
KFbx7RecordHooks::Slot* const* Slots() {
    KFbx7RecordHooks& hooks = KFbx7GetRecordHooks();
    static KFbx7RecordHooks::Slot* slots[7];
    slots[0] = &hooks.mAnimation;
    slots[1] = &hooks.mDeformers;
    slots[2] = &hooks.mBlendShapes;
    slots[3] = &hooks.mPosesAndConstraints;
    slots[4] = &hooks.mNurbs;
    slots[5] = &hooks.mSceneInfo;
    slots[6] = nullptr;
    return slots;
}

// A string with its object prefix ("Model::Cube") reduced to the name.
std::string StripPrefix(const char* text) {
    // The cut is at the first "::", so "Model::a::Cube" becomes "a::Cube" and keeps its inner
    // prefix. A null text gives an empty string.
    const std::string value = text ? text : "";
    const size_t colons = value.find("::");
    return colons == std::string::npos ? value : value.substr(colons + 2);
}

}  // namespace

KFbxReaderFbx7Impl::KFbxReaderFbx7Impl(KFbxReader& reader, KFbxSdkManager* manager)
    : mReader(reader), mManager(manager) {}

// The templates are not registered with the manager, so they have to be destroyed here.
KFbxReaderFbx7Impl::~KFbxReaderFbx7Impl() {
    FileClose();
    ClearTemplates();
}

// An earlier file is closed first, because mFbx is an owning raw pointer and would leak.
// ProjectOpen also fills mHeader, from which Read later takes the document information. Opened
// settles what becomes of mFbx, so a failed open leaves it null.
bool KFbxReaderFbx7Impl::FileOpen(const char* fileName) {
    FileClose();
    mFbx = new KFbx;
    mFbx->SetFbx7Mode(true);
    return Opened(mFbx->ProjectOpen(fileName, &mReader, false, true, &mHeader));
}

bool KFbxReaderFbx7Impl::FileOpenStream(KFile* stream) {
    FileClose();
    mFbx = new KFbx;
    mFbx->SetFbx7Mode(true);
    return Opened(mFbx->ProjectOpenStream(stream, &mReader, false, true, &mHeader));
}

// Ends both ways of opening. It drops the takes of the file before and leaves mFbx set only if the
// file was opened and its password, where it has one, was accepted. The other methods take a
// non-null mFbx as the sign of an open file.
bool KFbxReaderFbx7Impl::Opened(bool opened) {
    mTakesRead = false;
    mTakes.clear();
    // mTakeArray holds plain pointers to the takes that mTakes owns, so the two have to be emptied
    // together.
    mTakeArray.Clear();
    mCurrentTake = "";
    // A protected file opens only with its password.
    if (opened && mFbx->HasNodeId()) {
        const KFbxIOSettings* settings = mReader.GetIOSettings();
        const KString password =
            settings ? settings->GetStringProp(PASSWORD_OPTION, "") : KString();
        if (!mFbx->CheckNodeIdPassword(password.GetBuffer())) {
            // The error is set on the reader, because FileClose deletes the KFbx along with its
            // own error.
            mReader.GetError().SetCodeAndMessage(KFbxReader::eWrongPassword, "Wrong password");
            FileClose();
            return false;
        }
    }
    if (opened) return true;
    // Code and message are copied out of mFbx before it is deleted. The two version errors and the
    // not-opened error keep their meaning; other codes are reported as a corrupted file.
    const int code = mFbx->GetLastErrorID();
    mReader.GetError().SetCodeAndMessage(
        code == KFbx::eFileVersionNotSupportedYet ? KFbxReader::eFileVersionNotSupportedYet
        : code == KFbx::eFileVersionNotSupportedAnymore
            ? KFbxReader::eFileVersionNotSupportedAnymore
        : code == KFbx::eFileNotOpened ? KFbxReader::eFileNotOpened
                                       : KFbxReader::eFileCorrupted,
        mFbx->GetLastErrorString());
    delete mFbx;
    mFbx = nullptr;
    return false;
}

// False means nothing was open, so a second call changes nothing. The takes are left alone:
// GetTakeInfo still answers after closing, and the next open clears them.
bool KFbxReaderFbx7Impl::FileClose() {
    if (!mFbx) return false;
    mFbx->ProjectClose();
    delete mFbx;
    mFbx = nullptr;
    return true;
}

// Fills mTakes, which owns the takes, and mTakeArray, which offers the same takes to GetTakeInfo.
// Without an open file just the array is emptied.
void KFbxReaderFbx7Impl::ReadTakeInfo() {
    if (!mFbx) {
        mTakeArray.Clear();
        return;
    }
    // The takes of the open file are read once (looking for take files costs folder scans);
    // asking again only puts the file's current take back into the settings.
    if (!mTakesRead) {
        mTakeArray.Clear();
        KFbxFbx7AnimationRecords::ReadTakeInfo(mFbx, mTakes, mCurrentTake, [this] {
            return KFbx7ReadThumbnailBlock(*mFbx, mManager);
        });
        mTakesRead = true;
        for (const auto& take : mTakes) mTakeArray.Add(take.get());
    }
    if (KFbxIOSettings* settings = mReader.GetIOSettings())
        settings->SetStringProp(CURRENT_TAKE_OPTION, mCurrentTake.GetBuffer());
}

// Null means that the takes were not read yet, as opposed to an empty array for a file without
// takes.
KBaseArray<KFbxTakeInfo*>* KFbxReaderFbx7Impl::GetTakeInfo() {
    return mTakesRead ? &mTakeArray : nullptr;
}

void KFbxReaderFbx7Impl::GetVersion(int& major, int& minor, int& revision) const {
    // The version is one number that is split by its digits: 7300 gives 7, 3 and 0, and 7402 would
    // give 7, 4 and 2. Without an open file all three are 0.
    const int version = mFbx ? mFbx->GetSectionVersion(0) : 0;
    major = version / 1000;
    minor = (version % 1000) / 100;
    revision = version % 100;
}

// Reports the counts that the Definitions section declares; the objects themselves are not
// counted. False means no open file or no target, while a file without Definitions gives true and
// leaves the statistics reset.
bool KFbxReaderFbx7Impl::GetStatistics(KFbxStatistics* statistics) {
    if (!mFbx || !statistics) return false;
    statistics->Reset();
    // An earlier read may have left the position elsewhere, so it is moved back to the start
    // before the section is looked up.
    mFbx->FieldReadResetPosition();
    if (!mFbx->FieldReadBegin("Definitions")) return true;
    if (mFbx->FieldReadBlockBegin()) {
        const int types = mFbx->FieldGetInstanceCount("ObjectType");
        for (int i = 0; i < types; ++i) {
            if (!mFbx->FieldReadBeginAt("ObjectType", i)) continue;
            const KString name(mFbx->FieldReadString());
            int count = 0;
            if (mFbx->FieldReadBlockBegin()) {
                count = mFbx->FieldReadIntNamed("Count", 0);
                mFbx->FieldReadBlockEnd();
            }
            statistics->AddItem(name, count);
            mFbx->FieldReadEnd();
        }
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
    return true;
}

// ReadDefinitions takes the templates out of the manager, so nothing else destroys them. The map
// is emptied as well, which makes repeated calls harmless.
void KFbxReaderFbx7Impl::ClearTemplates() {
    for (auto& entry : mTemplates) entry.second->Destroy();
    mTemplates.clear();
}

// The whole map is scanned, because it leads from identifier to object and the identifier is not
// known here. erase returns the next iterator, so the loop stays valid while entries go.
void KFbxReaderFbx7Impl::ForgetObject(const KFbxObject* object) {
    for (auto it = mObjects.begin(); it != mObjects.end();)
        it = it->second == object ? mObjects.erase(it) : std::next(it);
}

// A snapshot of the objects the manager holds, by which a refused read can tell its own objects
// from older ones. The addresses are compared and not followed.
std::unordered_set<const KFbxObject*> KFbxReaderFbx7Impl::ObjectsNow() const {
    std::unordered_set<const KFbxObject*> objects;
    const int count = mManager->GetObjectCount();
    objects.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) objects.insert(mManager->GetObject(i));
    return objects;
}

void KFbxReaderFbx7Impl::ReleaseMadeSince(const std::unordered_set<const KFbxObject*>& before) {
    // An older object that a made one is connected to holds it (the root node of a document
    // read into): it stays with that object.
    const auto heldByOlder = [&](const KFbxObject& object) {
        const auto held = [&](const KFbxProperty& property) {
            const int count = property.GetDstCount();
            for (int i = 0; i < count; ++i) {
                const KFbxObject* destination = property.GetDst(nullptr, i).GetFbxObject();
                if (destination && before.count(destination)) return true;
            }
            return false;
        };
        // The root property carries the connections of the object as a whole; the loop then covers
        // those of its single properties.
        if (held(object.RootProperty)) return true;
        for (KFbxProperty property = object.GetFirstProperty(); property.IsValid();
             property = object.GetNextProperty(property))
            if (held(property)) return true;
        return false;
    };
    // The manager keeps its objects in the order they were made.
    std::vector<KFbxObject*> made;
    // The candidates are collected first, because destroying objects changes the manager's list
    // while it would be walked.
    const int count = mManager->GetObjectCount();
    for (int i = 0; i < count; ++i) {
        KFbxObject* object = mManager->GetObject(i);
        if (object && !before.count(object)) made.push_back(object);
    }
    // The pointer may already dangle when its turn comes, so asking the manager about the address
    // must stay the first test, before heldByOlder follows it.
    for (KFbxObject* object : made) {
        // An earlier one may have taken it along.
        if (!mManager->IsObjectRegistered(object) || heldByOlder(*object)) continue;
        // The entry in mObjects goes first, so that FindObject cannot return a destroyed object.
        ForgetObject(object);
        object->Destroy();
    }
}

// Null for an identifier that was not read or whose record gave no object; callers have to test
// for it. While a scene with a root node is read, identifier 0 gives that node.
KFbxObject* KFbxReaderFbx7Impl::FindObject(int64_t id) const {
    const auto found = mObjects.find(id);
    return found == mObjects.end() ? nullptr : found->second;
}

// Reads the property block and the flags of the record that is open. The progress moves by one
// unit per call, but just during the definitions and objects pass, so the global settings read
// before it do not count.
bool KFbxReaderFbx7Impl::ReadObjectProperties(KFbxObject& object) {
    if (mProgress && mObjectsPass) mProgress->Add(1.0f, object.GetName());
    KFbx7ReadProperties70(*mFbx, object);
    if (mFbx->FieldReadBegin("ObjectFlags")) {
        // Only the low 20 bits come from the file; the bits above keep the state the object has in
        // memory. A word of 0xABC00001 with file flags 0x3 becomes 0xABC00003.
        const uint32_t flags = uint32_t(mFbx->FieldReadInt()) & 0xFFFFF;
        object.SetObjectFlagWord((object.GetObjectFlagWord() & ~0xFFFFFu) | flags);
        mFbx->FieldReadEnd();
    }
    return true;
}

// The template is looked up by the object's exact runtime class; one for a base class is not
// considered. False means the file had none for this class.
bool KFbxReaderFbx7Impl::ApplyTemplate(KFbxObject& object) {
    const auto found = mTemplates.find(object.GetRuntimeClassId().GetInfo());
    if (found == mTemplates.end()) return false;
    KFbxApplyTemplate(object, *found->second, true);
    return true;
}

// ----- Reading -----

bool KFbxReaderFbx7Impl::Read(KFbxDocument& document) {
    if (!mFbx) {
        mReader.GetError().SetCode(KFbxReader::eFileNotOpened);
        return false;
    }
    // The sections are read from the start whatever was asked of the file before.
    mFbx->FieldReadResetPosition();
    // Null when the document is not a scene; the scene-only steps below test it.
    mScene = KFbxCast<KFbxScene>(&document);
    // Identifiers, types, templates and names are only valid within one file, so nothing of an
    // earlier read may remain.
    mObjects.clear();
    mUnconverted.clear();
    ClearTemplates();
    mTypes.clear();
    mReferences = KTypeReadReferences();
    mNodeNames.clear();
    mSubDocuments.clear();
    // A scene holds only what the file does.
    if (mScene) mScene->Clear();
    // Connections to identifier 0 mean the scene's root node, so it is entered before any record
    // is read.
    if (mScene && mScene->GetRootNode()) mObjects[0] = mScene->GetRootNode();
    if (mScene) ReadGlobalSettings(*mScene);
    // Taken after the scene was cleared and its settings read, so the scene's own root and
    // settings count as older objects and outlast a refused read.
    const std::unordered_set<const KFbxObject*> before = ObjectsNow();
    if (!ReadDocuments(document)) {
        // The sub-documents made before the refusal hang nowhere: they go with what they hold
        // (a document's root node, a scene's settings), then whatever else the refused part
        // made (members of those documents, their information and its thumbnail).
        for (KFbxDocument* sub : mSubDocuments)
            if (mManager->IsObjectRegistered(sub) && !sub->GetDocument()) sub->Destroy(true);
        mSubDocuments.clear();
        ReleaseMadeSince(before);
        mObjects.clear();
        mScene = nullptr;
        return false;
    }
    // References come before the objects, because an instance record names a reference that
    // ReadObjectsOfType looks up in mReferences. The definitions follow, since they supply the
    // list of types to read.
    ReadReferences(document);
    ResolveReferences(document);
    mObjectsPass = true;
    ReadDefinitions();
    ReadObjects(document);
    mObjectsPass = false;
    ReadConnections(document);
    // A sub-document that no connection hangs anywhere stays with the document read.
    for (KFbxDocument* sub : mSubDocuments)
        if (!sub->GetDocument()) document.AddMember(sub);
    mSubDocuments.clear();
    if (mScene) MoveGlobalCameras(*mScene);
    // mFinish runs when objects and connections are all in place, so a hook can do work there that
    // needs both.
    for (KFbx7RecordHooks::Slot* const* slot = Slots(); *slot; ++slot)
        if ((*slot)->mFinish) (*slot)->mFinish(*this, document);
    // The information is cloned, because mHeader belongs to the reader and is filled again by the
    // next open.
    if (const KFbxDocumentInfo* info = mHeader.GetDocumentInfo())
        document.SetDocumentInfo(info->CloneAs(nullptr, KFbxObject::eDeepClone));
    // GetReadOptions may have read the takes already. Skipping the call then also leaves the
    // current-take setting as the caller has it, as ReadTakeInfo would write it again.
    if (!mTakesRead) ReadTakeInfo();
    // The selected takes reach the scene only when animation is imported.
    const KFbxIOSettings* settings = GetIOSettings();
    if (!settings || settings->GetBoolProp("Import|IncludeGrp|Animation", true))
        KFbxFbx7AnimationRecords::ApplySelectedTakes(mFbx, &document, mTakes);
    // The file's current take is the scene's active animation stack.
    if (mScene && !mCurrentTake.IsEmpty())
        mScene->ActiveAnimStackName.Set(&mCurrentTake, eFbxKString);
    // Texture elements index the textures of their node.
    if (mScene) {
        mScene->BuildTextureLayersFromNodes();
        mScene->FixLegacyInheritType(mScene->GetRootNode());
        RemapCameraSwitcherIndices(*mScene);
    }
    // Embedded files come after the objects, as their consumers are found by identifier in
    // mObjects.
    ReadEmbeddedFiles();
    StripNestedDocumentPrefixes(document);
    mNodeNames.clear();
    ClearTemplates();
    // mScene is valid only during a read; the document belongs to the caller, who may destroy it
    // afterwards.
    mScene = nullptr;
    return true;
}

// Covers files that keep the settings in a section of their own; ReadObjectsOfType handles those
// that keep them among the objects. A missing section leaves the settings as they are.
void KFbxReaderFbx7Impl::ReadGlobalSettings(KFbxScene& scene) {
    KFbxGlobalSettings* settings = scene.GetGlobalSettings();
    if (!settings || !mFbx->FieldReadBegin("GlobalSettings")) return;
    if (mFbx->FieldReadBlockBegin()) {
        ReadObjectProperties(*settings);
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
}

// Collects the object types into mTypes and one property template per class into mTemplates.
// ReadObjects goes by mTypes, so a file without Definitions gets none of its Objects records read.
// The result is true in each case.
bool KFbxReaderFbx7Impl::ReadDefinitions() {
    if (!mFbx->FieldReadBegin("Definitions")) return true;
    if (mFbx->FieldReadBlockBegin()) {
        const int types = mFbx->FieldGetInstanceCount("ObjectType");
        for (int i = 0; i < types; ++i) {
            if (!mFbx->FieldReadBeginAt("ObjectType", i)) continue;
            std::string name = mFbx->FieldReadString();
            // Character records count as constraints, so both names share one entry in mTypes and
            // one place in the reading order.
            if (name == "Character") name = "Constraint";
            bool known = false;
            // A type listed twice is entered once; otherwise ReadObjects would go over its records
            // again and report them as duplicate identifiers.
            for (const std::string& type : mTypes) known = known || type == name;
            if (!known) {
                mTypes.push_back(name);
                if (mFbx->FieldReadBlockBegin()) {
                    const int templates = mFbx->FieldGetInstanceCount("PropertyTemplate");
                    for (int t = 0; t < templates; ++t) {
                        if (!mFbx->FieldReadBeginAt("PropertyTemplate", t)) continue;
                        const std::string className = mFbx->FieldReadString();
                        // A template is made only for a known, concrete class that has none yet,
                        // so the first template of a class wins and later ones are passed over.
                        const KFbxClassId classId =
                            KFbxDataType::FindClassByName(className.c_str());
                        KFbxObject* model =
                            classId.IsValid() && !classId.IsAbstract() &&
                                    !mTemplates.count(classId.GetInfo())
                                ? mManager->CreateObject(classId,
                                                         (className + "_TemplateObject").c_str())
                                : nullptr;
                        if (model) {
                            // A template just carries default values. Taken out of the manager, it
                            // does not appear among the manager's objects, and ClearTemplates
                            // becomes responsible for destroying it.
                            mManager->UnregisterObject(model);
                            if (mFbx->FieldReadBlockBegin()) {
                                KFbx7ReadProperties70(*mFbx, *model);
                                mFbx->FieldReadBlockEnd();
                            }
                            mTemplates[classId.GetInfo()] = model;
                        }
                        mFbx->FieldReadEnd();
                    }
                    mFbx->FieldReadBlockEnd();
                }
            }
            mFbx->FieldReadEnd();
        }
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
    return true;
}

void KFbxReaderFbx7Impl::ReadObjects(KFbxDocument& document) {
    if (!mFbx->FieldReadBegin("Objects")) return;
    if (mFbx->FieldReadBlockBegin()) {
        const auto among = [](const std::string& type, const auto& names) {
            for (const char* name : names)
                if (type == name) return true;
            return false;
        };
        // The order is built from mTypes in three runs. If Definitions lists Folder, Geometry,
        // Model and NodeAttribute, the result is NodeAttribute, Model, Geometry, Folder. Types
        // between the first and the last ones stay in file order.
        std::vector<std::string> order;
        for (const char* first : FIRST_TYPES)
            for (const std::string& type : mTypes)
                if (type == first) order.push_back(type);
        for (const std::string& type : mTypes)
            if (!among(type, FIRST_TYPES) && !among(type, LAST_TYPES)) order.push_back(type);
        for (const char* last : LAST_TYPES)
            for (const std::string& type : mTypes)
                if (type == last) order.push_back(type);
        // The order matters to instances: a model from the same file is found only if its record
        // was read earlier.
        for (const std::string& type : order) ReadObjectsOfType(type.c_str(), document);
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
}

// Reads the records of one type: identifier, name and sub-type, then optional markers, then the
// block. Values are consumed in the order they are stored, so these calls cannot be swapped. A
// record that is passed over still has its field closed before the next one is opened.
void KFbxReaderFbx7Impl::ReadObjectsOfType(const char* typeName, KFbxDocument& document) {
    const int count = mFbx->FieldGetInstanceCount(typeName);
    for (int i = 0; i < count; ++i) {
        if (!mFbx->FieldReadBeginAt(typeName, i)) continue;
        const int64_t id = mFbx->FieldReadInt64();
        const std::string name = StripPrefix(mFbx->FieldReadString());
        const std::string subType = mFbx->FieldReadString();
        // An instance names the reference of its model; an object of a sub-document names
        // that document.
        const auto nextString = [&]() -> std::string {
            // Only a string is consumed; a value of another type stays unread for the code that
            // expects it. When no string follows, the marker is empty and matches nothing below.
            return mFbx->FieldGetRemainingValueCount() > 0 && mFbx->FieldGetValueType() == 'S'
                       ? mFbx->FieldReadString()
                       : "";
        };
        KFbxObject* model = nullptr;
        KFbxDocument* container = &document;
        std::string marker = nextString();
        // Markers come in pairs: "ReferenceTo" with a reference name, then "Doc" with a document
        // identifier. Either pair may be missing, which is why marker is read again after the
        // first one.
        if (marker == "ReferenceTo") {
            const std::string reference = nextString();
            KString objectName;
            int64_t modelId = -1;
            bool external = false;
            KFbxObject* resolved = nullptr;
            // An external reference comes with its object resolved, while an internal one holds an
            // identifier of this file. If neither leads to an object, model stays null and the
            // object is made without one.
            if (mReferences.Find(reference.c_str(), objectName, modelId, external, resolved))
                model = external ? resolved : FindObject(modelId);
            marker = nextString();
        }
        // If the identifier belongs to no document read so far, the object joins the document
        // being read.
        if (marker == "Doc" && mFbx->FieldGetRemainingValueCount() > 0)
            if (KFbxDocument* holder = KFbxCast<KFbxDocument>(FindObject(mFbx->FieldReadInt64())))
                container = holder;
        // Settings are handled before the duplicate test and never enter mObjects, because they
        // fill the scene's existing settings object and make no new one.
        if (std::strcmp(typeName, "GlobalSettings") == 0) {
            // The 7.0 layout keeps the scene's settings among the objects.
            if (mScene && mScene->GetGlobalSettings() && mFbx->FieldReadBlockBegin()) {
                ReadObjectProperties(*mScene->GetGlobalSettings());
                mFbx->FieldReadBlockEnd();
            }
            mFbx->FieldReadEnd();
            continue;
        }
        // The first object keeps the identifier, so connections go to that one. For a scene, the
        // root node's entry counts as taken as well.
        if (mObjects.count(id)) {
            KFbx7Warn(document, "Fbx7DuplicateId",
                      ("The object \"" + name +
                       "\" repeats the identifier of another object "
                       "and is skipped.")
                          .c_str());
            mFbx->FieldReadEnd();
            continue;
        }
        KFbxObject* object = nullptr;
        // The block is opened before the object is made, because hooks and CreateObject read
        // fields inside it, such as a material's shading model. A record without a block still
        // gives an object, but ReadRecord is not called for it.
        const bool block = mFbx->FieldReadBlockBegin();
        // Hooks go first, and an object from a hook skips ReadRecord, so a hook has to read all it
        // wants from the record itself.
        for (KFbx7RecordHooks::Slot* const* slot = Slots(); *slot && !object; ++slot)
            if ((*slot)->mRead)
                object = (*slot)->mRead(*this, typeName, subType.c_str(), name.c_str());
        if (!object) {
            object = CreateObject(typeName, subType.c_str(), name.c_str(), model);
            if (object && block) ReadRecord(*object, typeName);
        }
        if (block) mFbx->FieldReadBlockEnd();
        mFbx->FieldReadEnd();
        if (!object) continue;
        mObjects[id] = object;
        if (object != container) container->AddMember(object);
        // emplace keeps the first node of a name; later nodes with the same name are not entered.
        if (KFbxNode* node = KFbxCast<KFbxNode>(object)) mNodeNames.emplace(name, node);
    }
}

// Chooses the class from field name and sub-type, then creates the object or clones the model. The
// record's block should be open, since the class of a material depends on a field inside it. A
// pair without a usable class becomes a generic object, so that connections can still find it.
KFbxObject* KFbxReaderFbx7Impl::CreateObject(const char* fieldName, const char* subType,
                                             const char* name, KFbxObject* model) {
    KFbxClassId classId;
    std::string unconverted;
    if (std::strcmp(fieldName, "Model") == 0) {
        classId = KFbxNode::ClassId;
    } else if (std::strcmp(fieldName, "NodeAttribute") == 0) {
        classId = AttributeClass(subType);
    } else if (std::strcmp(fieldName, "Geometry") == 0 && std::strcmp(subType, "Mesh") == 0) {
        classId = KFbxMesh::ClassId;
    } else if (std::strcmp(fieldName, "Material") == 0) {
        // Only "lambert", in any letter case, gives a Lambert material; other shading models, and
        // a missing one, give Phong.
        const std::string shading = mFbx->FieldReadStringNamed("ShadingModel", "");
        classId = KString(shading.c_str()).CompareNoCase("lambert") == 0
                      ? KFbxSurfaceLambert::ClassId
                      : KFbxSurfacePhong::ClassId;
        // An instance is of its model's class whatever the record's shading model says.
        if (model && model->IsKindOf(KFbxSurfaceMaterial::ClassId))
            classId = model->GetRuntimeClassId();
    } else if (std::strcmp(fieldName, "Texture") == 0) {
        classId = KFbxTexture::ClassId;
    } else if (std::strcmp(fieldName, "Document") == 0) {
        classId = KFbxDocument::ClassId;
    } else if (std::strcmp(fieldName, "LayeredTexture") == 0) {
        classId = KFbxLayeredTexture::ClassId;
    } else if (std::strcmp(fieldName, "Video") == 0) {
        classId = KFbxVideo::ClassId;
    } else {
        // The pair is tried first and the field name alone after it. A sub-type that fails the
        // first try is reported as unconverted even when the second finds a class. Abstract
        // classes and documents found here fall back to a generic object.
        classId = mManager->FindClassByFbxTypeName(fieldName, subType);
        // A sub-type of no class, or a kind of none, keeps only its properties.
        const bool known = classId.IsValid() || !*subType;
        if (!classId.IsValid()) classId = mManager->FindClassByFbxTypeName(fieldName, "");
        if (!classId.IsValid() || classId.IsAbstract() || classId.Is(KFbxDocument::ClassId))
            classId = KFbxObject::ClassId;
        // The inner quotes fit into those of the warning: field Foo with sub-type Bar reads as
        // "Foo", "Bar". The same text is the key in mUnconverted that limits the warning to one
        // per pair.
        if (!known || classId == KFbxObject::ClassId)
            unconverted = std::string(fieldName) + "\", \"" + subType;
    }
    KFbxObject* object = CreateOrCloneObject(classId, model, name);
    // A kind kept as a generic object (its properties only) is reported once per read.
    if (object && !unconverted.empty() && mUnconverted.insert(unconverted).second)
        KFbx7Warn(*object, "Fbx7UnconvertedType",
                  ("Objects of type \"" + unconverted +
                   "\" are not converted; only their properties are kept.")
                      .c_str());
    if (KFbxSkeleton* skeleton = KFbxCast<KFbxSkeleton>(object)) {
        // The position in the table is the skeleton type: Root is 0, Limb 1, LimbNode 2 and
        // Effector 3, so the order must agree with the numbers SetSkeletonType takes. Another
        // sub-type leaves the type alone.
        const char* const TYPES[] = {"Root", "Limb", "LimbNode", "Effector"};
        for (int type = 0; type < 4; ++type)
            if (std::strcmp(subType, TYPES[type]) == 0) skeleton->SetSkeletonType(type);
    }
    return object;
}

// Sends the object to the method for its class while the record's block is open. The order of the
// casts counts: a layered texture is tested before a texture, because it passes as one too and
// would lose its blend modes.
void KFbxReaderFbx7Impl::ReadRecord(KFbxObject& object, const char* fieldName) {
    if (KFbxMesh* mesh = KFbxCast<KFbxMesh>(&object)) {
        ReadMesh(*mesh);
    } else if (KFbxNode* node = KFbxCast<KFbxNode>(&object)) {
        ReadModel(*node);
    } else if (KFbxLayeredTexture* layered = KFbxCast<KFbxLayeredTexture>(&object)) {
        ReadLayeredTexture(*layered);
    } else if (KFbxTexture* texture = KFbxCast<KFbxTexture>(&object)) {
        ReadTexture(*texture);
    } else if (KFbxVideo* video = KFbxCast<KFbxVideo>(&object)) {
        ReadVideo(*video);
    } else if (KFbxThumbnail* thumbnail = KFbxCast<KFbxThumbnail>(&object)) {
        ReadThumbnail(*thumbnail);
    } else if (std::strcmp(fieldName, "NodeAttribute") == 0) {
        ReadNodeAttribute(object);
    } else {
        ReadObjectProperties(object);
    }
}

void KFbxReaderFbx7Impl::ReadModel(KFbxNode& node) {
    // Records older than 232 mark the node for the inherit-type correction after reading.
    node.SetLegacyModel(mFbx->FieldReadIntNamed("Version", 100) < 232);
    int shading = 0;
    if (mFbx->FieldReadBegin("Shading")) {
        // The position in the string gives the shading number: W is 1, F 2, Y 3, T 4 and U 5, and
        // a letter outside the list gives 0. The test of *codes is needed because strchr also
        // finds the closing zero byte when the character read is 0, which would give 6.
        const char* codes = std::strchr("WFYTU", mFbx->FieldReadChar());
        shading = codes && *codes ? int(codes - "WFYTU") + 1 : 0;
        mFbx->FieldReadEnd();
    }
    node.SetShading(shading);
    const std::string culling = mFbx->FieldReadStringNamed("Culling", "");
    node.SetCullingType(culling == "CullingOnCCW"  ? KFbxNode::eCULLING_ON_CCW
                        : culling == "CullingOnCW" ? KFbxNode::eCULLING_ON_CW
                                                   : KFbxNode::eCULLING_OFF);
    // With this fallback a missing rotation field sets zeros, so no earlier value stays on the
    // node.
    const double zero[3] = {0, 0, 0};
    double vector[3];
    mFbx->FieldRead3DoublesNamed("PostTargetRotation", vector, zero);
    node.SetPostTargetRotation(KFbxVector4(vector[0], vector[1], vector[2]));
    mFbx->FieldRead3DoublesNamed("UpTargetRotation", vector, zero);
    node.SetUpTargetRotation(KFbxVector4(vector[0], vector[1], vector[2]));
    ReadObjectProperties(node);
    // The pivots are derived from the properties, so this call has to follow ReadObjectProperties.
    node.UpdatePivotInfoFromProperties();
    node.SetMultiLayer(mFbx->FieldReadIntNamed("MultiLayer", 1) != 0);
    node.SetMultiTake(mFbx->FieldReadIntNamed("MultiTake", 0));
}

// Camera and light values may stand in single fields, in the property block or in both. The
// helpers do nothing when the object lacks the property or the record lacks the field, so the
// present value stays.
void KFbxReaderFbx7Impl::ReadNodeAttribute(KFbxObject& attribute) {
    // The fields of older writers come first: the property block read after them wins.
    const auto setDouble3 = [&](const char* field, KFbxProperty property) {
        // The property is tested first: if the field were opened for a missing property, the early
        // return would leave it open.
        if (!property.IsValid() || !mFbx->FieldReadBegin(field)) return;
        double values[3];
        mFbx->FieldReadDoubles(values, 3);
        property.Set(values, eFbxVector);
        mFbx->FieldReadEnd();
    };
    const auto setBool = [&](const char* field, KFbxProperty property) {
        if (!property.IsValid() || !mFbx->FieldReadBegin(field)) return;
        const bool value = mFbx->FieldReadInt() != 0;
        property.Set(&value, eFbxBool);
        mFbx->FieldReadEnd();
    };
    if (KFbxCamera* camera = KFbxCast<KFbxCamera>(&attribute)) {
        setDouble3("Position", camera->Position);
        setDouble3("Up", camera->UpVector);
        setDouble3("LookAt", camera->InterestPosition);
        setBool("ShowInfoOnMoving", camera->FindProperty("ShowInfoOnMoving"));
        setBool("ShowAudio", camera->FindProperty("ShowAudio"));
        setDouble3("AudioColor", camera->FindProperty("AudioColor"));
        if (mFbx->FieldReadBegin("CameraOrthoZoom")) {
            const double zoom = mFbx->FieldReadDouble();
            camera->FindProperty("OrthoZoom").Set(&zoom, eFbxNumber);
            mFbx->FieldReadEnd();
        }
    } else if (KFbxLight* light = KFbxCast<KFbxLight>(&attribute)) {
        // A missing version counts as 0, so these fields are then ignored and the light keeps its
        // values until the property block is read.
        if (mFbx->FieldReadIntNamed("LightTypeVersion", 0) > 201) {
            setDouble3("Color", light->Color);
            for (const auto& [field, property] :
                 {std::pair{"Intensity", light->Intensity},
                  std::pair{"ConeAngle", light->ConeAngle}, std::pair{"Fog", light->Fog}}) {
                if (!mFbx->FieldReadBegin(field)) continue;
                const double value = mFbx->FieldReadDouble();
                // The loop holds the property as const, so Set is called on a copy of the handle,
                // which refers to the same property.
                KFbxProperty(property).Set(&value, eFbxNumber);
                mFbx->FieldReadEnd();
            }
        }
        if (mFbx->FieldReadBegin("LightType")) {
            const int type = mFbx->FieldReadInt();
            light->LightType.Set(&type, eFbxEnum);
            mFbx->FieldReadEnd();
        }
        setBool("CastLight", light->CastLight);
    }
    ReadObjectProperties(attribute);
    if (KFbxLight* light = KFbxCast<KFbxLight>(&attribute)) {
        // Files of version 7.3 and later name the spot cone "OuterAngle" and "InnerAngle"; they
        // win over the older names and leave no second copy of the values behind.
        for (const auto& [name, target] :
             {std::pair{"OuterAngle", light->ConeAngle}, std::pair{"InnerAngle", light->HotSpot}}) {
            // Such a property is there when the block just read has added it. With an OuterAngle
            // of 45 the cone angle becomes 45 and the OuterAngle property is removed.
            KFbxProperty newer = light->FindProperty(name);
            if (!newer.IsValid()) continue;
            const double value = newer.GetDoubleValue();
            KFbxProperty(target).Set(&value, eFbxNumber);
            newer.Destroy();
        }
    }
}

// File names and alpha source are set even when their fields are missing, to empty names and no
// alpha source. Translation, scale and cropping are touched only if the record has them.
void KFbxReaderFbx7Impl::ReadTexture(KFbxTexture& texture) {
    ReadObjectProperties(texture);
    texture.SetMediaName(StripPrefix(mFbx->FieldReadStringNamed("Media", "")).c_str());
    texture.SetFileName(mFbx->FieldReadStringNamed("FileName", ""));
    texture.SetRelativeFileName(mFbx->FieldReadStringNamed("RelativeFilename", ""));
    if (mFbx->FieldReadBegin("ModelUVTranslation")) {
        // u is read in a statement of its own, because C++ does not fix the order in which
        // arguments are evaluated; two reads inside one call could swap u and v.
        const double u = mFbx->FieldReadDouble();
        texture.SetTranslation(u, mFbx->FieldReadDouble());
        mFbx->FieldReadEnd();
    }
    if (mFbx->FieldReadBegin("ModelUVScaling")) {
        const double u = mFbx->FieldReadDouble();
        texture.SetScale(u, mFbx->FieldReadDouble());
        mFbx->FieldReadEnd();
    }
    const std::string alpha = mFbx->FieldReadStringNamed("Texture_Alpha_Source", "None");
    texture.SetAlphaSource(alpha == "RGB_Intensity" ? KFbxTexture::eRGB_INTENSITY
                           : alpha == "Alpha_Black" ? KFbxTexture::eBLACK
                                                    : KFbxTexture::eNONE);
    if (mFbx->FieldReadBegin("Cropping")) {
        int crop[4];
        for (int& value : crop) value = mFbx->FieldReadInt();
        texture.SetCropping(crop[0], crop[1], crop[2], crop[3]);
        mFbx->FieldReadEnd();
    }
}

void KFbxReaderFbx7Impl::ReadVideo(KFbxVideo& video) {
    ReadObjectProperties(video);
    video.SetUseMipMap(mFbx->FieldReadIntNamed("UseMipMap", 0) != 0);
    // The "Path" property names the file; the "Filename" field only when it is empty.
    KString fileName = video.GetFileName();
    if (fileName.IsEmpty()) fileName = mFbx->FieldReadStringNamed("Filename", "");
    KString relative(mFbx->FieldReadStringNamed("RelativeFilename", ""));
    // Embedded media land in the media folder, under the last part of their name only.
    if (mFbx->FieldReadBegin("Content")) {
        // Extraction needs content, a name to store it under and a given name of the FBX file. If
        // one of them is missing, the content is skipped without a warning.
        if (mFbx->FieldGetValueCount() > 0 && !fileName.IsEmpty() &&
            !mFbx->GetGivenName().IsEmpty()) {
            // A working copy is handed over, so a refused extraction leaves fileName as it was and
            // the video keeps that name.
            KString extracted = fileName;
            const KString folder = MediaFolder(true);
            if (mFbx->FieldReadEmbeddedFile(extracted, relative, folder.GetBuffer())) {
                fileName = extracted;
            } else {
                KFbx7Warn(video, "Fbx7EmbeddedMediaRefused",
                          (std::string("The embedded media \"") + fileName.GetBuffer() +
                           "\" could not be extracted into the media folder.")
                              .c_str());
            }
        }
        mFbx->FieldReadEnd();
    }
    if (!fileName.IsEmpty()) video.SetFileName(fileName.GetBuffer());
    video.SetRelativeFileName(relative.GetBuffer());
}

// The i-th value is the blend mode of the i-th texture. The textures are attached later by the
// connections, so the modes are stored before there are textures to go with them.
void KFbxReaderFbx7Impl::ReadLayeredTexture(KFbxObject& object) {
    auto& texture = static_cast<KFbxLayeredTexture&>(object);
    ReadObjectProperties(texture);
    if (mFbx->FieldReadBegin("BlendModes")) {
        int count = 0;
        const int32_t* modes = mFbx->FieldReadIntArray(count);
        for (int i = 0; i < count; ++i) texture.SetTextureBlendMode(i, modes[i]);
        mFbx->FieldReadEnd();
    }
}

// Format and size are set first, as the pixel reader is handed just the thumbnail to describe the
// image. With a size of 0 the image data is not looked at.
void KFbxReaderFbx7Impl::ReadThumbnail(KFbxThumbnail& thumbnail) {
    thumbnail.SetDataFormat(mFbx->FieldReadIntNamed("Format", thumbnail.GetDataFormat()));
    thumbnail.SetSize(mFbx->FieldReadIntNamed("Size", thumbnail.GetSize()));
    if (thumbnail.GetSize() != 0 && mFbx->FieldReadBegin("ImageData")) {
        KFbxReadThumbnailPixels(*mFbx, thumbnail);
        mFbx->FieldReadEnd();
    }
    ReadObjectProperties(thumbnail);
}

// ----- Meshes -----

void KFbxReaderFbx7Impl::ReadMesh(KFbxMesh& mesh) {
    // The steps below build on each other and must keep their order: polygons are checked against
    // the control points, edges against the polygon corners, and shapes start from the finished
    // points.
    ReadObjectProperties(mesh);
    // This field opens the whole subdivision group: without it the fields below are not looked at.
    // Each of them falls back on the mesh's present value.
    if (mFbx->FieldReadBegin("Smoothness")) {
        mesh.SetSmoothness(mFbx->FieldReadInt());
        mFbx->FieldReadEnd();
        mesh.SetPreviewDivisionLevels(
            mFbx->FieldReadIntNamed("PreviewDivisionLevels", mesh.GetPreviewDivisionLevels()));
        mesh.SetRenderDivisionLevels(
            mFbx->FieldReadIntNamed("RenderDivisionLevels", mesh.GetRenderDivisionLevels()));
        mesh.SetBoundaryRule(mFbx->FieldReadIntNamed("BoundaryRule", mesh.GetBoundaryRule()));
        mesh.SetDisplaySubdivisions(
            mFbx->FieldReadIntNamed("DisplaySubdivisions", mesh.GetDisplaySubdivisions()) != 0);
        mesh.SetPreserveBorders(
            mFbx->FieldReadIntNamed("PreserveBorders", mesh.GetPreserveBorders()) != 0);
        mesh.SetPreserveHardEdges(
            mFbx->FieldReadIntNamed("PreserveHardEdges", mesh.GetPreserveHardEdges()) != 0);
        mesh.SetPropagateEdgeHardness(
            mFbx->FieldReadIntNamed("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness()) != 0);
    }
    if (mFbx->FieldReadBegin("Vertices")) {
        int count = 0;
        const double* values = mFbx->FieldReadDoubleArray(count);
        // Only whole points count: 10 values make 3 points and the last value is dropped. The
        // fourth component of a point is not written.
        const int points = count / 3;
        mesh.SetControlPointCount(points);
        KFbxVector4* target = mesh.GetControlPoints();
        for (int i = 0; i < points && target; ++i)
            for (int k = 0; k < 3; ++k) target[i].mData[k] = values[i * 3 + k];
        mFbx->FieldReadEnd();
    }
    const int points = mesh.GetControlPointsCount();
    if (mFbx->FieldReadBegin("PolygonVertexIndex")) {
        int count = 0;
        const int32_t* values = mFbx->FieldReadIntArray(count);
        // Every corner must name a control point: the whole list is refused otherwise.
        int bad = -1;
        for (int i = 0; i < count && bad < 0; ++i) {
            const int32_t value = values[i];
            // A negative value marks the last corner of a polygon and holds -index - 1, so -4 ends
            // a polygon at point 3. The negation is done in 64 bits because the smallest 32-bit
            // value would overflow; it comes out as 2147483647 and is refused.
            const int64_t point = value < 0 ? -int64_t(value) - 1 : value;
            if (point >= points) bad = i;
        }
        if (bad >= 0) {
            KFbx7Warn(mesh, "Fbx7BadPolygonVertex",
                      (std::string("Mesh \"") + mesh.GetName() + "\": polygon vertex " +
                       std::to_string(bad) + " names no control point; its polygons are dropped.")
                          .c_str());
        } else if (count > 0) {
            // The values 0, 1, 2, -4, 4, 5, -7 give one polygon with the points 0, 1, 2, 3 and a
            // second one with 4, 5, 6.
            mesh.BeginPolygon(-1, -1, -1, true);
            for (int i = 0; i < count; ++i) {
                const int32_t value = values[i];
                mesh.AddPolygon(value < 0 ? -value - 1 : value);
                // A new polygon is begun only if more values follow, or the mesh would end with an
                // empty one.
                if (value < 0 && i + 1 < count) mesh.BeginPolygon(-1, -1, -1, true);
            }
        }
        mFbx->FieldReadEnd();
    }
    if (mFbx->FieldReadBegin("Edges")) {
        int count = 0;
        const int32_t* values = mFbx->FieldReadIntArray(count);
        // An edge is stored as the position of a polygon corner, so two quads allow the values 0
        // to 7. One value outside drops the whole list.
        const int corners = mesh.GetPolygonVertexCount();
        bool valid = true;
        for (int i = 0; i < count; ++i) valid = valid && values[i] >= 0 && values[i] < corners;
        if (!valid) {
            KFbx7Warn(mesh, "Fbx7BadEdge",
                      (std::string("Mesh \"") + mesh.GetName() +
                       "\": an edge names no polygon vertex; the edge list is dropped.")
                          .c_str());
        } else if (count > 0) {
            mesh.SetMeshEdgeCount(count);
            for (int i = 0; i < count; ++i) mesh.SetMeshEdge(i, values[i]);
        }
        mFbx->FieldReadEnd();
    }
    ReadLayers(mesh);
    // Links are read through a hook; if none is set, the mesh is read without them.
    if (KFbx7GetRecordHooks().mGeometryLinks) KFbx7GetRecordHooks().mGeometryLinks(*this, mesh);
    ReadShapes(mesh);
}

void KFbxReaderFbx7Impl::ReadShapes(KFbxGeometry& geometry) {
    const int count = mFbx->FieldGetInstanceCount("Shape");
    for (int i = 0; i < count; ++i) {
        if (!mFbx->FieldReadBeginAt("Shape", i)) continue;
        const std::string name = StripPrefix(mFbx->FieldReadString());
        KFbxShape* shape = KFbxShape::Create(mManager, "");
        if (shape && mFbx->FieldReadBlockBegin()) {
            // The base's points, moved at the listed indices; an index outside the points
            // moves nothing.
            const int points = geometry.GetControlPointsCount();
            shape->InitControlPoints(points);
            for (int p = 0; p < points; ++p)
                shape->SetControlPointAt(geometry.GetControlPoints()[p], p);
            // The indices are copied, because the array belongs to the field being read and they
            // are needed after that field is closed.
            std::vector<int32_t> indexes;
            if (mFbx->FieldReadBegin("Indexes")) {
                int n = 0;
                const int32_t* values = mFbx->FieldReadIntArray(n);
                indexes.assign(values, values + n);
                mFbx->FieldReadEnd();
            }
            if (mFbx->FieldReadBegin("Vertices")) {
                int n = 0;
                const double* values = mFbx->FieldReadDoubleArray(n);
                KFbxVector4* target = shape->GetControlPoints();
                // The loop stops at the shorter of the two lists. Each entry adds an offset to the
                // base point: index 5 with 0, 1, 0 raises the y of point 5 by 1. An index listed
                // twice adds both offsets.
                for (int k = 0; k < n / 3 && k < int(indexes.size()); ++k) {
                    const int32_t index = indexes[size_t(k)];
                    if (index < 0 || index >= points || !target) continue;
                    for (int c = 0; c < 3; ++c) target[index].mData[c] += values[k * 3 + c];
                }
                mFbx->FieldReadEnd();
            }
            mFbx->FieldReadBlockEnd();
        }
        // A negative result means the geometry did not take the shape. It then has no holder and
        // is destroyed here.
        if (shape && geometry.AddShape(shape, name.c_str()) < 0) shape->Destroy();
        mFbx->FieldReadEnd();
    }
}

// The default rules leave mFbx6 false, which selects the FBX 7 way of reading texture elements.
void KFbxReaderFbx7Impl::ReadLayers(KFbxLayerContainer& container) {
    KFbxReadLayers(*mFbx, container, KFbxLayerReadRules());
}

// ----- Connections -----

namespace {

// A document hung from an object that it already holds would hold itself.
bool WouldNestInItself(const KFbxObject* source, const KFbxObject* destination) {
    // Only documents can hold one another, so other sources pass at once. The walk starts at the
    // destination itself and goes up through the documents that hold it. The limit of 65536 steps
    // ends it should the chain already be circular.
    if (!KFbxCast<KFbxDocument>(source)) return false;
    const KFbxObject* at = destination;
    for (int depth = 0; at && depth < (1 << 16); ++depth, at = at->GetDocument())
        if (at == source) return true;
    return false;
}

}  // namespace

// Each record holds a kind, then identifiers and property names in an order that depends on the
// kind. A record with an unknown end is dropped without a warning.
void KFbxReaderFbx7Impl::ReadConnections(KFbxDocument& document) {
    if (!mFbx->FieldReadBegin("Connections")) return;
    if (mFbx->FieldReadBlockBegin()) {
        const int count = mFbx->FieldGetInstanceCount("C");
        for (int i = 0; i < count; ++i) {
            if (!mFbx->FieldReadBeginAt("C", i)) continue;
            const std::string kind = std::string(mFbx->FieldReadString()).substr(0, 31);
            KFbxObject* source = nullptr;
            KFbxProperty sourceProperty;
            KFbxObject* destination = nullptr;
            KFbxProperty destinationProperty;
            bool named = false;
            // A named property of an object; found tells whether it exists.
            const auto property = [&](KFbxObject* object, bool& found) {
                // The name is read even when the object is null, so the values after it stay in
                // step.
                const std::string name = mFbx->FieldReadString();
                const KFbxProperty match =
                    object ? object->FindPropertyHierarchical(name.c_str()) : KFbxProperty();
                found = match.IsValid();
                return match;
            };
            bool sourceFound = true, destinationFound = true;
            // In the kind, O stands for an object end and P for a property end, whose name follows
            // the identifier of its object: PP holds identifier, name, identifier, name. OD is
            // read like OO. EP takes the document being read as its source, so its record starts
            // with the destination.
            if (kind == "OO" || kind == "OD") {
                source = FindObject(mFbx->FieldReadInt64());
                destination = FindObject(mFbx->FieldReadInt64());
            } else if (kind == "PO") {
                source = FindObject(mFbx->FieldReadInt64());
                sourceProperty = property(source, sourceFound);
                destination = FindObject(mFbx->FieldReadInt64());
            } else if (kind == "OP") {
                source = FindObject(mFbx->FieldReadInt64());
                destination = FindObject(mFbx->FieldReadInt64());
                destinationProperty = property(destination, destinationFound);
                named = true;
            } else if (kind == "PP") {
                source = FindObject(mFbx->FieldReadInt64());
                sourceProperty = property(source, sourceFound);
                destination = FindObject(mFbx->FieldReadInt64());
                destinationProperty = property(destination, destinationFound);
                named = true;
            } else if (kind == "EP") {
                source = &document;
                destination = FindObject(mFbx->FieldReadInt64());
                destinationProperty = property(destination, destinationFound);
                named = true;
            } else {
                source = nullptr;
            }
            mFbx->FieldReadEnd();
            // The field is closed by now, so continue is enough. Dropped are missing ends,
            // connections between an object and itself, and a document that would end up inside
            // itself. That last test is for connections from object to object without a property
            // name.
            if (!source || !destination || !sourceFound || !destinationFound ||
                source == destination ||
                (!named && !sourceProperty.IsValid() && WouldNestInItself(source, destination)))
                continue;
            // A connection without a destination property goes to the root property, which stands
            // for the object as a whole.
            KFbxProperty target = named ? destinationProperty : destination->RootProperty;
            if (sourceProperty.IsValid()) {
                if (!target.IsConnectedSrcProperty(sourceProperty))
                    target.ConnectSrcProperty(sourceProperty);
                continue;
            }
            // A connection that exists already is not made again, so a repeated record changes
            // nothing.
            if (target.IsConnectedSrcObject(source)) continue;
            KFbxNode* child = KFbxCast<KFbxNode>(source);
            KFbxNode* parent = KFbxCast<KFbxNode>(destination);
            // A node below a node goes through AddChild, which builds the node tree; other objects
            // are connected as plain sources.
            if (child && parent && !named)
                parent->AddChild(child);
            else
                target.ConnectSrcObject(source);
        }
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
}

// ----- Embedded files -----

KString KFbxReaderFbx7Impl::MediaFolder(bool create) const {
    // Without a folder in the settings null is passed on, which leaves the choice to KFbx.
    const KFbxIOSettings* settings = GetIOSettings();
    const KString location =
        settings ? settings->GetStringProp("Import|IncludeGrp|EmbedTexture|EmbededMediaFolder", "")
                 : KString();
    return mFbx->GetMediaFolder(create, location.IsEmpty() ? nullptr : location.GetBuffer());
}

// Extracts the files of the Embedding section into the media folder and points the properties that
// use them at the extracted copies. An FBX file without a given name has none of them extracted.
void KFbxReaderFbx7Impl::ReadEmbeddedFiles() {
    if (!mFbx->FieldReadBegin("Embedding")) return;
    if (mFbx->FieldReadBlockBegin()) {
        KString folder;
        bool refused = mFbx->GetGivenName().IsEmpty();
        const int files = mFbx->FieldGetInstanceCount("File");
        for (int i = 0; i < files && !refused; ++i) {
            if (!mFbx->FieldReadBeginAt("File", i)) continue;
            // The folder is asked for when the first file needs it, so a section without files
            // creates none.
            if (folder.IsEmpty()) {
                folder = MediaFolder(true);
                if (folder.IsEmpty()) {
                    // Without a folder no later file can be extracted either, so the loop ends.
                    // The field is closed by hand because break skips the end of the loop body.
                    mFbx->GetError().SetCodeAndMessage(
                        KFbx::eWriteError,
                        "Unable to create .fbm folder to extract embedded files.");
                    mReader.GetError().SetCode(KFbxReader::eUnidentifiedError);
                    refused = true;
                    mFbx->FieldReadEnd();
                    break;
                }
            }
            if (mFbx->FieldReadBlockBegin()) {
                const KString name(mFbx->FieldReadStringNamed("Filename", ""));
                // Only the name's last part: an extracted file stays inside the media folder.
                const KString plain = KFbxPath::GetFileName(name.GetBuffer());
                // Once the directories are cut off, "a/b.png" leaves "b.png", but "a/.." leaves
                // "..", which would name the parent folder. Such names and empty ones get neither
                // an extraction nor consumers.
                const bool safe = !plain.IsEmpty() && plain != "." && plain != "..";
                const KString path = KFbxPath::Bind(folder.GetBuffer(), plain.GetBuffer());
                if (mFbx->FieldReadBegin("Content")) {
                    if (safe) {
                        KFbxBinaryFileTarget target(path.GetBuffer());
                        const bool extracted = KFbx7ReadBinaryData(*mFbx, target);
                        // The target is closed before the file may be removed, since some systems
                        // refuse to delete an open file. The removal keeps a half-written file
                        // from staying in the folder.
                        target.Close();
                        if (!extracted) KFbxPath::RemoveFile(path.GetBuffer());
                    } else if (mScene) {
                        KFbx7Warn(*mScene, "Fbx7EmbeddedMediaRefused",
                                  (std::string("The embedded file \"") + name.GetBuffer() +
                                   "\" has no name to extract it under.")
                                      .c_str());
                    }
                    mFbx->FieldReadEnd();
                }
                if (safe && mFbx->FieldReadBegin("Consumers")) {
                    ReadConsumers(path);
                    mFbx->FieldReadEnd();
                }
                mFbx->FieldReadBlockEnd();
            }
            mFbx->FieldReadEnd();
        }
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
}

// A consumer gives an object, the path of one of its properties and the position of a token in
// that property's value. If the object or the property is not found, the consumer is passed over.
void KFbxReaderFbx7Impl::ReadConsumers(const KString& fileName) {
    if (!mFbx->FieldReadBlockBegin()) return;
    const int count = mFbx->FieldGetInstanceCount("Consumer");
    for (int i = 0; i < count; ++i) {
        if (!mFbx->FieldReadBeginAt("Consumer", i)) continue;
        KFbxObject* object = FindObject(mFbx->FieldReadInt64());
        const std::string name = mFbx->FieldReadString();
        const int token = mFbx->FieldReadInt();
        KFbxProperty property =
            object ? object->FindPropertyHierarchical(name.c_str()) : KFbxProperty();
        if (property.IsValid()) {
            // The value may be a list of several file names, so just the token at the given
            // position is replaced and the others stay.
            const KString list = property.GetStringValue();
            // The token is cleaned first, so that two spellings of one path compare as equal and
            // the property is set only when the path differs.
            const KString current = KFbxPath::Clean(ListToken(list, token).GetBuffer());
            if (current != fileName) {
                const KString replaced = ReplaceListToken(list, token, fileName);
                property.Set(&replaced, eFbxKString);
            }
        }
        mFbx->FieldReadEnd();
    }
    mFbx->FieldReadBlockEnd();
}

// ----- KFbxReaderFbx7 -----

KFbxReaderFbx7::KFbxReaderFbx7(KFbxSdkManager* manager, KFbxImporter*, int formatId)
    : KFbxReader(manager, formatId), mImpl(new KFbxReaderFbx7Impl(*this, manager)) {}

// The implementation goes first: its destructor closes the file, which should happen before a
// temporary file is removed.
KFbxReaderFbx7::~KFbxReaderFbx7() {
    delete mImpl;
    RemoveTemporaryFile();
}

void KFbxReaderFbx7::GetVersion(int& major, int& minor, int& revision) {
    mImpl->GetVersion(major, minor, revision);
}

bool KFbxReaderFbx7::FileOpen(const char* fileName) { return mImpl->FileOpen(fileName); }

// Keeps the order of the destructor, closing before removing. The result tells whether a file was
// open.
bool KFbxReaderFbx7::FileClose() {
    const bool closed = mImpl->FileClose();
    RemoveTemporaryFile();
    return closed;
}

bool KFbxReaderFbx7::IsFileOpen() { return mImpl->GetFbx() != nullptr; }

bool KFbxReaderFbx7::GetReadOptions(bool) {
    KFbx* fbx = mImpl->GetFbx();
    if (!fbx) return false;
    // Reading the takes here gives the caller a list to choose from before Read, which then does
    // not read them again.
    mImpl->ReadTakeInfo();
    if (KFbxIOSettings* settings = GetIOSettings())
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", fbx->HasNodeId());
    return true;
}

bool KFbxReaderFbx7::Read(KFbxDocument* document) {
    // Any kind of document is read, a scene only gets more of the file.
    if (!HasDocumentToRead(document)) return false;
    // Both notifications are sent whether the read succeeds or not; without a document to read
    // into, neither is.
    NotifyPreImport(document);
    const bool read = mImpl->Read(*document);
    NotifyPostImport(document);
    return read;
}

KBaseArray<KFbxTakeInfo*>* KFbxReaderFbx7::GetTakeInfo() { return mImpl->GetTakeInfo(); }

void KFbxReaderFbx7::SetProgress(KFbxProgress* progress) { mImpl->SetProgress(progress); }
KFbxDocumentInfo* KFbxReaderFbx7::GetSceneInfo() { return mImpl->GetSceneInfo(); }

bool KFbxReaderFbx7::GetStatistics(KFbxStatistics* statistics) {
    return mImpl->GetStatistics(statistics);
}

}  // namespace QOR::Fbx
