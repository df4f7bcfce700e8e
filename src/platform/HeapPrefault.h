// Heap memory faulted in ahead of its use by a thread of its own: the large buffers that a
// driver fills with zeros as soon as it makes them (a window's multisampled buffers, some 25 MB
// for a window of 1000x625) then find their pages in place, and the faults and the system's
// clearing of the pages, which take 4 to 15 ms a megabyte on a virtual machine, run beside the
// work before them.
#pragma once

#include <cstddef>

namespace QOR::Platform {

// Takes `bytes` of the main heap (called from the thread that uses that heap, the main one)
// and has a thread write each of its pages once; whether it holds that block now. Nothing
// below LARGE_BLOCK (LargeMemory.h), while a block is held, or where the C library cannot be
// told to keep the block in its heap (a sanitizer's allocator).
bool PrefaultHeap(std::size_t bytes);
// Waits for the thread and frees the block, whose pages the heap keeps for the next blocks it
// serves.
void ReleasePrefaultedHeap();

}  // namespace QOR::Platform
