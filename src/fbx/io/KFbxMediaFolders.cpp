// KFbx: the folders next to a file (the ".fbm" media folder, the ".fbd" data folder and the
// template folders in the media folder) and the media embedded in a file as raw values.
#include <cstdio>
#include <vector>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxByteOrder.h"
#include "fbx/io/KFbxExtractedFile.h"
#include "fbx/io/KFbxFileImpl.h"
#include "fbx/scene/KFbxXRefManager.h"

namespace QOR::Fbx {

namespace {

// Places the media of a file on disk: it picks a media folder, copies files into the stream as raw
// values and extracts them again. The first successful choice of folder is kept in the shared
// implementation object and reused by the template folder and by extraction. Two tables there tie
// the calls together: the embedded names, which stop a file being written twice and a target being
// reused, and the map from an embedded name to its extracted path.
constexpr int MAX_UNIQUE_FOLDERS = 100000;

bool EndsWithSeparator(const KString& path) {
    const size_t length = path.GetLen();
    // The length test comes first because an empty path has no last character to look at.
    return length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
}

// An empty path would become "/", so the callers here make sure the path is not empty before they
// call.
KString WithSeparator(const KString& path) { return EndsWithSeparator(path) ? path : path + "/"; }

KString WithoutSeparator(const KString& path) {
    return EndsWithSeparator(path) ? path.Left(int(path.GetLen()) - 1) : path;
}

// The media folder name of a file: its name with the ".fbm" extension.
KString MediaFolderName(const KString& fileName) {
    // "/a/scene.fbx" gives "scene.fbm", a bare name to be bound to some other base folder.
    return KFbxPath::ChangeExtension(KFbxPath::GetFileName(fileName.GetBuffer()).GetBuffer(),
                                     ".fbm");
}

// "." and ".." would name the folder itself or its parent instead of an entry inside it.
bool IsPlainName(const KString& name) { return !name.IsEmpty() && name != "." && name != ".."; }

}  // namespace

// The result ends with a separator, as in "/a/scene.fbm/" for "/a/scene.fbx" and ".fbm". It is
// empty when the file has no name, or when the folder is absent and create is false. A failed
// creation still returns the path, so the failure shows only in the error set.
KString KFbx::CreateMediaFolder(bool create, const char* suffix) {
    KFbxFileImpl& impl = *mImpl;
    if (impl.mGivenName.IsEmpty()) return KString();
    const KString folder =
        WithSeparator(KFbxPath::ChangeExtension(impl.mGivenName.GetBuffer(), suffix));
    if (KFbxPath::FolderExists(folder.GetBuffer())) return folder;
    if (!create) return KString();
    if (!KFbxPath::CreateFolders(folder.GetBuffer()))
        impl.SetError(eDirectoryNotCreated,
                      (KString("Unable to create directory ") + folder).GetBuffer());
    return folder;
}

// With create false this only reports the folder settled earlier, which may be empty; nothing is
// searched or made.
KString KFbx::GetMediaFolder(bool create, const char* preferred) {
    KFbxFileImpl& impl = *mImpl;
    if (create && impl.mMediaFolder.IsEmpty()) {
        KString found;
        // A chosen location (a reader's cache) takes the media of every file, one sub-folder
        // per file, so that reading a file writes nothing beside it.
        if (preferred && *preferred && impl.TryProjectMediaFolder(preferred))
            return impl.mMediaFolder;
        // Without a manager the search is skipped and the folder beside the file is used directly.
        // The search stores its result in mMediaFolder itself, so the local string is not needed.
        if (!impl.mXRefManager || !FindMediaFolder(impl.mXRefManager, found, preferred))
            impl.mMediaFolder = CreateMediaFolder(true, ".fbm");
    }
    return impl.mMediaFolder;
}

// Returns whether a folder was settled; path receives mMediaFolder in either case.
bool KFbx::FindMediaFolder(KFbxXRefManager* manager, KString& path, const char* preferred) {
    KFbxFileImpl& impl = *mImpl;
    const KString media = MediaFolderName(impl.mGivenName);
    // The location a client program registered for a project, if any.
    auto project = [manager](const char* name) {
        return manager ? manager->GetProjectUrl(name) : nullptr;
    };
    // The chain stops at the first success, so its order is the priority: the folder already
    // settled, the preferred location, the embedded-file project, the file's own folder, the
    // temporary-file project, then the system's temporary folder.
    const bool found =
        !impl.mMediaFolder.IsEmpty() ||
        (preferred && *preferred &&
         impl.TrySetMediaFolder(
             KFbxPath::Bind(KFbxPath::Clean(preferred).GetBuffer(), media.GetBuffer())
                 .GetBuffer())) ||
        impl.TryProjectMediaFolder(project(KFbxXRefManager::EMBEDDED_FILE_PROJECT)) ||
        impl.TryFileMediaFolder() ||
        impl.TryProjectMediaFolder(project(KFbxXRefManager::TEMPORARY_FILE_PROJECT)) ||
        impl.TrySetMediaFolder(
            KFbxPath::Bind(KFbxPath::GetTempFolder().GetBuffer(), media.GetBuffer()).GetBuffer());
    path = impl.mMediaFolder;
    return found;
}

// The last part of the dotted name is not a folder: "a.b.c" gives "templates/a/b" under the media
// folder. With create false the path is only composed.
KString KFbx::GetTemplateFolder(bool create, const char* dottedName) {
    const KString media = create ? GetMediaFolder(true) : mImpl->mMediaFolder;
    KString folder = KFbxPath::Bind(WithoutSeparator(media).GetBuffer(), "templates");
    auto make = [create](const KString& path) {
        if (create && !KFbxPath::FolderExists(path.GetBuffer()))
            KFbxPath::CreateFolders(WithSeparator(path).GetBuffer());
    };
    make(folder);
    const KString name(dottedName);
    const int parts = name.GetTokenCount(".");
    for (int i = 0; i + 1 < parts; ++i) {
        const KString part = name.GetToken(i, ".");
        // Each part is one folder: parts that would leave the media folder are skipped.
        if (part.FindAnyOf("/\\") >= 0 || !IsPlainName(part)) continue;
        folder = KFbxPath::Bind(folder.GetBuffer(), part.GetBuffer());
        // Each level is made before the next is bound to it, so the chain grows from the top down.
        make(folder);
    }
    return folder;
}

// The result is also kept in mRelativePath, which GetAbsoluteMediaPath overwrites too.
KString KFbx::GetRelativeMediaPath(const char* path) {
    KFbxFileImpl& impl = *mImpl;
    impl.mRelativePath = KFbxPath::GetRelativePath(impl.mGivenName.GetBuffer(), path);
    return impl.mRelativePath;
}

KString KFbx::GetAbsoluteMediaPath(const char* relative) {
    KFbxFileImpl& impl = *mImpl;
    impl.mRelativePath = KFbxPath::BindAndClean(impl.mFolder.GetBuffer(), relative);
    return impl.mRelativePath;
}

// The manager matters while the media folder is unsettled: set after GetMediaFolder(true) has
// chosen one, it no longer changes the choice.
void KFbx::SetXRefManager(KFbxXRefManager* manager) { mImpl->mXRefManager = manager; }

KFbxXRefManager* KFbx::GetXRefManager() const { return mImpl->mXRefManager; }

bool KFbx::FieldWriteEmbeddedFile(const char* absolutePath, const char* relativePath) {
    KFbxFileImpl& impl = *mImpl;
    KFile file;
    if (!(absolutePath && file.Open(absolutePath, "rb")) &&
        !(relativePath && file.Open(relativePath, "rb")))
        return false;
    // The key is the absolute path whenever one is given, even if the relative one was opened. A
    // key already known counts as success and writes no bytes.
    const char* key = absolutePath ? absolutePath : relativePath;
    if (impl.mEmbeddedNames.Find(key)) return true;
    file.Seek(2, 0);
    // The size is taken as a file position, so the file must be moved back before the blocks are
    // read.
    const int64_t size = file.Tell();
    file.Seek(0, 0);
    // These checks precede the registration of the key, so a refused file is not remembered as
    // embedded. The binary form has a limit because its length field is only four bytes wide.
    if (!impl.CanWrite() || impl.mValueCounter == 0 || size < 0 ||
        size > (impl.mBinary ? MAX_RAW_BINARY : INT64_MAX))
        return false;
    impl.mEmbeddedNames.Add(key, &impl);
    if (impl.mBinary) {
        uint8_t length[4];
        ByteOrder::Store(length, uint32_t(size), impl.mByteSwap);
        if (!impl.WriteBinaryValue('R', length, sizeof length)) return false;
        // The bytes follow the raw header block by block; the record counts them.
        impl.mLevels[impl.mWriteLevel].valueListLength += uint64_t(size);
    }
    // Binary data counts as one value whatever its size. ASCII adds one more per block, so a file
    // of two and a half blocks adds four.
    ++impl.mValueCounter;
    std::vector<uint8_t> block(EMBEDDED_BLOCK_SIZE);
    for (int64_t done = 0; done < size;) {
        const size_t want = size_t(std::min<int64_t>(EMBEDDED_BLOCK_SIZE, size - done));
        const size_t got = file.Read(block.data(), want);
        // A short read cannot be accepted: in binary the header already announces the full size.
        if (got != want) {
            impl.SetError(eWriteError, "Write error : embedded file could not be read whole");
            return false;
        }
        if (impl.mBinary) {
            impl.Write(block.data(), got);
        } else {
            impl.WriteAsciiRaw(block.data(), got);
            ++impl.mValueCounter;
        }
        done += int64_t(got);
    }
    // The loop does not test its writes one by one; their outcome is judged once here.
    impl.CheckStream();
    return !impl.HasError();
}

// Tries folder/1/name, folder/2/name and so on, passing over paths that exist on disk or are
// already registered. An empty string means that every number up to the limit was taken.
KString KFbx::MakeUniqueEmbeddedPath(const char* folder, const char* name) {
    KFbxFileImpl& impl = *mImpl;
    for (int n = 1; n <= MAX_UNIQUE_FOLDERS; ++n) {
        const KString numbered = KFbxPath::Bind(folder, KString(n).GetBuffer());
        const KString path = KFbxPath::Bind(numbered.GetBuffer(), name);
        if (KFbxPath::FileExists(path.GetBuffer()) || impl.mEmbeddedNames.Find(path.GetBuffer()))
            continue;
        KFbxPath::CreateFolders(path.GetBuffer());
        return path;
    }
    return KString();
}

bool KFbx::FieldReadEmbeddedFile(KString& fileName, KString& relativeName, const char* folder,
                                 bool* written) {
    KFbxFileImpl& impl = *mImpl;
    if (written) *written = false;
    // Only the name's last part names the extracted file.
    const KString name = KFbxPath::GetFileName(fileName.GetBuffer());
    if (!IsPlainName(name)) return false;

    // A name extracted before returns its earlier path without reading the raw values again, and
    // written stays false.
    const auto known = impl.mExtracted.find(fileName.GetBuffer());
    if (known != impl.mExtracted.end()) {
        fileName = known->second.c_str();
        relativeName = GetRelativeMediaPath(fileName.GetBuffer());
        return true;
    }

    KString target;
    if (folder && *folder) {
        target = WithSeparator(KString(folder));
        if (!KFbxPath::FolderExists(target.GetBuffer()))
            KFbxPath::CreateFolders(target.GetBuffer());
    } else if (!impl.mGivenName.IsEmpty()) {
        target = GetMediaFolder(true);
    }
    if (target.IsEmpty()) target = KFbxPath::GetTempFolder();

    // A target already taken by another embedded file moves to a numbered sub-folder.
    auto choose = [&](const KString& base) {
        KString path = KFbxPath::Bind(base.GetBuffer(), name.GetBuffer());
        if (impl.mEmbeddedNames.Find(path.GetBuffer()))
            path = MakeUniqueEmbeddedPath(base.GetBuffer(), name.GetBuffer());
        return path;
    };
    KFbxExtractedFile out;
    bool writing = false;
    KString path = choose(target);
    // If the target cannot be opened but a file already exists there, that file is used and
    // writing stays false. An empty candidate, as from exhausted numbering, is refused.
    auto tryTarget = [&](const KString& candidate) {
        if (candidate.IsEmpty()) return false;
        writing = out.Open(candidate.GetBuffer());
        return writing || KFbxPath::FileExists(candidate.GetBuffer());
    };
    // The fallbacks run from the chosen folder to the temporary folder, then to the original path,
    // then to the relative name under the working directory. The last two use an existing file and
    // extract nothing.
    if (!tryTarget(path)) {
        path = choose(KFbxPath::GetTempFolder());
        if (!tryTarget(path)) {
            if (KFbxPath::FileExists(fileName.GetBuffer())) {
                path = fileName;
            } else {
                const KString local = KFbxPath::Bind(KFbxPath::GetWorkingDirectory().GetBuffer(),
                                                     relativeName.GetBuffer());
                if (relativeName.IsEmpty() || !KFbxPath::FileExists(local.GetBuffer()))
                    return false;
                path = local;
            }
        }
    }
    if (writing) {
        // Both names are registered, so a later embedded file that would land on the same path is
        // sent to a numbered sub-folder.
        impl.mEmbeddedNames.Add(fileName.GetBuffer(), &impl);
        impl.mEmbeddedNames.Add(path.GetBuffer(), &impl);
        impl.mExtracted[fileName.GetBuffer()] = path.GetBuffer();
        // Starting as true makes a field with no values left count as empty. The last value read
        // decides: sizes 100 then 0 also end as empty.
        bool lastEmpty = true;
        while (FieldGetRemainingValueCount() > 0) {
            int size = 0;
            const void* bytes = FieldReadRaw(size);
            lastEmpty = !bytes || size == 0;
            if (!lastEmpty) out.Write(bytes, size_t(size));
        }
        // The file is closed before it may be removed below.
        out.Close();
        if (lastEmpty) {
            KFbxPath::RemoveFile(path.GetBuffer());
            // Without this, a later call for the same name would be given the path of the removed
            // file.
            impl.mExtracted.erase(fileName.GetBuffer());
            return false;
        }
    }
    fileName = path;
    relativeName = GetRelativeMediaPath(path.GetBuffer());
    if (written) *written = writing;
    return true;
}

}  // namespace QOR::Fbx
