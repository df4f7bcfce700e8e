#include "media/AssimpLibrary.h"

#include <atomic>
#include <mutex>

#include <assimp/Logger.hpp>

#include "media/AssimpIOStream.h"
#include "media/AssimpIOSystem.h"
#include "media/AssimpLogStream.h"
#include "platform/Modules.h"
#include "system/System.h"

namespace QOR {

namespace {

// The module may be loaded on a thread that reads ahead of the program (AssimpReadAhead)
// while the main thread starts the media services.
std::atomic<const AssimpLibrary*> g_library{nullptr};
// Whether the media services run (the logger lives while they do), and whether the logger
// is made; under g_loggingMutex.
std::mutex g_loggingMutex;
bool g_loggingWanted = false;
bool g_logging = false;

bool Exists(const char* name) { return AssimpIOSystem().Exists(name); }
Assimp::IOStream* Open(const char* name) { return AssimpIOSystem().Open(name); }
void Close(Assimp::IOStream* stream) { AssimpIOSystem().Close(stream); }
constexpr AssimpFiles FILES = {&Exists, &Open, &Close};

void StartLogger() {
    const AssimpLibrary* library = g_library.load();
    if (g_logging || !g_loggingWanted || !library) return;
    library->createLogger(new AssimpLogStream, Assimp::Logger::Warn | Assimp::Logger::Err);
    g_logging = true;
}

}  // namespace

const AssimpLibrary* LoadAssimpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto entry = reinterpret_cast<AssimpLibraryEntry>(
            Platform::FindModuleEntry(ASSIMP_LIBRARY_MODULE, ASSIMP_LIBRARY_ENTRY));
        // The module stays loaded: scenes and importers it made may live as long as the program.
        const AssimpLibrary* library = entry ? entry(&FILES) : nullptr;
        if (!library) {
            System::LogFunction("Assimp: Cannot load the module %s\n", ASSIMP_LIBRARY_MODULE);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(g_loggingMutex);
            g_library.store(library);
            StartLogger();
        }
        System::LogFunction("Open Asset Import Library (assimp) version: %d.%d.%d\n",
                            int(library->versionMajor()), int(library->versionMinor()),
                            int(library->versionPatch()));
    });
    return g_library.load();
}

const AssimpLibrary* LoadedAssimpLibrary() { return g_library.load(); }

void StartAssimpLogging() {
    std::lock_guard<std::mutex> guard(g_loggingMutex);
    g_loggingWanted = true;
    StartLogger();
}

void StopAssimpLogging() {
    std::lock_guard<std::mutex> guard(g_loggingMutex);
    g_loggingWanted = false;
    if (!g_logging) return;
    g_library.load()->killLogger();
    g_logging = false;
}

}  // namespace QOR
