// MediaManager: starts and stops the process-wide media services (scene I/O, movies, images,
// sound), registers their script classes, and owns the preference table: the typed settings
// (booleans, numbers, strings) that every importer, exporter and window reads by name.
//
// The preferences live as Lua values in the table "__prefs" of the QOR namespace table of
// the application's script machine, so the configuration script sets them and the viewer
// writes them back as script text (FormatPrefs). The machine that registers its classes
// while RegisteringApplicationMachine is raised becomes the holder; it is tested on every
// access, so once it is destroyed every read answers the default of its type and every write
// is refused. The readers repair what they find: an entry of another type is replaced by the
// default of the type asked for.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/MediaSingleton.h"
#include "media/ServiceError.h"
#include "ui/MediaHooks.h"

struct lua_State;

namespace QOR {

class ImageIO;
class MovieIO;
class SceneIO;
class VirtualMachine;

class MediaManager : public MediaSingleton<MediaManager> {
public:
    static constexpr const char* SERVICE_NAME = "MediaManager";
    // The key of the preference table in the QOR table.
    static constexpr const char* PREFS_KEY = "__prefs";

    // One media service as the manager starts and stops it, in start order. The name makes
    // the fatal report when its start fails ("MediaManager cannot initialize <name> I/O!\n"
    // followed by the service's report). The start and stop functions are the services' own;
    // a test may put others in their place. A start that fails fills the error it is given.
    struct Service {
        const char* name;
        int errorCode;
        bool (*initialize)(ServiceError* error);
        void (*terminate)();
    };
    static constexpr int SERVICE_COUNT = 4;
    static Service Services[SERVICE_COUNT];

    // Raised by the application around the creation of its own script machine (the flag is
    // the application's, see MediaHooks).
    static inline bool& RegisteringApplicationMachine = MediaHooks::RegisteringApplicationMachine;

    // Starts the services in order, stopping at the first failure, whose report is shown
    // unless the service has shown its own; true when all started and the singletons exist.
    static bool Initialize();
    // Stops the services in reverse order and deletes the singleton.
    static void Terminate();

    static SceneIO* GetSceneIO();
    static MovieIO* GetMovieIO();
    static ImageIO* GetImageIO();

    // The record of a failure of a media service (its code and its text, formatted into at
    // most 2047 characters), for the service to answer; the text is logged.
    static ServiceError ReportError(int code, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    // The script-class loader of every machine the application builds: Sound, ImageIO,
    // MovieIO, SceneIO and MediaManager. During the application machine's creation it also
    // makes that machine the preference holder and registers the preference defaults.
    static int RegisterScriptClasses(lua_State* state);
    // The script class QOR.MediaManager; 1 on success.
    static int RegisterClass(lua_State* state);

    // The machine that holds the preferences while it lives, or null.
    static VirtualMachine* GetApplicationMachine();

    // Pushes the preference table of the application machine (made when missing) and answers
    // its stack index, or 0 with nothing pushed. top receives the stack height before the
    // call. The caller sets the stack back to that height.
    static int PushPrefs(int* top = nullptr);

    static bool GetBoolPref(const char* name);
    static double GetNumberPref(const char* name);
    static std::string GetStringPref(const char* name);
    // The boolean entries of several names at the cost of about one read: 1 or 0 for an
    // entry that is a boolean, -1 for any other (GetBoolPref then answers it and repairs the
    // entry). Stores nothing.
    static void PeekBoolPrefs(const char* const* names, int8_t* values, size_t count);
    // Store the value under the name, replacing any entry; false only without an application
    // machine.
    static bool SetBoolPref(const char* name, bool value);
    static bool SetNumberPref(const char* name, double value);
    static bool SetStringPref(const char* name, const std::string& value);

    // Copies the entries of the table at index of a state into the preferences: booleans,
    // numbers (and numeric texts) and texts; anything else is skipped. Then sets the
    // renderer's legacy mipmap switch from LEGACY_MIPMAPS. Nothing without an application
    // machine.
    static void LoadPrefs(lua_State* state, int index);
    // The preferences as the fields of a Lua table constructor, one "\tNAME = value," line per
    // entry in ascending key order, without the final newline; every value reads back as it
    // was. Empty without an application machine.
    static std::string FormatPrefs();
    // The text as a Lua string literal in double quotes that reads back byte for byte.
    static std::string QuoteLiteral(const std::string& text);

private:
    friend class MediaSingleton<MediaManager>;
    MediaManager() = default;

    static VirtualMachine* ms_applicationMachine;
};

}  // namespace QOR
