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
    std::string path = KFbxPath::BindAndClean(folder, name).GetBuffer();
    std::replace(path.begin(), path.end(), '\\', '/');
    return KString(path.c_str());
}

bool KFbxHasTextureFile(const KFbxTexture* texture) {
    const char* file = texture ? texture->GetFileName() : nullptr;
    return file && *file;
}

}  // namespace QOR::Fbx
