// Toolkit paths reach the file system: '\' separates parts as '/' does, unless a file of that
// very name exists, since Linux file names may hold a backslash.
#include "fbx/core/KFbxSystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFile.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

void WriteFile(const std::string& path, const char* text) { std::ofstream(path) << text; }

TEST(KFbxSystemPath, ANameHoldingABackslashIsFoundAsSpelled) {
    QOR::Test::TempDir dir;
    const std::string spelled = dir / "only\\backslash.fbx";
    WriteFile(spelled, "spelled");
    EXPECT_EQ(SystemPath::Existing(spelled.c_str()), spelled);
    EXPECT_EQ(SystemPath::ForCreation(spelled.c_str()), spelled);

    KFile file;
    ASSERT_TRUE(file.Open(spelled.c_str(), "rb"));
    char text[8] = {};
    EXPECT_EQ(file.Read(text, 7), 7u);
    EXPECT_STREQ(text, "spelled");
}

TEST(KFbxSystemPath, BackslashesSeparateFoldersWhenNoFileIsSoNamed) {
    QOR::Test::TempDir dir;
    std::filesystem::create_directories(dir / "Maps");
    WriteFile(dir / "Maps/grad.png", "png");
    EXPECT_EQ(SystemPath::Existing((dir / "maps\\GRAD.png").c_str()), dir / "Maps/grad.png");
    EXPECT_EQ(SystemPath::ForCreation((dir / "maps\\new.png").c_str()), dir / "Maps/new.png");
}

// The path a lookup settles on and whether it names a folder: a part missing as spelled is
// matched ignoring case in its folder, whether that folder exists as spelled or was itself
// matched; a name with no match anywhere stays as given.
TEST(KFbxSystemPath, LookupsMatchEachMissingPartIgnoringCase) {
    QOR::Test::TempDir dir;
    std::filesystem::create_directories(dir / "Scene/Maps");
    WriteFile(dir / "Scene/box.fbx", "fbx");
    WriteFile(dir / "Scene/Maps/Grad.png", "png");
    const struct {
        const char* given;
        const char* found;  // "" for the path as given
        bool folder;
    } cases[] = {
        {"Scene/box.fbx", "", false},
        {"Scene/Maps", "", true},
        {"Scene/Maps/", "", true},
        {"Scene/BOX.FBX", "Scene/box.fbx", false},
        {"Scene/maps", "Scene/Maps", true},
        {"Scene\\MAPS", "Scene/Maps", true},
        {"Scene/maps/grad.PNG", "Scene/Maps/Grad.png", false},
        {"scene/Maps/Grad.png", "Scene/Maps/Grad.png", false},
        {"Scene/box.fbd", "", false},
        {"Scene/missing/box.fbd", "", false},
        {"Scene/box.fbx/inside", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string given = dir / c.given;
        const std::string found = *c.found ? dir / c.found : SystemPath::ToSystem(given.c_str());
        bool folder = !c.folder;
        EXPECT_EQ(SystemPath::Existing(given.c_str(), folder), found);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(SystemPath::Existing(given.c_str()), found);
        EXPECT_EQ(KFbxPath::FolderExists(given.c_str()), c.folder);
    }
}

}  // namespace
}  // namespace QOR::Fbx
