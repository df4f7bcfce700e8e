// The dialogs' filter patterns and their non-interactive answers.
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/QuitRequest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace QOR {
namespace {

using namespace Platform;

// Each row pairs a pattern with a name and the expected verdict. A match must reach the end of the
// name, so "*.obj" refuses "model.obj.bak", and the star may stand for nothing, so "*.fbx" takes
// ".fbx". "*.*" is the special case: it passes "README", which has no dot at all.
TEST(Dialogs, FilterPatternsIgnoreCaseAndAllFilesShowEveryName) {
    struct Case {
        const char* pattern;
        const char* name;
        bool passes;
    };
    const Case cases[] = {
        {"*.obj", "model.obj", true},   {"*.obj", "MODEL.OBJ", true},
        {"*.OBJ", "Model.Obj", true},   {"*.obj", "model.obj.bak", false},
        {"*.obj", "modelobj", false},   {"*.qors", "scene.qors", true},
        {"*.qors", "scene.qor", false}, {"*.tar.gz", "Data.TAR.GZ", true},
        {"*.*", "README", true},        {"*.*", "scene.fbx", true},
        {"*", "Makefile", true},        {"*.fbx", ".fbx", true},
        {"*.fbx", "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.pattern) + " " + test.name);
        EXPECT_EQ(MatchesFilterPattern(test.pattern, test.name), test.passes);
    }
}

TEST(Dialogs, WithoutInteractionTheSetAnswersComeBack) {
    // The switch and the answers outlive a single call, so they must be set before the dialog that
    // uses them.
    SetInteractive(false);
    SetOpenFileAnswer("/tmp/a.obj");
    EXPECT_EQ(ShowOpenFileDialog("", {{"All Files", "*.*"}}), "/tmp/a.obj");
    // The record of the last dialog is kept without interaction too, which lets title and text be
    // checked though no window is drawn.
    EXPECT_EQ(GetLastDialog().title, "Open");
    SetOpenFileAnswer("");
    SetSaveFileAnswer("");
    EXPECT_EQ(ShowSaveFileDialog("Export", "scene.qors"), "");
    EXPECT_EQ(GetLastDialog().text, "scene.qors");
    uint32_t rgb = 0x010203;
    SetColorAnswer(true, 0xABCDEF);
    EXPECT_TRUE(ShowColorDialog(rgb));
    EXPECT_EQ(rgb, 0xABCDEFu);
    // A refused choice must leave the caller's colour alone: rgb keeps 0xABCDEF and does not take
    // the 0 set here.
    SetColorAnswer(false, 0);
    EXPECT_FALSE(ShowColorDialog(rgb));
    EXPECT_EQ(rgb, 0xABCDEFu);
    ShowMessage(MessageKind::Error, "QOR 3D", "text");
    EXPECT_EQ(GetLastDialog().kind, "error");
}

// A box open when a request to quit comes (a signal, the session ending) closes by itself, so
// that the program can end instead of waiting for a user who is gone; a question so closed was
// answered by nobody, and none is shown once the request stands.
TEST(Dialogs, ARequestToQuitClosesAnOpenBox) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    SetInteractive(true);
    // A request left standing would keep the boxes below from opening.
    ClearQuitRequest();
    // The dialog call blocks its own thread, so the request has to come from a second one, which
    // polls the record of the last dialog for the wanted kind.
    auto quitWhenShown = [](const char* kind) {
        // Captured by value, because the parameter is gone once the outer lambda has returned,
        // while the thread still reads it.
        return std::thread([kind] {
            while (GetLastDialog().kind != kind) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            RequestQuit(0);
        });
    };

    std::thread quitter = quitWhenShown("error");
    ShowMessage(MessageKind::Error, "QOR 3D", "A message that nobody reads.");
    // Joining first makes sure RequestQuit has already run; otherwise it could come after the
    // clearing below and spoil the next step. Assigning to a thread object that is still joinable
    // would also end the program.
    quitter.join();

    ClearQuitRequest();
    quitter = quitWhenShown("question");
    EXPECT_EQ(AskYesNoCancel("QOR 3D", "Save changes before closing?"), QuestionAnswer::NotShown);
    quitter.join();

    // The request made for the question is deliberately not cleared, so both calls below run while
    // it stands. Together they may raise the count by one only.
    const uint64_t shown = GetMessageCount();
    EXPECT_EQ(AskYesNoCancel("QOR 3D", "Save changes before closing?"), QuestionAnswer::NotShown);
    ShowMessage(MessageKind::Information, "QOR 3D", "Too late to be read.");
    EXPECT_EQ(GetMessageCount(), shown + 1);

    // Both settings are shared by the tests of this process, so they are put back.
    ClearQuitRequest();
    SetInteractive(false);
}

// The viewable top-level window of that title, or 0.
::Window FindShownWindow(::Display* display, const std::string& title) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    // Only direct children of the root window are looked at. Xlib allocates the list, which is
    // freed at the end.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[i], &name) && name) {
            // Being viewable matters as much as the title: the caller sets the input focus to this
            // window, and X answers that with an error for a window not yet viewable.
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// The question box answers what the user presses in it: Enter the default, Yes; Escape
// closes it, which cancels.
TEST(Dialogs, TheQuestionBoxAnswersTheKeysAUserPresses) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "the display cannot be opened";
    SetInteractive(true);
    // With a request standing the question would return NotShown without a box, and the user
    // thread would search for its window for ever.
    ClearQuitRequest();
    // Each case has its own caption, so the search cannot pick up a box of the case before.
    const struct {
        KeySym key;
        QuestionAnswer answer;
        const char* caption;
    } cases[] = {{XK_Return, QuestionAnswer::Yes, "Closing, Enter"},
                 {XK_Escape, QuestionAnswer::Cancel, "Closing, Escape"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Started before the question is asked, since AskYesNoCancel returns only after the box is
        // answered.
        std::thread user([&] {
            ::Window box = 0;
            while ((box = FindShownWindow(display, c.caption)) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Without a window manager the keys go where the focus is set.
            XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
            // XTest sends key codes, not symbols, so the symbol is translated through the
            // display's current keyboard mapping.
            const KeyCode code = XKeysymToKeycode(display, c.key);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            // Without this the key events could stay in Xlib's output buffer while the box waits
            // for them.
            XSync(display, False);
        });
        EXPECT_EQ(AskYesNoCancel(c.caption, "Save changes to \"ball.qors\" before closing?"),
                  c.answer);
        // The thread uses the display and the case by reference, so it must end before the next
        // round and before the display is closed.
        user.join();
    }
    SetInteractive(false);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace QOR
