// The table of the desktop dialogs, which live in a module of their own: the toolkit library
// and the drawing, text and accessibility libraries behind it are many, and a start that
// shows no dialog should not load them. The module is loaded at the first dialog or message
// box shown on screen (platform/Dialogs.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace QOR::Platform {

struct DesktopDialogs {
    // Starts the toolkit once; false when it cannot start (no dialog can be shown then).
    bool (*start)();
    void (*messageBox)(MessageKind kind, const std::string& caption, const std::string& text);
    QuestionAnswer (*questionBox)(const std::string& caption, const std::string& text);
    // The chosen path, empty when cancelled.
    std::string (*fileChooser)(bool open, const std::string& title,
                               const std::vector<FileFilter>& filters, const std::string& name);
    bool (*colorChooser)(uint32_t& rgb);
};

// What the module asks of the program.
struct DialogHost {
    bool (*isQuitRequested)();
    bool (*matchesFilterPattern)(const std::string& pattern, const std::string& fileName);
    // The program's foreground window (an X window id), 0 when none.
    unsigned long (*foregroundWindow)();
};

// The module's one exported function: its table, or null for an incomplete host.
using DesktopDialogsEntry = const DesktopDialogs* (*)(const DialogHost* host);
constexpr const char* DESKTOP_DIALOGS_ENTRY = "qor_desktop_dialogs";
constexpr const char* DESKTOP_DIALOGS_MODULE = "qor_desktop_dialogs.so";

}  // namespace QOR::Platform
