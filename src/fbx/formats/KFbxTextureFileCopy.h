// The copy of a texture file next to a written file, shared by the writers that copy the
// textures their files name. An existing destination is kept; a source that cannot be read
// or a destination that cannot be written in full adds a line to the message.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

bool KFbxCopyTextureFile(const char* source, const char* destination, KString& message);

}  // namespace QOR::Fbx
