// Sound: sound sources that play in the 3D scene, heard through the listener that follows
// the camera. MediaManager starts the sound service last and stops it first; its script
// class is the first the media layer registers in every script machine.
//
// What the media manager relies on is here: the start and stop of the service and the
// registration of its script class. The sound objects, the audio device and the script class
// QOR.Sound come with sound.
#pragma once

struct lua_State;

namespace QOR {

class Sound {
public:
    // True at once when initialised.
    static bool Initialize();
    static void Terminate();
    static bool IsInitialized() { return ms_initialized; }

    // Registers QOR.Sound; 1 on success (nothing to register yet).
    static int RegisterClass(lua_State* state);

private:
    static bool ms_initialized;
};

}  // namespace QOR
