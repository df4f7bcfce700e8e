// Formatted text (locale-free numbers, "%f" and "%d") written to an open file by the text
// writers.
#pragma once

#include <cstdarg>

namespace QOR::Fbx {

class KFbxFile;

// False when the file is not open or the text, at most 511 bytes, is not written in full.
bool KFbxPutText(KFbxFile& file, const char* format, va_list arguments);

}  // namespace QOR::Fbx
