// KFbxUserNotificationOutput: where a user notification writes its summary (a log, a dialog,
// a test's buffer), and the owner that hands such outputs out. An owner counts the outputs it
// handed out; a notification gives its output back to the owner, while the owner still holds
// any, before it destroys the output.
#pragma once

namespace QOR::Fbx {

class KFbxUserNotificationOutput {
public:
    virtual ~KFbxUserNotificationOutput() = default;
    // One line of the summary, without its line end.
    virtual void WriteLine(const char* text) = 0;
    // The summary is complete: anything kept back goes out now.
    virtual void Flush() {}
};

class KFbxUserNotificationOutputOwner {
public:
    virtual ~KFbxUserNotificationOutputOwner() = default;
    // How many of its outputs are still out.
    virtual int GetOutputCount() const = 0;
    // Takes one of its outputs back; the caller destroys it afterwards.
    virtual void ReleaseOutput(KFbxUserNotificationOutput* output) = 0;
};

}  // namespace QOR::Fbx
