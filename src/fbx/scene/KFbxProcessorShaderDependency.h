// KFbxProcessorShaderDependency: gathers the shader description files of a binding table
// ("DescAbsoluteURL") and every file they pull in through "#include" into one processing
// folder ("RootProcessPath", a temporary folder of its own when empty). Each copy takes a name
// that is free in that folder (wood.fx, wood1.fx ...), every include directive of a copy is
// rewritten to name the copy it refers to (angle brackets become quotes), and the table then
// lists the copies, its own files first and the included ones after.
//
// The processor writes only inside the processing folder: a "RootProcessPath" without a
// trailing separator names the folder all the same. A copy whose directives cannot be
// rewritten keeps the original's bytes. The clean-up ("CleanupOnDestroy", on by default)
// deletes the copies the processor made and the folder when the processor created it,
// nothing else.
#pragma once

#include <string>

#include <vector>

#include "fbx/core/KFbxChainedHashMap.h"
#include "fbx/scene/KFbxProcessor.h"
#include "fbx/scene/KFbxXRefManager.h"

namespace QOR::Fbx {

class KFbxBindingTable;

// One include directive: its text from the "#" to the closing delimiter, and the file found.
struct KFbxShaderInclude {
    KString mDirective;
    KString mResolvedPath;
};
using KFbxShaderIncludeArray = std::vector<KFbxShaderInclude>;

class KFbxProcessorShaderDependency : public KFbxProcessor {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxProcessorShaderDependency];
    KFbxClassId GetClassId() const override { return ClassId; }

    // Files beyond this are neither scanned nor rewritten.
    static constexpr size_t MAX_FILE_SIZE = 5242880;
    // Free names are looked for up to this number (wood9997.fx).
    static constexpr int MAX_NAME_NUMBER = 9997;
    // Includes nested deeper than this fail.
    static constexpr int MAX_INCLUDE_DEPTH = 256;

    static KFbxProcessorShaderDependency* Create(KFbxSdkManager* manager, const char* name);
    KFbxProcessorShaderDependency(KFbxSdkManager* manager, const char* name)
        : KFbxProcessor(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // "RootProcessPath" (""), "CleanupOnDestroy" (true), "AdditionalIncludePaths" ("").
    bool CreateProperties(bool forceSet) override;

    // Processes a binding table (anything else: true, untouched). False when there is no
    // processing folder, it cannot be created, or a file of the table fails; the table then
    // keeps its list.
    bool OnObject(KFbxObject* object) override;
    // ProcessFile on every URL of "DescAbsoluteURL" (none: false); true when all succeed.
    bool ProcessDescriptionUrls(const KFbxBindingTable& table);
    // Copies one file and, recursively, its includes; a file already copied in this run is
    // true at once. False for a missing file or one that is not a regular file, no free
    // name, a failed copy, includes nested too deep or an include that fails (its includer
    // keeps its directives). An include that cannot be found is not an
    // error: the copy keeps its directives.
    bool ProcessFile(const char* path);
    // The includes of the file, each found through the resolver, else in the folders of
    // AdditionalIncludePaths; false when the file cannot be read, is too large, or names a
    // file that cannot be found.
    virtual bool ScanIncludes(const char* path, KFbxShaderIncludeArray& includes,
                              const KFbxXRefManager& resolver) const;
    // The first folder of AdditionalIncludePaths (separated by ';' or '|') that holds the
    // named file; false when none does.
    bool FindInAdditionalPaths(const std::string& name, KString& resolved) const;
    // Writes the source's text into the copy with every directive naming its copy; on any
    // failure the copy stays as it was.
    virtual bool RewriteIncludes(const char* source, const char* copy,
                                 const KFbxShaderIncludeArray& includes);
    // Deletes the copies made and the folder when the processor created it; the property
    // becomes "".
    void RemoveProcessFolder();

    KFbxProperty RootProcessPath;
    KFbxProperty CleanupOnDestroy;
    KFbxProperty AdditionalIncludePaths;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    struct Processed {
        KString mCopy;
        KString mUnused;
    };

    // The copy's path in the folder for the file name; "" when no name is free.
    KString FreeName(const KString& folder, const KString& fileName) const;

    KFbxChainedHashMap<Processed> mProcessed;
    KFbxXRefManager mResolver;
    std::vector<KString> mCreatedFiles;
    KString mCreatedFolder;
    int mDepth = 0;
};

}  // namespace QOR::Fbx
