// QORViewerWindow's secondary windows and the update check: the About window, the Open URL
// and Software Update dialogs, and Help > "Check For Updates...", which downloads the newest
// version's text from the maker's web server.
#include <algorithm>
#include <cstring>
#include <string>

#include "system/System.h"
#include "ui/Application.h"
#include "viewer/QORAboutWindow.h"
#include "viewer/QORPrefsDialog.h"
#include "viewer/QORSWUpdateDialog.h"
#include "viewer/QORURLDialog.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/VersionText.h"
#include "viewer/ViewerApplication.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

const Rectangle URL_DIALOG_RECT(100, 100, 340, 44);
const Rectangle UPDATE_DIALOG_RECT(200, 200, 340, 44);
const Rectangle ABOUT_WINDOW_RECT(72, 72, 340, 404);
const Rectangle PREFERENCES_RECT(100, 100, 460, 320);

// The saved geometry of a window class, when its script exists (a first opening has none
// and says nothing about it).
void ReadSavedGeometry(VirtualMachine* machine, const RuntimeType& type, Rectangle& rect) {
    // The script is named after the class's short name, so renaming a dialog class makes it lose
    // the geometry users have saved. When no script is found, rect keeps the default the caller
    // put in it.
    const std::string file = std::string(type.GetShortName()) + ".lua";
    if (System::GetPath(file.c_str())) QORBaseWindow::ReadWindowGeometry(machine, type, rect);
}

}  // namespace

// The path is appended with no separator, so GetWebServer has to answer an address that ends in a
// slash.
std::string QORViewerWindow::GetVersionAddress() {
    return ViewerApplication::GetWebServer() + "software/version";
}

// Returns false only for ids not listed here, so the caller can offer them to another handler.
// CMD_SHOW_SWUPDATE_DIALOG also arrives from CheckForUpdates, which posts it after finding a newer
// version.
bool QORViewerWindow::OnSecondaryWindowCommand(int32_t commandId) {
    switch (commandId) {
        case CMD_SOFTWARE_UPDATE:
            return CheckForUpdates();
        case CMD_SHOW_SWUPDATE_DIALOG:
            return ShowUpdateDialog();
        case CMD_SHOW_URL_DIALOG:
            return ShowURLDialog();
        case CMD_ABOUT:
            return ShowAboutWindow();
        case CMD_PREFERENCES:
            return ShowPreferences();
        default:
            return false;
    }
}

// Loads the version text while the caller waits, then either posts the command that opens the
// update dialog or shows a message. The result travels in m_remoteVersion, which must stay set
// until ShowUpdateDialog reads it.
bool QORViewerWindow::CheckForUpdates() {
    // The closed menu goes before the network wait.
    RedrawNow();
    Application* application = Application::Get();
    if (application) application->ProcessPendingMessage();
    if (!IsMainWindow() || !application) return true;

    char* buffer = nullptr;
    uint32_t length = 0;
    if (!System::LoadFile(GetVersionAddress(), buffer, length)) {
        application->DisplayMessage(UPDATE_FAILED_MESSAGE);
        return true;
    }
    // strnlen ends the text at the first zero byte or at length, so the buffer needs no
    // terminator. A null buffer gives an empty string.
    const std::string text = buffer ? std::string(buffer, strnlen(buffer, length)) : std::string();
    delete[] buffer;
    m_remoteVersion = std::string(VersionText::Trim(text));
    if (VersionText::IsNewer(application->GetVersion(), m_remoteVersion))
        return PostCommand(CMD_SHOW_SWUPDATE_DIALOG);
    application->DisplayMessage(NO_UPDATE_MESSAGE);
    return true;
}

// Takes over a newly created dialog. A null result means the application refused it and the object
// may already be gone, so callers may use only the returned pointer.
Window* QORViewerWindow::RegisterDialog(QORBaseWindow* dialog) {
    Application* application = Application::Get();
    // The application holds the dialog from here on; a refused one goes with this hold.
    ObjectPointer<QORBaseWindow> hold(dialog);
    if (!application || !application->AddWindow(dialog, true)) return nullptr;
    return dialog;
}

bool QORViewerWindow::ShowURLDialog() {
    if (!IsMainWindow()) return true;
    Rectangle rect = URL_DIALOG_RECT;
    ReadSavedGeometry(GetScriptMachine(), QORURLDialog::TYPE, rect);
    RegisterDialog(new QORURLDialog("Open Remote URL", rect, this, TYPE_DIALOG));
    return true;
}

bool QORViewerWindow::ShowUpdateDialog() {
    if (!IsMainWindow()) return true;
    Rectangle rect = UPDATE_DIALOG_RECT;
    ReadSavedGeometry(GetScriptMachine(), QORSWUpdateDialog::TYPE, rect);
    RegisterDialog(
        new QORSWUpdateDialog("Software Update", rect, this, m_remoteVersion, TYPE_DIALOG));
    return true;
}

// The saved position is taken as it is, but each side of the size is raised to the default on its
// own: a saved 300 by 500 opens as 460 by 500.
bool QORViewerWindow::ShowPreferences() {
    if (!IsMainWindow()) return true;
    Application* application = Application::Get();
    if (!application) return true;
    Rectangle rect = PREFERENCES_RECT;
    ReadSavedGeometry(GetScriptMachine(), QORPrefsDialog::TYPE, rect);
    // A saved geometry never makes the dialog smaller than its pages need.
    rect.width = std::max(rect.width, PREFERENCES_RECT.width);
    rect.height = std::max(rect.height, PREFERENCES_RECT.height);
    RegisterDialog(new QORPrefsDialog(application->GetName() + " Preferences", rect, this,
                                      TYPE_DIALOG,
                                      static_cast<int32_t>(GetRecentEntries().size())));
    return true;
}

// Keeps to one About window: an open one is shown and selected, and a new one is built only when
// neither lookup finds it.
bool QORViewerWindow::ShowAboutWindow() {
    if (!IsMainWindow()) return true;
    Application* application = Application::Get();
    if (!application) return true;
    const std::string title = "About " + application->GetName();
    Window* open = FindChildWindow(title, true);
    // The title alone is no proof, since another window may carry it. A child of the wrong type
    // sends the search on to the application's windows, and that result is type-checked again
    // before use.
    if (!open || !open->IsDerived(QORAboutWindow::TYPE)) open = application->GetWindowByName(title);
    if (open && open->IsDerived(QORAboutWindow::TYPE)) {
        open->Show();
        open->Select(true);
        return true;
    }
    Rectangle rect = ABOUT_WINDOW_RECT;
    ReadSavedGeometry(GetScriptMachine(), QORAboutWindow::TYPE, rect);
    Window* about =
        RegisterDialog(new QORAboutWindow(title, rect, this, TYPE_FLOATING, ATTR_RESIZABLE));
    // The window is registered with the application before it becomes a child. If the child list
    // refuses it, the registration is undone, and about must not be used after that.
    if (about && !AddChildWindow(about)) application->RemoveWindow(about);
    return true;
}

}  // namespace QOR
