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

    // A URL is relative unless it holds a ":" or starts with two separators of one kind.
    static bool IsRelativeUrl(const char* url);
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
