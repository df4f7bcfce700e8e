// What the media benchmarks stand on: the start-up list run, an application script machine
// that holds the preferences, and the media services started, once per process, with the
// log kept quiet.
#pragma once

#include "media/MediaManager.h"
#include "object/Main.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"

namespace QOR::Bench {

inline int QuietLog(const char*, ...) { return 0; }

// Whether the services started (the first call's answer).
inline bool StartMediaServices() {
    static const bool started = [] {
        System::LogFunction = &QuietLog;
        Main::Initialize();
        MediaManager::RegisteringApplicationMachine = true;
        static VirtualMachine* machine = new VirtualMachine(&MediaManager::RegisterScriptClasses);
        MediaManager::RegisteringApplicationMachine = false;
        (void)machine;
        return MediaManager::Initialize();
    }();
    return started;
}

}  // namespace QOR::Bench
