// Font files by face name: whole family names first, in the closest style, then the
// substitute of another system's face.
#include "platform/FontFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/FontFilesReady.h"

namespace QOR::Platform {
namespace {

// Looks up faces with FindFontFile and checks the match it fills in, where exact separates a
// family found by name from a substitute. The first test expects given DejaVu files, the second
// any existing file. FileName drops the folder, so the expected names hold wherever the fonts are
// installed.
std::string FileName(const FontFileMatch& match) {
    return std::filesystem::path(match.path).filename().string();
}

TEST(FontFiles, FamiliesMatchWholeNamesInTheClosestStyle) {
    struct Case {
        const char* face;
        bool bold, italic;
        const char* file;
    };
    // Letter case must not matter, and "DejaVu Sans Mono" must give DejaVuSansMono.ttf although it
    // begins with another family's name.
    const Case cases[] = {
        {"DejaVu Sans", false, false, "DejaVuSans.ttf"},
        {"dejavu sans", false, false, "DejaVuSans.ttf"},
        {"DejaVu Sans", true, false, "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans", false, true, "DejaVuSans-Oblique.ttf"},
        {"DejaVu Sans", true, true, "DejaVuSans-BoldOblique.ttf"},
        {"DejaVu Sans Mono", false, false, "DejaVuSansMono.ttf"},
        {"DejaVu Sans Mono", true, false, "DejaVuSansMono-Bold.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        FontFileMatch match;
        // A failed lookup ends the test here, as the checks below read the match.
        ASSERT_TRUE(FindFontFile(c.face, c.bold, c.italic, match));
        EXPECT_TRUE(match.exact);
        EXPECT_EQ(FileName(match), c.file);
        EXPECT_EQ(match.index, 0);
    }
}

TEST(FontFiles, OtherFacesResolveToAnInstalledSubstitute) {
    // A prefix of a family is no family of its own.
    for (const char* face : {"Tahoma", "DejaVu", "Arial Unicode", "No Such Face 42"}) {
        SCOPED_TRACE(face);
        FontFileMatch match;
        ASSERT_TRUE(FindFontFile(face, false, false, match));
        EXPECT_FALSE(match.exact);
        EXPECT_TRUE(std::filesystem::exists(match.path));
        EXPECT_FALSE(match.family.empty());
    }
    FontFileMatch bold;
    // The style asked for must survive substitution, so the path has to contain "Bold".
    ASSERT_TRUE(FindFontFile("Tahoma", true, false, bold));
    EXPECT_NE(bold.path.find("Bold"), std::string::npos) << bold.path;
    FontFileMatch none;
    // An empty face gets no substitute, and the path stays empty.
    EXPECT_FALSE(FindFontFile("", false, false, none));
    EXPECT_TRUE(none.path.empty());
}

}  // namespace
}  // namespace QOR::Platform
