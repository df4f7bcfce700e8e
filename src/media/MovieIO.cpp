#include "media/MovieIO.h"

#include "media/MediaManager.h"

namespace QOR {

bool MovieIO::Initialize() {
    ms_initialized = true;
    return true;
}

void MovieIO::Terminate() {
    if (!ms_initialized) return;
    DestroyInstance();
    ms_initialized = false;
}

void MovieIO::RegisterPrefs() { MediaManager::SetBoolPref("MOVIE_THREADED_EXPORT", true); }

int MovieIO::RegisterClass(lua_State*) { return 1; }

}  // namespace QOR
