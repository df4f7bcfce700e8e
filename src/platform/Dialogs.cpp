/*
 * Each dialog function first records its request in g_last under g_mutex, then decides whether to
 * go on screen. When interactive mode is off or DISPLAY is unset or empty, it returns at once, the
 * asking functions with the answer set beforehand. Otherwise it goes to the GTK module, loaded at
 * first use by Desktop(); without that module, message and question boxes fall back to SDL, while
 * the file and colour dialogs report a cancel. The setters, the recorded state and the canned
 * answers share the one mutex, which is released before a dialog is shown.
 */
#include "platform/Dialogs.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <mutex>

#include "platform/DesktopDialogs.h"
#include "platform/Modules.h"
#include "platform/QuitRequest.h"

namespace QOR::Platform {

namespace {

// Guards the variables below. It is not recursive, so code that holds it must not call
// Interactive(), ForegroundWindow() or another function that locks it.
std::mutex g_mutex;
std::string g_openAnswer;
std::string g_saveAnswer;
bool g_colorChosen = false;
uint32_t g_colorAnswer = 0;
QuestionAnswer g_questionAnswer = QuestionAnswer::NotShown;
DialogRecord g_last;
bool g_interactive = false;
uint64_t g_messageCount = 0;
std::function<unsigned long()> g_foregroundFinder;
std::function<void()> g_messageBoxPreparer;

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

bool Interactive() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_interactive && HasDisplay();
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ---- The desktop dialogs' module ------------------------------------------------------------

unsigned long ForegroundWindow() {
    // The finder is copied out and called after the lock is released, so it may itself use
    // functions here that take g_mutex.
    std::function<unsigned long()> finder;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        finder = g_foregroundFinder;
    }
    return finder ? finder() : 0;
}

// The dialogs' module, loaded at the first dialog shown on screen; null when it cannot be
// loaded or GTK cannot start (message boxes then come from the window system library).
const DesktopDialogs* Desktop() {
    static std::once_flag once;
    static const DesktopDialogs* dialogs = nullptr;
    // Runs once for the process, so a failed load or start is remembered and not tried again. HOST
    // is static because the module receives its address and may use it after this call; through it
    // the module reaches the quit request, the filter matching and the foreground window.
    std::call_once(once, [] {
        static const DialogHost HOST = {&IsQuitRequested, &MatchesFilterPattern, &ForegroundWindow};
        auto entry = reinterpret_cast<DesktopDialogsEntry>(
            FindModuleEntry(DESKTOP_DIALOGS_MODULE, DESKTOP_DIALOGS_ENTRY));
        const DesktopDialogs* loaded = entry ? entry(&HOST) : nullptr;
        dialogs = loaded && loaded->start() ? loaded : nullptr;
    });
    return dialogs;
}

}  // namespace

void SetInteractive(bool interactive) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_interactive = interactive;
}

bool IsInteractive() { return Interactive(); }

void SetForegroundWindowFinder(std::function<unsigned long()> finder) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_foregroundFinder = std::move(finder);
}

void SetMessageBoxPreparer(std::function<void()> preparer) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_messageBoxPreparer = std::move(preparer);
}

bool MatchesFilterPattern(const std::string& pattern, const std::string& fileName) {
    if (pattern == "*" || pattern == "*.*") return true;
    // '*' matches any run of characters, '?' one character; letters ignore case.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    // Only the latest '*' is remembered; on a mismatch it takes one more character and matching
    // resumes behind it. With "*.obj" and "a.b.obj", the first '.' matches but 'b' differs from
    // 'o', so the star grows from "a" to "a." and then to "a.b", after which ".obj" matches to the
    // end.
    while (n < fileName.size()) {
        // The star is tested before the literal comparison, so a '*' in the pattern stays a
        // wildcard even where the file name has a '*' too.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Lower(pattern[p]) == Lower(fileName[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left over match nothing, so "a*" passes "a"; other leftover pattern characters mean
    // the name was too short.
    return p == pattern.size();
}

void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_last = DialogRecord{kind == MessageKind::Error ? "error" : "message", caption, text, {}};
        ++g_messageCount;
    }
    // The message is recorded and counted before this test, so GetMessageCount covers boxes that
    // stay off screen. The lock above has to be gone by now, since Interactive() takes it again.
    if (!Interactive()) return;
    std::function<void()> preparer;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        preparer = g_messageBoxPreparer;
    }
    // Called without the lock, because painting may run program code that comes back to this
    // module.
    if (preparer) preparer();
    const DesktopDialogs* desktop = Desktop();
    if (!desktop) {
        const Uint32 flags =
            kind == MessageKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
        return;
    }
    desktop->messageBox(kind, caption, text);
}

uint64_t GetMessageCount() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_messageCount;
}

QuestionAnswer AskYesNoCancel(const std::string& caption, const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_last = DialogRecord{"question", caption, text, {}};
        // Tests the mode directly instead of through Interactive(), which would lock g_mutex a
        // second time on this thread. The set answer is not used up: it serves later questions
        // until it is replaced.
        if (!g_interactive || !HasDisplay()) return g_questionAnswer;
    }
    if (IsQuitRequested()) return QuestionAnswer::NotShown;
    if (const DesktopDialogs* desktop = Desktop()) return desktop->questionBox(caption, text);
    // The button ids are the QuestionAnswer values themselves, so the pressed id converts straight
    // back to an answer.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(QuestionAnswer::Yes), "Yes"},
        {0, int(QuestionAnswer::No), "No"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(QuestionAnswer::Cancel), "Cancel"}};
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_WARNING,
                                    nullptr,
                                    caption.c_str(),
                                    text.c_str(),
                                    int(sizeof buttons / sizeof buttons[0]),
                                    buttons,
                                    nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return QuestionAnswer::NotShown;
    // A box closed without a button is cancelled.
    return pressed < 0 ? QuestionAnswer::Cancel : QuestionAnswer(pressed);
}

std::string ShowOpenFileDialog(const std::string& title, const std::vector<FileFilter>& filters) {
    const std::string shown = title.empty() ? "Open" : title;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_last = DialogRecord{"open", shown, std::string(), filters};
        if (!g_interactive || !HasDisplay()) return g_openAnswer;
    }
    const DesktopDialogs* desktop = Desktop();
    // Without the module the result is the empty string, which callers read as a cancel.
    return desktop ? desktop->fileChooser(true, shown, filters, std::string()) : std::string();
}

std::string ShowSaveFileDialog(const std::string& title, const std::string& defaultName) {
    const std::string shown = title.empty() ? "Save As" : title;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_last = DialogRecord{"save", shown, defaultName, {}};
        if (!g_interactive || !HasDisplay()) return g_saveAnswer;
    }
    const DesktopDialogs* desktop = Desktop();
    return desktop ? desktop->fileChooser(false, shown, {}, defaultName) : std::string();
}

bool ShowColorDialog(uint32_t& rgb) {
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // The record holds the initial colour as a decimal number: pure red, with red in the low
        // byte, is "255".
        g_last = DialogRecord{"color", "Color", std::to_string(rgb), {}};
        if (!g_interactive || !HasDisplay()) {
            // A cancelled chooser leaves the caller's colour untouched.
            if (g_colorChosen) rgb = g_colorAnswer;
            return g_colorChosen;
        }
    }
    const DesktopDialogs* desktop = Desktop();
    return desktop && desktop->colorChooser(rgb);
}

void SetOpenFileAnswer(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_openAnswer = path;
}

void SetSaveFileAnswer(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_saveAnswer = path;
}

void SetColorAnswer(bool chosen, uint32_t rgb) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_colorChosen = chosen;
    g_colorAnswer = rgb;
}

void SetQuestionAnswer(QuestionAnswer answer) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_questionAnswer = answer;
}

DialogRecord GetLastDialog() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_last;
}

}  // namespace QOR::Platform
