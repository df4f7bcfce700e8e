#include "platform/Dialogs.h"

#include <mutex>

namespace QOR::Platform {

namespace {

std::mutex g_mutex;
std::string g_openAnswer;
std::string g_saveAnswer;
DialogRecord g_last;

}  // namespace

void ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_last = DialogRecord{kind == MessageKind::Error ? "error" : "message", caption, text, {}};
}

std::string ShowOpenFileDialog(const std::string& title, const std::vector<FileFilter>& filters) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_last = DialogRecord{"open", title.empty() ? "Open" : title, std::string(), filters};
    return g_openAnswer;
}

std::string ShowSaveFileDialog(const std::string& title, const std::string& defaultName) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_last = DialogRecord{"save", title.empty() ? "Save As" : title, defaultName, {}};
    return g_saveAnswer;
}

void SetOpenFileAnswer(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_openAnswer = path;
}

void SetSaveFileAnswer(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_saveAnswer = path;
}

DialogRecord GetLastDialog() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_last;
}

}  // namespace QOR::Platform
