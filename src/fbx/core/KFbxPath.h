// KFbxPath: the toolkit's path and file-system helpers, with no state. Toolkit paths are
// UTF-8 texts in which '/' and '\' both separate parts; the helpers that normalise write '\'
// and the operating system reads '/' (KFbxSystemPath.h). A path is absolute when it starts
// with a separator (two separators make a network path) or when its first part holds a
// colon (a drive, as in a file made on Windows); every other path is relative. Lookups of
// existing files that find nothing try once more ignoring case.
#pragma once

#include <cstdint>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxPath {
public:
    // name when it is absolute or folder is empty; otherwise folder, "/" unless folder ends
    // with a separator, and name.
    static KString Bind(const char* folder, const char* name);
    static KString BindAndClean(const char* folder, const char* name);
    // The normalised path: "." parts dropped, ".." parts folded, '\' separators, no trailing
    // separator; "" for an absolute path that climbs above its root.
    static KString Clean(const char* path);
    // The same on a UTF-16 path, in place; a network path needs two backslashes there.
    static void CleanWide(char16_t* path);
    // An absolute, normalised path (a relative one is taken from the working directory).
    static KString GetFullPath(const char* path);
    // The part after the last separator; without keepExtension cut at its last ".".
    static KString GetFileName(const char* path, bool keepExtension = true);
    // The characters after the last "." of the file name; "" when it has none.
    static KString GetExtension(const char* path);
    static bool HasExtension(const char* path, const char* extension);
    // The path without its extension (the dot included), followed by extension as given.
    static KString ChangeExtension(const char* path, const char* extension);
    // The path cut at its last '/', else at its last '\'; "" without separators.
    static KString GetFolderName(const char* path);
    // The same, but a path without separators is returned unchanged.
    static KString RemoveLastPart(const char* path);
    // The drive ("C:"), network root ("//SRV/SHR") or root separator, upper-cased; "" for a
    // relative path.
    static KString GetRoot(const char* path);
    // NULL is not relative.
    static bool IsRelative(const char* path);
    // The relative path from base's folder to target, '/' separators; the full target when
    // the roots differ.
    static KString GetRelativePath(const char* base, const char* target);
    // The same, normalised with '\' separators; the bare name for a target beside base.
    static KString GetRelativeFilePath(const char* base, const char* target);
    // The current directory, without a trailing separator; "" when it cannot be found.
    static KString GetWorkingDirectory();
    // A file name in folder (the temporary folder when none) that no file has yet.
    static KString GetTempName(const char* folder, const char* prefix);
    // The folder for temporary files, with its trailing separator.
    static KString GetTempFolder();

    static bool FileExists(const char* path);
    // True for "".
    static bool FolderExists(const char* path);
    // Copies in blocks of 1 MB; true when at least one block was read and all were written.
    // A source that cannot be opened leaves the destination untouched.
    static bool CopyFile(const char* destination, const char* source);
    // Creates every missing folder of the folder part of path (the part after the last
    // separator names a file); true when that folder exists afterwards. The working
    // directory is never changed. Drive paths cannot be created on this platform.
    static bool CreateFolders(const char* path);
    // Deletes the files in path (and its sub-folders when recursive), then the folder; true
    // when the folder was removed.
    static bool RemoveFolder(const char* path, bool recursive);
    // 0 on success, -1 on failure.
    static int RemoveFile(const char* path);
    // 0 when the file cannot be examined.
    static uint64_t GetFileSize(const char* path);
    // Last modification, seconds since 1970 (UTC); 0 when the file cannot be examined.
    static int64_t GetFileTime(const char* path);
    // Sets the last access and modification times.
    static bool SetFileTime(const char* path, int64_t time);
};

}  // namespace QOR::Fbx
