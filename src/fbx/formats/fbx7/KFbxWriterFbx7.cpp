/*
 * Writes a document or scene as an FBX 7 file by driving a KFbx file object through nested fields
 * and blocks. KFbxWriterFbx7 is the outer writer and hands the work to KFbxWriterFbx7Impl, which
 * holds the open file and the state of one write. WriteDocument sets the order: header, documents,
 * references, definitions, objects, connections, takes. Definitions come before objects because
 * they fill the type table that decides which properties and which generic records are written.
 * Objects come before connections because a record's header gives its object an identifier and
 * marks it as written, and the connections are built from the marked objects. FileCreate has to
 * succeed before Write, and FileClose ends the file.
 */
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProgress.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxThumbnailReading.h"
#include "fbx/geometry/KFbxGeometryBase.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFbx7AnimationRecords.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// Given both to ProjectCreate and to the header information, so that the two places agree on one
// version.
constexpr int FILE_VERSION = 7100;
// Keeps the low 20 bits of the flag word. The masked value is at most 1048575, so the later cast
// to int cannot turn negative.
constexpr uint32_t OBJECT_FLAG_MASK = 0xFFFFF;
const char* const DASHES = "------------------------------------------------------------------";
// Indexed directly by the texture's alpha source, 0 to 2. WriteTexture maps other values to entry
// 0 before it indexes.
const char* const ALPHA_SOURCES[] = {"None", "RGB_Intensity", "Alpha_Black"};
// The "Shading" characters of shading modes 1 to 5.
const char SHADING_CODES[] = " WFYTU";

// An invalid class identifier matches nothing and is not passed on to Is. Classes derived from the
// given one match too, which is why callers test the more specific class first or exclude it.
bool IsKind(const KFbxObject& object, const KFbxClassId& classId) {
    return classId.IsValid() && object.GetRuntimeClassId().Is(classId);
}

// Finds the registered hook that takes over an object's record. The slots are asked in this fixed
// order and the first that accepts wins, so an object has one owner even if two hooks would accept
// it. A slot without both functions is passed over, and its objects then fall back to the writers
// below.
const KFbx7RecordHooks::Slot* SlotOf(const KFbxObject& object) {
    KFbx7RecordHooks& hooks = KFbx7GetRecordHooks();
    for (const KFbx7RecordHooks::Slot* slot :
         {&hooks.mAnimation, &hooks.mDeformers, &hooks.mPosesAndConstraints, &hooks.mNurbs,
          &hooks.mSceneInfo})
        if (slot->mHandles && slot->mWrite && slot->mHandles(object)) return slot;
    return nullptr;
}

}  // namespace

// ----- KTypeDefinition -----

bool KTypeDefinition::AddType(const char* typeName, const KFbxClassId& classId, bool runtime) {
    // An unnamed type is refused before the total is touched, so mTotal covers just the objects
    // that also have an entry.
    if (!typeName || !*typeName) return false;
    // Counts objects, not types. Two objects of type "Model" and one of type "Video" leave a total
    // of 3 with two entries.
    ++mTotal;
    const auto found = mByName.find(typeName);
    if (found != mByName.end()) {
        // A repeated name only raises the count. The class identifier and runtime flag of the
        // first object with that name stay, so the property template of the type comes from that
        // first class.
        ++mEntries[found->second].mCount;
        return true;
    }
    Entry entry;
    entry.mClassId = classId;
    entry.mName = typeName;
    entry.mRuntime = runtime;
    // The map stores the position in mEntries rather than a pointer, because push_back may move
    // the entries. The position has to be taken before the push, while size() is still the index
    // the new entry will get.
    mByName.emplace(typeName, mEntries.size());
    mEntries.push_back(entry);
    return true;
}

// Types are keyed by the class's file type name. WriteProperties70 and WriteGenericObjects look
// entries up with the same call, so all three have to change together.
void KTypeDefinition::AddObject(const KFbxObject& object) {
    const KFbxClassId classId = object.GetRuntimeClassId();
    AddType(classId.GetFbxFileTypeName(true), classId, object.HasRuntimeClass());
}

// Returns a pointer into mEntries, or null for an unknown name. The pointer holds only until the
// next AddType that appends an entry or the next Clear. A null name is looked up as the empty one,
// which AddType never stores.
KTypeDefinition::Entry* KTypeDefinition::Find(const char* typeName) {
    const auto found = mByName.find(typeName ? typeName : "");
    return found == mByName.end() ? nullptr : &mEntries[found->second];
}

// The map holds positions in the vector, so both have to be emptied together, or Find would index
// entries that are gone.
void KTypeDefinition::Clear() {
    mEntries.clear();
    mByName.clear();
    mTotal = 0;
}

// ----- The implementation record -----

KFbxWriterFbx7Impl::KFbxWriterFbx7Impl(KFbxWriter& writer, KFbxSdkManager* manager, int mode)
    : mWriter(writer), mManager(manager), mMode(mode) {}

// Closes a file that is still open. FileClose may report an error through mWriter, so the writer
// has to outlive this object.
KFbxWriterFbx7Impl::~KFbxWriterFbx7Impl() { FileClose(); }

KFbxIOSettings* KFbxWriterFbx7Impl::GetIOSettings() const { return mWriter.GetIOSettings(); }

// Looks the name up below the common option path, so "EMBEDDED" reads
// "Export|AdvOptGrp|Fbx|EMBEDDED". Without settings the caller's default holds.
bool KFbxWriterFbx7Impl::GetOption(const char* name, bool defaultValue) const {
    const KFbxIOSettings* settings = GetIOSettings();
    return settings ? settings->GetBoolProp((KString("Export|AdvOptGrp|Fbx|") + name).GetBuffer(),
                                            defaultValue)
                    : defaultValue;
}

// Opens the project in FBX 7 mode and keeps mFbx only on success. IsFileOpen and WriteDocument
// take a non-null mFbx as the sign of an open file, so a failed attempt has to delete it. The
// encrypted mode differs from the ASCII one, so it sets both flags of the call.
bool KFbxWriterFbx7Impl::FileCreate(const char* fileName) {
    if (!mFbx) mFbx = new KFbx;
    mFbx->SetFbx7Mode(true);
    if (mFbx->ProjectCreate(fileName, &mWriter, FILE_VERSION, mMode != KFbxWriter::eAsciiFile,
                            mMode == KFbxWriter::eEncryptedFile))
        return true;
    // The code and the message are copied into the writer's error before mFbx is deleted, because
    // they live in that object.
    const int code = mFbx->GetLastErrorID();
    mWriter.GetError().SetCodeAndMessage(code == KFbx::eFileCorrupted ? KFbxWriter::eFileCorrupted
                                         : code == KFbx::eFileNotCreated
                                             ? KFbxWriter::eFileNotCreated
                                             : KFbxWriter::eUnsupportedDocumentType,
                                         mFbx->GetLastErrorString());
    delete mFbx;
    mFbx = nullptr;
    return false;
}

// Returns false when no file is open. Otherwise mFbx is deleted whether or not closing succeeded,
// so a failed close cannot be retried, and a second call does nothing.
bool KFbxWriterFbx7Impl::FileClose() {
    if (!mFbx) return false;
    bool closed = mFbx->ProjectClose();
    // An error code of -1 means that no error is recorded. An error from the write itself is kept,
    // since it says more about the cause than the failed close that follows it.
    if (!closed && mWriter.GetLastErrorID() == -1)
        mWriter.GetError().SetCodeAndMessage(mFbx->GetLastErrorID() == KFbx::eFileNotOpened
                                                 ? KFbxWriter::eFileNotOpened
                                                 : KFbxWriter::eUnsupportedDocumentType,
                                             mFbx->GetLastErrorString());
    delete mFbx;
    mFbx = nullptr;
    return closed;
}

// Gives each object a number the first time anything asks for it and returns the same number from
// then on. Null is -1, the scene's root node is 0, and others count up from 1. If a mesh is asked
// for first and its node second, they get 1 and 2, and a later request for the mesh gives 1 again.
// The map is keyed by address, so objects must stay alive until the write ends.
int64_t KFbxWriterFbx7Impl::GetObjectId(const KFbxObject* object) {
    if (!object) return -1;
    if (mScene && object == mScene->GetRootNode()) return 0;
    const auto found = mIds.find(object);
    if (found != mIds.end()) return found->second;
    const int64_t id = ++mNextId;
    mIds.emplace(object, id);
    return id;
}

// Starts a record with identifier, prefixed name and type name, and leaves the field open. The
// caller opens the block and ends both block and field. False means that nothing was written and
// no field is open, so the caller must not end one.
bool KFbxWriterFbx7Impl::WriteObjectHeader(const KFbxObject& object, const char* fieldName,
                                           const char* typeName) {
    if (!fieldName || !typeName) return false;
    mFbx->FieldWriteBegin(fieldName);
    mFbx->FieldWriteInt64(GetObjectId(&object));
    mFbx->FieldWriteString(object.GetNameWithPrefix());
    mFbx->FieldWriteString(typeName);
    // Marked here and not after the body, so every record that starts with this header can be
    // named in the connections, also when its properties fail later.
    MarkWritten(&object);
    // An instance names its model when the model has a reference name; an instance of an
    // object without one is written as an ordinary object, without "Doc" either.
    if (const KFbxObject* model = object.GetReferenceTo()) {
        KString reference;
        if (!mReferences.GetReferenceName(model, reference)) return true;
        mFbx->FieldWriteString("ReferenceTo");
        mFbx->FieldWriteString(reference);
    }
    // Names the owning document only when it is not the one being written. An object without a
    // document gets nothing.
    const KFbxDocument* document = object.GetDocument();
    if (document && document != mDocument) {
        mFbx->FieldWriteString("Doc");
        mFbx->FieldWriteInt64(GetObjectId(document));
    }
    return true;
}

void KFbxWriterFbx7Impl::MarkWritten(const KFbxObject* object) {
    // The set rejects duplicates and the vector keeps the order of first writing. WriteConnections
    // goes through the vector, so the connections follow the order of the records.
    if (mWrittenSet.insert(object).second) mWritten.push_back(object);
}

bool KFbxWriterFbx7Impl::BeginObject(const KFbxObject& object, const char* fieldName) {
    return WriteObjectHeader(object, fieldName, object.GetTypeName().GetBuffer());
}

void KFbxWriterFbx7Impl::WriteProperty(const KFbxProperty& property) {
    KFbx7WriteProperty(*mFbx, property);
}

// Writes the properties that a reader could not restore from the type's template. The type table
// is filled in WriteDefinitions, so for objects written with the header, such as the global
// settings, no entry is found and inherited values are written too.
void KFbxWriterFbx7Impl::WriteProperties70(const KFbxObject& object) {
    const KTypeDefinition::Entry* entry =
        mTypes.Find(object.GetRuntimeClassId().GetFbxFileTypeName(true));
    const bool templated = entry && entry->mTemplate;
    bool open = false;
    for (KFbxProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property)) {
        if (property.GetFlag(PropertyFlag::NotSaved)) continue;
        // An inherited value equals the class default, which the "PropertyTemplate" of the type
        // already carries. User-defined properties are written regardless, since they belong to
        // the object and not to the class.
        if (templated && property.IsValueInherited() &&
            !property.GetFlag(PropertyFlag::UserDefined))
            continue;
        // The block is opened at the first property that is really written, so an object with
        // nothing to save gets no empty "Properties70".
        if (!open) {
            mFbx->FieldWriteBegin("Properties70");
            mFbx->FieldWriteBlockBegin();
            open = true;
        }
        WriteProperty(property);
    }
    if (const KFbxLight* light = KFbxCast<KFbxLight>(&object)) {
        // The spot cone under the names of version 7.3 and later as well, for readers that
        // know only those.
        if (!open) {
            mFbx->FieldWriteBegin("Properties70");
            mFbx->FieldWriteBlockBegin();
            open = true;
        }
        // Adds two "P" fields after the light's own properties. A cone angle of 45 gives
        // "OuterAngle", "Number", "", "A" and 45.0. A light therefore has a "Properties70" block
        // even when all its other properties are left out.
        for (const auto& [name, value] :
             {std::pair{"OuterAngle", light->ConeAngle.GetDoubleValue()},
              std::pair{"InnerAngle", light->HotSpot.GetDoubleValue()}}) {
            mFbx->FieldWriteBegin("P");
            for (const char* text : {name, "Number", "", "A"}) mFbx->FieldWriteString(text);
            mFbx->FieldWriteDouble(value);
            mFbx->FieldWriteEnd();
        }
    }
    if (open) {
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
}

// The field is written just for a non-zero masked value, so its absence stands for no flags.
void KFbxWriterFbx7Impl::WriteObjectFlags(const KFbxObject& object) {
    const uint32_t flags = object.GetObjectFlagWord() & OBJECT_FLAG_MASK;
    if (flags) mFbx->FieldWriteIntNamed("ObjectFlags", int(flags));
}

// The common middle part of a record: one progress step, the properties, then the flags.
// WriteDefinitions sets the progress total to the number of collected objects, hence the step of 1
// per object. The result reflects the file's last error, so it can be false because of an earlier
// write as well.
bool KFbxWriterFbx7Impl::WriteObjectProperties(const KFbxObject& object) {
    if (mProgress && !mWritingDefinitions) mProgress->Add(1.0f, object.GetName());
    WriteProperties70(object);
    WriteObjectFlags(object);
    return mFbx->GetLastErrorID() == -1;
}

// Writes a whole record with nothing but properties and flags. The block and the field are closed
// even when the properties failed, which keeps the nesting balanced for what follows.
bool KFbxWriterFbx7Impl::WriteGenericObject(const KFbxObject& object, const char* fieldName) {
    if (!BeginObject(object, fieldName)) return false;
    mFbx->FieldWriteBlockBegin();
    const bool written = WriteObjectProperties(object);
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
    return written;
}

// ----- The document -----

bool KFbxWriterFbx7Impl::WriteDocument(KFbxDocument* document) {
    if (!document) {
        mWriter.GetError().SetCode(KFbxWriter::eInvalidDocumentHandle);
        return false;
    }
    if (!mFbx) {
        mWriter.GetError().SetCode(KFbxWriter::eFileNotCreated);
        return false;
    }
    // Null when the document is not a scene. Global settings, character poses, the tree walk over
    // the nodes and the special identifier 0 depend on it.
    mScene = KFbxCast<KFbxScene>(document);
    mDocument = document;
    // Identifiers, written marks, types and reference names belong to one write. Left over from an
    // earlier document they would make objects count as written that this file does not hold.
    mIds.clear();
    mNextId = 0;
    mWritten.clear();
    mWrittenSet.clear();
    mTypes.Clear();
    mReferences.Clear();
    const KFbxIOSettings* settings = GetIOSettings();
    mFbx->SetCompressArrays(GetOption("Compress_Arrays", true));
    mFbx->SetCompressMinSize(
        settings ? settings->GetIntProp("Export|AdvOptGrp|Fbx|Compress_Minsize", 1024) : 1024);
    mFbx->SetCompressLevel(settings ? settings->GetIntProp("Export|AdvOptGrp|Fbx|Compress_Level", 1)
                                    : 1);
    // The binary maker is applied before the header is begun, and the header is skipped when that
    // fails.
    bool ok = mWriter.ApplyBinaryMaker(*mFbx) && WriteHeader(*document);
    // Objects moved into "Externals" go back to their documents however the write ends.
    struct Restore {
        KFbxWriterFbx7Impl& mImpl;
        ~Restore() { mImpl.RestoreExternals(); }
    } restore{*this};
    if (GetOption("COLLAPSE EXTERNALS", true) && ok && !CollapseExternals(*document)) {
        // Nothing after the header can stand for the instance whose model is nowhere.
        mWriter.GetError().SetCodeAndMessage(
            KFbxWriter::eUnidentifiedError,
            "An instance names an object that belongs to no document: the references "
            "outside the written document cannot be collapsed.");
        ok = false;
    }
    if (mScene) {
        // Layer elements name the materials and textures connected to their node.
        mScene->ConnectMaterialsToNodes();
        mScene->ConnectTexturesToNodes();
    }
    // Each stage runs only when the one before it succeeded, so the first failure decides the
    // error that the caller sees.
    if (ok) ok = WriteDocuments(*document);
    if (ok) ok = WriteReferences(*document);
    if (ok) {
        WriteDefinitions(*document);
        // Definitions fill mTypes, which WriteObjects needs, so the two cannot change places. From
        // here on a failure of the file is reported as a full disk, with the file's own message
        // kept as the text.
        if (mFbx->GetLastErrorID() == -1) WriteObjects(*document);
        if (mFbx->GetLastErrorID() != -1) {
            mWriter.GetError().SetCodeAndMessage(KFbxWriter::eOutOfDiskSpace,
                                                 mFbx->GetLastErrorString());
            ok = false;
        }
    }
    if (GetOption("Password_Enable", true) && settings) {
        const KString password = settings->GetStringProp("Export|AdvOptGrp|Fbx|Password", "");
        if (!password.IsEmpty()) mFbx->WriteNodeIdPassword(password.GetBuffer());
    }
    if (ok) {
        // Runs after WriteObjects, because the marks and the list it works from are complete only
        // then. It also needs mScene and mDocument, which are cleared below.
        WriteConnections();
        KFbxFbx7AnimationRecords::WriteTakes(
            mFbx, document,
            [this](const KFbxThumbnail& thumbnail) { KFbx7WriteThumbnailBlock(*this, thumbnail); });
        if (mFbx->GetLastErrorID() != -1) {
            mWriter.GetError().SetCodeAndMessage(KFbxWriter::eOutOfDiskSpace,
                                                 mFbx->GetLastErrorString());
            ok = false;
        }
    }
    // The destructor of restore runs after these two lines, on leaving the function, so
    // RestoreExternals finds both pointers null.
    mScene = nullptr;
    mDocument = nullptr;
    return ok;
}

// Creates the file, writes the header extension, then opens the main section. The order is fixed:
// the scene information has to fall between the begin and end of the header extension, and the
// global settings into the main section.
bool KFbxWriterFbx7Impl::WriteHeader(KFbxDocument& document) {
    if (!mFbx->CreateFile()) {
        mWriter.GetError().SetCodeAndMessage(KFbxWriter::eFileNotCreated,
                                             mFbx->GetLastErrorString());
        return false;
    }
    KFbxFileHeaderInfo info;
    info.mFileVersion = FILE_VERSION;
    mFbx->WriteHeaderExtensionBegin();
    mFbx->WriteHeaderExtension(&info);
    const KFbx7RecordHooks& hooks = KFbx7GetRecordHooks();
    // The scene information is written by a hook. Without one, or without document information,
    // the header simply lacks that part.
    if (document.GetDocumentInfo() && hooks.mWriteSceneInfo)
        hooks.mWriteSceneInfo(*this, *document.GetDocumentInfo());
    mFbx->WriteHeaderExtensionEnd();
    if (!mFbx->BeginMainSection()) {
        mWriter.GetError().SetCodeAndMessage(KFbxWriter::eFileCorrupted,
                                             mFbx->GetLastErrorString());
        return false;
    }
    if (mScene) WriteGlobalSettings();
    return mFbx->GetLastErrorID() == -1;
}

void KFbxWriterFbx7Impl::WriteBanner(const char* banner) {
    mFbx->WriteComment("");
    mFbx->WriteComment(banner);
    mFbx->WriteComment(DASHES);
    mFbx->WriteComment("");
}

// Written without BeginObject, so the settings get no identifier and no written mark here. Without
// a settings object the block still appears, holding just its version.
void KFbxWriterFbx7Impl::WriteGlobalSettings() {
    KFbxGlobalSettings* settings = mScene->GetGlobalSettings();
    mFbx->FieldWriteBegin("GlobalSettings");
    mFbx->FieldWriteBlockBegin();
    mFbx->FieldWriteIntNamed("Version", 1000);
    if (settings) WriteObjectProperties(*settings);
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

// ----- Gathering -----

void KFbxWriterFbx7Impl::CollectObjects(KFbxDocument& document,
                                        std::vector<KFbxObject*>& out) const {
    // Decides which objects get definitions and records; the counting and the writing both use
    // this walk, which keeps them in agreement. The document and the root node are marked as seen
    // up front, so neither ends up in the output.
    std::unordered_map<const KFbxObject*, bool> seen;
    seen[&document] = true;
    // Depth first along the connections, from the root node's tree and then from the
    // document, so that the order follows the connections and not the order in which the
    // objects joined the document. An explicit stack: trees may be deep.
    std::vector<KFbxObject*> stack;
    // Gathers the sources of the object itself first, then those of its properties, and pushes
    // them in reverse so that the first source is popped first. With sources A and B, where A has
    // a source C, the order is A, C, B.
    const auto pushSources = [&](KFbxObject& object) {
        std::vector<KFbxObject*> sources;
        const int count = object.RootProperty.GetSrcObjectCountAny();
        for (int i = 0; i < count; ++i) sources.push_back(object.RootProperty.GetSrcObjectAny(i));
        for (KFbxProperty property = object.GetFirstProperty(); property.IsValid();
             property = object.GetNextProperty(property)) {
            const int count2 = property.GetSrcObjectCountAny();
            for (int i = 0; i < count2; ++i) sources.push_back(property.GetSrcObjectAny(i));
        }
        for (auto it = sources.rbegin(); it != sources.rend(); ++it)
            if (*it && !seen.count(*it)) stack.push_back(*it);
    };
    const auto walk = [&](KFbxObject& root) {
        pushSources(root);
        while (!stack.empty()) {
            KFbxObject* object = stack.back();
            stack.pop_back();
            // The mark is set on popping, not on pushing, so an object with two destinations can
            // lie on the stack twice. The second copy is dropped here, which also ends cycles.
            if (seen.count(object)) continue;
            seen[object] = true;
            // A sub-document's objects are gathered with the document's.
            if (KFbxDocument* sub = KFbxCast<KFbxDocument>(object)) {
                // The sub-document itself is not put out, since its record is not an ordinary
                // object record. Its sources are still followed.
                pushSources(*sub);
                continue;
            }
            // Shapes travel inside the record of their geometry.
            if (object->GetObjectFlags(1) || IsKind(*object, KFbxGlobalSettings::ClassId) ||
                IsKind(*object, KFbxShape::ClassId))
                continue;
            // A curve without keys gets no record, so nothing may name it.
            if (const KFbxAnimCurve* curve = KFbxCast<KFbxAnimCurve>(object);
                curve && !KFbxFbx7AnimationRecords::IsCurveWritten(curve))
                continue;
            out.push_back(object);
            pushSources(*object);
        }
    };
    // The tree goes first, so that its objects lead the order. The walk from the document then
    // adds what the tree did not reach, and the shared seen map keeps objects from appearing
    // twice.
    if (mScene && mScene->GetRootNode()) {
        seen[mScene->GetRootNode()] = true;
        walk(*mScene->GetRootNode());
    }
    walk(document);
}

// Gathers the objects of one class, derived classes included, and sorts them by reference depth.
// It walks the whole document on each call, so keep the result instead of calling it in a loop.
// The cast below relies on the IsKind test.
template <typename T> std::vector<T*> KFbxWriterFbx7Impl::ObjectsOf(KFbxDocument& document) const {
    std::vector<KFbxObject*> all;
    CollectObjects(document, all);
    std::vector<KFbxObject*> kind;
    for (KFbxObject* object : all)
        if (IsKind(*object, T::ClassId)) kind.push_back(object);
    SortByReferenceDepth(kind);
    std::vector<T*> out;
    for (KFbxObject* object : kind) out.push_back(static_cast<T*>(object));
    return out;
}

// ----- Definitions -----

void KFbxWriterFbx7Impl::CollectDefinitions(KFbxDocument& document) {
    // Uses the same walk as the object writers, after the externals were collapsed, so the counts
    // include the objects moved in.
    std::vector<KFbxObject*> all;
    CollectObjects(document, all);
    for (const KFbxObject* object : all) mTypes.AddObject(*object);
}

// Adjusts the collected types before anything uses them. Classes with a writer of their own lose
// mGeneric, so WriteGenericObjects leaves them alone even when their writer was switched off or
// skipped them.
void KFbxWriterFbx7Impl::SetDefinitionFlags() {
    const KFbxClassId written[] = {
        KFbxSurfaceMaterial::ClassId, KFbxVideo::ClassId,    KFbxTexture::ClassId,
        KFbxDocument::ClassId,        KFbxNode::ClassId,     KFbxNodeAttribute::ClassId,
        KFbxGlobalSettings::ClassId,  KFbxThumbnail::ClassId};
    for (KTypeDefinition::Entry& entry : mTypes.GetEntries()) {
        for (const KFbxClassId& classId : written)
            if (classId.IsValid() && entry.mClassId.Is(classId)) entry.mGeneric = false;
        // Without a template these types get no "PropertyTemplate", and WriteProperties70 then
        // writes their inherited values in full.
        if (entry.mClassId.Is(KFbxGlobalSettings::ClassId) ||
            entry.mClassId.Is(KFbxDocument::ClassId))
            entry.mTemplate = false;
    }
}

// Writes the class's default properties, against which WriteProperties70 leaves out inherited
// values. A class without properties returns false before any field is opened, so no empty
// template appears.
bool KFbxWriterFbx7Impl::WritePropertyTemplate(const KFbxClassId& classId) {
    const KFbxProperty* root = classId.GetClassRootProperty();
    if (!root || !root->IsValid() || !root->GetChild().IsValid()) return false;
    mFbx->FieldWriteBegin("PropertyTemplate");
    mFbx->FieldWriteString(classId.GetName());
    mFbx->FieldWriteBlockBegin();
    mFbx->FieldWriteBegin("Properties70");
    mFbx->FieldWriteBlockBegin();
    for (KFbxProperty property = root->GetFirstDescendant(); property.IsValid();
         property = root->GetNextDescendant(property))
        WriteProperty(property);
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
    return true;
}

// Collects the types, sets their flags and writes one "ObjectType" per type. The first two steps
// also serve WriteObjects later, so this has to run even if its own output were not of interest.
void KFbxWriterFbx7Impl::WriteDefinitions(KFbxDocument& document) {
    mWritingDefinitions = true;
    CollectDefinitions(document);
    if (mProgress) mProgress->SetTotal(float(mTypes.GetTotal()));
    SetDefinitionFlags();
    WriteBanner(" Object definitions");
    mFbx->FieldWriteBegin("Definitions");
    mFbx->FieldWriteBlockBegin();
    mFbx->FieldWriteIntNamed("Version", 100);
    KBaseArray<KFbxPlugin*> plugins;
    if (mManager && mScene) mManager->GetObjectArray(plugins);
    // All plug-ins together add one to the count. With 5 objects and 3 plug-ins the outer count is
    // 6, while the "PluginParameters" entry below has a count of 3.
    mFbx->FieldWriteIntNamed("Count", mTypes.GetTotal() + (plugins.GetCount() > 0 ? 1 : 0));
    for (const KTypeDefinition::Entry& entry : mTypes.GetEntries()) {
        mFbx->FieldWriteBegin("ObjectType");
        mFbx->FieldWriteString(entry.mName);
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteIntNamed("Count", entry.mCount);
        if (entry.mTemplate) WritePropertyTemplate(entry.mClassId);
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
    if (plugins.GetCount() > 0) {
        mFbx->FieldWriteBegin("ObjectType");
        mFbx->FieldWriteString("PluginParameters");
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteIntNamed("Count", plugins.GetCount());
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
    mWritingDefinitions = false;
}

// ----- Objects -----

void KFbxWriterFbx7Impl::WriteObjects(KFbxDocument& document) {
    WriteBanner(" Object properties");
    mFbx->FieldWriteBegin("Objects");
    mFbx->FieldWriteBlockBegin();
    if (mScene) mWriter.WritePluginParameters(*mFbx, true);
    // With this option off, the attributes get no record from the generic pass either, because
    // SetDefinitionFlags cleared mGeneric for them. A hook may still write the ones it handles.
    if (GetOption("Model", true)) WriteNodeAttributes(document);
    WriteModels(document);
    WriteMaterials(document);
    WriteVideos(document);
    WriteTextures(document);
    WriteLayeredTextures(document);
    if (mScene && GetOption("Character", true)) WriteCharacterPoses();
    WriteThumbnails(document);
    // The hooks run after the built-in writers, which leave slot-owned attributes to them, and
    // before the generic pass.
    WriteSlots(document);
    // Has to stay last, since it takes whatever is not yet marked as written. Earlier, it could
    // write an object for which a hook or a later writer has a fuller record.
    WriteGenericObjects(document);
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

bool KFbxWriterFbx7Impl::WriteSlots(KFbxDocument& document) {
    KFbx7RecordHooks& hooks = KFbx7GetRecordHooks();
    bool ok = true;
    for (const KFbx7RecordHooks::Slot* slot :
         {&hooks.mAnimation, &hooks.mDeformers, &hooks.mPosesAndConstraints, &hooks.mNurbs,
          &hooks.mSceneInfo})
        if (slot->mWrite && slot->mHandles) ok = slot->mWrite(*this, document) && ok;
    return ok;
}

void KFbxWriterFbx7Impl::WriteGenericObjects(KFbxDocument& document) {
    std::vector<KFbxObject*> all;
    CollectObjects(document, all);
    SortByReferenceDepth(all);
    for (const KFbxObject* object : all) {
        // Four reasons leave an object out: it already has a record, its type is unknown, its type
        // has a writer of its own, or a hook is responsible for it.
        if (IsWritten(object)) continue;
        const char* typeName = object->GetRuntimeClassId().GetFbxFileTypeName(true);
        const KTypeDefinition::Entry* entry = mTypes.Find(typeName);
        if (!entry || !entry->mGeneric || SlotOf(*object)) continue;
        WriteGenericObject(*object, typeName);
    }
}

// Sorts the attributes into three kinds of record. Meshes are tested before geometries in general,
// because a mesh is a geometry too and would otherwise lose its points and layers.
void KFbxWriterFbx7Impl::WriteNodeAttributes(KFbxDocument& document) {
    for (KFbxNodeAttribute* attribute : ObjectsOf<KFbxNodeAttribute>(document)) {
        if (SlotOf(*attribute)) continue;
        if (const KFbxMesh* mesh = KFbxCast<KFbxMesh>(attribute)) {
            WriteMesh(*mesh);
        } else if (IsKind(*attribute, KFbxGeometryBase::ClassId)) {
            // Other geometries keep their properties until their own records are written.
            if (WriteObjectHeader(*attribute, "Geometry", attribute->GetTypeName().GetBuffer())) {
                mFbx->FieldWriteBlockBegin();
                WriteObjectProperties(*attribute);
                mFbx->FieldWriteBlockEnd();
                mFbx->FieldWriteEnd();
            }
        } else {
            WriteNodeAttribute(*attribute);
        }
    }
}

namespace {

// Writes the flags as several strings in one field. A missing object, or one without flags, gives
// the single string "Null", so the field is never without a value.
void WriteTypeFlags(KFbx& fbx, const KFbxObject* object) {
    fbx.FieldWriteBegin("TypeFlags");
    const KStringList flags = object ? object->GetTypeFlags() : KStringList();
    if (flags.GetCount() == 0) fbx.FieldWriteString("Null");
    for (int i = 0; i < flags.GetCount(); ++i) fbx.FieldWriteString(flags.GetStringAt(i));
    fbx.FieldWriteEnd();
}

void WriteDouble3(KFbx& fbx, const char* name, const KFbxProperty& property) {
    fbx.FieldWriteDoublesNamed(name, property.GetDouble3().mData, 3);
}

}  // namespace

// Writes cameras, lights, markers, skeletons and nulls. The static_cast to KFbxNodeAttribute
// assumes that the caller passes nothing else, as WriteNodeAttributes does.
void KFbxWriterFbx7Impl::WriteNodeAttribute(const KFbxObject& attribute) {
    const KString type = attribute.GetTypeName();
    WriteObjectHeader(attribute, "NodeAttribute", type.GetBuffer());
    mFbx->FieldWriteBlockBegin();
    WriteObjectProperties(attribute);
    const KFbxNode* node = static_cast<const KFbxNodeAttribute&>(attribute).GetNode();
    if (const KFbxCamera* camera = KFbxCast<KFbxCamera>(&attribute)) {
        // The camera's extra fields include the type flags of its node, so a camera that hangs on
        // no node gets just its properties.
        if (node) {
            WriteTypeFlags(*mFbx, node);
            mFbx->FieldWriteIntNamed("GeometryVersion", 124);
            WriteDouble3(*mFbx, "Position", camera->Position);
            WriteDouble3(*mFbx, "Up", camera->UpVector);
            WriteDouble3(*mFbx, "LookAt", camera->InterestPosition);
            mFbx->FieldWriteIntNamed("ShowInfoOnMoving",
                                     camera->FindProperty("ShowInfoOnMoving").GetBoolValue());
            mFbx->FieldWriteIntNamed("ShowAudio", camera->FindProperty("ShowAudio").GetBoolValue());
            WriteDouble3(*mFbx, "AudioColor", camera->FindProperty("AudioColor"));
            mFbx->FieldWriteDoubleNamed("CameraOrthoZoom",
                                        camera->FindProperty("OrthoZoom").GetDoubleValue());
        }
    } else if (KFbxCast<KFbxLight>(&attribute)) {
        mFbx->FieldWriteStringNamed("TypeFlags", "Light");
        mFbx->FieldWriteIntNamed("GeometryVersion", 124);
    } else if (KFbxCast<KFbxMarker>(&attribute) || KFbxCast<KFbxSkeleton>(&attribute)) {
        if (node) WriteTypeFlags(*mFbx, node);
    } else if (KFbxCast<KFbxNull>(&attribute)) {
        // A null passes its own flags, unlike the camera, marker and skeleton, which pass those of
        // their node.
        WriteTypeFlags(*mFbx, &attribute);
    }
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

void KFbxWriterFbx7Impl::WriteModels(KFbxDocument& document) {
    // Without a node tree, the nodes reachable from the document are written in the order that
    // ObjectsOf gives.
    if (!mScene || !mScene->GetRootNode()) {
        for (KFbxNode* node : ObjectsOf<KFbxNode>(document)) WriteModel(*node);
        return;
    }
    // Depth first from the root, then nodes of the document outside the tree.
    std::vector<const KFbxNode*> pending;
    const KFbxNode* root = mScene->GetRootNode();
    // Starts with the root's children: the root has no record and shows up just as identifier 0 in
    // the connections. Children are pushed last to first so that the first is popped first. For
    // children A and B, where A has a child A1, the models come out as A, A1, B.
    for (int i = root->GetChildCount() - 1; i >= 0; --i) pending.push_back(root->GetChild(i));
    while (!pending.empty()) {
        const KFbxNode* node = pending.back();
        pending.pop_back();
        WriteModel(*node);
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
    // ObjectsOf also returns the nodes of the tree, so the test for written ones keeps them from
    // getting a second record.
    for (KFbxNode* node : ObjectsOf<KFbxNode>(document))
        if (!IsWritten(node)) WriteModel(*node);
}

void KFbxWriterFbx7Impl::WriteModel(const KFbxNode& node) {
    if (!BeginObject(node, "Model")) return;
    mFbx->FieldWriteBlockBegin();
    mFbx->FieldWriteIntNamed("Version", 232);
    // Has to come before WriteObjectProperties, which writes the properties updated here. The node
    // is changed although it is passed as const.
    const_cast<KFbxNode&>(node).UpdatePropertiesFromPivotInfo();
    WriteObjectProperties(node);
    mFbx->FieldWriteIntNamed("MultiLayer", node.GetMultiLayer() ? 1 : 0);
    mFbx->FieldWriteIntNamed("MultiTake", node.GetMultiTake());
    const int shading = node.GetShading();
    // The table begins with a blank, so the mode is the index: mode 1 gives 'W' and mode 5 gives
    // 'U'. For other modes the field is left out rather than written with a made-up letter.
    if (shading >= 1 && shading <= 5) mFbx->FieldWriteCharNamed("Shading", SHADING_CODES[shading]);
    mFbx->FieldWriteStringNamed("Culling",
                                node.GetCullingType() == KFbxNode::eCULLING_ON_CCW  ? "CullingOnCCW"
                                : node.GetCullingType() == KFbxNode::eCULLING_ON_CW ? "CullingOnCW"
                                                                                    : "CullingOff");
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

void KFbxWriterFbx7Impl::WriteMaterials(KFbxDocument& document) {
    for (KFbxSurfaceMaterial* material : ObjectsOf<KFbxSurfaceMaterial>(document)) {
        if (!BeginObject(*material, "Material")) continue;
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteIntNamed("Version", 102);
        // The shading model and the multi-layer flag stand as fields of their own ahead of the
        // property block.
        mFbx->FieldWriteStringNamed("ShadingModel", material->ShadingModel.GetStringValue());
        mFbx->FieldWriteIntNamed("MultiLayer", material->MultiLayer.GetBoolValue() ? 1 : 0);
        WriteObjectProperties(*material);
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
}

KString KFbxWriterFbx7Impl::RelativeMediaName(const KString& fileName, const KString& stored) {
    // Other readers find media by the relative name first: a file name without a stored
    // relative name gets the one relative to the written file's folder.
    if (!stored.IsEmpty() || fileName.IsEmpty()) return stored;
    return mFbx->GetRelativeMediaPath(fileName.GetBuffer());
}

void KFbxWriterFbx7Impl::WriteVideos(KFbxDocument& document) {
    for (KFbxVideo* video : ObjectsOf<KFbxVideo>(document)) WriteVideo(*video);
}

// Writes the file names and, if asked for, the media itself. The embedding option counts as off
// when it is not set, but GetWriteOptions sets it to on.
void KFbxWriterFbx7Impl::WriteVideo(const KFbxVideo& video) {
    if (!BeginObject(video, "Video")) return;
    mFbx->FieldWriteBlockBegin();
    mFbx->FieldWriteStringNamed("Type", "Clip");
    WriteObjectProperties(video);
    mFbx->FieldWriteIntNamed("UseMipMap", video.GetUseMipMap() ? 1 : 0);
    const KString fileName = video.GetFileName();
    const KString relative = RelativeMediaName(fileName, video.GetRelativeFileName());
    mFbx->FieldWriteStringNamed("Filename", fileName);
    mFbx->FieldWriteStringNamed("RelativeFilename", relative);
    if (GetOption("EMBEDDED", false) && !fileName.IsEmpty()) {
        mFbx->FieldWriteBegin("Content");
        // A file that cannot be embedded leads to a warning and not to a failed write. The
        // "Content" field is closed either way, and both file names are already in the record.
        if (!mFbx->FieldWriteEmbeddedFile(fileName.GetBuffer(), relative.GetBuffer()))
            KFbx7Warn(
                video, "Fbx7EmbeddingFailed",
                (std::string("The media \"") + fileName.GetBuffer() + "\" could not be embedded.")
                    .c_str());
        mFbx->FieldWriteEnd();
    }
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

void KFbxWriterFbx7Impl::WriteTextures(KFbxDocument& document) {
    // A layered texture is also a texture, so ObjectsOf returns it here. It is left to
    // WriteLayeredTextures, which would otherwise write a second record for it.
    for (KFbxTexture* texture : ObjectsOf<KFbxTexture>(document))
        if (!IsKind(*texture, KFbxLayeredTexture::ClassId)) WriteTexture(*texture);
}

void KFbxWriterFbx7Impl::WriteTexture(const KFbxTexture& texture) {
    if (!BeginObject(texture, "Texture")) return;
    mFbx->FieldWriteBlockBegin();
    mFbx->FieldWriteStringNamed("Type", "TextureVideoClip");
    mFbx->FieldWriteIntNamed("Version", 202);
    mFbx->FieldWriteStringNamed("TextureName", texture.GetNameWithPrefix());
    WriteObjectProperties(texture);
    mFbx->FieldWriteStringNamed("Media", KString("Video::") + texture.GetMediaName());
    mFbx->FieldWriteStringNamed("FileName", texture.GetFileName());
    mFbx->FieldWriteStringNamed(
        "RelativeFilename",
        RelativeMediaName(texture.GetFileName(), texture.GetRelativeFileName()));
    const double translation[2] = {texture.GetTranslationU(), texture.GetTranslationV()};
    const double scaling[2] = {texture.GetScaleU(), texture.GetScaleV()};
    mFbx->FieldWriteDoublesNamed("ModelUVTranslation", translation, 2);
    mFbx->FieldWriteDoublesNamed("ModelUVScaling", scaling, 2);
    const int alpha = texture.GetAlphaSource();
    // An alpha source outside 0 to 2 is written as "None" instead of reading past the table: 2
    // gives "Alpha_Black", 7 gives "None".
    mFbx->FieldWriteStringNamed("Texture_Alpha_Source",
                                ALPHA_SOURCES[alpha >= 0 && alpha <= 2 ? alpha : 0]);
    mFbx->FieldWriteBegin("Cropping");
    mFbx->FieldWriteInt(texture.GetCropping1());
    mFbx->FieldWriteInt(texture.GetCropping2());
    mFbx->FieldWriteInt(texture.GetCropping3());
    mFbx->FieldWriteInt(texture.GetCropping4());
    mFbx->FieldWriteEnd();
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

void KFbxWriterFbx7Impl::WriteLayeredTextures(KFbxDocument& document) {
    for (KFbxLayeredTexture* texture : ObjectsOf<KFbxLayeredTexture>(document)) {
        if (!BeginObject(*texture, "LayeredTexture")) continue;
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteIntNamed("LayeredTexture", 100);
        std::vector<int32_t> modes;
        for (int i = 0; i < texture->GetBlendModeCount(); ++i) {
            // Preset to 0, so the array keeps one entry per blend mode even if the call leaves the
            // value untouched.
            int mode = 0;
            texture->GetTextureBlendMode(i, mode);
            modes.push_back(mode);
        }
        mFbx->FieldWriteBegin("BlendModes");
        mFbx->FieldWriteArrayInt(int(modes.size()), modes.data());
        mFbx->FieldWriteEnd();
        WriteObjectProperties(*texture);
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
}

void KFbxWriterFbx7Impl::WriteThumbnails(KFbxDocument& document) {
    for (KFbxThumbnail* thumbnail : ObjectsOf<KFbxThumbnail>(document)) {
        // The size is tested first, because BeginObject would already mark the thumbnail as
        // written. One of size 0 thus has neither a record nor connections.
        if (thumbnail->GetSize() == 0 || !BeginObject(*thumbnail, "Thumbnail")) continue;
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteIntNamed("Version", 100);
        mFbx->FieldWriteIntNamed("Format", thumbnail->GetDataFormat());
        mFbx->FieldWriteIntNamed("Size", thumbnail->GetSize());
        mFbx->FieldWriteIntNamed("ImageEncoding", 0);
        const int bytes = thumbnail->GetSizeInBytes();
        // The image field is left out when there are no bytes or no pixels; the rest of the record
        // is still written.
        if (bytes > 0 && thumbnail->GetThumbnailImage()) {
            mFbx->FieldWriteBegin("ImageData");
            mFbx->FieldWriteArrayByte(bytes, thumbnail->GetThumbnailImage());
            mFbx->FieldWriteEnd();
        }
        WriteObjectProperties(*thumbnail);
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
}

// ----- Meshes and layers -----

void KFbxWriterFbx7Impl::WriteMesh(const KFbxMesh& mesh) {
    // Writes the mesh record: properties, points, polygons, edges, layers and shapes. The type
    // name is fixed to "Mesh" instead of being taken from the object.
    if (!WriteObjectHeader(mesh, "Geometry", "Mesh")) return;
    mFbx->FieldWriteBlockBegin();
    WriteObjectProperties(mesh);
    const int points = mesh.GetControlPointsCount();
    // A mesh without control points keeps just its properties. Polygons, edges, layers and shapes
    // all refer to points and would have nothing to point to.
    if (points > 0) {
        // The subdivision settings are written for smoothness values above 1 only; for 0 and 1
        // none of these fields appears.
        if (mesh.GetSmoothness() > 1) {
            mFbx->FieldWriteIntNamed("Smoothness", mesh.GetSmoothness());
            mFbx->FieldWriteIntNamed("PreviewDivisionLevels", mesh.GetPreviewDivisionLevels());
            mFbx->FieldWriteIntNamed("RenderDivisionLevels", mesh.GetRenderDivisionLevels());
            mFbx->FieldWriteIntNamed("DisplaySubdivisions", mesh.GetDisplaySubdivisions());
            mFbx->FieldWriteIntNamed("BoundaryRule", mesh.GetBoundaryRule());
            mFbx->FieldWriteIntNamed("PreserveBorders", mesh.GetPreserveBorders());
            mFbx->FieldWriteIntNamed("PreserveHardEdges", mesh.GetPreserveHardEdges());
            mFbx->FieldWriteIntNamed("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness());
        }
        WritePoints("Vertices", mesh, mesh.GetControlPoints(), points);
        const int polygons = mesh.GetPolygonCount();
        const int corners = mesh.GetPolygonVertexCount();
        if (polygons > 0 && corners > 0) {
            // Works on a copy, since the corner indices are altered below and the mesh itself must
            // stay as it is.
            std::vector<int32_t> indices(mesh.GetPolygonVertices(),
                                         mesh.GetPolygonVertices() + corners);
            for (int p = 0; p < polygons; ++p) {
                const int last = mesh.GetPolygonVertexStart(p) + mesh.GetPolygonSize(p) - 1;
                // The array has no polygon sizes, so the last corner of a polygon is marked by a
                // negative value, -1 minus the index. A quad 0, 1, 2, 3 becomes 0, 1, 2, -4. The
                // extra 1 makes index 0 usable as a last corner too: it becomes -1. The range test
                // skips an end that falls outside the corner array.
                if (last >= 0 && last < corners) indices[size_t(last)] = -1 - indices[size_t(last)];
            }
            mFbx->FieldWriteBegin("PolygonVertexIndex");
            mFbx->FieldWriteArrayInt(corners, indices.data());
            mFbx->FieldWriteEnd();
        }
        if (mesh.GetMeshEdgeCount() > 0) {
            std::vector<int32_t> edges(size_t(mesh.GetMeshEdgeCount()));
            for (int i = 0; i < mesh.GetMeshEdgeCount(); ++i)
                edges[size_t(i)] = mesh.GetMeshEdge(i);
            mFbx->FieldWriteBegin("Edges");
            mFbx->FieldWriteArrayInt(int(edges.size()), edges.data());
            mFbx->FieldWriteEnd();
        }
        // Fills and uses mTypedIndices for this mesh alone, so nothing else may write layers in
        // between.
        WriteGeometryLayers(mesh);
        // Shapes are written nested in the mesh, because CollectObjects leaves them out. They go
        // through no object header and therefore have no identifier in the connections.
        for (int j = 0; j < mesh.GetShapeCount(); ++j)
            if (const KFbxShape* shape = mesh.GetShape(j))
                WriteShape(*shape, mesh.GetShapeName(j), mesh);
    }
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

namespace {

// The pivot counts as none when its first three columns are the identity's within 1e-6.
bool IsIdentity(const KFbxMatrix& pivot) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            if (std::fabs(pivot.Get(row, column) - (row == column ? 1.0 : 0.0)) > 1e-6)
                return false;
    return true;
}

}  // namespace

// Writes points as three doubles each, moved by the geometry's pivot, so the file holds the moved
// positions. Nothing is written for a zero count or a null array.
void KFbxWriterFbx7Impl::WritePoints(const char* name, const KFbxGeometry& geometry,
                                     const KFbxVector4* points, int count) {
    if (count <= 0 || !points) return;
    KFbxMatrix pivot;
    geometry.GetPivot(pivot);
    // An identity pivot is not multiplied at all, so the coordinates reach the file exactly as
    // stored, free of rounding.
    const bool plain = IsIdentity(pivot);
    // Clears the fourth column of the first three rows before the multiplication. IsIdentity
    // ignores that column as well, so values there neither force nor influence the transformation.
    for (int row = 0; row < 3; ++row) pivot.Set(row, 3, 0.0);
    std::vector<double> xyz(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        const KFbxVector4 point = plain ? points[i] : pivot.MultVector(points[i]);
        // The fourth component is dropped. Point 1 fills the places 3 to 5, so two points give six
        // doubles.
        for (int k = 0; k < 3; ++k) xyz[size_t(i) * 3 + size_t(k)] = point.mData[k];
    }
    mFbx->FieldWriteBegin(name);
    mFbx->FieldWriteArrayDouble(count * 3, xyz.data());
    mFbx->FieldWriteEnd();
}

void KFbxWriterFbx7Impl::WriteShape(const KFbxShape& shape, const char* name,
                                    const KFbxGeometry& base) {
    std::vector<int32_t> indexes;
    std::vector<double> moves;
    // Shares the computation with the FBX 6 writer, so both formats describe a shape against its
    // base geometry in the same way. Changing it there changes this output too.
    KFbxWriterFbx6::GetShapeMoves(shape, base, indexes, moves);
    mFbx->FieldWriteBegin("Shape");
    mFbx->FieldWriteString(name ? name : "");
    mFbx->FieldWriteBlockBegin();
    // Both arrays are written even when they are empty, so a shape that moves nothing keeps its
    // record and its place among the others.
    mFbx->FieldWriteBegin("Indexes");
    mFbx->FieldWriteArrayInt(int(indexes.size()), indexes.data());
    mFbx->FieldWriteEnd();
    mFbx->FieldWriteBegin("Vertices");
    mFbx->FieldWriteArrayDouble(int(moves.size()), moves.data());
    mFbx->FieldWriteEnd();
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

namespace {

// An empty list leaves out the whole field instead of writing an array of length 0. The layer
// element writers rely on this for their optional arrays.
void WriteInts(KFbx& fbx, const char* name, const std::vector<int32_t>& values) {
    if (values.empty()) return;
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteArrayInt(int(values.size()), values.data());
    fbx.FieldWriteEnd();
}

void WriteDoubles(KFbx& fbx, const char* name, const std::vector<double>& values) {
    if (values.empty()) return;
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteArrayDouble(int(values.size()), values.data());
    fbx.FieldWriteEnd();
}

// Flattens the direct array to its first width components per item. The UV pairs (0, 0) and (1,
// 0.5) give 0, 0, 1, 0.5, and normals use a width of 3, which drops their fourth component.
template <typename E> std::vector<double> Vectors(const E& element, int width) {
    std::vector<double> out;
    for (const auto& item : KFbxWriterFbx6::LayerItems(element.GetDirectArray()))
        for (int k = 0; k < width; ++k) out.push_back(item.mData[k]);
    return out;
}

// A user-data column's values as a 'b', 'i', 'f' or 'd' array by its type code.
void WriteUserDataColumn(KFbx& fbx, const KFbxLayerElementUserData& user, int column, int code) {
    // Shared by the four value types. A missing or empty column writes no field; the caller has by
    // then written the column's type and name, so the column still counts.
    const auto write = [&](auto* array, auto&& put) {
        if (!array || array->GetCount() == 0) return;
        fbx.FieldWriteBegin("UserData");
        put(KFbxWriterFbx6::LayerItems(*array));
        fbx.FieldWriteEnd();
    };
    switch (code) {
        case eFbxBool:
            write(user.GetFieldArrayOf<bool>(column), [&](const std::vector<bool>& values) {
                // std::vector<bool> packs its values as bits and offers no array to point to, so
                // the values are copied to one byte each, 0 or 1.
                const std::vector<uint8_t> bytes(values.begin(), values.end());
                fbx.FieldWriteArrayBool(int(bytes.size()),
                                        reinterpret_cast<const bool*>(bytes.data()));
            });
            break;
        case eFbxInteger:
            write(user.GetFieldArrayOf<int>(column), [&](const std::vector<int>& values) {
                fbx.FieldWriteArrayInt(int(values.size()), values.data());
            });
            break;
        case eFbxFloat:
            write(user.GetFieldArrayOf<float>(column), [&](const std::vector<float>& values) {
                fbx.FieldWriteArrayFloat(int(values.size()), values.data());
            });
            break;
        case eFbxNumber:
            write(user.GetFieldArrayOf<double>(column), [&](const std::vector<double>& values) {
                fbx.FieldWriteArrayDouble(int(values.size()), values.data());
            });
            break;
        // A column of another type gets no "UserData" field, while its block with type and name
        // remains.
        default:
            break;
    }
}

// The typed kinds in the order meshes write them (a UV kind per channel follows the colours).
const int MESH_KINDS[] = {KFbxLayerElement::KindNormal, KFbxLayerElement::KindBinormal,
                          KFbxLayerElement::KindTangent, KFbxLayerElement::KindPolygonGroup,
                          KFbxLayerElement::KindVertexColor};
const int MESH_KINDS_AFTER_UV[] = {
    KFbxLayerElement::KindSmoothing,    KFbxLayerElement::KindUserData,
    KFbxLayerElement::KindVisibility,   KFbxLayerElement::KindEdgeCrease,
    KFbxLayerElement::KindVertexCrease, KFbxLayerElement::KindHole};

}  // namespace

// Writes the layer elements kind by kind, then the layers that refer to them. mTypedIndices
// carries the numbers from the first part to the second and is cleared per geometry, since
// numbering starts again at 0 for each kind.
void KFbxWriterFbx7Impl::WriteGeometryLayers(const KFbxGeometry& geometry) {
    mFbx->FieldWriteIntNamed("GeometryVersion", 124);
    mTypedIndices.clear();
    const auto writeKind = [&](int kind, bool isUV) {
        const int layers = geometry.GetLayerCountOfType(kind, isUV);
        int written = 0;
        for (int i = 0; i < layers; ++i) {
            const KFbxLayer* layer = geometry.GetLayerOfType(i, kind, isUV);
            const KFbxLayerElement* element =
                layer ? layer->GetLayerElementOfType(kind, isUV) : nullptr;
            if (!element) continue;
            // For these two kinds WriteLayerElement writes nothing but the index list, so an
            // element in direct mode is skipped. It uses up no number: if the first of two
            // material elements is direct, the second is numbered 0.
            if ((kind == KFbxLayerElement::KindMaterial ||
                 kind == KFbxLayerElement::KindPolygonGroup) &&
                element->GetReferenceMode() == KFbxLayerElement::ReferenceDirect)
                continue;
            // Numbered by the records of the kind actually written, as the reader counts.
            const int typedIndex = written;
            mTypedIndices[element] = typedIndex;
            WriteLayerElement(geometry, *element, kind, isUV, typedIndex);
            ++written;
        }
    };
    // A geometry that is not a mesh gets just its materials and textures.
    if (KFbxCast<KFbxMesh>(&geometry)) {
        for (int kind : MESH_KINDS) writeKind(kind, false);
        for (int channel = KFbxLayerElement::FIRST_CHANNEL;
             channel <= KFbxLayerElement::LAST_CHANNEL; ++channel)
            writeKind(channel, true);
        for (int kind : MESH_KINDS_AFTER_UV) writeKind(kind, false);
    }
    writeKind(KFbxLayerElement::KindMaterial, false);
    // The same channel numbers are used twice: with isUV true above they stand for UV sets, with
    // isUV false here for texture elements.
    for (int channel = KFbxLayerElement::FIRST_CHANNEL; channel <= KFbxLayerElement::LAST_CHANNEL;
         ++channel)
        writeKind(channel, false);
    WriteLayers(geometry);
}

// Writes one element: a common head with version, name and modes, then the arrays of its kind. The
// casts below depend on kind and isUV matching the element's real class, as they do when the
// element was fetched by the same pair.
void KFbxWriterFbx7Impl::WriteLayerElement(const KFbxLayerContainer& container,
                                           const KFbxLayerElement& element, int kind, bool isUV,
                                           int typedIndex) {
    using E = KFbxLayerElement;
    KFbx& fbx = *mFbx;
    fbx.FieldWriteBegin(E::GetFbxElementName(kind, isUV));
    fbx.FieldWriteInt(typedIndex);
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", kind == E::KindSmoothing ? 102 : 101);
    fbx.FieldWriteStringNamed("Name", element.GetName());
    fbx.FieldWriteStringNamed("MappingInformationType",
                              KFbxWriterFbx6::MappingModeName(element.GetMappingMode()));
    fbx.FieldWriteStringNamed("ReferenceInformationType",
                              KFbxWriterFbx6::ReferenceModeName(element.GetReferenceMode()));
    // Two tests that are easy to mix up: indexed holds for every mode but direct, while toDirect
    // holds for the index-to-direct mode alone. Normals, binormals and tangents use the first for
    // their index field; UVs, colours and user data use the second.
    const bool indexed = element.GetReferenceMode() != E::ReferenceDirect;
    const bool toDirect = element.GetReferenceMode() == E::ReferenceIndexToDirect;
    if (isUV) {
        const auto& uv = static_cast<const KFbxLayerElementUV&>(element);
        WriteDoubles(fbx, "UV", Vectors(uv, 2));
        if (toDirect) WriteInts(fbx, "UVIndex", KFbxWriterFbx6::LayerIndexItems(element));
    } else if (E::IsChannel(kind)) {
        const auto& textures = static_cast<const KFbxLayerElementTexture&>(element);
        fbx.FieldWriteStringNamed("BlendMode",
                                  KFbxWriterFbx6::BlendModeName(textures.GetBlendMode()));
        fbx.FieldWriteDoubleNamed("TextureAlpha", textures.GetAlpha());
        std::vector<int32_t> ids = KFbxWriterFbx6::LayerIndexItems(element);
        if (toDirect) {
            // Positions among the textures connected to the geometry's first node.
            const KFbxNode* node = static_cast<const KFbxNodeAttribute&>(container).GetNode();
            // Turns positions in the element's direct array into positions among the node's
            // textures. If the node has textures A and B and the direct array holds B at 0, an id
            // of 0 becomes 1. A negative id, a missing node or a texture not connected to it gives
            // -1. WriteDocument connects textures to their nodes beforehand, and without that the
            // lookup would miss them.
            for (int32_t& id : ids) {
                KFbxTexture* texture = id >= 0 ? textures.GetDirectArray().GetAt(id) : nullptr;
                int position = -1;
                // The loop does not stop at a match, so a texture connected twice gets the later
                // position.
                for (int t = 0; node && texture &&
                                t < node->RootProperty.GetSrcObjectCount(KFbxTexture::ClassId);
                     ++t)
                    if (node->RootProperty.GetSrcObject(KFbxTexture::ClassId, t) == texture)
                        position = t;
                id = position;
            }
        }
        WriteInts(fbx, "TextureId", ids);
    } else {
        switch (kind) {
            case E::KindNormal:
            case E::KindBinormal:
            case E::KindTangent: {
                // The table is indexed by the kind's number less one, so the three vector kinds
                // must keep the numbers that match its rows. Entry 0 names the values, entry 1 the
                // index list.
                const char* const* names = KFbxWriterFbx6::VECTOR_FIELDS[kind - 1];
                WriteDoubles(
                    fbx, names[0],
                    kind == E::KindNormal
                        ? Vectors(static_cast<const KFbxLayerElementNormal&>(element), 3)
                    : kind == E::KindBinormal
                        ? Vectors(static_cast<const KFbxLayerElementBinormal&>(element), 3)
                        : Vectors(static_cast<const KFbxLayerElementTangent&>(element), 3));
                if (indexed) WriteInts(fbx, names[1], KFbxWriterFbx6::LayerIndexItems(element));
                break;
            }
            case E::KindMaterial: {
                std::vector<int32_t> indices = KFbxWriterFbx6::LayerIndexItems(element);
                // One material for the whole geometry needs one index, so just the first is kept:
                // 2, 2, 2 becomes 2.
                if (element.GetMappingMode() == E::MappingAllSame && indices.size() > 1)
                    indices.erase(indices.begin() + 1, indices.end());
                WriteInts(fbx, "Materials", indices);
                break;
            }
            case E::KindPolygonGroup:
                WriteInts(fbx, "PolygonGroup", KFbxWriterFbx6::LayerIndexItems(element));
                break;
            case E::KindVertexColor: {
                std::vector<double> colors;
                for (const KFbxColor& color : KFbxWriterFbx6::LayerItems(
                         static_cast<const KFbxLayerElementVertexColor&>(element).GetDirectArray()))
                    colors.insert(colors.end(),
                                  {color.mRed, color.mGreen, color.mBlue, color.mAlpha});
                WriteDoubles(fbx, "Colors", colors);
                if (toDirect)
                    WriteInts(fbx, "ColorIndex", KFbxWriterFbx6::LayerIndexItems(element));
                break;
            }
            case E::KindSmoothing: {
                const std::vector<int> values = KFbxWriterFbx6::LayerItems(
                    static_cast<const KFbxLayerElementSmoothing&>(element).GetDirectArray());
                WriteInts(fbx, "Smoothing", std::vector<int32_t>(values.begin(), values.end()));
                break;
            }
            case E::KindVisibility:
            case E::KindHole: {
                // Both kinds hold booleans and differ only in the class and field name. As with
                // user data, the packed bits are copied to bytes before writing, and an empty list
                // writes no field.
                const std::vector<bool> values =
                    kind == E::KindHole
                        ? KFbxWriterFbx6::LayerItems(
                              static_cast<const KFbxLayerElementHole&>(element).GetDirectArray())
                        : KFbxWriterFbx6::LayerItems(
                              static_cast<const KFbxLayerElementVisibility&>(element)
                                  .GetDirectArray());
                if (!values.empty()) {
                    std::vector<uint8_t> bytes(values.begin(), values.end());
                    fbx.FieldWriteBegin(kind == E::KindHole ? "Hole" : "Visibility");
                    fbx.FieldWriteArrayBool(int(bytes.size()),
                                            reinterpret_cast<const bool*>(bytes.data()));
                    fbx.FieldWriteEnd();
                }
                break;
            }
            case E::KindUserData: {
                const auto& user = static_cast<const KFbxLayerElementUserData&>(element);
                fbx.FieldWriteIntNamed("UserDataId", user.GetId());
                // One "UserDataArray" block per column, in column order. The index list after the
                // loop belongs to all the columns together.
                for (int k = 0; k < user.GetFieldCount(); ++k) {
                    const KFbxDataType type = user.GetFieldDataType(k);
                    fbx.FieldWriteBegin("UserDataArray");
                    fbx.FieldWriteBlockBegin();
                    fbx.FieldWriteStringNamed("UserDataType", type.GetName() ? type.GetName() : "");
                    fbx.FieldWriteStringNamed("UserDataName",
                                              user.GetFieldName(k) ? user.GetFieldName(k) : "");
                    WriteUserDataColumn(fbx, user, k, type.GetType());
                    fbx.FieldWriteBlockEnd();
                    fbx.FieldWriteEnd();
                }
                if (toDirect)
                    WriteInts(fbx, "UserDataIndex", KFbxWriterFbx6::LayerIndexItems(element));
                break;
            }
            case E::KindEdgeCrease:
            case E::KindVertexCrease:
                WriteDoubles(
                    fbx, kind == E::KindEdgeCrease ? "EdgeCrease" : "VertexCrease",
                    KFbxWriterFbx6::LayerItems(
                        static_cast<const KFbxLayerElementCrease&>(element).GetDirectArray()));
                break;
            default:
                break;
        }
    }
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Lists for each layer which elements it uses, by type name and typed index. It must follow the
// element records, which assign the numbers. A missing layer still gets its block, so the layer
// numbers stay without gaps.
void KFbxWriterFbx7Impl::WriteLayers(const KFbxLayerContainer& container) {
    using E = KFbxLayerElement;
    for (int l = 0; l < container.GetLayerCount(); ++l) {
        const KFbxLayer* layer = container.GetLayer(l);
        mFbx->FieldWriteBegin("Layer");
        mFbx->FieldWriteInt(l);
        mFbx->FieldWriteBlockBegin();
        mFbx->FieldWriteIntNamed("Version", 100);
        const auto entry = [&](int kind, bool isUV) {
            const E* element = layer ? layer->GetLayerElementOfType(kind, isUV) : nullptr;
            const auto found = element ? mTypedIndices.find(element) : mTypedIndices.end();
            // An element that was not written has no number and gets no entry, so a layer never
            // refers to a record that the file does not have.
            if (found == mTypedIndices.end()) return;
            mFbx->FieldWriteBegin("LayerElement");
            mFbx->FieldWriteBlockBegin();
            mFbx->FieldWriteStringNamed("Type", E::GetFbxElementName(kind, isUV));
            // The number counts within one kind over the whole geometry, not within the layer. If
            // layers 0 and 1 each have a written normal element, layer 1 names index 1.
            mFbx->FieldWriteIntNamed("TypedIndex", found->second);
            mFbx->FieldWriteBlockEnd();
            mFbx->FieldWriteEnd();
        };
        // The plain UV kind is left out here, because UV sets are listed per channel in the loop
        // below. The kinds are visited by number, so renumbering them changes the order of the
        // entries.
        for (int kind = E::KindNormal; kind <= E::KindVisibility; ++kind)
            if (kind != E::KindUV) entry(kind, false);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            entry(channel, false);
            entry(channel, true);
        }
        mFbx->FieldWriteBlockEnd();
        mFbx->FieldWriteEnd();
    }
}

// ----- Connections -----

void KFbxWriterFbx7Impl::WriteConnections() {
    WriteBanner(" Object connections");
    mFbx->FieldWriteBegin("Connections");
    mFbx->FieldWriteBlockBegin();
    // A copy, so that putting the root in front leaves the list of written objects alone. The root
    // was never marked as written, but the top nodes are its sources and need it as a destination.
    std::vector<const KFbxObject*> destinations = mWritten;
    const KFbxObject* root = mScene ? mScene->GetRootNode() : nullptr;
    if (root) destinations.insert(destinations.begin(), root);
    // Decides whether an object may be named in a connection. The root counts although it has no
    // record, and a curve that is not written does not count even if something marked it.
    const auto written = [&](const KFbxObject* object) {
        if (const KFbxAnimCurve* curve = KFbxCast<KFbxAnimCurve>(object);
            curve && !KFbxFbx7AnimationRecords::IsCurveWritten(curve))
            return false;
        return object == root || IsWritten(object);
    };
    // The source's identifier stands before the destination's. A node with identifier 5 below the
    // root gives "OO", 5, 0, and a source connected to a property gives "OP" with the property's
    // name at the end.
    const auto connect = [&](const KFbxObject* source, const KFbxObject* destination,
                             const char* property) {
        mFbx->FieldWriteBegin("C");
        mFbx->FieldWriteString(property ? "OP" : "OO");
        mFbx->FieldWriteInt64(GetObjectId(source));
        mFbx->FieldWriteInt64(GetObjectId(destination));
        if (property) mFbx->FieldWriteString(property);
        mFbx->FieldWriteEnd();
    };
    // A property-to-property or property-to-object link: "PP" or "PO".
    const auto connectProperty = [&](const KFbxProperty& source, const KFbxObject* destination,
                                     const KFbxProperty* property) {
        const KFbxObject* owner = source.GetFbxObject();
        // Leaves out links whose source property belongs to an object without a record, and links
        // between two properties of the same object.
        if (!owner || !written(owner) || owner == destination) return;
        mFbx->FieldWriteBegin("C");
        mFbx->FieldWriteString(property ? "PP" : "PO");
        mFbx->FieldWriteInt64(GetObjectId(owner));
        mFbx->FieldWriteString(source.GetHierarchicalName());
        mFbx->FieldWriteInt64(GetObjectId(destination));
        if (property) mFbx->FieldWriteString(property->GetHierarchicalName());
        mFbx->FieldWriteEnd();
    };
    // Sub-documents hang from their parents.
    std::vector<KFbxDocument*> documents;
    if (mDocument) CollectDocuments(documents, *mDocument);
    for (size_t i = 1; i < documents.size(); ++i)
        if (const KFbxDocument* parent = documents[i]->GetDocument())
            connect(documents[i], parent, nullptr);
    // Connections are stored from the destination's side, so each is met once, at its destination:
    // first sources of the object, then of its properties, each in the order of the connections.
    for (const KFbxObject* destination : destinations) {
        const int count = destination->RootProperty.GetSrcObjectCountAny();
        for (int i = 0; i < count; ++i) {
            const KFbxObject* source = destination->RootProperty.GetSrcObjectAny(i);
            if (source != destination && written(source)) connect(source, destination, nullptr);
        }
        for (KFbxProperty property = destination->GetFirstProperty(); property.IsValid();
             property = destination->GetNextProperty(property)) {
            for (int i = 0; i < property.GetSrcPropertyCount(); ++i)
                connectProperty(property.GetSrcProperty(i), destination, &property);
            const int sources = property.GetSrcObjectCountAny();
            for (int i = 0; i < sources; ++i) {
                const KFbxObject* source = property.GetSrcObjectAny(i);
                if (source && source == mDocument) {
                    // The written document itself is a source: it has no identifier there.
                    mFbx->FieldWriteBegin("C");
                    mFbx->FieldWriteString("EP");
                    mFbx->FieldWriteInt64(GetObjectId(destination));
                    mFbx->FieldWriteString(property.GetHierarchicalName());
                    mFbx->FieldWriteEnd();
                } else if (written(source)) {
                    connect(source, destination, property.GetHierarchicalName().GetBuffer());
                }
            }
        }
        // Properties of other objects that are connected to the object itself and not to one of
        // its properties, written as "PO".
        for (int i = 0; i < destination->RootProperty.GetSrcPropertyCount(); ++i)
            connectProperty(destination->RootProperty.GetSrcProperty(i), destination, nullptr);
    }
    mFbx->FieldWriteBlockEnd();
    mFbx->FieldWriteEnd();
}

// ----- KFbxWriterFbx7 -----

KFbxWriterFbx7::KFbxWriterFbx7(KFbxSdkManager* manager, KFbxExporter*, int mode, int formatId)
    : KFbxWriter(manager, formatId), mImpl(new KFbxWriterFbx7Impl(*this, manager, mode)) {
    SetMode(mode);
}

// The implementation's destructor closes an open file and may report to this writer. Deleting it
// here, while the KFbxWriter base still exists, keeps that report possible.
KFbxWriterFbx7::~KFbxWriterFbx7() { delete mImpl; }

bool KFbxWriterFbx7::FileCreate(const char* fileName) { return mImpl->FileCreate(fileName); }

// Tests for an open file first, because the implementation returns false in that case without
// setting an error.
bool KFbxWriterFbx7::FileClose() {
    if (!mImpl->GetFbx()) {
        GetError().SetCode(eFileNotOpened);
        return false;
    }
    return mImpl->FileClose();
}

bool KFbxWriterFbx7::IsFileOpen() { return mImpl->GetFbx() != nullptr; }

// Writes values into the settings and so replaces what was stored under these names. Without
// settings nothing happens, and the defaults given to GetOption apply.
void KFbxWriterFbx7::GetWriteOptions() {
    if (KFbxIOSettings* settings = GetIOSettings()) {
        settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        settings->SetBoolProp("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true);
        settings->SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", true);
        // Read by the FBX 6 writer: properties that embedded objects leave out.
        const KFbxProperty skipped =
            settings->GetProperty("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
        const char* const NAMES[][2] = {
            {"#0", "thumbnail"}, {"#1", "DescAbsoluteURL"}, {"#2", "DescRelativeURL"}};
        // The list is extended only when its parent property exists. Each value is set again after
        // being added, through the property that AddProperty returned.
        if (skipped.IsValid())
            for (const auto& [name, value] : NAMES) {
                const KString text(value);
                KFbxProperty option =
                    settings->AddProperty(skipped, name, DTString, "", &text, eFbxKString);
                option.Set(&text, eFbxKString);
            }
    }
}

bool KFbxWriterFbx7::Write(KFbxDocument* document) {
    if (!document) {
        GetError().SetCode(eInvalidDocumentHandle);
        return false;
    }
    // Refuses to start while an error is recorded, such as one left by a failed FileCreate; -1
    // means none.
    if (GetLastErrorID() != -1) return false;
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (scene) NotifyPreExport(scene);
    const bool written = mImpl->WriteDocument(document);
    // The closing notification follows the opening one also when the write failed, so whatever
    // listens to both can undo its preparations. Documents that are not scenes trigger neither.
    if (scene) NotifyPostExport(scene);
    return written;
}

void KFbxWriterFbx7::SetProgress(KFbxProgress* progress) { mImpl->SetProgress(progress); }

bool KFbxWriterFbx7::PreprocessScene(KFbxScene*) { return true; }

bool KFbxWriterFbx7::PostprocessScene(KFbxScene*) { return true; }

}  // namespace QOR::Fbx
