/*
 * Checks the lookups keyed by command number: names, frame intervals, window sizes, animation
 * rates and start-up actions. Each has its own answer for a command it does not cover: a null
 * name, a rate of 0, false for a size, or command 0. The cases sit at the edges of the number
 * ranges, so renumbering a command shows up here.
 */
#include "viewer/ViewerCommands.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR {
namespace {

TEST(ViewerCommandsTest, NamesCoverTheViewerRangeOnly) {
    const struct {
        int32_t id;
        const char* name;
    } cases[] = {
        {0xAA1E, "SIZE_160x120"},    {0xAA31, "SIZE_1920x1200"}, {0xAA32, "SIZE_CURRENT"},
        {0xAA35, "CMD_RATE_NORMAL"}, {0xAA4B, "CMD_TOP_SCENES"}, {0xAA4C, "CMD_LAST"},
        {0xAA4D, "CMD_ANIM_NONE"},   {0xAA53, "CMD_ANIM_QUAD"},  {0xB000, "CMD_CLEAR_OPEN_RECENT"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(GetViewerCommandName(c.id), nullptr) << std::hex << c.id;
        EXPECT_STREQ(GetViewerCommandName(c.id), c.name);
    }
    // These are neighbours of the named ranges: 0xAA1D lies just below the first size, 0xAA54 just
    // above CMD_ANIM_QUAD, and 0xAFFF and 0xB001 on either side of CMD_CLEAR_OPEN_RECENT.
    for (const int32_t id : {0xAA1D, 0xAA54, 0xAFFF, 0xB001, 0})
        EXPECT_EQ(GetViewerCommandName(id), nullptr) << std::hex << id;
    EXPECT_EQ(CMD_VIEW_CULLING, 43586);
    EXPECT_EQ(CMD_ANIM_FIRST_ENTRY, 0xAA54);
}

TEST(ViewerCommandsTest, RatesSizesAndAnimationRates) {
    EXPECT_FLOAT_EQ(GetRateInterval(CMD_RATE_LOW), 33.334f);
    EXPECT_FLOAT_EQ(GetRateInterval(CMD_RATE_NORMAL), 8.0f);
    EXPECT_FLOAT_EQ(GetRateInterval(CMD_RATE_TOP), 2.0f);
    EXPECT_EQ(GetRateInterval(CMD_VIEW_FULLSCREEN), 0.0f);
    EXPECT_FLOAT_EQ(GetAnimationRate(CMD_ANIM_QUARTER), 0.25f);
    EXPECT_FLOAT_EQ(GetAnimationRate(CMD_ANIM_QUAD), 4.0f);
    EXPECT_EQ(GetAnimationRate(CMD_ANIM_ALL), 0.0f);
    // Every size command's name spells its extent.
    for (int32_t id = SIZE_160x120; id <= SIZE_1920x1200; ++id) {
        int width = 0;
        int height = 0;
        // The loop relies on the size commands being numbered without gaps, 20 in all from 0xAA1E
        // to 0xAA31.
        ASSERT_TRUE(GetSizeCommandExtent(id, width, height));
        EXPECT_EQ(std::string(GetViewerCommandName(id)),
                  "SIZE_" + std::to_string(width) + "x" + std::to_string(height));
    }
    int width = 0;
    int height = 0;
    // SIZE_CURRENT directly follows the last fixed size but has no extent of its own, so the range
    // must end before it.
    EXPECT_FALSE(GetSizeCommandExtent(SIZE_CURRENT, width, height));
}

TEST(ViewerCommandsTest, StartupActionIsExactAndCaseSensitive) {
    const struct {
        const char* action;
        int32_t command;
    } cases[] = {
        {"topscenes", 0xAA4B}, {"openfile", 36874}, {"openurl", 0xAA07}, {"none", 0}, {"", 0},
        {"TopScenes", 0},      {"openfile ", 0},    {nullptr, 0},
    };
    // Unknown, empty and null actions all give 0, the same as "none", so a caller cannot tell a
    // misspelt action from a deliberate one.
    for (const auto& c : cases)
        EXPECT_EQ(GetStartupActionCommand(c.action), c.command) << (c.action ? c.action : "null");
}

}  // namespace
}  // namespace QOR
