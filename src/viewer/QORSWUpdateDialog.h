// QORSWUpdateDialog: the small window that offers a newer program version: one sentence
// and the buttons "Download" (the program's download page in the web browser), "Version
// History" (the version history page) and "Later" (closes). A base window without a script
// machine of its own; it keeps its geometry script, written when it closes.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/QORBaseWindow.h"

namespace QOR {

class QORSWUpdateDialog : public QORBaseWindow {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    static constexpr int32_t CMD_OK = 1;
    static constexpr int32_t CMD_CANCEL = 2;
    // This window's own meaning of the number (a window size on the viewer window).
    static constexpr int32_t CMD_VERSION_HISTORY = 0xAA1F;

    QORSWUpdateDialog(const std::string& title, const Rectangle& rect, Window* owner,
                      const std::string& version, int32_t type);
    ~QORSWUpdateDialog() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    bool OnInitialize() override;
    // Escape (no modifier) posts CMD_CANCEL.
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnCommand(int32_t commandId) override;

    // "A new <application> version (<version>) is available! Upgrade now?"
    static std::string FormatMessage(const std::string& application, const std::string& version);
    // The download page of the application below the web server, and the history page.
    static std::string GetDownloadAddress(const std::string& application);
    static std::string GetHistoryAddress();

    const std::string& GetNewVersion() const { return m_newVersion; }
    Window* GetOwner() const { return m_owner; }

private:
    // The message over "Version History" (left third) and "Later" and "Download".
    bool BuildLayout();
    // Opens the address in the web browser and closes the window when that worked.
    bool OpenPage(const std::string& address);

    Window* m_owner;  // not owned
    std::string m_newVersion;
};

}  // namespace QOR
