#include "fbx/scene/KFbxXRefManager.h"

#include <strings.h>
#include <cstring>

#include "fbx/core/KFbxFolder.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"

namespace QOR::Fbx {

namespace {

KString ReadUrl(const KFbxDocument* document, const char* property) {
    const KFbxDocumentInfo* info = document ? document->GetDocumentInfo() : nullptr;
    if (!info) return KString();
    return info->FindProperty(property).GetStringValue();
}

KString FolderOf(const KString& url, bool mediaFolder) {
    if (url.IsEmpty()) return KString();
    if (mediaFolder)
        return KFbxPath::Clean(KFbxPath::ChangeExtension(url.GetBuffer(), ".fbm").GetBuffer()) +
               "/";
    return KFbxPath::Clean((KFbxPath::RemoveLastPart(url.GetBuffer()) + "/").GetBuffer());
}

}  // namespace

int KFbxXRefManager::FindProject(const char* name) const {
    const KString wanted(name);
    for (int i = 0; i < mProjects.GetCount(); ++i)
        if (mProjects[i]->mName == wanted) return i;
    return -1;
}

bool KFbxXRefManager::AddProject(const char* name, const char* kind, const char* url) {
    const int index = FindProject(name);
    Project* project = index >= 0 ? mProjects[index] : KFbxNew<Project>();
    if (!project) return true;
    if (index < 0 && mProjects.Add(project) < 0) {
        KFbxDelete(project);
        return true;
    }
    project->mName = name;
    project->mKind = kind;
    project->mUrl = KFbxPath::Clean(url);
    return true;
}

bool KFbxXRefManager::RemoveProject(const char* name) {
    const int index = FindProject(name);
    if (index < 0) return false;
    KFbxDelete(mProjects[index]);
    mProjects.RemoveAt(index);
    return true;
}

bool KFbxXRefManager::RemoveAllProjects() {
    for (int i = 0; i < mProjects.GetCount(); ++i) KFbxDelete(mProjects[i]);
    mProjects.Clear();
    return true;
}

const char* KFbxXRefManager::GetProjectUrl(const char* name) const {
    const int index = FindProject(name);
    return index >= 0 ? mProjects[index]->mUrl.GetBuffer() : nullptr;
}

bool KFbxXRefManager::IsRelativeUrl(const char* url) {
    if (!url || std::strchr(url, ':')) return false;
    return std::strncmp(url, "\\\\", 2) != 0 && std::strncmp(url, "//", 2) != 0;
}

KString KFbxXRefManager::GetDocumentFolder(const KFbxDocument* document, bool mediaFolder) {
    return FolderOf(ReadUrl(document, "DocumentUrl"), mediaFolder);
}

KString KFbxXRefManager::GetSourceDocumentFolder(const KFbxDocument* document, bool mediaFolder) {
    return FolderOf(ReadUrl(document, "SrcDocumentUrl"), mediaFolder);
}

KString KFbxXRefManager::GetEmbeddedMediaFolder(const KFbxDocument* document) {
    const KString url = ReadUrl(document, "DocumentEmbeddedUrl");
    return url.IsEmpty() ? KString() : KFbxPath::Clean(url.GetBuffer()) + "/";
}

bool KFbxXRefManager::FindFileInFolder(const char* folder, const char* name, const char* extension,
                                       KString& found) {
    if (!name) return false;
    const KString folderPart = KFbxPath::RemoveLastPart(name);
    KString searched = folderPart != name ? KFbxPath::BindAndClean(folder, folderPart.GetBuffer())
                                          : KString(folder);
    if (IsRelativeUrl(searched.GetBuffer())) searched = KFbxPath::GetFullPath(searched.GetBuffer());
    const KString pattern = KFbxPath::GetFileName(name, true);
    KFbxFolder listing;
    if (!listing.Open(searched.GetBuffer())) return false;
    do {
        if (listing.IsEntryFolder()) continue;
        // The listing's texts last until its next call: the name is kept first.
        const KString entry(listing.GetEntryName());
        if (strncasecmp(entry.GetBuffer(), pattern.GetBuffer(), pattern.GetLen()) != 0) continue;
        if (extension && strcasecmp(listing.GetEntryExtension(), extension) != 0) continue;
        found = KFbxPath::BindAndClean(searched.GetBuffer(), entry.GetBuffer());
        return true;
    } while (listing.Next());
    return false;
}

bool KFbxXRefManager::FindFileByPrefix(const char* name, const char* extension,
                                       const KFbxDocument* document, KString& found) const {
    if (!name) return false;
    if (extension && extension[0] == '.') ++extension;
    if (!IsRelativeUrl(name)) {
        const KString folder = KFbxPath::RemoveLastPart(name);
        const KString file = KFbxPath::GetFileName(name, true);
        return FindFileInFolder(folder.GetBuffer(), file.GetBuffer(), extension, found);
    }
    if (document && document->GetDocumentInfo()) {
        const KString embedded = GetEmbeddedMediaFolder(document);
        const KString folders[] = {
            GetDocumentFolder(document, false), GetDocumentFolder(document, true),
            GetSourceDocumentFolder(document, false), GetSourceDocumentFolder(document, true)};
        // A document without a URL has no folder of that kind: the search is only shorter.
        if (!embedded.IsEmpty() && FindFileInFolder(embedded.GetBuffer(), name, extension, found))
            return true;
        for (const KString& folder : folders)
            if (!folder.IsEmpty() && FindFileInFolder(folder.GetBuffer(), name, extension, found))
                return true;
    }
    for (int i = 0; i < mProjects.GetCount(); ++i)
        if (FindFileInFolder(mProjects[i]->mUrl.GetBuffer(), name, extension, found)) return true;
    return false;
}

}  // namespace QOR::Fbx
