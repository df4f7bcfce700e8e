#include "ui/ScreenFit.h"

#include <gtest/gtest.h>

#include <vector>

namespace QOR {
namespace {

// A saved window rectangle opens visible on the screens of this run, whatever a former run
// (or a damaged file) left: X refuses windows above its size limit, and a far-off position
// wraps to where nobody sees the window.
TEST(ScreenFit, ASavedRectangleIsFittedToTheScreensThatExistNow) {
    using Screen = ScreenArea;
    const std::vector<Screen> one = {{0, 0, 1280, 1024}};
    const std::vector<Screen> two = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    struct Case {
        const char* name;
        Rectangle saved;
        const std::vector<Screen>& screens;
        Rectangle fitted;
    } cases[] = {
        {"inside stays", Rectangle(30, 60, 800, 500), one, Rectangle(30, 60, 800, 500)},
        {"too large for X", Rectangle(0, 0, 20000, 20000), one, Rectangle(0, 0, 1280, 1024)},
        {"far off screen", Rectangle(-100000, -100000, 800, 500), one, Rectangle(0, 0, 800, 500)},
        {"past the far corner", Rectangle(1200, 1000, 800, 500), one,
         Rectangle(480, 524, 800, 500)},
        {"near the 32-bit limits", Rectangle(2147483000, 2147483000, 2147483647, 2147483647), one,
         Rectangle(0, 0, 1280, 1024)},
        {"on the second screen", Rectangle(2000, 100, 800, 500), two,
         Rectangle(2000, 100, 800, 500)},
        {"mostly on the second screen", Rectangle(1000, 900, 2000, 600), two,
         Rectangle(1280, 480, 1920, 600)},
        {"a screen that went away", Rectangle(4000, 100, 800, 500), one,
         Rectangle(480, 100, 800, 500)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitToScreens(c.saved, c.screens), c.fitted) << c.name;
    }
    EXPECT_EQ(FitToScreens(Rectangle(5, 6, 7, 8), {}), Rectangle(5, 6, 7, 8));
}

}  // namespace
}  // namespace QOR
