/*
 * Keeps one pointer per thread, set by the newest record's constructor and cleared only by that
 * record's destructor on the same thread.
 */
#include "fbx/io/ToolkitThreadRecord.h"

namespace QOR::Fbx {

namespace {
thread_local ToolkitThreadRecord* tSlot = nullptr;
}

ToolkitThreadRecord::ToolkitThreadRecord() : mThread(std::this_thread::get_id()) { tSlot = this; }

ToolkitThreadRecord::~ToolkitThreadRecord() {
    if (tSlot == this) tSlot = nullptr;
}

ToolkitThreadRecord* ToolkitThreadRecord::Current() { return tSlot; }

}  // namespace QOR::Fbx
