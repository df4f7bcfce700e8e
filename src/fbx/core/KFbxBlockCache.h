// The run-time memory entries with a per-thread cache of freed blocks: a block of up to a few
// kilobytes given back is kept for the next allocation of its size, instead of going through
// the C library's slow path when a scene's teardown frees hundreds of blocks of a few sizes.
// These are the toolkit's default entries (KFbxMemory.h), except under the address sanitizer,
// where the default goes straight to the run time so that misuse of a block is reported.
#pragma once

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

KFbxMemoryEntries KFbxBlockCacheEntries();

// The run time's functions as this build uses them by default (through the cache, or straight
// under the address sanitizer), whatever table is installed. For blocks that any run-time free
// may release and that may outlive an installed table, such as the bodies of strings: a body
// freed here feeds the next body or record of its size instead of the C library's slow path.
void* KFbxRuntimeMalloc(size_t size);
void* KFbxRuntimeRealloc(void* pointer, size_t size);
// NULL is a no-op.
void KFbxRuntimeFree(void* pointer);

}  // namespace QOR::Fbx
