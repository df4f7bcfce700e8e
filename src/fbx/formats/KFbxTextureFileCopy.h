// The texture files of written files, shared by the writers. The copy of a texture file next
// to a written file keeps an existing destination; a source that cannot be read or a
// destination that cannot be written in full adds a line to the message.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxTexture;

bool KFbxCopyTextureFile(const char* source, const char* destination, KString& message);

// The path kept for a texture file that a file in the folder names: a relative name joined to
// the folder (a name alone stays relative when there is no folder), "." and ".." folded, and
// '/' between the parts. A path from the root of a drive ("\maps\wood.jpg") is taken from the
// folder; a name is never lost, even one whose ".." parts climb above its root.
KString KFbxTextureFilePath(const char* folder, const char* name);

// Whether the texture names a file. A placeholder without one (a reader's stand-in for the
// polygons without a texture) is written as no texture.
bool KFbxHasTextureFile(const KFbxTexture* texture);

}  // namespace QOR::Fbx
