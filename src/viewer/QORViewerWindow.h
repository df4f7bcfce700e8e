// QORViewerWindow: the viewer's window, a render window with the viewer's menu bar (File,
// View, Size, Anim and Help). A main viewer window is one whose root and user objects held no
// child when its menus were built: only it has the first part of the File menu, Quit and the
// Help menu.
#pragma once

#include <cstdint>
#include <string>

#include "ui/RenderWindow.h"
#include "viewer/ViewerCommandState.h"

namespace QOR {

class Menu;

class QORViewerWindow : public RenderWindow {
public:
    QORViewerWindow(const std::string& title, const Rectangle& rect, bool mainWindow);
    ~QORViewerWindow() override;

    // Starts the render window, then builds the menus.
    bool OnInitialize() override;
    // Writes the configuration script when the window is the last viewer window (a main
    // window, full form) or is not a main window (short form), then stops the render window.
    bool OnTerminate() override;
    // Refreshes the menu item of the command from the window's situation; false for an id
    // without a rule.
    bool UpdateCommand(int32_t commandId) override;
    // The viewer's names for its own ids, then the framework's.
    std::string GetCommandName(int32_t commandId) override;

    // Builds the five menus of the bar; false when a menu cannot be attached.
    bool BuildMenus();
    bool IsMainWindow() const { return m_mainWindow; }
    // The rectangle the configuration keeps: the current one, or the restore rectangle while
    // the window is maximised, in full screen or placed off the top or left of the screen.
    Rectangle GetConfigurationRect() const;
    // What the window shows now, as the menu rules read it.
    ViewerSituation GetSituation();

    Menu* GetFileMenu() const { return m_fileMenu; }
    Menu* GetOpenRecentMenu() const { return m_openRecentMenu; }
    Menu* GetViewMenu() const { return m_viewMenu; }
    Menu* GetSizeMenu() const { return m_sizeMenu; }
    Menu* GetAnimMenu() const { return m_animMenu; }
    Menu* GetHelpMenu() const { return m_helpMenu; }

private:
    // The menu of the window that holds the command's item, or null.
    Menu* FindMenuOf(int32_t commandId) const;

    static int ms_started;  // viewer windows started and not yet stopped

    bool m_mainWindow;
    bool m_started = false;
    Menu* m_fileMenu = nullptr;
    Menu* m_openRecentMenu = nullptr;
    Menu* m_viewMenu = nullptr;
    Menu* m_frameRateMenu = nullptr;
    Menu* m_antialiasMenu = nullptr;
    Menu* m_lightsMenu = nullptr;
    Menu* m_sizeMenu = nullptr;
    Menu* m_animMenu = nullptr;
    Menu* m_animRateMenu = nullptr;
    Menu* m_helpMenu = nullptr;
};

}  // namespace QOR
