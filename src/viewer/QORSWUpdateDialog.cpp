/*
 * Asks whether to upgrade to a newer version and answers by opening a web page. OnInitialize nests
 * split views around one sentence and three buttons, and the buttons carry the command ids that
 * OnCommand handles. Download and history both run through OpenPage, which posts the cancel
 * command once the browser has taken the address. Closing therefore has one place, the CMD_CANCEL
 * case, whether it comes from a button, Escape or an opened page.
 */
#include "viewer/QORSWUpdateDialog.h"

#include "object/Main.h"
#include "object/StringTree.h"
#include "platform/KeyCodes.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SplitView.h"
#include "ui/UIStyle.h"
#include "viewer/ViewerApplication.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(QORSWUpdateDialog, "QOR.QORSWUpdateDialog", QORBaseWindow)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QORSWUpdateDialog)

namespace {

[[maybe_unused]] const bool g_factoryRegistered = QORSWUpdateDialog::RegisterFactory();

}  // namespace

QORSWUpdateDialog::QORSWUpdateDialog(const std::string& title, const Rectangle& rect, Window* owner,
                                     const std::string& version, int32_t type)
    : QORBaseWindow(title, rect, type, 0, nullptr, nullptr), m_owner(owner), m_newVersion(version) {
    SetHasScriptMachine(false);
}

QORSWUpdateDialog::~QORSWUpdateDialog() = default;

std::unique_ptr<StringTree> QORSWUpdateDialog::SaveStrings(const char*) const {
    // The type line comes first and the tree of the base class hangs below it; the title argument
    // is not used.
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(QORBaseWindow::SaveStrings(nullptr));
    return tree;
}

std::string QORSWUpdateDialog::FormatMessage(const std::string& application,
                                             const std::string& version) {
    return "A new " + application + " version (" + version + ") is available! Upgrade now?";
}

std::string QORSWUpdateDialog::GetDownloadAddress(const std::string& application) {
    // Drops the first three characters, so "ABCViewer" asks for app=Viewer. The size test matters
    // because substr(3) throws on a string shorter than three; such names give an empty app value.
    const std::string app = application.size() > 3 ? application.substr(3) : std::string();
    return ViewerApplication::GetWebServer() + "index.php?page=getapp&app=" + app + "&ext=exe";
}

std::string QORSWUpdateDialog::GetHistoryAddress() {
    return ViewerApplication::GetWebServer() + "index.php?page=version_history";
}

bool QORSWUpdateDialog::OnInitialize() {
    SetBackgroundColor(GetInterfaceBackground());
    // The layout is built only after the base window has initialized, and a failure of either
    // makes the whole initialization fail.
    return QORBaseWindow::OnInitialize() && BuildLayout();
}

bool QORSWUpdateDialog::BuildLayout() {
    ObjectPointer<SplitView> vertical =
        MakeDialogSplit("vertical", true, 0.5f, UIStyle::BASE_STYLE);
    ObjectPointer<SplitView> horizontal =
        MakeDialogSplit("horizontal", false, 0.5f, UIStyle::EMPTY_STYLE);
    // The history button takes one third and the inner split halves the other two thirds, so all
    // three buttons get the same width.
    ObjectPointer<SplitView> info =
        MakeDialogSplit("info horizontal", false, 0.33333334f, UIStyle::EMPTY_STYLE);

    ObjectPointer<Button> download = MakeDialogButton("Download", CMD_OK, View::AM_FIT);
    ObjectPointer<Button> later = MakeDialogButton("Later", CMD_CANCEL, View::AM_FIT);
    ObjectPointer<Button> history =
        MakeDialogButton("Version History", CMD_VERSION_HISTORY, View::AM_FIT);

    Application* application = Application::Get();
    const std::string name = application ? application->GetName() : std::string();
    ObjectPointer<Label> message = MakeDialogLabel("message", View::AM_FIT);
    message->SetText(FormatMessage(name, m_newVersion));

    // Assembled from the inside out; the first split that refuses its children ends the
    // initialization with false.
    if (!horizontal->AddChildren(later.Get(), download.Get())) return false;
    if (!info->AddChildren(history.Get(), horizontal.Get())) return false;
    if (!vertical->AddChildren(message.Get(), info.Get())) return false;
    return AddChild(vertical.Get());
}

bool QORSWUpdateDialog::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    Application* application = Application::Get();
    const int32_t modifiers = application ? application->GetKeyModifiers() : 0;
    if (modifiers == 0 && key == KEY_ESCAPE) return PostCommand(CMD_CANCEL);
    return Window::OnKeyDown(key, x, y);
}

bool QORSWUpdateDialog::OpenPage(const std::string& address) {
    // When the browser does not open, the window stays so that the user can try again. The result
    // is true either way, since the command has been handled.
    if (System::OpenURL(address)) PostCommand(CMD_CANCEL);
    return true;
}

bool QORSWUpdateDialog::OnCommand(int32_t commandId) {
    switch (commandId) {
        case CMD_CANCEL: {
            // Without an application there is nothing to remove the window from, and the command
            // reports false.
            Application* application = Application::Get();
            return application && application->RemoveWindow(this);
        }
        case CMD_OK: {
            Application* application = Application::Get();
            return OpenPage(GetDownloadAddress(application ? application->GetName() : ""));
        }
        case CMD_VERSION_HISTORY:
            return OpenPage(GetHistoryAddress());
        default:
            return QORBaseWindow::OnCommand(commandId);
    }
}

}  // namespace QOR
