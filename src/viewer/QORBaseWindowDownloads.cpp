// QORBaseWindow's script-driven downloads: the records and timers of the running downloads,
// the routing of a download tick to its pump, and the package link of a web page.
#include <cstring>
#include <string_view>

#include "math/script/ScriptBinding.h"
#include "media/SceneIO.h"
#include "object/QualifiedName.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "ui/TimerService.h"
#include "viewer/DownloadRecord.h"
#include "viewer/QORBaseWindow.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* PACKAGE_EXTENSION = ".qorz";

// Both quote characters count as delimiters so that a link inside an HTML attribute is cut out
// without its quotes.
bool IsLinkDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0' ||
           c == '"' || c == '\'';
}

}  // namespace

uint32_t QORBaseWindow::AddDownload(const std::string& target) {
    // The timer comes first because its id is the key of the record. An id of 0 means no timer,
    // and returning then keeps the map free of records that no tick could reach.
    const uint32_t timerId = TimerService::AddTimer(this, DOWNLOAD_INTERVAL);
    if (timerId == 0) return 0;
    m_downloads[timerId] = std::make_unique<DownloadRecord>(target);
    return timerId;
}

// The map keeps ownership. The pointer is dead once RemoveDownload or StopDownloads has run for
// that id.
DownloadRecord* QORBaseWindow::FindDownload(uint32_t timerId) const {
    const auto found = m_downloads.find(timerId);
    return found == m_downloads.end() ? nullptr : found->second.get();
}

bool QORBaseWindow::KillDownloadTimer(uint32_t timerId) {
    return TimerService::KillTimer(this, timerId);
}

bool QORBaseWindow::RemoveDownload(uint32_t timerId) { return m_downloads.erase(timerId) != 0; }

void QORBaseWindow::StopDownloads() {
    for (auto& [timerId, record] : m_downloads) {
        uint32_t id = timerId;
        TimerService::KillTimer(this, id);
    }
    // The map is emptied after the loop because erasing entries inside it would invalidate the
    // iterator in use.
    m_downloads.clear();
}

// The record only tells that the timer is a download's and what its target is. The pump itself is
// found in the script table "__downloads" under that target.
void QORBaseWindow::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    const DownloadRecord* record = FindDownload(timerId);
    if (!record) {
        RenderWindow::OnTimerEvent(elapsedMilliseconds, timerId);
        return;
    }
    if (!VirtualMachine::IsValid(m_machine)) return;
    lua_State* L = m_machine->GetState();
    // The pump may end the download and so free the record: keep what the log lines need.
    const std::string target = record->GetTarget();
    // Each branch below leaves a different number of values on the stack, so the height is kept
    // here and restored once at the end.
    const int top = lua_gettop(L);
    const int namespaceTable = GetNamespaceTable(L);
    lua_getfield(L, namespaceTable, "__downloads");
    if (!lua_istable(L, -1)) {
        System::LogFunction("%s timer %x for %s cannot find downloads!\n",
                            GetQualifiedName(QN_LOG).c_str(), timerId, target.c_str());
    } else {
        lua_getfield(L, -1, target.c_str());
        if (!lua_istable(L, -1)) {
            System::LogFunction("%s timer %x for %s cannot be found!\n",
                                GetQualifiedName(QN_LOG).c_str(), timerId, target.c_str());
        } else {
            const int download = lua_gettop(L);
            lua_getfield(L, download, "pump");
            if (!lua_isfunction(L, -1)) {
                System::LogFunction("%s timer %x for %s cannot find pump!\n",
                                    GetQualifiedName(QN_LOG).c_str(), timerId, target.c_str());
            } else {
                lua_pushvalue(L, download);
                // The protected call turns a script error into a log line. The timer is not killed
                // here, so a pump that keeps failing logs again at its next tick.
                if (lua_pcall(L, 1, 2, 0) != 0) {
                    const char* error = lua_tostring(L, -1);
                    System::LogFunction("%s timer %x for %s pump error: %s!\n",
                                        GetQualifiedName(QN_LOG).c_str(), timerId, target.c_str(),
                                        error ? error : "(error object is not a string)");
                }
            }
        }
    }
    // The pump is arbitrary script code, so the machine is checked again before its stack is
    // touched.
    if (VirtualMachine::IsValid(m_machine)) lua_settop(m_machine->GetState(), top);
}

std::string QORBaseWindow::ExtractPackageLink(const char* text, size_t length) {
    if (!text) return std::string();
    // The length bounds the search for a NUL, so the buffer needs no terminator.
    const size_t end = strnlen(text, length);
    const std::string_view page(text, end);
    const size_t found = page.find(PACKAGE_EXTENSION);
    if (found == std::string_view::npos) return std::string();
    size_t last = found;
    while (last < end && !IsLinkDelimiter(page[last])) ++last;
    // Looking at the character before first stops the walk on the link's own first character. In
    // <a href="p/x.qorz?v=1"> the extension is found at 12, last stops at the quote at 21 and
    // first at 9, which gives p/x.qorz?v=1.
    size_t first = found;
    while (first > 0 && !IsLinkDelimiter(page[first - 1])) --first;
    return std::string(page.substr(first, last - first));
}

std::string QORBaseWindow::FindPackageLink(const std::string& address) {
    std::string base;
    std::string extension;
    System::ParseExtension(address, base, extension, false);
    if (!extension.empty()) return std::string();
    char* buffer = nullptr;
    uint32_t length = 0;
    // Progress is resumed before the result is tested, so a failed read cannot leave it suspended.
    SceneIO::SuspendProgress(true);
    const bool loaded = System::LoadFile(address, buffer, length);
    SceneIO::ResumeProgress();
    if (!loaded || !buffer) return std::string();
    std::string link = ExtractPackageLink(buffer, length);
    delete[] buffer;
    return link;
}

}  // namespace QOR
