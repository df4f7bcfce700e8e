// Toolkit paths reach the file system: '\' separates parts as '/' does, unless a file of that
// very name exists, since Linux file names may hold a backslash.
#include "fbx/core/KFbxSystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace QOR::Fbx
