/*
 * Opens FBX 6 files for reading and turns the records in them into SDK objects. Both open paths
 * hand the outcome of a KFbx open call to Opened, which either discards the file object and keeps
 * its error, or goes on to gather camera resolution, axis information and statistics. The mFile
 * pointer is the open state that the other methods test, and what was gathered stays in members
 * that the getters serve. Object creation is separate from that state: it works from a class, an
 * optional source object and a definition name, and calls back for property templates.
 */
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxStatistics.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxOpticalReference.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// The position of a name is its mode code, so "Over" reads as 4. Reordering or inserting entries
// changes what ParseBlendMode returns.
const char* const BLEND_NAMES[] = {"Translucent", "Add",  "Modulate",
                                   "Modulate2",   "Over", "MaxBlend"};

// Empty tokens are kept, so positions stay stable: "A||B" gives "A", "" and "B". An empty list
// gives one empty token, never zero tokens.
std::vector<std::string> Tokens(const KString& list) {
    std::vector<std::string> tokens;
    const std::string text = list.GetBuffer();
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        tokens.push_back(
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return tokens;
}

}  // namespace

// An empty token and an index outside the list both give "", so the result alone does not tell
// them apart.
KString ListToken(const KString& list, int index) {
    const std::vector<std::string> tokens = Tokens(list);
    return index >= 0 && size_t(index) < tokens.size() ? KString(tokens[size_t(index)].c_str())
                                                       : KString("");
}

// Replacing index 1 of "A|B|C" with "X" gives "A|X|C". A token that itself contains "|" is not
// escaped and would split into several tokens on the next call.
KString ReplaceListToken(const KString& list, int index, const KString& token) {
    std::vector<std::string> tokens = Tokens(list);
    if (index < 0 || size_t(index) >= tokens.size()) return list;
    tokens[size_t(index)] = token.GetBuffer();
    std::string joined;
    for (size_t i = 0; i < tokens.size(); ++i) joined += (i ? "|" : "") + tokens[i];
    return KString(joined.c_str());
}

int KFbxReaderFbx6::ParseMappingMode(const char* name) {
    return KFbxLayerElement::GetMappingModeByName(name);
}

int KFbxReaderFbx6::ParseReferenceMode(const char* name) {
    return KFbxLayerElement::GetReferenceModeByName(name);
}

// A null or unknown name falls through to 0, the same code as "Translucent".
int KFbxReaderFbx6::ParseBlendMode(const char* name) {
    for (int mode = 0; mode < int(std::size(BLEND_NAMES)); ++mode)
        if (name && std::strcmp(name, BLEND_NAMES[mode]) == 0) return mode;
    return 0;
}

// Tries three sources in order: the instance source, the class registered for the definition name,
// then the requested class itself. Each result is checked against classId before it is returned,
// which callers rely on when they cast.
KFbxObject* KFbxReaderFbx6::CreateObjectOfClass(const KFbxClassId& classId,
                                                KFbxObject* instanceSource, KFbxSdkManager* manager,
                                                const char* name,
                                                KFbxReaderObjectBookkeeping& bookkeeping,
                                                const char* definition) {
    if (!manager || !classId.IsValid()) return nullptr;
    if (instanceSource && instanceSource->IsKindOf(classId)) {
        // When the content is not loaded and loading reports 0, the shared source itself is
        // returned. It keeps its own name, and the caller does not get a separate object.
        if (!instanceSource->ContentIsLoaded() && instanceSource->ContentLoad() == 0)
            return instanceSource;
        // A successful reference clone returns before ApplyTemplate, so template values do not
        // cover what it takes from its source. A failed or wrongly typed clone falls through to
        // plain creation below.
        KFbxObject* clone = instanceSource->Clone(nullptr, KFbxObject::eReferenceClone);
        if (clone && clone->IsKindOf(classId)) {
            clone->SetInitialName(name);
            return clone;
        }
        if (clone) clone->Destroy();
    }
    KFbxObject* object = nullptr;
    if (definition && *definition) {
        const KFbxClassId defined = KFbxDataType::FindClassByName(definition);
        // An unregistered or abstract definition leaves object null, and so does one whose object
        // turns out not to be of classId. The fallback after this block then creates the requested
        // class.
        if (defined.IsValid() && !defined.IsAbstract())
            object = manager->CreateObject(defined, name);
        if (object && !object->IsKindOf(classId)) {
            object->Destroy();
            object = nullptr;
        }
    }
    if (!object && !classId.IsAbstract()) object = manager->CreateObject(classId, name);
    if (object) bookkeeping.ApplyTemplate(*object);
    return object;
}

// The static_cast is valid because CreateObjectOfClass returns either null or an object that is of
// Class::ClassId.
#define QOR_FBX6_CREATOR(Class, Function)                                                       \
    Class* KFbxReaderFbx6::Function(KFbxObject* instanceSource, KFbxSdkManager* manager,        \
                                    const char* name, KFbxReaderObjectBookkeeping& bookkeeping, \
                                    const char* definition) {                                   \
        return static_cast<Class*>(CreateObjectOfClass(Class::ClassId, instanceSource, manager, \
                                                       name, bookkeeping, definition));         \
    }
QOR_FBX6_CREATORS(QOR_FBX6_CREATOR)
#undef QOR_FBX6_CREATOR

// ----- The reader frame -----

KFbxReaderFbx6::KFbxReaderFbx6(KFbxSdkManager* manager, KFbxImporter* importer, int formatId)
    : KFbxReader(manager, formatId), mImporter(importer), mAxisSystem(2, 2, 0) {
    if (importer) SetIOSettings(importer->GetIOSettings());
}

// The reader owns the statistics, scene info, take infos and templates, so pointers handed out by
// its getters end here. A file still open is closed first through FileClose, which also removes
// the temporary file.
KFbxReaderFbx6::~KFbxReaderFbx6() {
    delete mStatistics;
    if (mFile) FileClose();
    if (mSceneInfo) mSceneInfo->Destroy();
    for (int i = 0; i < mTakeInfos.GetCount(); ++i) delete mTakeInfos[i];
    mTakeInfos.Clear();
    ClearTemplates();
}

// Splits the number by decimal digits: 6100 gives 6, 1 and 0. With no file open all three are 0.
void KFbxReaderFbx6::GetVersion(int& major, int& minor, int& revision) {
    const int version = mFile ? mFile->GetSectionVersion(0) : 0;
    major = version / 1000;
    minor = (version % 1000) / 100;
    revision = version % 100;
}

// The two switches are members and stay set for later calls of FileOpen or FileOpenStream. Without
// this call, statistics are read and axis information is not.
bool KFbxReaderFbx6::FileOpenWithFlags(const char* fileName, int flags) {
    mReadAxisInfoOnOpen = (flags & eReadGlobalSettings) != 0;
    mReadStatisticsOnOpen = (flags & eReadStatistics) != 0;
    return FileOpen(fileName);
}

bool KFbxReaderFbx6::FileOpen(const char* fileName) {
    if (mCameraResolution) SetCameraResolution("", "", 0, 0);
    if (mFile) FileClose();
    mFile = new KFbx;
    // A relative name is bound to the working directory, and a null name is treated as empty.
    const KString path = KFbxPath::BindAndClean(KFbxPath::GetWorkingDirectory().GetBuffer(),
                                                fileName ? fileName : "");
    return Opened(mFile->ProjectOpen(path.GetBuffer(), this, false, false, &mHeader));
}

bool KFbxReaderFbx6::FileOpenStream(KFile* stream) {
    if (mFile) FileClose();
    mFile = new KFbx;
    return Opened(mFile->ProjectOpenStream(stream, this, false, false, &mHeader));
}

// A file that does not open leaves no file object behind: the reader is not open.
bool KFbxReaderFbx6::Opened(bool opened) {
    if (!opened) {
        // The error must be copied before mFile is deleted. Codes 0 to 4 pass through unchanged;
        // any other becomes eUnidentifiedError, with the message kept.
        const int code = mFile->GetLastErrorID();
        mError.SetCodeAndMessage(code >= 0 && code <= 4 ? code : eUnidentifiedError,
                                 mFile->GetLastErrorString());
        delete mFile;
        mFile = nullptr;
        return false;
    }
    mFile->SetPreVersion6Format(false);
    const KFbxCameraResolution& resolution = mHeader.mDefaultRenderResolution;
    // The header's resolution is used only when width, height and mode are all present.
    if (resolution.mResolutionW != 0 && resolution.mResolutionH != 0 &&
        !resolution.mResolutionMode.IsEmpty())
        SetCameraResolution(resolution.mCameraName.GetBuffer(),
                            resolution.mResolutionMode.GetBuffer(), resolution.mResolutionW,
                            resolution.mResolutionH);
    if (mReadAxisInfoOnOpen) ReadAxisInformation();
    if (mReadStatisticsOnOpen) {
        if (!mStatistics) mStatistics = new KFbxStatisticsFbx;
        // The statistics object is reused between opens, so it is emptied before new counts go in.
        mStatistics->Reset();
        if (mFile->ProjectOpenMainSection()) {
            mFile->FieldReadResetPosition();
            if (mFile->FieldReadBegin("Definitions")) {
                if (mFile->FieldReadBlockBegin()) {
                    const int types = mFile->FieldGetInstanceCount("ObjectType");
                    for (int i = 0; i < types; ++i) {
                        if (!mFile->FieldReadBeginAt("ObjectType", i)) continue;
                        const KString name(mFile->FieldReadString());
                        if (mFile->FieldReadBlockBegin()) {
                            mStatistics->AddItem(name, mFile->FieldReadIntNamed("Count", 0));
                            mFile->FieldReadBlockEnd();
                        }
                        // Each successful field begin needs its end even when the field has no
                        // block, so this sits outside the block test.
                        mFile->FieldReadEnd();
                    }
                    mFile->FieldReadBlockEnd();
                }
                mFile->FieldReadEnd();
            }
            mFile->FieldReadResetPosition();
            mFile->ProjectCloseSection();
        }
        // The summary's counts add the categories the definitions do not name.
        if (ReadOptions(nullptr, false) && mIOSettings) {
            // ReadOptions has to run first, because it puts the counts looked up here into the IO
            // settings.
            const char* const CATEGORIES[] = {"Model", "Device",     "Character",
                                              "Actor", "Constraint", "Media"};
            for (const char* category : CATEGORIES) {
                const int count = mIOSettings->GetIntProp(
                    (std::string("Import|AdvOptGrp|FileFormat|Fbx|") + category + "_Count").c_str(),
                    0);
                bool listed = false;
                for (int i = 0; i < mStatistics->GetNbItems(); ++i) {
                    KString name;
                    int items = 0;
                    mStatistics->GetItemPair(i, name, items);
                    // An item with count 0 does not count as listed, so a positive summary count
                    // is still added. "Video" stands for "Media": with 2 videos defined, a
                    // Media_Count of 2 adds nothing.
                    listed = listed || (items > 0 &&
                                        (name == category ||
                                         (std::strcmp(category, "Media") == 0 && name == "Video")));
                }
                if (count >= 1 && !listed) mStatistics->AddItem(KString(category), count);
            }
        }
    }
    return true;
}

// The axis system and unit of the global settings among the objects.
void KFbxReaderFbx6::ReadAxisInformation() {
    // If the section or one of the nested blocks is missing, mAxisSystem and mSystemUnit keep
    // their earlier values and the open still succeeds.
    if (!mFile->ProjectOpenMainSection()) return;
    if (mFile->FieldReadBegin("Objects")) {
        if (mFile->FieldReadBlockBegin()) {
            if (mFile->FieldReadBegin("GlobalSettings")) {
                if (mFile->FieldReadBlockBegin()) {
                    // A temporary settings object lets ReadGlobalSettings do the parsing. Its
                    // results are copied into members before it is destroyed.
                    KFbxGlobalSettings* settings =
                        KFbxGlobalSettings::Create(mManager, "TempGlobalSettings");
                    if (settings) {
                        ReadGlobalSettings(*settings);
                        mAxisSystem = settings->GetAxisSystem();
                        mSystemUnit = settings->GetSystemUnit();
                        settings->Destroy();
                    }
                    mFile->FieldReadBlockEnd();
                }
                mFile->FieldReadEnd();
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    mFile->FieldReadResetPosition();
    mFile->ProjectCloseSection();
}

// The reader ends up closed even when ProjectClose fails: false then reports the error, but mFile
// is gone. A second call fails with eFileNotOpened.
bool KFbxReaderFbx6::FileClose() {
    if (!mFile) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    const bool closed = mFile->ProjectClose();
    if (!closed) {
        const int code = mFile->GetLastErrorID();
        mError.SetCodeAndMessage(code == eFileNotOpened ? eFileNotOpened : eUnidentifiedError,
                                 mFile->GetLastErrorString());
    }
    delete mFile;
    mFile = nullptr;
    RemoveTemporaryFile();
    return closed;
}

bool KFbxReaderFbx6::IsFileOpen() { return mFile != nullptr; }

// Both pointers are required; if either is null, neither output is written.
bool KFbxReaderFbx6::GetAxisInfo(KFbxAxisSystem* axisSystem, KFbxSystemUnit* systemUnit) {
    if (!axisSystem || !systemUnit) return false;
    *axisSystem = mAxisSystem;
    *systemUnit = mSystemUnit;
    return true;
}

// The counts outlive FileClose, so they can be fetched after the file is closed. When none were
// gathered, the caller's object is emptied and false is returned.
bool KFbxReaderFbx6::GetStatistics(KFbxStatistics* statistics) {
    if (!statistics) return false;
    if (mStatistics) {
        statistics->Assign(*mStatistics);
        return true;
    }
    statistics->Reset();
    return false;
}

KFbxDocumentInfo* KFbxReaderFbx6::GetSceneInfo() { return mSceneInfo; }

// This is the reader's own array, not a copy. Callers must not delete the entries, since the
// destructor does.
KBaseArray<KFbxTakeInfo*>* KFbxReaderFbx6::GetTakeInfo() { return &mTakeInfos; }

// The pointer is borrowed: the destructor does not delete it.
void KFbxReaderFbx6::SetProgress(KFbxProgress* progress) { mProgress = progress; }

}  // namespace QOR::Fbx
