// The dialogs' filter patterns and their non-interactive answers.
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/QuitRequest.h"

namespace QOR {
namespace {

using namespace Platform;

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
    SetInteractive(false);
    SetOpenFileAnswer("/tmp/a.obj");
    EXPECT_EQ(ShowOpenFileDialog("", {{"All Files", "*.*"}}), "/tmp/a.obj");
    EXPECT_EQ(GetLastDialog().title, "Open");
    SetOpenFileAnswer("");
    SetSaveFileAnswer("");
    EXPECT_EQ(ShowSaveFileDialog("Export", "scene.qors"), "");
    EXPECT_EQ(GetLastDialog().text, "scene.qors");
    uint32_t rgb = 0x010203;
    SetColorAnswer(true, 0xABCDEF);
    EXPECT_TRUE(ShowColorDialog(rgb));
    EXPECT_EQ(rgb, 0xABCDEFu);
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
    ClearQuitRequest();
    auto quitWhenShown = [](const char* kind) {
        return std::thread([kind] {
            while (GetLastDialog().kind != kind) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            RequestQuit(0);
        });
    };

    std::thread quitter = quitWhenShown("error");
    ShowMessage(MessageKind::Error, "QOR 3D", "A message that nobody reads.");
    quitter.join();

    ClearQuitRequest();
    quitter = quitWhenShown("question");
    EXPECT_EQ(AskYesNoCancel("QOR 3D", "Save changes before closing?"), QuestionAnswer::NotShown);
    quitter.join();

    const uint64_t shown = GetMessageCount();
    EXPECT_EQ(AskYesNoCancel("QOR 3D", "Save changes before closing?"), QuestionAnswer::NotShown);
    ShowMessage(MessageKind::Information, "QOR 3D", "Too late to be read.");
    EXPECT_EQ(GetMessageCount(), shown + 1);

    ClearQuitRequest();
    SetInteractive(false);
}

}  // namespace
}  // namespace QOR
