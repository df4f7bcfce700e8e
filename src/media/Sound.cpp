#include "media/Sound.h"

namespace QOR {

bool Sound::ms_initialized = false;

bool Sound::Initialize() {
    ms_initialized = true;
    return true;
}

void Sound::Terminate() { ms_initialized = false; }

int Sound::RegisterClass(lua_State*) { return 1; }

}  // namespace QOR
