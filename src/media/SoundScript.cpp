// The script class QOR.Sound: Import(filename [, loop = true [, spatial = true]]) makes a
// sound owned by the script; the class functions list the file types, set the listener and
// its gain and halt or resume every sound; the methods play, stop and place one sound.
// Numbers and booleans of the wrong type are ignored where the methods take them.
#include "math/script/ScriptBinding.h"
#include "media/MediaScript.h"
#include "media/Sound.h"
#include "object/QualifiedName.h"
#include "scene/Camera.h"
#include "scene/Spatial.h"
#include "scripting/ObjectScript.h"
#include "system/System.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Binds Sound to Lua through two tables: METHODS holds the calls made on one sound, FUNCTIONS
// those made on the class, and the macro at the end hands both to the script class. A handler
// reads its arguments from the Lua stack, calls the matching Sound member and returns how many
// results it pushed, so 0 gives the script nothing. Refusals return what ScriptErrorf returns, so
// the error travels the same way as a result. No state is kept here; it all lives in Sound.
int PushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int PushNumber(lua_State* L, float value) {
    lua_pushnumber(L, value);
    return 1;
}

// The sound arrives as a reference, so index 1 is the first argument after it. A refused argument
// leaves the previous source in place, and since null is never passed on, a script cannot clear
// the source here. Sound stores the bare pointer.
int SetSource(Sound& sound, lua_State* L) {
    Spatial* source = Spatial::FromLua(L, 1);
    if (!source)
        return ScriptErrorf(L, "%s:SetSource does not receive a valid Spatial object (%s)\n",
                            sound.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    sound.SetSource(source);
    return 0;
}

int GetSource(Sound& sound, lua_State* L) {
    if (!sound.GetSource()) return 0;
    // False leaves the source's ownership where it was, unlike the true that Import passes for a
    // sound it has just made.
    PushObject(L, sound.GetSource(), false);
    return 1;
}

int IsLooping(Sound& sound, lua_State* L) { return PushBool(L, sound.IsLooping()); }
int IsSpatial(Sound& sound, lua_State* L) { return PushBool(L, sound.IsSpatial()); }
int IsPlaying(Sound& sound, lua_State* L) { return PushBool(L, sound.IsPlaying()); }
int GetGain(Sound& sound, lua_State* L) { return PushNumber(L, sound.GetGain()); }
int GetDistance(Sound& sound, lua_State* L) { return PushNumber(L, sound.GetDistance()); }

int Play(Sound& sound, lua_State*) {
    sound.Play();
    return 0;
}

int Stop(Sound& sound, lua_State*) {
    sound.Stop();
    return 0;
}

int SetGain(Sound& sound, lua_State* L) {
    // Only the type is checked here; Sound::SetGain applies the range, so -0.5 is ignored and 1.5
    // becomes 1.
    if (IsScriptNumber(L, 1)) sound.SetGain(float(lua_tonumber(L, 1)));
    return 0;
}

int SetDistance(Sound& sound, lua_State* L) {
    if (IsScriptNumber(L, 1)) sound.SetDistance(float(lua_tonumber(L, 1)));
    return 0;
}

int SetLoop(Sound& sound, lua_State* L) {
    // The type test matters because lua_toboolean reads a missing argument as false and the number
    // 0 as true; without it, SetLoop() would switch looping off.
    if (lua_isboolean(L, 1)) sound.SetLoop(lua_toboolean(L, 1) != 0);
    return 0;
}

// GetLoop is a second script name for IsLooping. The null entry marks the end and must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Sound),
    ObjectMethodOf<&SetSource>("SetSource"),
    ObjectMethodOf<&GetSource>("GetSource"),
    ObjectMethodOf<&IsLooping>("IsLooping"),
    ObjectMethodOf<&IsLooping>("GetLoop"),
    ObjectMethodOf<&IsSpatial>("IsSpatial"),
    ObjectMethodOf<&IsPlaying>("IsPlaying"),
    ObjectMethodOf<&Play>("Play"),
    ObjectMethodOf<&Stop>("Stop"),
    ObjectMethodOf<&SetGain>("SetGain"),
    ObjectMethodOf<&GetGain>("GetGain"),
    ObjectMethodOf<&SetDistance>("SetDistance"),
    ObjectMethodOf<&GetDistance>("GetDistance"),
    ObjectMethodOf<&SetLoop>("SetLoop"),
    ObjectMethod{nullptr, nullptr},
};

// An optional boolean argument: true when absent, false (after pushing the refusal) when it
// is there but no boolean.
bool OptionalBool(lua_State* L, int index, const char* which, const char* what, bool& value,
                  int& refused) {
    // The argument goes into value, while the returned bool only says whether Import may go on: an
    // explicit false gives value false and returns true.
    value = true;
    // Nil counts as absent, so Import(name, nil, false) still loops but is not spatial.
    if (lua_isnoneornil(L, index)) return true;
    if (!lua_isboolean(L, index)) {
        refused = ScriptErrorf(
            L, "Sound.Import does not receive a valid boolean %s parameter for the %s (%s)", which,
            what, ScriptTypeName(L, index));
        return false;
    }
    value = lua_toboolean(L, index) != 0;
    return true;
}

int Import(lua_State* L) {
    if (!IsNonEmptyString(L, 1))
        return ScriptErrorf(L, "Sound.Import does not receive a valid filename (%s)",
                            ScriptTypeName(L, 1));
    bool loop = true, spatial = true;
    int refused = 0;
    // The || stops at the first bad argument, so at most one refusal is pushed, and no sound has
    // been made yet.
    if (!OptionalBool(L, 2, "second", "looping state", loop, refused) ||
        !OptionalBool(L, 3, "third", "spatiality", spatial, refused))
        return refused;
    Sound* sound = Sound::CreateFromFile(lua_tostring(L, 1), loop, spatial);
    if (!sound) return 0;
    PushObject(L, sound, true);
    return 1;
}

int GetSupportedFileTypes(lua_State* L) {
    const System::TokenList types(std::begin(Sound::SUPPORTED_EXTENSIONS),
                                  std::end(Sound::SUPPORTED_EXTENSIONS));
    return PushTextSequence(L, types);
}

int SetListener(lua_State* L) {
    // Camera is tried first, so an object that both conversions accept is set as a camera.
    if (Camera* camera = Camera::FromLua(L, 1)) {
        Sound::SetListener(camera);
    } else if (Spatial* spatial = Spatial::FromLua(L, 1)) {
        Sound::SetListener(spatial);
    } else {
        return ScriptErrorf(L,
                            "Sound.SetListener does not receive a valid Camera or Spatial "
                            "object (%s)\n",
                            ScriptTypeName(L, 1));
    }
    return 0;
}

int UpdateListener(lua_State*) {
    Sound::ApplyListener();
    return 0;
}

int SetListenerGain(lua_State* L) {
    if (IsScriptNumber(L, 1)) Sound::SetListenerGain(float(lua_tonumber(L, 1)));
    return 0;
}

// A result of 0 can mean a silent listener or no audio.
int GetListenerGain(lua_State* L) { return PushNumber(L, Sound::GetListenerGain()); }

// Sound may go on for up to about 0.42 s afterwards: four queued buffers of 4,608 frames at 44,100
// Hz.
int HaltAll(lua_State*) {
    Sound::HaltAllSources();
    return 0;
}

int ResumeAll(lua_State*) {
    Sound::ResumeAllSources();
    return 0;
}

constexpr ClassFunction FUNCTIONS[] = {
    {"Import", &Import},
    {"GetSupportedFileTypes", &GetSupportedFileTypes},
    {"SetListener", &SetListener},
    {"UpdateListener", &UpdateListener},
    {"SetListenerGain", &SetListenerGain},
    {"GetListenerGain", &GetListenerGain},
    {"HaltAll", &HaltAll},
    {"ResumeAll", &ResumeAll},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Sound, ObjectScript::OBJECT, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
