/*
 * Runs queued functions on both sides of the application's run and uses the live object count to
 * detect objects left over. Both lists are heap vectors behind raw pointers, so they can fill
 * during static initialisation. Initialize consumes the first list and then records the count;
 * Terminate compares against that count before its own functions run, and empties the in-use
 * table's storage last, once nothing here needs it for a report.
 */
#include "object/Main.h"

#include <vector>

#include "object/Archive.h"
#include "object/Object.h"
#include "system/System.h"

namespace QOR {

namespace {

// Created by the first Add call; constant-initialised, so static initialisers of any unit
// may add to them.
std::vector<Main::Function>* g_initializers = nullptr;
std::vector<Main::Function>* g_terminators = nullptr;
Main::CatalogHooks g_catalogHooks;

}  // namespace

int Main::ms_startCount = 0;

void Main::SetCatalogHooks(const CatalogHooks& hooks) { g_catalogHooks = hooks; }

void Main::AddInitializer(Function function) {
    if (!g_initializers) g_initializers = new std::vector<Function>;
    g_initializers->push_back(function);
}

void Main::AddTerminator(Function function) {
    if (!g_terminators) g_terminators = new std::vector<Function>;
    g_terminators->push_back(function);
}

std::string Main::GetReportPath() { return std::string(System::LogPrefix) + REPORT_NAME; }

void Main::Initialize() {
    if (Object::GetInUse()) {
        Object::PrintInUse(GetReportPath().c_str(),
                           "Objects were created before pre-main initialization");
    }
    if (g_catalogHooks.Create) g_catalogHooks.Create();

    // The list is read again after each call: an initializer may add another.
    if (g_initializers) {
        for (size_t i = 0; i < g_initializers->size(); ++i) {
            // The pointer is copied out before the call, because an initializer that adds another
            // can make the vector reallocate.
            const Function function = (*g_initializers)[i];
            if (function) function();
        }
        delete g_initializers;
        g_initializers = nullptr;
    }
    // Counted after the catalogs and initializers, so objects they leave alive belong to the
    // baseline: with 5 now, 7 at Terminate is a mismatch.
    ms_startCount = Object::GetInUseQuantity();
}

void Main::Terminate() {
    if (g_catalogHooks.DeleteUnreferenced) g_catalogHooks.DeleteUnreferenced();

    const std::string report = GetReportPath();
    const bool mismatch = Object::GetInUseQuantity() != ms_startCount;
    if (mismatch) {
        Object::PrintInUse(report.c_str(),
                           "Not all objects were deleted before post-main termination");
    }

    // Only the terminators present now run; one added meanwhile is dropped with the list.
    if (g_terminators) {
        std::vector<Function>* terminators = g_terminators;
        // Detached first, so AddTerminator called by a terminator starts a new list and leaves the
        // one being walked unchanged.
        g_terminators = nullptr;
        const size_t count = terminators->size();
        for (size_t i = 0; i < count; ++i) {
            const Function function = (*terminators)[i];
            if (function) function();
        }
        delete terminators;
        delete g_terminators;
        g_terminators = nullptr;
    }

    if (g_catalogHooks.Delete) g_catalogHooks.Delete();
    Archive::ReleaseAll();

    if (!mismatch) {
        // With the catalogs gone the expected count is zero, not ms_startCount.
        if (Object::GetInUse() && Object::GetInUseQuantity() != 0) {
            Object::PrintInUse(report.c_str(), "Objects were deleted after post-main termination");
            System::LogFunction("*** Object count is not correct!!!\n");
        }
    } else {
        System::LogFunction("*** Object count is not correct!!!\n");
    }
    Object::DeleteInUse();
}

}  // namespace QOR
