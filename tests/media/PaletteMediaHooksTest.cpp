// The media services answer a palette's file drops through the hooks they install when they
// start: scene and image files are told apart, project folders are found above a file, and a
// file that cannot be read gives nothing.
#include <gtest/gtest.h>

#include <string>

#include "ui/MediaHooks.h"

namespace QOR {
namespace {

TEST(PaletteMediaHooks, ScenesAndImagesAreToldApartAndFoldersFound) {
    ASSERT_NE(MediaHooks::ImportScene, nullptr);
    ASSERT_NE(MediaHooks::IsSceneFile, nullptr);
    ASSERT_NE(MediaHooks::FindSceneFolder, nullptr);
    ASSERT_NE(MediaHooks::ImportImage, nullptr);
    ASSERT_NE(MediaHooks::IsImageFile, nullptr);
    ASSERT_NE(MediaHooks::FindImageFolder, nullptr);

    EXPECT_TRUE(MediaHooks::IsSceneFile("demo/scenes/room.qors"));
    EXPECT_FALSE(MediaHooks::IsSceneFile("demo/images/wall.png"));
    EXPECT_TRUE(MediaHooks::IsImageFile("demo/images/wall.png"));
    EXPECT_FALSE(MediaHooks::IsImageFile("demo/scenes/room.qors"));

    std::string found;
    EXPECT_TRUE(MediaHooks::FindSceneFolder("demo/scenes/rooms", found));
    EXPECT_EQ(found.rfind("demo", 0), 0u) << found;
    EXPECT_EQ(found.find("scenes"), std::string::npos) << found;
    EXPECT_FALSE(MediaHooks::FindSceneFolder("demo/elsewhere", found));
    EXPECT_TRUE(MediaHooks::FindImageFolder("demo/images", found));
    EXPECT_EQ(found.find("images"), std::string::npos) << found;

    EXPECT_EQ(MediaHooks::ImportImage("/nonexistent/palette_missing.png", "missing"), nullptr);
    EXPECT_EQ(MediaHooks::ImportScene("/nonexistent/palette_missing.qors").Get(), nullptr);
}

}  // namespace
}  // namespace QOR
