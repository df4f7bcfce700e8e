/*
 * Runs a modal-style flow around one text box: OnInitialize builds the nested split views and
 * gives the box the keyboard, and key presses and buttons then arrive as command ids in OnCommand.
 * CMD_OK goes to Accept, which checks the text and passes a remote address to the owner's
 * OpenFile. Refused text leaves the dialog up, while the other ways out of Accept remove it from
 * the application. The owner is a plain pointer, so it is looked up in the application's window
 * list before it is called.
 */
#include "viewer/QORURLDialog.h"

#include "object/Main.h"
#include "object/StringTree.h"
#include "platform/KeyCodes.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SplitView.h"
#include "ui/Textbox.h"
#include "ui/UIStyle.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(QORURLDialog, "QOR.QORURLDialog", QORBaseWindow)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QORURLDialog)

namespace {

// The call registers the factory while this static is initialised; its result is not read.
[[maybe_unused]] const bool g_factoryRegistered = QORURLDialog::RegisterFactory();
const ColorRGBA CLEAR(0.0f, 0.0f, 0.0f, 0.0f);

// The keys that, with Ctrl, run an edit command: the letter in either case, or the control
// character the framework types for it.
struct EditKey {
    char letter;
    int32_t command;
};
constexpr EditKey EDIT_KEYS[] = {
    {'c', QORURLDialog::CMD_COPY},
    {'x', QORURLDialog::CMD_CUT},
    {'v', QORURLDialog::CMD_PASTE},
    {'a', QORURLDialog::CMD_SELECT_ALL},
};

// Whether the window is still registered: the owner may have closed meanwhile.
bool IsRegistered(const Application& application, const Window* window) {
    // Only addresses are compared, so nothing is read through the window pointer here.
    for (const Window* registered : application.GetWindowList())
        if (registered == window) return true;
    return false;
}

}  // namespace

QORURLDialog::QORURLDialog(const std::string& title, const Rectangle& rect, QORBaseWindow* owner,
                           int32_t type)
    : QORBaseWindow(title, rect, type, 0, nullptr, nullptr), m_owner(owner) {
    SetHasScriptMachine(false);
}

QORURLDialog::~QORURLDialog() = default;

std::unique_ptr<StringTree> QORURLDialog::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(QORBaseWindow::SaveStrings(nullptr));
    return tree;
}

bool QORURLDialog::IsRemoteAddress(const std::string& text) {
    // StripFileURL works on a string it can change, so it gets a copy and the caller's text stays
    // as typed.
    std::string copy = text;
    // False exactly for the six remote prefixes.
    return !System::StripFileURL(copy);
}

bool QORURLDialog::OnInitialize() {
    SetBackgroundColor(GetInterfaceBackground());
    // The layout needs an initialised base window, and m_textbox is set only by BuildLayout, so
    // the lines below rely on both having succeeded.
    if (!QORBaseWindow::OnInitialize() || !BuildLayout()) return false;
    SetActiveTextHandler(m_textbox);
    m_textbox->SelectToEnd();
    return true;
}

bool QORURLDialog::BuildLayout() {
    ObjectPointer<SplitView> vertical =
        MakeDialogSplit("vertical", true, 0.5f, UIStyle::BASE_STYLE);
    ObjectPointer<SplitView> horizontal =
        MakeDialogSplit("horizontal", false, 0.5f, UIStyle::EMPTY_STYLE);
    ObjectPointer<SplitView> area = MakeDialogSplit("URL area", false, 0.25f, UIStyle::EMPTY_STYLE);

    ObjectPointer<Button> ok = MakeDialogButton("OK", CMD_OK, View::AM_W);
    ObjectPointer<Button> cancel = MakeDialogButton("Cancel", CMD_CANCEL, View::AM_E);
    ObjectPointer<Label> label = MakeDialogLabel("Type URL:", View::AM_E);
    ObjectPointer<Textbox> textbox(
        new Textbox(this, "URL", Rectangle(0, 0, 100, 20), CLEAR, CMD_OK, false, false));
    textbox->SetAnchorMode(View::AM_FIT);
    textbox->SetStyle(GetStyle(UIStyle::TEXTBOX_STYLE));
    // With the CMD_OK given to the constructor, Return in the box runs the same command as the OK
    // button.
    textbox->SetEnterAction(true);

    if (!area->AddChildren(label.Get(), textbox.Get())) return false;
    if (!horizontal->AddChildren(cancel.Get(), ok.Get())) return false;
    if (!vertical->AddChildren(area.Get(), horizontal.Get())) return false;
    // A plain pointer: the box must stay in its split view for as long as the commands use it.
    m_textbox = textbox.Get();
    return AddChild(vertical.Get());
}

bool QORURLDialog::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    Application* application = Application::Get();
    const int32_t modifiers = application ? application->GetKeyModifiers() : 0;
    // Ctrl counts even with other modifiers held, while Escape needs none at all. Without an
    // application the modifiers read as 0.
    if (modifiers & MB_CONTROL) {
        for (const EditKey& edit : EDIT_KEYS) {
            // For 'c' the offset from 'a' is 2, so the key matches as 'c', as 'C' (65 + 2 = 67) or
            // as control character 3.
            const int32_t upper = edit.letter - 'a' + 'A';
            const int32_t control = edit.letter - 'a' + 1;
            if (key == edit.letter || key == upper || key == control)
                return OnCommand(edit.command);
        }
    } else if (modifiers == 0 && key == KEY_ESCAPE) {
        return PostCommand(CMD_CANCEL);
    }
    return Window::OnKeyDown(key, x, y);
}

bool QORURLDialog::Accept() {
    const std::string text = m_textbox ? m_textbox->GetText() : std::string();
    if (text.empty()) {
        DisplayMessage(EMPTY_MESSAGE);
        return true;
    }
    if (!IsRemoteAddress(text)) {
        DisplayMessage(LOCAL_MESSAGE);
        return true;
    }
    Application* application = Application::Get();
    if (application) application->Pause();
    // The registration test comes before the call, so an owner that has closed is skipped and the
    // dialog just goes away.
    const bool ownerOpen = m_owner && application && IsRegistered(*application, m_owner);
    // With false for immediate, QORViewerWindow posts its open command instead of running it
    // inside this call. On success the dialog closes without resuming the application here.
    if (ownerOpen && m_owner->OpenFile(text, false)) return OnCommand(CMD_CANCEL);
    if (application) {
        // QORViewerWindow::OpenFile resumes the application itself when the address is already
        // open in a window and then returns false, so the pause is checked first.
        if (application->IsPaused()) application->Resume();
        application->RemoveWindow(this);
    }
    return true;
}

bool QORURLDialog::OnCommand(int32_t commandId) {
    switch (commandId) {
        case CMD_OK:
            return Accept();
        case CMD_CANCEL: {
            Application* application = Application::Get();
            return application && application->RemoveWindow(this);
        }
        case CMD_SELECT_ALL:
        case CMD_CUT:
        case CMD_COPY:
        case CMD_PASTE:
            // Without an active text handler the edit commands fall through to the base window.
            if (GetTextHandler() && m_textbox) {
                if (commandId == CMD_SELECT_ALL) m_textbox->SelectToEnd();
                if (commandId == CMD_CUT) m_textbox->EditCut();
                if (commandId == CMD_COPY) m_textbox->EditCopy();
                if (commandId == CMD_PASTE) m_textbox->EditPaste();
                return true;
            }
            return QORBaseWindow::OnCommand(commandId);
        default:
            return QORBaseWindow::OnCommand(commandId);
    }
}

}  // namespace QOR
