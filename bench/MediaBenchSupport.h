// MediaBenchSupport: what the benchmarks of the media services share: the media services
// started once per process with a quiet log, the start-up list and an application machine
// for the preferences (abort when they do not start).
#pragma once

#include <cstdlib>

#include "media/MediaManager.h"
#include "object/Main.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"

namespace QOR::Bench {

inline int QuietLog(const char*, ...) { return 0; }

inline void StartMediaServices() {
    static const bool started = [] {
        System::LogFunction = &QuietLog;
        Main::Initialize();
        MediaManager::RegisteringApplicationMachine = true;
        static VirtualMachine* machine = new VirtualMachine(&MediaManager::RegisterScriptClasses);
        MediaManager::RegisteringApplicationMachine = false;
        (void)machine;
        return MediaManager::Initialize();
    }();
    if (!started) std::abort();
}

}  // namespace QOR::Bench
