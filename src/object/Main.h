// Main: the process-wide start-up and shut-down lists. Static initialisation fills them
// before the program entry runs: every streamable class queues its factory initialiser, and
// Object also queues the terminator that deletes the factory registry. The application
// framework calls Initialize before its main loop and Terminate after it; Terminate checks
// that every engine object created during the run was deleted and reports the survivors to
// "AppLog.txt" in the log folder (System::LogPrefix).
//
// The resource catalogs that start-up creates and shut-down deletes live in the engine layer
// above this one; they reach Main through CatalogHooks, installed by the engine.
#pragma once

#include <string>

namespace QOR {

class Main {
public:
    using Function = void (*)();

    // Create: make the catalogs named "Main" and activate them. DeleteUnreferenced: delete
    // the catalogued images nobody references (before the object count is taken). Delete:
    // deactivate and delete the catalogs.
    struct CatalogHooks {
        Function Create = nullptr;
        Function DeleteUnreferenced = nullptr;
        Function Delete = nullptr;
    };
    static void SetCatalogHooks(const CatalogHooks& hooks);

    // Appends to the list, creating it when needed; duplicates are not filtered.
    static void AddInitializer(Function function);
    static void AddTerminator(Function function);

    // Reports objects made before it, creates the catalogs, runs the initializers (an
    // initializer added meanwhile runs too), deletes the list and records the live count.
    static void Initialize();
    // Deletes unreferenced catalog images, compares the live count with the start count,
    // runs the terminators present when it starts, deletes the catalogs and the archives,
    // reports survivors and deletes the in-use table.
    static void Terminate();

    static int GetStartCount() { return ms_startCount; }
    // The report file's path: the log folder followed by "AppLog.txt".
    static std::string GetReportPath();

    static constexpr const char* REPORT_NAME = "AppLog.txt";

private:
    Main() = delete;

    static int ms_startCount;
};

}  // namespace QOR
