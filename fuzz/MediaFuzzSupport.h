// MediaFuzzSupport: what the fuzz targets of the media services share: a quiet log, the
// start-up list, an application machine for the preferences and the services started,
// once per process (abort when they do not start).
#pragma once

#include <cstdint>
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

// Releases what the objects made since firstID still hold of each other, then deletes those
// that nothing holds, until none is left.
inline void ReleaseObjectsSince(uint32_t firstID) {
    const uint32_t end = Object::PeekNextID();
    for (uint32_t id = firstID; id < end; ++id)
        if (Object* object = Object::FindInUse(id)) object->DetachAllControllers();
    for (bool deleted = true; deleted;) {
        deleted = false;
        for (uint32_t id = firstID; id < end; ++id) {
            Object* object = Object::FindInUse(id);
            if (object && object->GetReferences() == 0) {
                object->IncrementReferences();
                object->DecrementReferences();
                deleted = true;
            }
        }
    }
}

}  // namespace QOR::Fuzz
