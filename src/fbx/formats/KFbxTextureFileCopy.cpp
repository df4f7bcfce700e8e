#include "fbx/formats/KFbxTextureFileCopy.h"

#include <algorithm>
#include <string>

#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/geometry/KFbxTexture.h"

namespace QOR::Fbx {

bool KFbxCopyTextureFile(const char* source, const char* destination, KString& message) {
    if (KFbxPath::FileExists(destination)) return true;
    KFbxFile in, out;
    if (!in.Open(source, "rb")) {
        message += (std::string("Unable to locate texture file \"") + source + "\".\n").c_str();
        return false;
    }
    bool copied = out.Open(destination, "wb");
    char block[1024];
    for (size_t read; copied && (read = in.Read(block, sizeof block)) > 0;)
        copied = out.Write(block, read) == read;
    if (out.IsOpen() && !out.Close()) copied = false;
    in.Close();
    if (!copied)
        message += (std::string("Error writing texture file \"") + destination + "\".\n").c_str();
    return copied;
}

KString KFbxTextureFilePath(const char* folder, const char* name) {
    std::string given = name ? name : "";
    // A path from the root of the drive of the machine that wrote the file names no file of
    // this one: it is taken from the file's folder, as a user who copied the folders expects.
    if (given.size() > 1 && given[0] == '\\' && given[1] != '\\') given.insert(0, ".");
    std::string path = KFbxPath::BindAndClean(folder, given.c_str()).GetBuffer();
    // A path that climbs above its root cleans to nothing: it is kept as written, bound.
    if (path.empty()) path = KFbxPath::Bind(folder, given.c_str()).GetBuffer();
    std::replace(path.begin(), path.end(), '\\', '/');
    return KString(path.c_str());
}

bool KFbxHasTextureFile(const KFbxTexture* texture) {
    const char* file = texture ? texture->GetFileName() : nullptr;
    return file && *file;
}

}  // namespace QOR::Fbx
