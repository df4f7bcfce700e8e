/*
 * Plays sounds by decoding them block by block into a small queue of OpenAL buffers.
 * CreateFromFile opens a decoder, opens the shared device if needed and files a SoundStream under
 * the new Sound in a map. Play and Stop mostly set flags or start and pause the source, while
 * UpdateAll makes sources, refills queues and restarts those that ran dry, so it has to be called
 * regularly. All sounds share one device, context and listener. Nothing but the library load is
 * guarded by a lock, so calls must not overlap between threads.
 */
#include "media/Sound.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "media/OpenALLibrary.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/Media.h"
#include "platform/Modules.h"
#include "platform/PeriodicTimers.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Spatial.h"
#include "scripting/VirtualMachine.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Sound, "QOR.Sound", Object)
QOR_IMPLEMENT_FACTORY(Sound)

namespace {

// The service: the device and context in use (both null when sound is off).
struct AudioService {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Whether the started service has tried its device: the device is opened at the first
    // sound (or question about the output), not at start, where loading the audio back end
    // and probing its outputs would delay the first frame.
    bool opened = false;
    bool loopback = false;
    // Used only while namedDevice is set; otherwise OpenDevice chooses the default output.
    std::string deviceName;
    bool namedDevice = false;
    uint64_t lastUpdate = 0;
    // False until the first UpdateAll after a start, when lastUpdate holds no usable time yet.
    bool updated = false;
    // Neither listener pointer is owned or counted here, so whoever set one must replace it before
    // the object dies. The spatial wins when both are set.
    Camera* listenerCamera = nullptr;
    Spatial* listenerSpatial = nullptr;
    // The transform last sent to OpenAL. A zero matrix equals no real transform, so the next
    // ApplyListener is certain to send.
    Matrix4f lastListener = Matrix4f().MakeZero();
};

AudioService& Service() {
    static AudioService service;
    return service;
}

// Only asks and never opens the device; OpenedAudio is the variant that does.
bool Audio() { return Service().context != nullptr; }

// The OpenAL functions: loaded with the first device opened, and called only while one is.
const OpenALLibrary* g_openal = nullptr;
// Valid only after LoadOpenAL has returned true, since the pointer is not checked. Callers
// therefore test Audio() or a device handle first.
const OpenALLibrary& AL() { return *g_openal; }

// The load is tried once per process. A failure is remembered too, so later calls answer false
// without searching for the module again.
bool LoadOpenAL() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto entry = reinterpret_cast<OpenALLibraryEntry>(
            Platform::FindModuleEntry(OPENAL_LIBRARY_MODULE, OPENAL_LIBRARY_ENTRY));
        // The module stays loaded: the device closes through it at the end.
        g_openal = entry ? entry() : nullptr;
    });
    return g_openal != nullptr;
}

bool OpenDevice();

// The device of a started service, opened when first needed; whether it is in use.
bool OpenedAudio() {
    AudioService& service = Service();
    if (Sound::IsInitialized() && !service.opened) {
        // Set before the attempt, so a device that fails to open is not tried again for each
        // sound, but only after Terminate and a new Initialize.
        service.opened = true;
        OpenDevice();
    }
    return Audio();
}

// Owns the decoding side of each sound made by CreateFromFile. The Sound destructor removes its
// entry, because the stream holds a reference to that Sound.
std::map<Sound*, std::unique_ptr<SoundStream>>& Streams() {
    static std::map<Sound*, std::unique_ptr<SoundStream>> streams;
    return streams;
}

// Also cleans up after a half-finished OpenDevice, hence the separate tests. The context must stop
// being current before it is destroyed, and must be gone before its device closes. With both
// handles null the library is not touched, which matters when it failed to load.
void CloseDevice() {
    AudioService& service = Service();
    if (service.context) {
        AL().alcMakeContextCurrent(nullptr);
        AL().alcDestroyContext(service.context);
    }
    if (service.device) AL().alcCloseDevice(service.device);
    service.context = nullptr;
    service.device = nullptr;
}

// Sound is off: what was opened is closed, and the log says so.
bool NoAudio(const char* report, int code) {
    // The report doubles as the format string for the code. Returning true makes silence an
    // accepted outcome; callers learn of it through Audio().
    if (report) MediaManager::ReportError(code, report, code);
    CloseDevice();
    System::LogFunction("No available audio output devices!\n");
    return true;
}

}  // namespace

// The decoding and OpenAL side of one Sound.
class SoundStream {
public:
    SoundStream(Sound& sound, std::unique_ptr<Platform::AudioDecoder> decoder)
        : m_sound(sound),
          m_decoder(std::move(decoder)),
          m_channels(sound.IsSpatial() ? 1 : 2),
          m_memory(size_t(Sound::BUFFER_FRAMES) * size_t(m_channels)) {}

    ~SoundStream() {
        // Without a context the source and buffer names no longer exist, so there is nothing to
        // delete.
        if (!Audio()) return;
        if (m_source) {
            AL().alSourceStop(m_source);
            // OpenAL refuses to delete a buffer that is still attached to a source, so the queue
            // is detached and the source deleted before the buffers.
            AL().alSourcei(m_source, AL_BUFFER, 0);
            AL().alDeleteSources(1, &m_source);
        }
        if (m_buffersMade) AL().alDeleteBuffers(Sound::BUFFER_COUNT, m_buffers);
    }

    bool IsReady() const { return m_ready; }
    bool IsStopped() const { return m_stopped; }
    ALuint GetSource() const { return m_source; }
    size_t GetDecodeBytes() const { return m_memory.size() * sizeof(int16_t); }

    void Play() {
        if (!Audio()) return;
        m_stopped = false;
        if (m_ready) {
            AL().alSourcePlay(m_source);
        } else {
            // There is no source yet; the first Update that finds the stream ready carries out the
            // request through StartRequested.
            m_playRequested = true;
        }
    }

    void Stop() {
        m_stopped = true;
        if (m_ready && Audio()) {
            // Pausing keeps the position and the queued buffers, so a later Play continues where
            // the sound left off.
            AL().alSourcePause(m_source);
        } else {
            m_playRequested = false;
        }
    }

    void Update() {
        if (m_sound.IsHalted()) return;
        if (!m_ready) m_ready = Start();
        if (!m_ready || !Audio()) return;
        // Comes before the state query below, so a source started here is already seen as playing
        // in this same update.
        if (m_playRequested) StartRequested();
        PlaceSource();
        ALint processed = 0, state = 0;
        AL().alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        AL().alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        // A queue that ran dry (a halted sound) is refilled before the source starts again.
        if (state == AL_PLAYING || (state == AL_STOPPED && !m_stopped)) {
            for (ALint i = 0; i < processed; ++i) {
                ALuint buffer = 0;
                AL().alSourceUnqueueBuffers(m_source, 1, &buffer);
                if (buffer) --m_queued;
                // Refill can set m_stopped when the sound ends; the remaining processed buffers
                // are then taken off the queue without being filled again.
                if (!m_stopped && buffer) Refill(buffer);
            }
        } else if (state == AL_INITIAL && !m_stopped) {
            // Never started: the queue is completed, and the sound starts once it is full.
            if (m_queued < Sound::BUFFER_COUNT) Refill(m_buffers[m_queued]);
            if (m_queued == Sound::BUFFER_COUNT || m_stopped) AL().alSourcePlay(m_source);
        }
        if (m_stopped) {
            // Tells a sound that has run out from one that Stop paused: a paused source still has
            // buffers queued and is not in the stopped state, so it is left alone.
            if (m_queued == 0 || state == AL_STOPPED) {
                // Played out: ready to play from the start again.
                AL().alSourceStop(m_source);
                // Detaching releases every buffer from the source; OpenAL does not accept new data
                // for a buffer that is still queued.
                AL().alSourcei(m_source, AL_BUFFER, 0);
                m_queued = 0;
                // FillQueue gives up after one buffer while the flag is set. It is cleared just
                // for the refill and set again so that the sound stays silent until Play.
                m_stopped = false;
                FillQueue();
                m_stopped = true;
            }
            return;
        }
        // The state was read before the refill, so this restarts a source that had run dry and now
        // has buffers again.
        if (state == AL_STOPPED) AL().alSourcePlay(m_source);
    }

private:
    // Makes the source and buffers and queues the first buffers; the stream is then ready.
    bool Start() {
        // Without a device the stream counts as ready but has no source, so Update does not try
        // again each time.
        if (!Audio()) return true;
        // OpenAL keeps an error until it is read, so an older one is cleared here to keep it from
        // being blamed on the calls below.
        AL().alGetError();
        AL().alGenSources(1, &m_source);
        if (AL().alGetError() != AL_NO_ERROR) {
            m_source = 0;
            return false;
        }
        AL().alSourcef(m_source, AL_GAIN, 1.0f);
        AL().alSourcef(m_source, AL_REFERENCE_DISTANCE, 1.0f);
        AL().alSourcei(m_source, AL_LOOPING, AL_FALSE);
        // A position relative to the listener, left at its default origin, keeps a non-spatial
        // sound unaffected by listener movement.
        if (!m_sound.IsSpatial()) AL().alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        AL().alGenBuffers(Sound::BUFFER_COUNT, m_buffers);
        m_buffersMade = AL().alGetError() == AL_NO_ERROR;
        if (!m_buffersMade) return false;
        FillQueue();
        return true;
    }

    void StartRequested() {
        // Start has already given the source a distance of 1, so only another value needs sending.
        // For example, SetDistance(5) before the source exists stores 5; it is sent here and the
        // field returns to 1.
        if (m_sound.m_pendingDistance != 1.0f) {
            AL().alSourcef(m_source, AL_REFERENCE_DISTANCE, m_sound.m_pendingDistance);
            m_sound.m_pendingDistance = 1.0f;
        }
        if (m_sound.m_pendingGain != 0.0f) {
            AL().alSourcef(m_source, AL_GAIN, m_sound.m_pendingGain);
            m_sound.m_pendingGain = 0.0f;
        }
        m_playRequested = false;
        AL().alSourcePlay(m_source);
        System::LogFunction("Sound(%s) plays as requested\n", m_sound.GetName().c_str());
    }

    // A spatial sound sits at the centre of its source's world bound (its world translation
    // while the bound is empty), sent when it moved.
    void PlaceSource() {
        Spatial* source = m_sound.GetSource();
        if (!source) return;
        Matrix4f matrix;
        source->World.GetHomogeneous(matrix);
        // The sound's matrix starts as zero, so the first call with a source always sends a
        // position.
        if (matrix == m_sound.m_lastSourceMatrix) return;
        m_sound.m_lastSourceMatrix = matrix;
        const BoundingVolume* bound = source->WorldBound.Get();
        const Vector3f centre =
            bound && bound->GetRadius() > 0.0f ? bound->GetCenter() : source->World.GetTranslate();
        AL().alSource3f(m_source, AL_POSITION, centre[0], centre[1], centre[2]);
    }

    // Indexing by m_queued works only while no buffer has been unqueued singly, that is before the
    // first play or after a full detach: with 2 queued, m_buffers[2] is the next free one. A
    // decoder that yields nothing ends the loop.
    void FillQueue() {
        while (m_queued < Sound::BUFFER_COUNT) {
            if (!Refill(m_buffers[m_queued]) || m_stopped) break;
        }
    }

    // Decodes one buffer's worth into buffer and queues it; at the end of the sound the
    // decoder is rewound, and a sound that does not loop stops refilling.
    bool Refill(ALuint buffer) {
        bool end = false;
        const int frames = m_decoder->ReadFrames(m_memory.data(), Sound::BUFFER_FRAMES, end);
        bool queued = false;
        if (frames > 0) {
            // The size is in bytes, so a short last block is sent at its real length: 1000 stereo
            // frames give 1000 * 2 * 2 = 4000 bytes.
            AL().alBufferData(buffer, m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                              m_memory.data(), ALsizei(frames * m_channels * int(sizeof(int16_t))),
                              Platform::AUDIO_SAMPLE_RATE);
            AL().alSourceQueueBuffers(m_source, 1, &buffer);
            ++m_queued;
            queued = true;
        }
        if (end) {
            // Rewinding happens for looping and non-looping sounds alike; a looping one simply
            // continues from the beginning with its next buffer.
            m_decoder->Rewind();
            if (!m_sound.IsLooping()) m_stopped = true;
        }
        return queued;
    }

    Sound& m_sound;
    std::unique_ptr<Platform::AudioDecoder> m_decoder;
    // Must stay declared before m_memory, whose size is computed from it. Spatial sounds are mono
    // because OpenAL positions only mono buffers.
    int m_channels;
    std::vector<int16_t> m_memory;
    ALuint m_source = 0;
    ALuint m_buffers[Sound::BUFFER_COUNT] = {};
    bool m_buffersMade = false;
    bool m_ready = false;
    bool m_playRequested = false;
    // Set by Stop and also when a non-looping sound has been decoded to its end, so buffers
    // already queued may still be heard.
    bool m_stopped = false;
    // Buffers attached to the source, played ones included until they are unqueued; from 0 to
    // BUFFER_COUNT.
    int m_queued = 0;
};

bool Sound::ms_initialized = false;

Sound::Sound() { m_lastSourceMatrix.MakeZero(); }

Sound::~Sound() {
    // The stream must go while this object is still whole, since it refers back to it.
    Stop();
    Streams().erase(this);
}

namespace {

// Each failure goes through NoAudio, which closes what was opened so far, so the service ends with
// both device and context or with neither.
bool OpenDevice() {
    AudioService& service = Service();
    if (!LoadOpenAL()) return NoAudio("OpenAL cannot be loaded!\n", 0);
    const char* name = service.namedDevice ? service.deviceName.c_str() : nullptr;
    if (service.loopback) {
        service.device = AL().alcLoopbackOpenDeviceSOFT(name);
    } else {
        if (!name) name = AL().alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        service.device = AL().alcOpenDevice(name);
    }
    if (!service.device) return NoAudio("OpenAL cannot open audio device!\n", 0);
    AL().alcGetError(service.device);
    const ALCint playback[] = {ALC_FREQUENCY, Platform::AUDIO_SAMPLE_RATE, 0};
    // A loopback device has no output of its own to take a format from, so the context must state
    // one: stereo 16-bit samples, as RenderLoopback delivers.
    const ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               Platform::AUDIO_SAMPLE_RATE,
                               0};
    service.context = AL().alcCreateContext(service.device, service.loopback ? loopback : playback);
    // A playback device that refuses the requested rate is tried again with its own defaults;
    // loopback cannot do without its stated format.
    if (!service.context && !service.loopback)
        service.context = AL().alcCreateContext(service.device, nullptr);
    if (!service.context)
        return NoAudio("OpenAL cannot create audio context! (error %d)\n",
                       AL().alcGetError(service.device));
    // The al functions act on the current context, so this must precede the error checks and
    // listener calls below.
    AL().alcMakeContextCurrent(service.context);
    if (const ALenum error = AL().alGetError(); error != AL_NO_ERROR)
        return NoAudio("OpenAL context initialization error %d\n", error);
    AL().alListenerf(AL_GAIN, 1.0f);
    if (const ALenum error = AL().alGetError(); error != AL_NO_ERROR)
        return NoAudio("OpenAL listener initialization error %d\n", error);
    ALCint major = 0, minor = 0;
    AL().alcGetIntegerv(service.device, ALC_MAJOR_VERSION, 1, &major);
    AL().alcGetIntegerv(service.device, ALC_MINOR_VERSION, 1, &minor);
    const char* device = AL().alcGetString(service.device, ALC_DEVICE_SPECIFIER);
    const char* renderer = AL().alGetString(AL_RENDERER);
    const char* vendor = AL().alGetString(AL_VENDOR);
    System::LogFunction("OpenAL Version: %d.%d\n", major, minor);
    System::LogFunction("\tDevice: %s\n", device ? device : "");
    System::LogFunction("\tRenderer: %s\n", renderer ? renderer : "");
    System::LogFunction("\tVendor: %s\n", vendor ? vendor : "");
    System::LogFunction("Audio devices = %u\n", 1u);
    return true;
}

}  // namespace

// Only marks the service as started, so it cannot fail; whether there is an output shows at the
// first OpenedAudio.
bool Sound::Initialize(ServiceError*) {
    if (ms_initialized) return true;
    ms_initialized = true;
    Service().opened = false;
    return true;
}

void Sound::Terminate() {
    if (!ms_initialized) return;
    // Streams stay; their OpenAL names die with the context and are not used again.
    CloseDevice();
    AudioService& service = Service();
    service.opened = false;
    service.updated = false;
    service.listenerCamera = nullptr;
    service.listenerSpatial = nullptr;
    // Makes sure the listener is sent afresh to the next context. The loopback choice and device
    // name survive for a later start.
    service.lastListener.MakeZero();
    ms_initialized = false;
}

bool Sound::HasAudio() { return OpenedAudio(); }

// Read when the device opens, so this and SetDeviceName must be called before the first sound or
// HasAudio.
void Sound::UseLoopbackDevice(bool loopback) { Service().loopback = loopback; }

void Sound::SetDeviceName(const char* name) {
    Service().namedDevice = name != nullptr;
    Service().deviceName = name ? name : "";
}

// The caller's block must hold two samples per frame: 480 frames fill 960 values.
bool Sound::RenderLoopback(int16_t* samples, int frameCount) {
    if (!OpenedAudio() || !Service().loopback || frameCount < 0) return false;
    AL().alcRenderSamplesSOFT(Service().device, samples, frameCount);
    return true;
}

const char* const Sound::SUPPORTED_EXTENSIONS[11] = {
    ".wav", ".wave", ".aiff", ".aifc", ".au", ".mu", ".snd", ".mp3", ".m4a", ".m4au", ".aac"};

int Sound::RegisterClass(lua_State* state) {
    // Object classes live in the system's script machines; a bare Lua state gets none.
    VirtualMachine* machine = VirtualMachine::FromState(state);
    if (!machine) return 1;
    return SCRIPT_CLASS.RegisterClass(machine) ? 1 : 0;
}

void Sound::SetListener(Camera* camera) {
    Service().listenerCamera = camera;
    ApplyListener();
}

void Sound::SetListener(Spatial* spatial) {
    Service().listenerSpatial = spatial;
    ApplyListener();
}

void Sound::ApplyListener() {
    AudioService& service = Service();
    // Does not open the device: a listener set earlier is merely kept, and is not recorded as
    // sent, until a call finds the device open.
    if (!Audio() || (!service.listenerSpatial && !service.listenerCamera)) return;
    Matrix4f matrix;
    Vector3f position, forward, up;
    if (Spatial* spatial = service.listenerSpatial) {
        spatial->World.GetHomogeneous(matrix);
        position = spatial->World.GetTranslate();
        // OpenAL's listener looks along its negative z axis. An unrotated spatial thus gives
        // forward (0, 0, -1) and up (0, 1, 0).
        forward = -spatial->World.GetRotate().GetColumn(2);
        up = spatial->World.GetRotate().GetColumn(1);
    } else {
        Camera* camera = service.listenerCamera;
        matrix = camera->GetViewMatrix();
        position = camera->GetLocation();
        forward = -camera->GetDVector();
        up = camera->GetUVector();
    }
    if (matrix == service.lastListener) return;
    service.lastListener = matrix;
    const ALfloat orientation[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    AL().alListener3f(AL_POSITION, position[0], position[1], position[2]);
    AL().alListenerfv(AL_ORIENTATION, orientation);
}

void Sound::SetListenerGain(float gain) {
    // Negative gains are ignored and larger ones capped, so 1.5 becomes 1.
    if (OpenedAudio() && gain >= 0.0f) AL().alListenerf(AL_GAIN, std::min(gain, 1.0f));
}

float Sound::GetListenerGain() {
    ALfloat gain = 0.0f;
    if (OpenedAudio()) AL().alGetListenerf(AL_GAIN, &gain);
    return gain;
}

Sound* Sound::CreateFromFile(const std::string& path, bool loop, bool spatial) {
    std::string name, folder;
    System::ParsePath(path, name, folder);
    // Must agree with the channel count SoundStream derives from IsSpatial, or the decoded samples
    // would be read in the wrong layout.
    const int channels = spatial ? 1 : 2;
    int error = 0;
    std::unique_ptr<Platform::AudioDecoder> decoder;
    if (!System::IsArchivePath(path)) {
        decoder = Platform::OpenAudioFile(path, channels, error);
    } else if (std::vector<unsigned char> bytes; MovieIO::LoadArchiveMember(path, bytes, error)) {
        decoder = Platform::OpenAudioMemory(std::move(bytes), name, channels, error);
    }
    if (!decoder) {
        System::LogFunction("Cannot create sound from %s: error %ld\n", path.c_str(), long(error));
        return nullptr;
    }
    // Done only once the decoder exists, so an unreadable file does not load the audio back end.
    // The answer is ignored: the sound is created even without an output.
    OpenedAudio();
    auto* sound = new Sound;
    sound->SetName(name);
    sound->m_loop = loop;
    // Has to be set before the stream is made, because its constructor reads IsSpatial. The caller
    // receives the new object, while the map keeps the stream.
    sound->m_spatial = spatial;
    Streams()[sound] = std::make_unique<SoundStream>(*sound, std::move(decoder));
    return sound;
}

void Sound::UpdateAll() {
    if (Streams().empty()) return;
    AudioService& service = Service();
    const uint64_t now = Platform::GetTimerMilliseconds64();
    // Calls closer together than UPDATE_SPACING_MS do nothing, so calling this every frame stays
    // cheap.
    if (service.updated && now - service.lastUpdate < UPDATE_SPACING_MS) return;
    service.lastUpdate = now;
    service.updated = true;
    for (auto& entry : Streams()) entry.second->Update();
}

void Sound::HaltAllSources() {
    // Marks only the sounds that exist now. Their sources are not paused: they play out what is
    // queued, and Update skips them until ResumeAllSources.
    for (auto& entry : Streams()) entry.first->m_halted = true;
}

void Sound::ResumeAllSources() {
    for (auto& entry : Streams()) entry.first->m_halted = false;
}

// Null for a Sound that CreateFromFile did not make; Play and Stop then do nothing. The cast only
// serves the lookup by key.
SoundStream* Sound::Stream() const {
    const auto found = Streams().find(const_cast<Sound*>(this));
    return found == Streams().end() ? nullptr : found->second.get();
}

void Sound::Play() {
    if (SoundStream* stream = Stream()) stream->Play();
}

void Sound::Stop() {
    if (SoundStream* stream = Stream()) stream->Stop();
}

bool Sound::IsPlaying() const {
    const SoundStream* stream = Stream();
    return stream && stream->IsReady() && !stream->IsStopped();
}

void Sound::SetSourceValue(int parameter, float value, float& pending) {
    if (!Audio()) return;
    const SoundStream* stream = Stream();
    if (stream && stream->GetSource()) {
        AL().alSourcef(stream->GetSource(), ALenum(parameter), value);
    } else {
        // Kept in the sound's own field until StartRequested sends it. Without a device the value
        // is dropped earlier, not kept.
        pending = value;
    }
}

float Sound::GetSourceValue(int parameter, float pending) const {
    const SoundStream* stream = Stream();
    if (!Audio() || !stream || !stream->GetSource()) return pending;
    ALfloat value = 0.0f;
    AL().alGetSourcef(stream->GetSource(), ALenum(parameter), &value);
    return value;
}

void Sound::SetGain(float gain) {
    if (gain >= 0.0f) SetSourceValue(AL_GAIN, std::min(gain, 1.0f), m_pendingGain);
}

float Sound::GetGain() const { return GetSourceValue(AL_GAIN, m_pendingGain); }

void Sound::SetDistance(float distance) {
    // The comparisons also turn away NaN and infinity.
    if (distance >= 0.0f && distance < FLT_MAX)
        SetSourceValue(AL_REFERENCE_DISTANCE, distance, m_pendingDistance);
}

float Sound::GetDistance() const {
    return GetSourceValue(AL_REFERENCE_DISTANCE, m_pendingDistance);
}

std::unique_ptr<StringTree> Sound::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

// Registers the factory during static initialisation; the variable exists only to make that call
// happen.
[[maybe_unused]] static const bool g_soundRegistered = Sound::RegisterFactory();

}  // namespace QOR
