/*
 * Formats into a fixed 512-byte buffer before anything is written, so a text that does not fit
 * leaves the file untouched.
 */
#include "fbx/formats/obj/KFbxTextPut.h"

#include <cstdio>

#include "fbx/core/KFbxFile.h"

namespace QOR::Fbx {

bool KFbxPutText(KFbxFile& file, const char* format, va_list arguments) {
    if (!file.IsOpen()) return false;
    char line[512];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    return length >= 0 && size_t(length) < sizeof line &&
           file.Write(line, size_t(length)) == size_t(length);
}

}  // namespace QOR::Fbx
