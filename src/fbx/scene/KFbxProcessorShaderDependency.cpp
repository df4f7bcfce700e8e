/*
 * Copies the shader files of a binding table, with the files they include, into one folder and
 * makes the copies refer to each other. OnObject settles the folder and has each URL go through
 * ProcessFile, which copies the file, scans it with ScanIncludes, recurses into what was found and
 * last calls RewriteIncludes. mProcessed maps a source path to its copy for the table at hand; it
 * ends include cycles and supplies the names for the rewriting. mCreatedFiles and mCreatedFolder
 * outlive the table, since the clean-up started by Destruct works from them.
 */
#include "fbx/scene/KFbxProcessorShaderDependency.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSystemPath.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFile.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using P = KFbxProcessorShaderDependency;
// The address of this table is also handed to KFbxInitProperties as the key for the property ids
// kept for the class, so the rows need one lasting array.
const KFbxPropertyRow<P> PROPERTIES[] = {
    {&P::RootProcessPath, "RootProcessPath", &DTString, DefaultString("")},
    {&P::CleanupOnDestroy, "CleanupOnDestroy", &DTBool, DefaultBool(true)},
    {&P::AdditionalIncludePaths, "AdditionalIncludePaths", &DTString, DefaultString("")},
};

constexpr const char DIRECTIVE[] = "#include";
// Leaves out the terminating zero: 8 characters.
constexpr size_t DIRECTIVE_LENGTH = sizeof(DIRECTIVE) - 1;

// The whole file when it holds at most MAX_FILE_SIZE bytes.
bool ReadText(const char* path, std::string& text) {
    KFile file;
    if (!file.Open(path, "rb")) return false;
    text.assign(P::MAX_FILE_SIZE, '\0');
    const size_t count = file.Read(text.data(), text.size());
    char extra = 0;
    // A full buffer means a file of exactly the limit or a longer one; one more byte tells them
    // apart. 5242880 bytes pass, 5242881 are refused rather than cut short.
    if (count == text.size() && file.Read(&extra, 1) == 1) return false;
    text.resize(count);
    return true;
}

// The folder as a folder: with its trailing separator.
KString AsFolder(const KString& path) {
    const char* text = path.GetBuffer();
    const size_t length = std::strlen(text);
    if (length > 0 && (text[length - 1] == '/' || text[length - 1] == '\\')) return path;
    // An empty path comes back as a lone "\", which OnObject takes as the sign that there is no
    // folder.
    return path + "\\";
}

// A file name that stays in its folder: not empty, no separator, not "." nor "..".
bool IsPlainFileName(const KString& name) {
    const char* text = name.GetBuffer();
    // FreeName joins the name to the processing folder, so a separator or ".." in it would place
    // the copy elsewhere.
    return *text && std::strcmp(text, ".") != 0 && std::strcmp(text, "..") != 0 &&
           !std::strpbrk(text, "/\\");
}

}  // namespace

KFbxProcessorShaderDependency* KFbxProcessorShaderDependency::Create(KFbxSdkManager* manager,
                                                                     const char* name) {
    return KFbxCreateOf<KFbxProcessorShaderDependency>(manager, name);
}

KFbxObject* KFbxProcessorShaderDependency::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

bool KFbxProcessorShaderDependency::CreateProperties(bool forceSet) {
    KFbxProcessor::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

void KFbxProcessorShaderDependency::Destruct(bool recursive, bool dependents) {
    // The clean-up reads two properties, so it runs before the base class's Destruct. The handle
    // is tested because it stays empty until CreateProperties has filled it.
    if (CleanupOnDestroy.IsValid() && CleanupOnDestroy.GetBoolValue()) RemoveProcessFolder();
    KFbxProcessor::Destruct(recursive, dependents);
}

void KFbxProcessorShaderDependency::RemoveProcessFolder() {
    // The path is empty after a first call, so a second one returns here.
    if (!RootProcessPath.IsValid() || RootProcessPath.GetStringValue().IsEmpty()) return;
    // The files must go first, since rmdir removes only an empty folder.
    for (const KString& file : mCreatedFiles) KFbxPath::RemoveFile(file.GetBuffer());
    mCreatedFiles.clear();
    // Only an empty folder goes: whatever others put there stays.
    if (!mCreatedFolder.IsEmpty())
        ::rmdir(SystemPath::ToSystem(mCreatedFolder.GetBuffer()).c_str());
    mCreatedFolder = "";
    const KString empty;
    // With the path empty again, a later OnObject settles on a temporary folder anew.
    RootProcessPath.Set(&empty, eFbxKString);
}

bool KFbxProcessorShaderDependency::OnObject(KFbxObject* object) {
    auto* table = KFbxCast<KFbxBindingTable>(object);
    if (!table) return true;
    if (RootProcessPath.GetStringValue().IsEmpty()) {
        const KString temporary = KFbxPath::GetTempFolder();
        if (!temporary.IsEmpty()) {
            // The object's id and the process id keep processors and processes that run side by
            // side in separate folders. The path is stored in the property, so later tables reuse
            // it and the clean-up finds it.
            const KString folder =
                temporary + "fbx.shader.temp." + GetUniqueId() + "." + int(getpid()) + "\\";
            RootProcessPath.Set(&folder, eFbxKString);
        }
    }
    const KString root = AsFolder(RootProcessPath.GetStringValue());
    if (root == "\\") return false;
    // Must be asked before CreateFolders, after which the folder exists in either case. One that
    // was there before is not recorded and so not removed.
    const bool existed = KFbxPath::FolderExists(root.GetBuffer());
    if (!KFbxPath::CreateFolders(root.GetBuffer())) return false;
    if (!existed && mCreatedFolder.IsEmpty()) mCreatedFolder = root;

    // Each table starts afresh: a file that two tables share is copied for both, the second time
    // as wood1.fx when wood.fx is taken.
    mProcessed.Clear();
    mResolver.RemoveAllProjects();
    // Copies made before a failure stay listed in mCreatedFiles for the clean-up.
    if (!ProcessDescriptionUrls(*table)) return false;

    const KFbxProperty& urls = table->DescAbsoluteURL;
    KString list;
    // Remembers the copies of the table's own files, so that the second loop adds only the
    // included ones. When a.fx and b.fx both include c.fx, the list holds the copies of a.fx, b.fx
    // and c.fx in that order, joined with "|".
    std::set<std::string> mains;
    const int count = KFbxXRefManager::CountUrls(urls);
    for (int i = 0; i < count; ++i) {
        const auto found = mProcessed.Find(KFbxXRefManager::GetUrlAt(urls, i).GetBuffer());
        if (found == mProcessed.End()) continue;
        if (!list.IsEmpty()) list += "|";
        list += found->mValue.mCopy;
        mains.insert(found->mValue.mCopy.GetBuffer());
    }
    for (auto at = mProcessed.Begin(); at != mProcessed.End(); mProcessed.Next(at)) {
        if (mains.count(at->mValue.mCopy.GetBuffer())) continue;
        list += "|";
        list += at->mValue.mCopy;
    }
    table->DescAbsoluteURL.Set(&list, eFbxKString);
    return true;
}

bool KFbxProcessorShaderDependency::ProcessDescriptionUrls(const KFbxBindingTable& table) {
    const KFbxProperty& urls = table.DescAbsoluteURL;
    if (urls.GetStringValue().IsEmpty()) return false;
    bool result = true;
    const int count = KFbxXRefManager::CountUrls(urls);
    // The call stands before "&& result", so the remaining files are processed even after one has
    // failed.
    for (int i = 0; i < count; ++i)
        result = ProcessFile(KFbxXRefManager::GetUrlAt(urls, i).GetBuffer()) && result;
    return result;
}

KString KFbxProcessorShaderDependency::FreeName(const KString& folder,
                                                const KString& fileName) const {
    const KString first = KFbxPath::Bind(folder.GetBuffer(), fileName.GetBuffer());
    if (!KFbxPath::FileExists(first.GetBuffer())) return first;
    const KString extension = KFbxPath::GetExtension(fileName.GetBuffer());
    // For wood.fx the endings tried are "1.fx", "2.fx" and so on. When they run out, the empty
    // result makes ProcessFile fail.
    for (int n = 1; n <= MAX_NAME_NUMBER; ++n) {
        const KString candidate = KFbxPath::ChangeExtension(
            first.GetBuffer(), (KString() + n + "." + extension).GetBuffer());
        if (!KFbxPath::FileExists(candidate.GetBuffer())) return candidate;
    }
    return KString();
}

bool KFbxProcessorShaderDependency::ProcessFile(const char* path) {
    if (!path) return false;
    if (mProcessed.Find(path) != mProcessed.End()) return true;
    if (!KFbxPath::FileExists(path)) return false;
    const KString fileName = KFbxPath::GetFileName(path, true);
    if (!IsPlainFileName(fileName)) return false;
    const KString copy = FreeName(AsFolder(RootProcessPath.GetStringValue()), fileName);
    if (copy.IsEmpty() || !KFbxCopyRegularFile(copy.GetBuffer(), path)) return false;
    // Recorded only once the copy has succeeded, so the clean-up does not delete a file that was
    // not made here.
    mCreatedFiles.push_back(copy);
    // Entered before the includes are followed: when a.fx and b.fx include each other, the second
    // visit to a.fx returns true at the top, and the rewriting of b.fx already finds the copy of
    // a.fx.
    mProcessed.FindOrInsert(path).mCopy = copy;

    // The file's own folder joins those searched and stays while its includes are processed, so a
    // nested file is also looked for beside the files that lead to it.
    mResolver.AddProject(path, KFbxPath::RemoveLastPart(path).GetBuffer());
    KFbxShaderIncludeArray includes;
    bool result = true;
    if (ScanIncludes(path, includes, mResolver) && !includes.empty()) {
        // Files of the table run at depth 0 and their includes at 1, so 256 nested levels pass and
        // the next one fails. A failed include does not keep the others from being processed.
        ++mDepth;
        for (const KFbxShaderInclude& include : includes)
            result = mDepth <= MAX_INCLUDE_DEPTH &&
                     ProcessFile(include.mResolvedPath.GetBuffer()) && result;
        --mDepth;
        // Waits until the includes have their copies, since the new directives need the final
        // names.
        if (result) RewriteIncludes(path, copy.GetBuffer(), includes);
    } else {
        // Reached with no include or after a failed scan. The outcome of the rewriting is not
        // consulted, so the file still counts as processed.
        RewriteIncludes(path, copy.GetBuffer(), includes);
    }
    mResolver.RemoveProject(path);
    return result;
}

bool KFbxProcessorShaderDependency::ScanIncludes(const char* path, KFbxShaderIncludeArray& includes,
                                                 const KFbxXRefManager& resolver) const {
    std::string text;
    if (!ReadText(path, text)) return false;
    if (text.size() <= DIRECTIVE_LENGTH) return true;
    for (size_t i = 0; i + DIRECTIVE_LENGTH < text.size();) {
        // Plain byte matching: a directive inside a comment counts too, one with a space after the
        // "#" does not.
        if (text.compare(i, DIRECTIVE_LENGTH, DIRECTIVE) != 0) {
            ++i;
            continue;
        }
        const size_t open = text.find_first_of("<\"", i + DIRECTIVE_LENGTH - 1);
        const size_t close =
            open == std::string::npos ? open : text.find(text[open] == '<' ? '>' : '"', open + 1);
        if (close == std::string::npos) {
            i += DIRECTIVE_LENGTH;
            continue;
        }
        // For a text that starts with #include "a.fx", open is 9 and close 14: the name is the 4
        // characters from 10, the stored directive the first 15, and the scan goes on at 15.
        const std::string name = text.substr(open + 1, close - open - 1);
        KString resolved;
        // The resolver's folders take precedence. A name found nowhere ends the scan, but the
        // includes before it stay in the array.
        if (!resolver.FindInProjects(name.c_str(), resolved) &&
            !FindInAdditionalPaths(name, resolved))
            return false;
        includes.push_back({KString(text.substr(i, close + 1 - i).c_str()), resolved});
        i = close + 1;
    }
    return true;
}

bool KFbxProcessorShaderDependency::FindInAdditionalPaths(const std::string& name,
                                                          KString& resolved) const {
    // Folders separated by ';' or '|', tried in order after the folders of the files.
    const std::string list = AdditionalIncludePaths.GetStringValue().GetBuffer();
    size_t start = 0;
    // The bound includes the length itself. "inc;;lib" gives "inc", an empty piece that is
    // skipped, and "lib"; start is then 9, past the length of 8, and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find_first_of(";|", start);
        if (end == std::string::npos) end = list.size();
        const std::string folder = list.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        const KString candidate = KFbxPath::Bind(folder.c_str(), name.c_str());
        if (KFbxPath::FileExists(candidate.GetBuffer())) {
            resolved = candidate;
            return true;
        }
    }
    return false;
}

bool KFbxProcessorShaderDependency::RewriteIncludes(const char* source, const char* copy,
                                                    const KFbxShaderIncludeArray& includes) {
    const KString root = AsFolder(RootProcessPath.GetStringValue());
    std::string text;
    std::vector<std::pair<std::string, std::string>> replacements;
    // The new names are settled before anything is written: one include without a copy ends the
    // rewriting here.
    for (const KFbxShaderInclude& include : includes) {
        const auto found = mProcessed.Find(include.mResolvedPath.GetBuffer());
        if (found == mProcessed.End()) return false;
        // Both copies lie in the processing folder: the bare name of the included one.
        const KString name = KFbxPath::GetFileName(found->mValue.mCopy.GetBuffer(), true);
        replacements.emplace_back(include.mDirective.GetBuffer(),
                                  std::string("#include \"") + name.GetBuffer() + "\"");
    }
    if (!ReadText(source, text)) return false;
    for (const auto& [directive, replacement] : replacements) {
        if (directive == replacement || text.empty()) continue;
        // The search resumes behind the inserted text, so a replacement is not examined again.
        for (size_t at = text.find(directive); at != std::string::npos;
             at = text.find(directive, at + replacement.size())) {
            text.replace(at, directive.size(), replacement);
        }
    }
    // The new text goes to a file beside the copy that then takes its place, so a failed
    // write leaves the copy whole.
    const KString staging = KFbxPath::GetTempName(root.GetBuffer(), "rewrite.");
    KFile out;
    bool written = out.Open(staging.GetBuffer(), "wb");
    written = written && out.Write(text.data(), text.size()) == text.size();
    // Close comes first in the expression so that it runs after a failed write too; its own
    // failure also counts, as held-back bytes may only fail then.
    written = out.Close() && written;
    if (written)
        written = std::rename(SystemPath::ToSystem(staging.GetBuffer()).c_str(),
                              SystemPath::ToSystem(copy).c_str()) == 0;
    if (!written) KFbxPath::RemoveFile(staging.GetBuffer());
    return written;
}

}  // namespace QOR::Fbx
