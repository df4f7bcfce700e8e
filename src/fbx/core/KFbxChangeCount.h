// KFbxChangeCount: a process-wide count of the changes that can move what the scene model
// computes from its objects: property values, definitions and flags, connections, and the
// transform state that nodes keep beside their properties. A result cached with the count
// stays valid while the count stands still.
#pragma once

#include <atomic>
#include <cstdint>

namespace QOR::Fbx {

inline std::atomic<uint64_t> gChangeCount{1};

inline void NoteModelChange() { gChangeCount.fetch_add(1, std::memory_order_relaxed); }
inline uint64_t GetModelChangeCount() { return gChangeCount.load(std::memory_order_relaxed); }

}  // namespace QOR::Fbx
