// The About window's text broken to the window's width, measured here one unit a character.
#include <gtest/gtest.h>

#include <string>

#include "viewer/QORAboutWindow.h"

namespace QOR {
namespace {

TEST(QORAboutWindowTextTest, LinesBreakBetweenWordsToTheWidth) {
    const auto measure = [](const std::string& line) { return float(line.size()); };
    const struct {
        const char* text;
        float width;
        const char* wrapped;
    } cases[] = {
        {"short line\nnext", 20.0f, "short line\nnext"},
        {"one two three four", 9.0f, "one two\nthree\nfour"},
        {"a verylongwordthatneverfits b", 6.0f, "a\nverylongwordthatneverfits\nb"},
        {"keeps\n\nempty lines\n", 20.0f, "keeps\n\nempty lines\n"},
        {"", 5.0f, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QORAboutWindow::WrapText(c.text, c.width, measure), c.wrapped) << c.text;
}

}  // namespace
}  // namespace QOR
