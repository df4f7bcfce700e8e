// Message boxes, the open and save file dialogs and the colour chooser. They start
// non-interactive: each records what it would show and answers with what was set
// beforehand (a file dialog without a set answer is cancelled, the colour chooser too), so
// nothing blocks in tests or batch runs. The program turns the interactive mode on when it
// has a display: message boxes are then shown as windows of the window system, the file
// dialogs and the colour chooser as GTK 3 dialogs, transient for the foreground window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace QOR::Platform {

enum class MessageKind {
    Information,
    Error
};

struct FileFilter {
    std::string name;     // "All Files", "QORS Files"
    std::string pattern;  // "*.*", "*.qors"
};

// What the last dialog or message box would have shown.
struct DialogRecord {
    std::string kind;  // "message", "error", "question", "open", "save" or "color"
    std::string title;
    std::string text;  // message text, or the default file name of a save dialog
    std::vector<FileFilter> filters;
};

// Off at start; turning it on takes effect only where a display exists ($DISPLAY set).
void SetInteractive(bool interactive);
bool IsInteractive();
// The X window id of the program's foreground window (0 for none), for the dialogs' owner.
void SetForegroundWindowFinder(std::function<unsigned long()> finder);

// Called on the showing thread just before a message box comes on screen (never when not
// interactive), so that the program can paint what the box will stand over.
void SetMessageBoxPreparer(std::function<void()> preparer);

// Whether a file name passes a filter pattern ("*.obj", "*.*", "*"): letters compare
// without regard to case, and "*.*" and "*" pass every name, names without an extension
// too.
bool MatchesFilterPattern(const std::string& pattern, const std::string& fileName);

// Shown boxes give way to a request to quit (platform/QuitRequest.h): an open one closes as if
// dismissed, and none opens while the request stands.
void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text);
// How many message boxes were asked for so far (shown or, when not interactive, recorded).
uint64_t GetMessageCount();

enum class QuestionAnswer {
    Yes,
    No,
    Cancel,
    NotShown  // the box could not be shown
};

// A warning box with the buttons Yes, No and Cancel (Enter answers Yes, Escape Cancel). Not
// interactive, it answers what SetQuestionAnswer set (NotShown until then); closed by a request
// to quit, or asked while one stands, it answers NotShown.
QuestionAnswer AskYesNoCancel(const std::string& caption, const std::string& text);

// Returns the chosen path, or the empty string when cancelled. An empty title stands for
// the dialog's default title ("Open", "Save As").
std::string ShowOpenFileDialog(const std::string& title, const std::vector<FileFilter>& filters);
std::string ShowSaveFileDialog(const std::string& title, const std::string& defaultName);

// The colour chooser: rgb carries red in the low byte, then green and blue; true (rgb
// replaced) when a colour was chosen.
bool ShowColorDialog(uint32_t& rgb);

// Answers of the following dialogs; the empty string cancels.
void SetOpenFileAnswer(const std::string& path);
void SetSaveFileAnswer(const std::string& path);
// chosen false cancels the colour chooser.
void SetColorAnswer(bool chosen, uint32_t rgb);
void SetQuestionAnswer(QuestionAnswer answer);

DialogRecord GetLastDialog();

}  // namespace QOR::Platform
