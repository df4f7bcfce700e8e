// The run-time memory entries with a per-thread cache of freed blocks: a block of up to a few
// kilobytes given back is kept for the next allocation of its size, instead of going through
// the C library's slow path when a scene's teardown frees hundreds of blocks of a few sizes.
// These are the toolkit's default entries (KFbxMemory.h), except under the address sanitizer,
// where the default goes straight to the run time so that misuse of a block is reported.
#pragma once

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

KFbxMemoryEntries KFbxBlockCacheEntries();

}  // namespace QOR::Fbx
