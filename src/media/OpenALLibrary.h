// OpenALLibrary: the table of the OpenAL functions that sounds call. The library and those it
// loads in turn live in a module of their own (media/openal/), loaded when the first sound
// opens the audio device, so that a start that plays nothing does not load them.
#pragma once

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace QOR {

// Each member is the library's function of the same name.
struct OpenALLibrary {
    decltype(&::alBufferData) alBufferData;
    decltype(&::alDeleteBuffers) alDeleteBuffers;
    decltype(&::alDeleteSources) alDeleteSources;
    decltype(&::alGenBuffers) alGenBuffers;
    decltype(&::alGenSources) alGenSources;
    decltype(&::alGetError) alGetError;
    decltype(&::alGetListenerf) alGetListenerf;
    decltype(&::alGetSourcef) alGetSourcef;
    decltype(&::alGetSourcei) alGetSourcei;
    decltype(&::alGetString) alGetString;
    decltype(&::alListener3f) alListener3f;
    decltype(&::alListenerf) alListenerf;
    decltype(&::alListenerfv) alListenerfv;
    decltype(&::alSource3f) alSource3f;
    decltype(&::alSourcePause) alSourcePause;
    decltype(&::alSourcePlay) alSourcePlay;
    decltype(&::alSourceQueueBuffers) alSourceQueueBuffers;
    decltype(&::alSourceStop) alSourceStop;
    decltype(&::alSourceUnqueueBuffers) alSourceUnqueueBuffers;
    decltype(&::alSourcef) alSourcef;
    decltype(&::alSourcei) alSourcei;
    decltype(&::alcCloseDevice) alcCloseDevice;
    decltype(&::alcCreateContext) alcCreateContext;
    decltype(&::alcDestroyContext) alcDestroyContext;
    decltype(&::alcGetError) alcGetError;
    decltype(&::alcGetIntegerv) alcGetIntegerv;
    decltype(&::alcGetString) alcGetString;
    decltype(&::alcLoopbackOpenDeviceSOFT) alcLoopbackOpenDeviceSOFT;
    decltype(&::alcMakeContextCurrent) alcMakeContextCurrent;
    decltype(&::alcOpenDevice) alcOpenDevice;
    decltype(&::alcRenderSamplesSOFT) alcRenderSamplesSOFT;
};

// The module's one exported function: its table.
using OpenALLibraryEntry = const OpenALLibrary* (*)();
constexpr const char* OPENAL_LIBRARY_ENTRY = "qor_openal_library";
constexpr const char* OPENAL_LIBRARY_MODULE = "qor_openal.so";

}  // namespace QOR
