// Message boxes and the open and save file dialogs. In this build they are non-interactive:
// each records what it would show and answers with what was set beforehand (a file dialog
// without a set answer is cancelled), so nothing blocks in tests or batch runs.
#pragma once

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
    std::string kind;  // "message", "error", "open" or "save"
    std::string title;
    std::string text;  // message text, or the default file name of a save dialog
    std::vector<FileFilter> filters;
};

void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text);

// Returns the chosen path, or the empty string when cancelled. An empty title stands for
// the dialog's default title ("Open", "Save As").
std::string ShowOpenFileDialog(const std::string& title, const std::vector<FileFilter>& filters);
std::string ShowSaveFileDialog(const std::string& title, const std::string& defaultName);

// Answers of the following dialogs; the empty string cancels.
void SetOpenFileAnswer(const std::string& path);
void SetSaveFileAnswer(const std::string& path);

DialogRecord GetLastDialog();

}  // namespace QOR::Platform
