// Sound: one sound file played through OpenAL, streamed in four small buffers that are
// refilled as they play. A spatial sound is mono and placed at the centre of the world bound
// of its source object; other sounds are stereo. MediaManager starts the sound service last
// and stops it first; its script class is the first the media layer registers.
//
// The service opens the default OpenAL output device (or, for tests, a loopback device whose
// mix is pulled with RenderLoopback) when first needed: at the first sound made, or when asked
// about the output, never at start. When no device opens, sound is off: the service still
// starts, sounds are made and become ready, and every OpenAL call is skipped.
//
// UpdateAll, called on every frame tick, updates the streams at most every 50 ms of the
// 64-bit timer clock of the platform layer. HaltAllSources stops refilling every sound (what
// is queued plays out) until ResumeAllSources.
#pragma once

#include <cstdint>
#include <string>

#include "math/Matrix4.h"
#include "media/ServiceError.h"
#include "object/Object.h"
#include "scripting/ObjectScript.h"

struct lua_State;

namespace QOR {

class Camera;
class Spatial;
class SoundStream;

class Sound : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Sound)

public:
    // One buffer: 4,608 frames of 16-bit samples at 44,100 Hz (about 104 ms).
    static constexpr int BUFFER_FRAMES = 4608;
    static constexpr int BUFFER_COUNT = 4;
    static constexpr uint64_t UPDATE_SPACING_MS = 50;

    Sound();
    ~Sound() override;

    // True when initialised (also without an audio device, which is opened later).
    // error, when given, receives the report of a failed start.
    static bool Initialize(ServiceError* error = nullptr);
    static void Terminate();
    static bool IsInitialized() { return ms_initialized; }
    // Whether an OpenAL device is in use (opening the device of a started service).
    static bool HasAudio();
    // Before Initialize: open a loopback device (stereo, 16-bit, 44,100 Hz) instead of the
    // default output, or name the device to open (null: the default).
    static void UseLoopbackDevice(bool loopback);
    static void SetDeviceName(const char* name);
    // Mixes frameCount stereo frames of the loopback device into samples; false without one.
    static bool RenderLoopback(int16_t* samples, int frameCount);

    // Registers QOR.Sound in the script machine of the state; 1 on success (also for a
    // state that belongs to no machine, which gets no object classes).
    static int RegisterClass(lua_State* state);

    // A sound of the file at path (or archive member), or null with "Cannot create sound
    // from %s: error %ld\n".
    static Sound* CreateFromFile(const std::string& path, bool loop, bool spatial);
    static void UpdateAll();
    static void HaltAllSources();
    static void ResumeAllSources();
    static const char* const SUPPORTED_EXTENSIONS[11];

    // The listener follows a spatial (preferred when both are set) or else a camera; sent to
    // OpenAL when its matrix changed.
    static void SetListener(Camera* camera);
    static void SetListener(Spatial* spatial);
    static void ApplyListener();
    // Gains below 0 are ignored, above 1 become 1; 0 without audio.
    static void SetListenerGain(float gain);
    static float GetListenerGain();

    void Play();
    void Stop();
    // True when the stream is ready and not stopped.
    bool IsPlaying() const;
    // Gains below 0 are ignored, above 1 become 1. Before the source exists the value waits.
    void SetGain(float gain);
    float GetGain() const;
    // Taken when at least 0 and below the largest float.
    void SetDistance(float distance);
    float GetDistance() const;

    void SetSource(Spatial* source) { m_source = source; }
    Spatial* GetSource() const { return m_source; }
    bool IsLooping() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    bool IsSpatial() const { return m_spatial; }
    bool IsHalted() const { return m_halted; }

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

private:
    friend class SoundStream;
    SoundStream* Stream() const;
    // Writes an OpenAL parameter of the source, or keeps it pending before the source exists.
    void SetSourceValue(int parameter, float value, float& pending);
    float GetSourceValue(int parameter, float pending) const;

    bool m_loop = false;
    bool m_spatial = false;
    bool m_halted = false;
    Spatial* m_source = nullptr;
    float m_pendingDistance = 1.0f;
    float m_pendingGain = 0.0f;
    Matrix4f m_lastSourceMatrix;

    static bool ms_initialized;
};

}  // namespace QOR
