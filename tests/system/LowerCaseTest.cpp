/*
 * Checks lower-casing of whole texts and of file extensions, both limited to what the tables and
 * literals below spell out.
 */
#include "system/LowerCase.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

TEST(LowerCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(LowerCase("Scene.QORS"), "scene.qors");
    EXPECT_EQ(LowerCase("GL_ARB_Vertex_Program 1.5"), "gl_arb_vertex_program 1.5");
    // UTF-8 bytes of "ÄÖ" and the bytes around the letters stay as they are.
    EXPECT_EQ(LowerCase("\xC3\x84\xC3\x96@[`{"), "\xC3\x84\xC3\x96@[`{");
    EXPECT_EQ(LowerCase(""), "");
}

TEST(LowerCase, ExtensionOfTheLastComponent) {
    // The extension runs from the last dot, dot included, but a dot before the last slash or
    // backslash belongs to a folder: "folder.d/README" has none, while "trailing." gives just ".".
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"model.3DS", ".3ds"},
        {"/home/user/Scenes/Room.QorS", ".qors"},
        {"archive.tar.GZ", ".gz"},
        {"folder.d/README", ""},
        {"C:\\Scenes.old\\Box", ""},
        {"C:\\Scenes\\Box.Obj", ".obj"},
        {"noextension", ""},
        {"trailing.", "."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LowerExtension(c.path), c.extension) << c.path;
}

}  // namespace
}  // namespace QOR
