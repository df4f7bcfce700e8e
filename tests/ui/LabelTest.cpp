// Labels: the caption cut with "..." (never inside a surrogate pair or a UTF-8 sequence), its
// placement without a style, its measure kept until the text or the font changes, the click
// target of a positive command id and the hover.
#include "ui/Label.h"

#include <gtest/gtest.h>

#include "ControlTestFixture.h"
#include "renderer/text/Font.h"
#include "ui/Button.h"
#include "ui/Style.h"

namespace QOR {
namespace {

using CaptionRenderer = Test::TextRecordingRenderer;

class LabelTest : public Test::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        captions = new CaptionRenderer;
        window->SetRenderer(captions);
        renderer = captions;
    }
    CaptionRenderer* captions = nullptr;
};

TEST(LabelCaption, CutsAtCharacterBoundaries) {
    const std::u16string smile = u"\U0001F600";  // two UTF-16 units
    struct Case {
        std::u16string text;
        int32_t cut;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"abcdefgh", -1, u"abcdefgh"},
        {u"abcdefgh", 5, u"abc..."},
        {u"abcdefgh", 2, u"..."},
        {u"abcdefgh", 0, u"..."},
        {u"a" + smile + u"bc", 4, u"a..."},  // the pair would be split: it goes
        {u"a" + smile + u"bc", 5, u"a" + smile + u"..."},
        {u"\u00e9\u00e8\u00ea\u00eb", 4, u"\u00e9\u00e8..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        EXPECT_EQ(Label::CutCaption(c.text, c.cut), c.shown);
    }
}

TEST_F(LabelTest, CaptionsAreCutAndPlacedByTheirAlignment) {
    struct Case {
        const char* text;
        bool button;
        std::u16string shown;
        int x;
    };
    // 60 pixels of room, the view at (10, 10): left aligned for labels, centred for buttons
    // by the width of the characters that fit.
    const Case cases[] = {
        {"\xc3\xa9t\xc3\xa9", false, u"\u00e9t\u00e9", 10},
        {"abcdef", false, u"abcdef", 10},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false,
         u"\u00e9\u00e9\u00e9\u00e9...", 10},
        {"abcd", true, u"abcd", 20},
        {"a\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80z", true, u"a\U0001F600...", 10},
        {"", false, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        captions->Texts.clear();
        const Rectangle rect(10, 10, 60, 20);
        const ColorRGBA color(0, 0, 0, 1);
        View* view =
            c.button
                ? static_cast<View*>(new Button(window.Get(), c.text, rect, color, 0, false, false))
                : new Label(window.Get(), c.text, rect, color, 0);
        Add(static_cast<Control*>(view));
        Frame();
        if (c.shown.empty()) {
            EXPECT_TRUE(captions->Texts.empty()) << "an empty text draws nothing";
        } else {
            ASSERT_EQ(captions->Texts.size(), 1u);
            EXPECT_EQ(captions->Texts[0].text, c.shown);
            EXPECT_EQ(captions->Texts[0].x, c.x);
            EXPECT_EQ(captions->Texts[0].y, 26) << "vertically centred";
        }
        view->Hide();
    }
}

// Each character as wide as the font's size in points (10 pixels without a font); the measures
// are counted.
class SizedCaptionRenderer : public CaptionRenderer {
public:
    int Measures = 0;
    Vector3f GetTextExtentW(Font* font, const char16_t* text,
                            std::vector<float>* advances) override {
        ++Measures;
        const std::u16string s(text);
        const float width = font ? float(font->GetSize()) : 10.0f;
        if (advances) advances->assign(s.size(), width);
        return Vector3f(width * float(s.size()), 0.0f, 12.0f);
    }
};

// A caption is drawn from its last measure while neither its text nor its font changed, and
// shows what a fresh measure gives once either did.
TEST_F(LabelTest, ACaptionIsMeasuredAgainWhenItsTextOrItsFontChanges) {
    // FreeType runs for this test only, as the other views' tests draw without it.
    const bool started = Font::IsFreeTypeStarted();
    ASSERT_TRUE(Font::InitializeFreeType());
    struct Stop {
        bool stop;
        ~Stop() {
            if (stop) Font::TerminateFreeType();
        }
    } stop{!started};
    auto* sized = new SizedCaptionRenderer;
    window->SetRenderer(sized);
    renderer = sized;
    Font* font = sized->CreateTextureFont("DejaVu Sans", 10, false, false);
    ASSERT_TRUE(font && font->HasFace());
    ObjectPointer<Style> style = new Style("caption");
    style->SetFont(font, View::VS_DEFAULT);
    // 60 pixels of room: 8 characters of 10 pixels are cut, of 5 pixels they fit.
    Label* label = Add(new Label(window.Get(), "abcdefgh", Rectangle(10, 10, 60, 20), {}, 0));
    label->SetStyle(style.Get());
    const auto shown = [&] {
        sized->Texts.clear();
        label->RequestDisplay();
        Frame();
        return sized->Texts.empty() ? std::u16string(u"(nothing)") : sized->Texts.back().text;
    };
    EXPECT_EQ(shown(), u"abcd...");
    const int measures = sized->Measures;
    EXPECT_EQ(shown(), u"abcd...");
    EXPECT_EQ(sized->Measures, measures) << "nothing changed: the measure is kept";

    ASSERT_TRUE(font->SetSize(5, true, 72));
    EXPECT_EQ(shown(), u"abcdefgh") << "the font's new size";
    label->SetText("abcdefghijklmn");
    EXPECT_EQ(shown(), u"abcdefghij...") << "the new text";
    style->SetFont(nullptr, View::VS_DEFAULT);
    EXPECT_EQ(shown(), u"abcd...") << "the renderer's measure, without a font";
}

TEST_F(LabelTest, APositiveCommandMakesAClickTarget) {
    Label* silent = Add(new Label(window.Get(), "0", Rectangle(0, 0, 50, 20), {}, 0));
    Label* label = Add(new Label(window.Get(), "7", Rectangle(0, 30, 50, 20), {}, 7));
    Frame();
    // Through the window, which drops a release that no view tracks.
    auto click = [&](int32_t button, int32_t state, int32_t y) {
        return window->OnMouseClick(button, state, 5, y, 0);
    };
    EXPECT_FALSE(silent->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 5, 5, 0));
    EXPECT_TRUE(click(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 35));
    EXPECT_FALSE(click(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 35));
    EXPECT_TRUE(click(View::MOUSE_LEFT_BUTTON, 2, 35));
    EXPECT_TRUE(click(View::MOUSE_RIGHT_BUTTON, View::MOUSE_DOWN, 35));
    EXPECT_FALSE(label->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 5, 5, 0));
    ASSERT_EQ(Commands(), 2u) << "the press and the double click";
    EXPECT_EQ(sink.received[0], (QOR::Test::CommandSink::Command{label, 6, 7}));
    label->Disable();
    EXPECT_TRUE(label->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 5, 35, 0));
    EXPECT_EQ(Commands(), 2u) << "disabled: taken, nothing sent";

    EXPECT_FALSE(label->OnMouseMotion(0, 5, 5, 0));
    EXPECT_TRUE(label->OnMouseMotion(0, 5, 35, 0));
    EXPECT_EQ(window->GetActiveView(), label);
    EXPECT_EQ(label->GetViewState(), View::VS_DISABLED) << "hovering changes no state";
}

}  // namespace
}  // namespace QOR
