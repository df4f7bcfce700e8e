// MediaFuzzSupport: what the fuzz targets of the media services share: a quiet log, the
// start-up list, an application machine for the preferences and the services started,
// once per process (abort when they do not start).
#pragma once

#include <cstdlib>

#include "media/MediaManager.h"
#include "object/Main.h"
#include "object/Object.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"

namespace QOR::Fuzz {

inline int QuietLog(const char*, ...) { return 0; }

inline void StartMediaServices() {
    System::LogFunction = &QuietLog;
    if (!Object::FindFactory("Node")) Main::Initialize();
    MediaManager::RegisteringApplicationMachine = true;
    static VirtualMachine* machine = new VirtualMachine(&MediaManager::RegisterScriptClasses);
    MediaManager::RegisteringApplicationMachine = false;
    (void)machine;
    if (!MediaManager::Initialize()) std::abort();
}

}  // namespace QOR::Fuzz
