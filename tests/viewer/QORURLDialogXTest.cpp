// The Open URL window: refused texts keep it open with their message; a remote address goes
// to the owner's open-file road and the window closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/VirtualMachine.h"
#include "support/BuildDataApplication.h"
#include "support/FocusedWindowFixture.h"
#include "support/LogCapture.h"
#include "support/WindowPixels.h"
#include "system/System.h"
#include "ui/Label.h"
#include "ui/Style.h"
#include "ui/Textbox.h"
#include "viewer/QORBaseWindow.h"
#include "viewer/QORURLDialog.h"

namespace QOR {
namespace {

// Drives the URL dialog from outside. Each test opens a dialog over an owner window that records
// requests instead of loading anything, fills the text box, sends commands or a key, then checks
// the owner's record, the log, the pause state and whether the dialog is still there. An accepted
// address leaves the application paused, so the test that hands one on must resume it itself.
class URLApplication : public Test::BuildDataApplication {
public:
    URLApplication() : BuildDataApplication("QORURLDialogTest") {}
    // The base folders come first: && runs the colour script only once they are set up, and a
    // failure of either one fails the initialization.
    bool InitializeDataFolders() override {
        // The program's look, as the viewer reads it before its first window.
        return BuildDataApplication::InitializeDataFolders() && looks.RunFile("UIColors.lua");
    }
    VirtualMachine looks;
};

// An owner that records what it was asked to open.
class RecordingOwner : public QORBaseWindow {
public:
    RecordingOwner()
        : QORBaseWindow("Owner", Rectangle(40, 40, 320, 240), TYPE_DOCUMENT, 0, nullptr, nullptr) {
        SetHasScriptMachine(false);
    }
    // Records the request before answering, so a refused address is counted too. The result is
    // what the dialog sees as success or failure.
    bool OpenFile(const std::string& path, bool immediate) override {
        requests.push_back(path);
        lastImmediate = immediate;
        return accepts;
    }
    std::vector<std::string> requests;
    // Starts as true so that the first check for false cannot pass on the initial value.
    bool lastImmediate = true;
    bool accepts = true;
};

class QORURLDialogXTest : public ::QOR::Test::FocusedWindowFixture<URLApplication, RecordingOwner> {
protected:
    RecordingOwner& Owner() { return static_cast<RecordingOwner&>(*window.Get()); }
    // Returns null when the application does not take the window. Callers use the pointer only
    // while the dialog is open.
    QORURLDialog* Open() {
        auto* dialog = new QORURLDialog("Open Remote URL", Rectangle(100, 100, 340, 44), &Owner(),
                                        Window::TYPE_DIALOG);
        if (!application->AddWindow(dialog, true)) return nullptr;
        return dialog;
    }
    // Looks the dialog up by its title, not by pointer, so it can be asked after the dialog has
    // closed.
    bool IsOpen() { return application->GetWindowByName("Open Remote URL") != nullptr; }
};

TEST_F(QORURLDialogXTest, OnlyRemoteAddressesAreHandedOn) {
    struct Case {
        std::string text;
        const char* message;  // null: handed to the owner
    };
    // An all-capital scheme is accepted, but the mixed "Http" and a leading space make the text
    // count as local.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:9/scene.lws", nullptr},
        {"HTTPS://example.invalid/a.qorz", nullptr},
        {"ftp://127.0.0.1/model.obj", nullptr},
        {"", QORURLDialog::EMPTY_MESSAGE},
        {"/tmp/model.obj", QORURLDialog::LOCAL_MESSAGE},
        {"file:///tmp/model.obj", QORURLDialog::LOCAL_MESSAGE},
        {"file://localhost/tmp/model.obj", QORURLDialog::LOCAL_MESSAGE},
        {"Http://example.invalid/a.lws", QORURLDialog::LOCAL_MESSAGE},
        {" http://example.invalid/a.lws", QORURLDialog::LOCAL_MESSAGE},
        {"example.invalid/a.lws", QORURLDialog::LOCAL_MESSAGE},
    };
    for (const Case& c : cases) {
        // The owner outlives the cases; without this the second accepted address would be compared
        // with a list of two.
        Owner().requests.clear();
        QORURLDialog* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->GetTextbox(), nullptr);
        EXPECT_EQ(dialog->GetTextHandler(), dialog->GetTextbox()) << "the text box has the keys";
        dialog->GetTextbox()->SetText(c.text);
        ::QOR::Test::LogCapture log;
        // True means that the command was handled, not that the address was accepted: refused
        // texts return it as well.
        EXPECT_TRUE(dialog->OnCommand(QORURLDialog::CMD_OK)) << c.text;
        Pump(50);
        if (c.message) {
            EXPECT_EQ(log.Count(c.message), 1) << c.text << "\n" << log.All();
            EXPECT_TRUE(Owner().requests.empty()) << c.text;
            ASSERT_TRUE(IsOpen()) << c.text << ": a refused text keeps the window";
            EXPECT_EQ(dialog->GetTextbox()->GetText(), c.text);
            // Closes the refused dialog so that the next case does not find it under the shared
            // title.
            ASSERT_TRUE(dialog->OnCommand(QORURLDialog::CMD_CANCEL));
        } else {
            // Comparing the whole list checks both that there was one request and that the text
            // arrived unchanged, capitals included.
            EXPECT_EQ(Owner().requests, std::vector<std::string>{c.text});
            EXPECT_FALSE(Owner().lastImmediate);
            EXPECT_TRUE(application->IsPaused()) << "paused until the scene shows";
            // Otherwise the next accepted case would find the application paused already and prove
            // nothing.
            application->Resume();
        }
        EXPECT_FALSE(IsOpen()) << c.text;
    }
}

// An owner that cannot open the address: the application resumes and the window closes.
TEST_F(QORURLDialogXTest, ARefusedAddressResumesAndCloses) {
    Owner().accepts = false;
    QORURLDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    dialog->GetTextbox()->SetText("http://example.invalid/scene.lws");
    EXPECT_TRUE(dialog->OnCommand(QORURLDialog::CMD_OK));
    EXPECT_EQ(Owner().requests.size(), 1u);
    // Here the dialog has to end the pause itself; no test code calls Resume.
    EXPECT_FALSE(application->IsPaused());
    EXPECT_FALSE(IsOpen());
}

// Escape closes; the edit commands act on the text box.
TEST_F(QORURLDialogXTest, EditCommandsActOnTheTextBox) {
    QORURLDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Textbox* box = dialog->GetTextbox();
    box->SetText("http://host/scene.lws");
    // The order matters: cut needs the selection, and paste needs what cut put on the clipboard.
    // The empty box in between shows that the text really came back.
    EXPECT_TRUE(dialog->OnCommand(QORURLDialog::CMD_SELECT_ALL));
    EXPECT_TRUE(box->HasSelection());
    EXPECT_TRUE(dialog->OnCommand(QORURLDialog::CMD_CUT));
    EXPECT_EQ(box->GetText(), "");
    EXPECT_TRUE(dialog->OnCommand(QORURLDialog::CMD_PASTE));
    EXPECT_EQ(box->GetText(), "http://host/scene.lws");
    EXPECT_TRUE(dialog->OnKeyDown(155, 0, 0));
    Pump(100);
    EXPECT_FALSE(IsOpen());
}

// The label and the text box draw their text in the look's font colour, not only their
// backgrounds.
TEST_F(QORURLDialogXTest, TheLabelAndTheTextBoxShowTheirText) {
    QORURLDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Pump(200);
    dialog->GetTextbox()->SetText("http://host/scene.lws");
    View* label = dialog->GetChild("Type URL:");
    ASSERT_NE(label, nullptr);
    const ::QOR::Test::WindowFrame frame = ::QOR::Test::ReadWindowFrame(*dialog, "qor_url_dialog");
    ASSERT_FALSE(frame.rgba.empty());
    // The cast gives both list elements the same type, which the braced list needs.
    for (View* view : {label, static_cast<View*>(dialog->GetTextbox())}) {
        ASSERT_NE(view->GetStyle(), nullptr);
        // Taken from the style for the view's current state, so the test follows the colour script
        // instead of a fixed colour.
        const ColorRGBA ink = view->GetStyle()->GetFontColor(view->GetViewStateValue());
        // Translucent ink would blend with the background, and the pixel count below would miss
        // it.
        EXPECT_EQ(ink.a, 1.0f) << view->GetName();
        EXPECT_GT(frame.CountColor(*view, ink, 48), 10) << view->GetName() << ": no text pixels";
    }
}

}  // namespace
}  // namespace QOR
