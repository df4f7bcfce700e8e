// KFbxXRefManager: finds on disk the files that objects name outside the document. It
// searches the folders of the document that owns the reference (its embedded-media folder,
// its own folder and ".fbm" media folder, and those of the document it was made from, read
// from its document information) and then a list of named search folders, the projects. The
// SDK manager owns one; no search keeps a cache.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxDocument;
class KFbxProperty;

class KFbxXRefManager {
public:
    // The project names the file layer reads; a client program registers them.
    static constexpr const char* EMBEDDED_FILE_PROJECT = "EmbeddedFileProject";
    static constexpr const char* LOCALIZATION_PROJECT = "LocalizationProject";
    static constexpr const char* CONFIGURATION_PROJECT = "ConfigurationProject";
    static constexpr const char* TEMPORARY_FILE_PROJECT = "TemporaryFileProject";

    KFbxXRefManager() = default;
    virtual ~KFbxXRefManager() { RemoveAllProjects(); }
    KFbxXRefManager(const KFbxXRefManager&) = delete;
    KFbxXRefManager& operator=(const KFbxXRefManager&) = delete;

    // Replaces the folder of a project of that name in place, or appends one; the folder is
    // stored cleaned. True.
    bool AddProject(const char* name, const char* kind, const char* url);
    bool AddProject(const char* name, const char* url) { return AddProject(name, "", url); }
    // False when there is no project of that name.
    bool RemoveProject(const char* name);
    bool RemoveAllProjects();
    int GetProjectCount() const { return mProjects.GetCount(); }
    // NULL when there is no project of that name.
    const char* GetProjectUrl(const char* name) const;

    // A URL is relative unless it holds a ":" or starts with a separator (a drive, a share
    // or this system's root).
    static bool IsRelativeUrl(const char* url);
    // The number of "|"-separated URLs of a text or of a property's text value.
    static int CountUrls(const char* text);
    static int CountUrls(const KFbxProperty& property);
    // URL index of the property's value, cleaned; "" outside the URLs.
    static KString GetUrlAt(const KFbxProperty& property, int index);
    static bool IsUrlRelative(const KFbxProperty& property, int index);
    // ResolveUrl of URL index of the property with the document of the property's object.
    bool ResolvePropertyUrl(const KFbxProperty& property, int index, KString& resolved) const;
    // The file or folder a URL names: a relative URL in the document's embedded-media folder,
    // own folder, ".fbm" media folder and those of its source document, then in the projects;
    // an absolute one where it is, else (with a document) as moved together with the
    // document. A drive or share path of another system that does not exist here is also
    // looked up by its last parts in the document's folders. The fallback when nothing
    // exists: resolved is the URL (false).
    bool ResolveUrl(const char* url, const KFbxDocument* document, KString& resolved) const;
    // A relative URL in the projects in order, then its file name alone; an absolute one
    // where it is. Not found: resolved is the cleaned URL (false).
    bool FindInProjects(const char* url, KString& resolved) const;
    // The path relative to the parent of the (cleaned) folder.
    static KString GetPathRelativeTo(const char* folder, const char* path);
    static bool FileOrFolderExists(const char* path);
    // The folder of the document's "DocumentUrl" (with mediaFolder its ".fbm" folder, with a
    // trailing "/"); "" without a document, document information or URL.
    static KString GetDocumentFolder(const KFbxDocument* document, bool mediaFolder);
    // The same for "SrcDocumentUrl".
    static KString GetSourceDocumentFolder(const KFbxDocument* document, bool mediaFolder);
    // "DocumentEmbeddedUrl" cleaned, with a trailing "/"; "" when empty.
    static KString GetEmbeddedMediaFolder(const KFbxDocument* document);
    // The first file (not folder) of the folder (joined with the name's folder part) whose
    // name starts with the name's file name and, when an extension is given, has it (both
    // compared ignoring case); its cleaned path into found.
    static bool FindFileInFolder(const char* folder, const char* name, const char* extension,
                                 KString& found);
    // A relative name is looked for in the document's folders, then in the projects; an
    // absolute one in its own folder. A leading "." of the extension is dropped; NULL means
    // any extension.
    bool FindFileByPrefix(const char* name, const char* extension, const KFbxDocument* document,
                          KString& found) const;

private:
    struct Project {
        KString mName;
        KString mKind;
        KString mUrl;
    };
    int FindProject(const char* name) const;

    KBaseArray<Project*> mProjects;
};

}  // namespace QOR::Fbx
