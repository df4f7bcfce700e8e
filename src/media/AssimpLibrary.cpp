#include "media/AssimpLibrary.h"

#include <mutex>

#include <assimp/Logger.hpp>

#include "media/AssimpIOStream.h"
#include "media/AssimpIOSystem.h"
#include "media/AssimpLogStream.h"
#include "platform/Modules.h"
#include "system/System.h"

namespace QOR {

namespace {

const AssimpLibrary* g_library = nullptr;
// Whether the media services run (the logger lives while they do), and whether the logger
// is made.
bool g_loggingWanted = false;
bool g_logging = false;

bool Exists(const char* name) { return AssimpIOSystem().Exists(name); }
Assimp::IOStream* Open(const char* name) { return AssimpIOSystem().Open(name); }
void Close(Assimp::IOStream* stream) { AssimpIOSystem().Close(stream); }
constexpr AssimpFiles FILES = {&Exists, &Open, &Close};

void StartLogger() {
    if (g_logging || !g_loggingWanted || !g_library) return;
    g_library->createLogger(new AssimpLogStream, Assimp::Logger::Warn | Assimp::Logger::Err);
    g_logging = true;
}

}  // namespace

const AssimpLibrary* LoadAssimpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto entry = reinterpret_cast<AssimpLibraryEntry>(
            Platform::FindModuleEntry(ASSIMP_LIBRARY_MODULE, ASSIMP_LIBRARY_ENTRY));
        // The module stays loaded: scenes and importers it made may live as long as the program.
        g_library = entry ? entry(&FILES) : nullptr;
        if (!g_library) {
            System::LogFunction("Assimp: Cannot load the module %s\n", ASSIMP_LIBRARY_MODULE);
            return;
        }
        StartLogger();
        System::LogFunction("Open Asset Import Library (assimp) version: %d.%d.%d\n",
                            int(g_library->versionMajor()), int(g_library->versionMinor()),
                            int(g_library->versionPatch()));
    });
    return g_library;
}

const AssimpLibrary* LoadedAssimpLibrary() { return g_library; }

void StartAssimpLogging() {
    g_loggingWanted = true;
    StartLogger();
}

void StopAssimpLogging() {
    g_loggingWanted = false;
    if (!g_logging) return;
    g_library->killLogger();
    g_logging = false;
}

}  // namespace QOR
