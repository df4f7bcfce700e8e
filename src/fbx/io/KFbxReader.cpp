/*
 * Supplies the behaviour readers have in common, with neutral answers for the queries a format
 * does not support. Opening a stream ends in FileOpen on a path: the stream's own file if it
 * exists, otherwise a temporary copy. mTemporaryFile owns that copy until FileClose, the
 * destructor or the next stream that needs copying removes it. The document checks and
 * OpenFileWithMode leave their error codes in mError.
 */
#include "fbx/io/KFbxReader.h"

#include <cstring>

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFile.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxNamedFile.h"
#include "fbx/io/KFbxNodeFinderDuplicateName.h"
#include "fbx/io/KFbxPlugin.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

constexpr size_t STREAM_COPY_BLOCK = 32768;

// Copies the stream, from its start, into a new file; false when any block is not written
// whole.
bool CopyStream(KFile& stream, const char* path) {
    KFile file;
    if (!file.OpenMode(path, KFile::eWRITE, false)) return false;
    char* block = static_cast<char*>(KFbxMalloc(STREAM_COPY_BLOCK));
    bool copied = block != nullptr;
    // The stream may already have been read from; rewinding makes the copy complete.
    stream.Seek(0, 0);
    // A stream of 70000 bytes is copied as 32768, 32768 and 4464 bytes, and the next read of 0
    // ends the loop. A short write ends it too.
    while (copied) {
        const size_t read = stream.Read(block, STREAM_COPY_BLOCK);
        if (read == 0) break;
        copied = file.Write(block, read) == read;
    }
    KFbxFree(block);
    // Close stands first so that it also runs after a failed copy, and a failed close makes the
    // whole copy fail.
    return file.Close() && copied;
}

}  // namespace

KFbxReader::KFbxReader(KFbxSdkManager* manager, int formatId)
    : mManager(manager),
      mCameraResolution(KFbxNew<KFbxCameraResolution>()),
      mError(KFbxErrorTables::Reader.mTexts, KFbxErrorTables::Reader.mSize),
      mFormatId(formatId) {}

KFbxReader::~KFbxReader() {
    RemoveTemporaryFile();
    KFbxDelete(mCameraResolution);
}

void KFbxReader::GetVersion(int& major, int& minor, int& revision) { major = minor = revision = 0; }

bool KFbxReader::HasDocumentToRead(KFbxDocument* document, EError missing) {
    if (!document) mError.SetCode(missing);
    return document != nullptr;
}

// The caller picks both codes: a null document sets missing, a document that is not a scene sets
// notScene, and both return null.
KFbxScene* KFbxReader::SceneToRead(KFbxDocument* document, EError missing, EError notScene) {
    if (!HasDocumentToRead(document, missing)) return nullptr;
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (!scene) mError.SetCode(notScene);
    return scene;
}

// The flags are ignored here.
bool KFbxReader::FileOpenWithFlags(const char* fileName, int) { return FileOpen(fileName); }

bool KFbxReader::FileOpenStream(KFile* stream) {
    if (!stream) return false;
    const KString& named = stream->GetPath();
    if (!named.IsEmpty() && KFbxPath::FileExists(named.GetBuffer())) {
        // named refers to the stream's own string, so the name is copied before opening.
        const KString name = named;
        return FileOpen(name.GetBuffer());
    }
    // There is room for one temporary path only, so the previous copy must go before the member is
    // overwritten.
    RemoveTemporaryFile();
    const KString path = KFbxPath::GetTempName(nullptr, "kfbxreader");
    if (!CopyStream(*stream, path.GetBuffer())) {
        // A short copy is no file to read: it goes at once.
        KFbxPath::RemoveFile(path.GetBuffer());
        return false;
    }
    // Recorded before opening, so the copy is still removed later when FileOpen fails.
    mTemporaryFile = path;
    return FileOpen(path.GetBuffer());
}

bool KFbxReader::FileClose() {
    RemoveTemporaryFile();
    return true;
}

void KFbxReader::ReadPluginParameters(KFbxObject*) {}

bool KFbxReader::GetAxisInfo(KFbxAxisSystem*, KFbxSystemUnit*) { return false; }

bool KFbxReader::GetStatistics(KFbxStatistics*) { return false; }

KFbxDocumentInfo* KFbxReader::GetSceneInfo() { return nullptr; }

KBaseArray<KFbxTakeInfo*>* KFbxReader::GetTakeInfo() { return nullptr; }

bool KFbxReader::GetCurrentCameraResolution(KString& cameraName, KString& resolutionMode,
                                            double& width, double& height) {
    // Until a resolution has been set, the four outputs keep the caller's values.
    if (!mCameraResolution || !mCameraResolution->mIsOK) return false;
    cameraName = mCameraResolution->mCameraName;
    resolutionMode = mCameraResolution->mResolutionMode;
    width = mCameraResolution->mResolutionW;
    height = mCameraResolution->mResolutionH;
    return true;
}

void KFbxReader::SetProgress(KFbxProgress*) {}

void KFbxReader::SetCameraResolution(const char* cameraName, const char* resolutionMode,
                                     double width, double height) {
    // The first resolution wins: once mIsOK is set, later calls change nothing.
    if (!mCameraResolution || mCameraResolution->mIsOK) return;
    mCameraResolution->mCameraName = cameraName;
    mCameraResolution->mResolutionMode = resolutionMode;
    mCameraResolution->mResolutionW = width;
    mCameraResolution->mResolutionH = height;
    mCameraResolution->mIsOK = true;
}

// Returns true when all node names differ, which includes a null root. Otherwise each clashing
// name is appended to message once, on its own indented line, and text already in message stays.
bool KFbxReader::CheckDuplicateNodeNames(KFbxNode* root, KString& message) {
    KFbxNodeFinderDuplicateName finder(nullptr);
    finder.SetCheck(KFbxNodeFinderDuplicateName::eNodeName, true);
    finder.SetCheck(KFbxNodeFinderDuplicateName::eMaterialName, false);
    finder.SetCheck(KFbxNodeFinderDuplicateName::eTextureName, false);
    finder.Apply(root);
    const KBaseArray<KFbxObject*>& duplicates = finder.GetNodeDuplicates();
    if (duplicates.GetCount() == 0) return true;
    // Duplicates hold every node after the first with its name, so three nodes "A" and two "B"
    // give A twice and B once. The inner loop looks for an equal earlier name and skips the second
    // A.
    for (int i = 0; i < duplicates.GetCount(); ++i) {
        bool listed = false;
        for (int j = 0; j < i && !listed; ++j)
            listed = std::strcmp(duplicates[j]->GetName(), duplicates[i]->GetName()) == 0;
        if (listed) continue;
        message += "\n    ";
        message += duplicates[i]->GetName();
    }
    return false;
}

void KFbxReader::NotifyPreImport(KFbxDocument* document) {
    KFbxForEachPlugin(mManager, [document](KFbxPlugin& plugin) { plugin.PreImport(document); });
}

void KFbxReader::NotifyPostImport(KFbxDocument* document) {
    KFbxForEachPlugin(mManager, [document](KFbxPlugin& plugin) { plugin.PostImport(document); });
}

// On failure, a null file name included, name keeps its old value and eFileNotOpened is set.
bool KFbxReader::OpenFileWithMode(KFbxFile& file, KString& name, const char* fileName,
                                  const char* mode) {
    if (KFbxOpenNamedFile(file, name, fileName, mode)) return true;
    mError.SetCode(eFileNotOpened);
    return false;
}

void KFbxReader::RemoveTemporaryFile() {
    if (mTemporaryFile.IsEmpty()) return;
    KFbxPath::RemoveFile(mTemporaryFile.GetBuffer());
    // An empty path means there is no copy to remove, so FileClose followed by the destructor
    // deletes the file only once.
    mTemporaryFile = "";
}

}  // namespace QOR::Fbx
