// A file of a reader or writer with the name it was opened under: opened in a mode (false
// without a name or when it does not open) and closed with its name forgotten (false when
// the close failed).
#pragma once

#include "fbx/core/KFbxFile.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

inline bool KFbxOpenNamedFile(KFbxFile& file, KString& name, const char* fileName,
                              const char* mode) {
    if (!fileName || !file.Open(fileName, mode)) return false;
    name = fileName;
    return true;
}

inline bool KFbxCloseNamedFile(KFbxFile& file, KString& name) {
    const bool closed = file.IsOpen() ? file.Close() : true;
    name = "";
    return closed;
}

}  // namespace QOR::Fbx
