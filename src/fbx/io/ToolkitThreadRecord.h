// ToolkitThreadRecord: the record of a thread that the toolkit works on: its identifier,
// kept in the toolkit's slot of that thread while the record lives.
#pragma once

#include <thread>

namespace QOR::Fbx {

class ToolkitThreadRecord {
public:
    // Records the current thread and stores the record in its slot.
    ToolkitThreadRecord();
    // Clears the slot when it still holds this record.
    ~ToolkitThreadRecord();
    ToolkitThreadRecord(const ToolkitThreadRecord&) = delete;
    ToolkitThreadRecord& operator=(const ToolkitThreadRecord&) = delete;

    std::thread::id GetThreadId() const { return mThread; }
    // The record stored in the calling thread's slot; NULL when none.
    static ToolkitThreadRecord* Current();

private:
    std::thread::id mThread;
};

}  // namespace QOR::Fbx
