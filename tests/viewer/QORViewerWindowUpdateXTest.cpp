// The update check of a main viewer window against a loopback web server, the Software
// Update window it opens, and the About and Open URL windows that the window's commands open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "support/BuildDataApplication.h"
#include "support/FocusedWindowFixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainViewerWindow.h"
#include "support/WindowPixels.h"
#include "system/System.h"
#include "ui/Label.h"
#include "ui/SplitView.h"
#include "ui/Style.h"
#include "ui/TextView.h"
#include "viewer/QORAboutWindow.h"
#include "viewer/QORSWUpdateDialog.h"
#include "viewer/QORURLDialog.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/VersionText.h"
#include "viewer/ViewerApplication.h"
#include "viewer/ViewerCommands.h"

namespace QOR {
namespace {

// The name given here is the one the tests expect back in the log prefix "QORViewer: ", in the
// title "About QORViewer" and in the update message.
class UpdateApplication : public Test::BuildDataApplication {
public:
    UpdateApplication() : BuildDataApplication("QORViewer") {}
};

using Test::MainViewerWindow;

// Gives each test its own loopback server and a folder with a script in place of the web browser.
// The server address and the handler are set through static calls, not on the application object,
// so TearDown has to put both back for the tests that follow.
class QORViewerWindowUpdateXTest
    : public ::QOR::Test::FocusedWindowFixture<UpdateApplication, MainViewerWindow> {
protected:
    void SetUp() override {
        ::QOR::Test::FocusedWindowFixture<UpdateApplication, MainViewerWindow>::SetUp();
        // A fatal failure or skip in the base SetUp returns from that function alone; without this
        // check the rest would go on with no window to test.
        if (HasFatalFailure() || IsSkipped()) return;
        server = std::make_unique<::QOR::Test::LoopbackHttpServer>(std::chrono::seconds(60));
        ViewerApplication::SetWebServer(server->Url("/"));
        // The web browser stand-in writes the address it was given.
        handler = folder.Path() + "/browser.sh";
        opened = folder.Path() + "/opened.txt";
        // The quoted "$1" keeps the & and ? of an address intact, and printf '%s' adds no line
        // end, so the file can be compared with the address exactly.
        folder.Write("browser.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
        // The script is started as a program, so it needs the execute bit.
        chmod(handler.c_str(), 0755);
        Platform::SetDefaultHandlerProgram(handler);
    }
    // Runs even when SetUp stopped early; server is then null and reset does nothing. The server
    // goes last, so it still listens while the base class takes the window down.
    void TearDown() override {
        Platform::SetDefaultHandlerProgram("");
        ViewerApplication::SetWebServer("");
        ::QOR::Test::FocusedWindowFixture<UpdateApplication, MainViewerWindow>::TearDown();
        server.reset();
    }

    // The cast is unchecked and relies on the fixture's window being a QORViewerWindow.
    QORViewerWindow& Viewer() { return static_cast<QORViewerWindow&>(*window.Get()); }
    // The program's version with its last number moved by the step.
    std::string Moved(int step) {
        std::vector<uint32_t> numbers;
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(VersionText::Parse(application->GetVersion(), numbers));
        // With version 1.2.3, step 1 gives 1.2.4 and step -1 gives 1.2.2. The sum is made in int
        // so that a negative step works; a step of -1 needs a last number of at least 1, as 0
        // would wrap to 4294967295.
        numbers.back() = static_cast<uint32_t>(static_cast<int>(numbers.back()) + step);
        std::string text;
        for (uint32_t n : numbers) text += (text.empty() ? "" : ".") + std::to_string(n);
        return text;
    }
    // Looks the window up afresh on each call, so null means that none is open. The type is
    // checked before the cast, since the lookup goes by title alone.
    QORSWUpdateDialog* UpdateDialog() {
        Window* found = application->GetWindowByName("Software Update");
        return found && found->IsDerived(QORSWUpdateDialog::TYPE)
                   ? static_cast<QORSWUpdateDialog*>(found)
                   : nullptr;
    }
    std::string WaitForOpened() {
        // Waits for content, not for the file to exist: the shell creates the file empty before
        // printf fills it. After 100 rounds it gives up, and the caller's comparison fails instead
        // of hanging.
        for (int i = 0; i < 100 && ::QOR::Test::TempDir::Read(opened).empty(); ++i) Pump(20);
        return ::QOR::Test::TempDir::Read(opened);
    }

    ::QOR::Test::TempDir folder;
    std::unique_ptr<::QOR::Test::LoopbackHttpServer> server;
    std::string handler;
    std::string opened;
};

// Newer, equal, older, empty and garbage answers, and a failed download.
TEST_F(QORViewerWindowUpdateXTest, TheCheckOffersANewerVersionOrSaysWhyNot) {
    const std::string own = application->GetVersion();
    // Three characters is the shortest text with two numbers, such as "1.2".
    ASSERT_GE(Moved(0).size(), 3u);
    struct Case {
        std::string answer;
        int status;
        const char* message;  // null: the Software Update window opens
        // The version without the answer's line end; read only when message is null.
        std::string shown;
    };
    // A body that holds no version still counts as "no update" with status 200, while 404 reports
    // a failed download. For a program at 1.2.3, the answer "1.2.4\r\n" must be offered as
    // "1.2.4".
    const std::vector<Case> cases = {
        {Moved(1), 200, nullptr, Moved(1)},
        {Moved(1) + "\r\n", 200, nullptr, Moved(1)},
        {own, 200, QORViewerWindow::NO_UPDATE_MESSAGE, ""},
        {own + "\n", 200, QORViewerWindow::NO_UPDATE_MESSAGE, ""},
        {Moved(-1), 200, QORViewerWindow::NO_UPDATE_MESSAGE, ""},
        {"", 200, QORViewerWindow::NO_UPDATE_MESSAGE, ""},
        {"<html><body>Moved</body></html>", 200, QORViewerWindow::NO_UPDATE_MESSAGE, ""},
        {"nothing", 404, QORViewerWindow::UPDATE_FAILED_MESSAGE, ""},
    };
    for (const Case& c : cases) {
        // The answer has to be in place before the command asks for it. The log capture is new in
        // each round, so messages of earlier cases don't enter the count.
        server->Set("/software/version", {c.status, c.answer, true});
        ::QOR::Test::LogCapture log;
        ASSERT_TRUE(Viewer().OnCommand(CMD_SOFTWARE_UPDATE)) << c.answer;
        // That no window opened can only be judged after giving the check time to finish.
        Pump(200);
        QORSWUpdateDialog* dialog = UpdateDialog();
        if (c.message) {
            EXPECT_EQ(dialog, nullptr) << c.answer;
            // Exactly one, so a message logged twice fails as well as a missing one.
            EXPECT_EQ(log.Count(std::string("QORViewer: ") + c.message), 1) << c.answer << "\n"
                                                                            << log.All();
            continue;
        }
        ASSERT_NE(dialog, nullptr) << c.answer;
        EXPECT_EQ(dialog->GetNewVersion(), c.shown);
        EXPECT_EQ(Viewer().GetRemoteVersion(), c.shown);
        // The text sits in the first half of the split view "vertical". A missing child or another
        // view type ends as null, which the next check reports.
        auto* label = dynamic_cast<Label*>(
            dialog->GetChild("vertical")
                ? static_cast<SplitView*>(dialog->GetChild("vertical"))->GetViewA()
                : nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(),
                  "A new QORViewer version (" + c.shown + ") is available! Upgrade now?");
        // The window must be gone as soon as the command returns; one left open would fail the "no
        // window" check of the cases after it.
        EXPECT_TRUE(dialog->OnCommand(QORSWUpdateDialog::CMD_CANCEL));
        EXPECT_EQ(UpdateDialog(), nullptr);
    }
}

// "Download" and "Version History" hand their pages to the web browser and close the window;
// Escape closes it like "Later".
TEST_F(QORViewerWindowUpdateXTest, TheUpdateWindowOpensItsPages) {
    struct Case {
        int32_t command;
        std::string address;
    };
    const Case cases[] = {
        {QORSWUpdateDialog::CMD_OK, server->Url("/index.php?page=getapp&app=Viewer&ext=exe")},
        {QORSWUpdateDialog::CMD_VERSION_HISTORY, server->Url("/index.php?page=version_history")},
    };
    for (const Case& c : cases) {
        // Without this, the second round would read the first page's address at once. In the first
        // round there is no file yet, and the failed removal is ignored.
        std::remove(opened.c_str());
        ASSERT_TRUE(Viewer().OnCommand(CMD_SHOW_SWUPDATE_DIALOG));
        QORSWUpdateDialog* dialog = UpdateDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->OnCommand(c.command));
        EXPECT_EQ(WaitForOpened(), c.address);
        Pump(100);
        EXPECT_EQ(UpdateDialog(), nullptr) << "the window closes once the page opened";
    }
    ASSERT_TRUE(Viewer().OnCommand(CMD_SHOW_SWUPDATE_DIALOG));
    ASSERT_NE(UpdateDialog(), nullptr);
    EXPECT_TRUE(UpdateDialog()->OnKeyDown(155, 0, 0));
    Pump(100);
    EXPECT_EQ(UpdateDialog(), nullptr);
    // Closing saved the geometry that the next window starts from.
    EXPECT_NE(::QOR::Test::TempDir::Read(application->GetDataPath(true) + "QORSWUpdateDialog.lua")
                  .find("QOR.Rectangle("),
              std::string::npos);
}

// The update window's message draws its text in the look's font colour, not only its
// background.
TEST_F(QORViewerWindowUpdateXTest, TheUpdateMessageShowsItsText) {
    ASSERT_TRUE(Viewer().OnCommand(CMD_SHOW_SWUPDATE_DIALOG));
    QORSWUpdateDialog* dialog = UpdateDialog();
    ASSERT_NE(dialog, nullptr);
    Pump(200);
    View* message = dialog->GetChild("message");
    ASSERT_NE(message, nullptr);
    ASSERT_NE(message->GetStyle(), nullptr);
    // Taken from the style for the view's current state, so the test follows the look instead of a
    // fixed colour.
    const ColorRGBA ink = message->GetStyle()->GetFontColor(message->GetViewStateValue());
    // Only opaque ink reaches the screen unblended, which the pixel count below depends on.
    EXPECT_EQ(ink.a, 1.0f);
    const ::QOR::Test::WindowFrame frame =
        ::QOR::Test::ReadWindowFrame(*dialog, "qor_update_dialog");
    ASSERT_FALSE(frame.rgba.empty());
    // Asks for more than ten pixels, so a few stray ones don't pass as text.
    EXPECT_GT(frame.CountColor(*message, ink, 48), 10) << "no text pixels in the message";
}

// The About window: one at a time, a child of the main window, its text and its size limit.
TEST_F(QORViewerWindowUpdateXTest, AboutWindowShowsTheProgramAndTheRenderer) {
    ASSERT_TRUE(Viewer().OnCommand(CMD_ABOUT));
    Window* found = application->GetWindowByName("About QORViewer");
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->IsDerived(QORAboutWindow::TYPE));
    auto* about = static_cast<QORAboutWindow*>(found);
    EXPECT_TRUE(Viewer().HasChildWindow(about));
    EXPECT_EQ(about->GetMinimumWidth(), 128);
    EXPECT_EQ(about->GetMinimumHeight(), 128);
    // A second window would raise this count by one.
    const int count = application->GetWindowQuantity();
    ASSERT_TRUE(Viewer().OnCommand(CMD_ABOUT));
    EXPECT_EQ(application->GetWindowQuantity(), count) << "the open one is brought forward";

    ASSERT_NE(about->GetTextView(), nullptr);
    const std::string text = about->GetTextView()->GetText();
    // Searching backwards from position 0 can match only there, so this tests that the text starts
    // with the version line.
    EXPECT_EQ(text.rfind("QORViewer version " + application->GetVersion() + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("All Rights Reserved.\n"), std::string::npos);
    EXPECT_NE(text.find("\nRenderer: OpenGL\n\n"), std::string::npos) << text;
    EXPECT_FALSE(about->GetTextView()->IsEnabled());

    // Escape with Shift is the framework's; Escape alone closes.
    about->OnKeyDown(155, 0, 0);
    Pump(100);
    // Looked up by name again, because the about pointer may no longer be valid once the window
    // has closed.
    EXPECT_EQ(application->GetWindowByName("About QORViewer"), nullptr);
    EXPECT_FALSE(
        ::QOR::Test::TempDir::Read(application->GetDataPath(true) + "QORAboutWindow.lua").empty());
}

}  // namespace
}  // namespace QOR
