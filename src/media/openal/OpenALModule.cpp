// The module over the OpenAL library: the functions that sounds call (media/OpenALLibrary.h).
#include "media/OpenALLibrary.h"

namespace QOR {

namespace {

// A call through an entry reaches the library function of the same name directly, with nothing
// checked or translated, so errors are read with alGetError and alcGetError as usual. The two SOFT
// entries belong to the loopback extension; their addresses are taken here, so the library linked
// must export them.
const OpenALLibrary LIBRARY = {
    .alBufferData = &::alBufferData,
    .alDeleteBuffers = &::alDeleteBuffers,
    .alDeleteSources = &::alDeleteSources,
    .alGenBuffers = &::alGenBuffers,
    .alGenSources = &::alGenSources,
    .alGetError = &::alGetError,
    .alGetListenerf = &::alGetListenerf,
    .alGetSourcef = &::alGetSourcef,
    .alGetSourcei = &::alGetSourcei,
    .alGetString = &::alGetString,
    .alListener3f = &::alListener3f,
    .alListenerf = &::alListenerf,
    .alListenerfv = &::alListenerfv,
    .alSource3f = &::alSource3f,
    .alSourcePause = &::alSourcePause,
    .alSourcePlay = &::alSourcePlay,
    .alSourceQueueBuffers = &::alSourceQueueBuffers,
    .alSourceStop = &::alSourceStop,
    .alSourceUnqueueBuffers = &::alSourceUnqueueBuffers,
    .alSourcef = &::alSourcef,
    .alSourcei = &::alSourcei,
    .alcCloseDevice = &::alcCloseDevice,
    .alcCreateContext = &::alcCreateContext,
    .alcDestroyContext = &::alcDestroyContext,
    .alcGetError = &::alcGetError,
    .alcGetIntegerv = &::alcGetIntegerv,
    .alcGetString = &::alcGetString,
    .alcLoopbackOpenDeviceSOFT = &::alcLoopbackOpenDeviceSOFT,
    .alcMakeContextCurrent = &::alcMakeContextCurrent,
    .alcOpenDevice = &::alcOpenDevice,
    .alcRenderSamplesSOFT = &::alcRenderSamplesSOFT,
};

}  // namespace

}  // namespace QOR

// C linkage keeps the name plain for a lookup in the loaded module. The table is constant and
// belongs to the module, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const QOR::OpenALLibrary* qor_openal_library() {
    return &QOR::LIBRARY;
}
