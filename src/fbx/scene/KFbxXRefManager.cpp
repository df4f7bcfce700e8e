/*
 * Turns the file references of a document into paths that exist on disk by trying candidate
 * folders in a fixed order. The document's information supplies the first folders, read afresh on
 * each search, and the registered projects supply the rest. ResolveUrl looks for an exact file or
 * folder and ends in FindInProjects for relative URLs, while FindFileByPrefix walks the same
 * sources through FindFileInFolder and accepts a file whose name merely begins as asked. The first
 * match wins, so the order of folders and of projects decides between files of the same name.
 */
#include "fbx/scene/KFbxXRefManager.h"

#include <strings.h>
#include <cstring>
#include <iterator>

#include "fbx/core/KFbxFolder.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"

namespace QOR::Fbx {

namespace {

// A missing document or missing document information reads as an empty URL, which the folder
// functions below turn into an empty folder.
KString ReadUrl(const KFbxDocument* document, const char* property) {
    const KFbxDocumentInfo* info = document ? document->GetDocumentInfo() : nullptr;
    if (!info) return KString();
    return info->FindProperty(property).GetStringValue();
}

// For "/a/scene.fbx" the media folder is "/a/scene.fbm/" and the plain folder is "/a/". An empty
// URL has to stay empty, because callers recognise an absent folder by that.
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
    // Only a new record is appended; an existing one is overwritten in place and keeps its
    // position in the search order. A record the list did not take has no other owner, so it is
    // deleted here.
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
    // The list holds bare pointers, so the record is deleted while its slot can still be read.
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

// "C:/a.png" and "/a.png" are absolute, "tex/a.png" is relative. An empty string counts as
// relative, NULL does not.
bool KFbxXRefManager::IsRelativeUrl(const char* url) {
    if (!url || std::strchr(url, ':')) return false;
    return url[0] != '/' && url[0] != '\\';
}

int KFbxXRefManager::CountUrls(const char* text) { return KString(text).GetTokenCount("|"); }

int KFbxXRefManager::CountUrls(const KFbxProperty& property) {
    return property.GetStringValue().GetTokenCount("|");
}

KString KFbxXRefManager::GetUrlAt(const KFbxProperty& property, int index) {
    return KFbxPath::Clean(property.GetStringValue().GetToken(index, "|").GetBuffer());
}

bool KFbxXRefManager::IsUrlRelative(const KFbxProperty& property, int index) {
    return IsRelativeUrl(GetUrlAt(property, index).GetBuffer());
}

bool KFbxXRefManager::ResolvePropertyUrl(const KFbxProperty& property, int index,
                                         KString& resolved) const {
    const KFbxObject* owner = property.GetFbxObject();
    return ResolveUrl(GetUrlAt(property, index).GetBuffer(), owner ? owner->GetDocument() : nullptr,
                      resolved);
}

KString KFbxXRefManager::GetPathRelativeTo(const char* folder, const char* path) {
    const KString cleanFolder = KFbxPath::Clean(folder);
    const KString cleanPath = KFbxPath::Clean(path);
    return KFbxPath::GetRelativePath(cleanFolder.GetBuffer(), cleanPath.GetBuffer());
}

bool KFbxXRefManager::FileOrFolderExists(const char* path) {
    return KFbxPath::FileExists(path) || KFbxPath::FolderExists(path);
}

bool KFbxXRefManager::FindInProjects(const char* url, KString& resolved) const {
    if (!url) return false;
    if (!IsRelativeUrl(url)) {
        resolved = KFbxPath::Clean(url);
        return FileOrFolderExists(url);
    }
    for (int i = 0; i < mProjects.GetCount(); ++i) {
        const KString candidate = KFbxPath::Bind(mProjects[i]->mUrl.GetBuffer(), url);
        if (FileOrFolderExists(candidate.GetBuffer())) {
            resolved = KFbxPath::Clean(candidate.GetBuffer());
            return true;
        }
    }
    const KString name = KFbxPath::GetFileName(url, true);
    // After "tex/a.png" fails in the projects, "a.png" is tried in them. Comparing the name with
    // the URL ends the recursion, since a bare file name yields itself.
    if (!name.IsEmpty() && name != url) return FindInProjects(name.GetBuffer(), resolved);
    resolved = KFbxPath::Clean(url);
    return false;
}

bool KFbxXRefManager::ResolveUrl(const char* url, const KFbxDocument* document,
                                 KString& resolved) const {
    if (!url || !*url) {
        resolved = "";
        return false;
    }
    const bool relative = IsRelativeUrl(url);
    if (relative && !document) return FindInProjects(url, resolved);
    // The array order is the search order, and index 0 must remain the embedded-media folder
    // because both loops below single it out by that index.
    const KString folders[] = {GetEmbeddedMediaFolder(document), GetDocumentFolder(document, false),
                               GetDocumentFolder(document, true),
                               GetSourceDocumentFolder(document, false),
                               GetSourceDocumentFolder(document, true)};
    if (relative) {
        for (size_t i = 0; i < std::size(folders); ++i) {
            // Without an embedded-media folder there is no such candidate; the others join
            // the URL to whatever their folder is.
            if (i == 0 && folders[0].IsEmpty()) continue;
            const KString candidate = KFbxPath::Bind(folders[i].GetBuffer(), url);
            if (FileOrFolderExists(candidate.GetBuffer())) {
                resolved = candidate;
                return true;
            }
        }
        return FindInProjects(url, resolved);
    }
    if (FileOrFolderExists(url)) {
        resolved = url;
        return true;
    }
    if (document) {
        // The file may have moved together with the document.
        for (size_t i = 0; i < std::size(folders); ++i) {
            if (i == 0 && folders[0].IsEmpty()) continue;
            const KString moved = GetPathRelativeTo(folders[i].GetBuffer(), url);
            if (FindInProjects(moved.GetBuffer(), resolved)) return true;
        }
        // A drive or share path from another system names its file by its last parts,
        // relative to the document that names it.
        if (KFbxPath::GetRoot(url).GetLen() > 1) {
            const KString clean = KFbxPath::Clean(url);
            // "C:/proj/tex/a.png" has four parts. Starting at 1 leaves out the drive, and the
            // tails tried are "proj/tex/a.png", "tex/a.png" and "a.png", longest first, so the
            // match that keeps the most of the original path wins. Each nested call gets a shorter
            // path, which bounds the recursion.
            const int parts = clean.GetTokenCount("\\/");
            for (int first = 1; first < parts; ++first) {
                KString tail = clean.GetToken(first, "\\/");
                for (int part = first + 1; part < parts; ++part)
                    tail += KString("/") + clean.GetToken(part, "\\/");
                if (ResolveUrl(tail.GetBuffer(), document, resolved)) return true;
            }
        }
    }
    // The failed attempts above may have written their own candidates into resolved, so the URL is
    // put back.
    resolved = url;
    return false;
}

KString KFbxXRefManager::GetDocumentFolder(const KFbxDocument* document, bool mediaFolder) {
    return FolderOf(ReadUrl(document, "DocumentUrl"), mediaFolder);
}

KString KFbxXRefManager::GetSourceDocumentFolder(const KFbxDocument* document, bool mediaFolder) {
    return FolderOf(ReadUrl(document, "SrcDocumentUrl"), mediaFolder);
}

KString KFbxXRefManager::GetEmbeddedMediaFolder(const KFbxDocument* document) {
    const KString url = ReadUrl(document, "DocumentEmbeddedUrl");
    // Without the test, an empty URL would come out as at least "/" and pass the callers' IsEmpty
    // checks as a real folder.
    return url.IsEmpty() ? KString() : KFbxPath::Clean(url.GetBuffer()) + "/";
}

// With folder "/d", name "tex/wood" and extension "png", the folder listed is "/d/tex" and an
// entry "Wood_01.PNG" matches. The extension is compared as given; FindFileByPrefix drops a
// leading dot before calling.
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
    // The entry that Open stands on is examined before Next is called. A continue in this loop
    // jumps to the condition, so skipped entries still advance the listing.
    do {
        if (listing.IsEntryFolder()) continue;
        // The listing's texts last until its next call: the name is kept first.
        const KString entry(listing.GetEntryName());
        // The comparison covers only the length of the pattern, which makes it a prefix test; an
        // empty pattern matches any file.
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
    // An absolute name is searched in its own folder alone, with no fallback to the document's
    // folders or the projects.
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
    // Projects come last, in the order they were added, and are searched even without a document.
    for (int i = 0; i < mProjects.GetCount(); ++i)
        if (FindFileInFolder(mProjects[i]->mUrl.GetBuffer(), name, extension, found)) return true;
    return false;
}

}  // namespace QOR::Fbx
