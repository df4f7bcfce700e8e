// The dialogs' filter patterns and their non-interactive answers.
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace QOR
