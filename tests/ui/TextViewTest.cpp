// Text views over a window in memory: the content size and bars, scrolling to the caret by the
// least distance, the caret blink, keys (typed characters against special keys, Shift and
// Control, a disabled view), selection with the pointer (drag, double click, Shift), and text
// dropped from another view or moved within one.
#include "platform/KeyCodes.h"
#include "ui/TextView.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <string>
#include <vector>

#include "ViewTestFixture.h"
#include "scripting/VirtualMachine.h"
#include "support/LogCapture.h"
#include "support/LuaTestRunner.h"
#include "support/RecordingTextureFont.h"
#include "support/ToolkitTestSupport.h"
#include "ui/DragItem.h"

namespace QOR {

using namespace Platform;

namespace {

// Modifier bits as the tests put them into windowSystem.modifiers, either through Key or directly
// around a Press.
constexpr int32_t SHIFT = MB_SHIFT, CONTROL = MB_CONTROL;

// ASCII units 10 pixels wide, others 20; lines 12 apart (height 14, descender -2).
class TextRenderer : public Test::StyleRenderer {
public:
    // One recorded DrawTextW call. The list grows with every frame, so a test clears it before the
    // frame it wants to examine.
    struct Text {
        int x, y;
        std::u16string text;
    };
    std::vector<Text> Texts;

    // Every font id gives the same font, so the metrics below hold whatever font the view asks
    // for.
    Font* GetFont(int) override { return &m_font; }
    Vector3f GetFontHeight(Font*) override { return Vector3f(14.0f, -2.0f, 12.0f); }
    // The advances get one entry per UTF-16 unit, after the vector is emptied. With ASCII text,
    // column n therefore lies at x = 10 * n, which is the base of the pointer and caret numbers in
    // the tests below.
    Vector3f GetTextExtentW(Font*, const char16_t* text, std::vector<float>* advances) override {
        float width = 0.0f;
        if (advances) advances->clear();
        for (const char16_t* c = text; *c; ++c) {
            const float advance = *c < 0x80 ? 10.0f : 20.0f;
            width += advance;
            if (advances) advances->push_back(advance);
        }
        return Vector3f(width, 12.0f, 0.0f);
    }
    void DrawTextW(int x, int y, const ColorRGBA&, const char16_t* text, Font*, bool) override {
        Texts.push_back({x, y, text});
    }

private:
    QOR::Test::RecordingTextureFont m_font{this, "unused", 12, false, false};
};

// A view is passed here as its layout. Copying the lines into a vector lets one comparison check
// both their number and their contents.
std::vector<std::string> LinesOf(const TextLayout& layout) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < layout.GetLineQuantity(); ++i) lines.push_back(layout.GetLine(i).text);
    return lines;
}

// The comma in a braced TextPosition{0, 0} would split a macro's argument, while the parentheses
// of this call keep it whole inside EXPECT_EQ.
TextPosition At(int32_t line, int32_t column) { return TextPosition{line, column}; }

class TextViewTest : public Test::ViewWindowTest {
protected:
    // The base class runs first because it supplies the window used here. Both text and the
    // fixture's own renderer then point to the one new object: text gives access to the recorded
    // calls, renderer keeps the inherited helpers on the renderer in use.
    void SetUp() override {
        ViewWindowTest::SetUp();
        text = new TextRenderer;
        window->SetRenderer(text);
        renderer = text;
    }
    // The view is added to the window before it is fitted and given its text, and a frame is drawn
    // at the end. Tests thus start with a view that has been laid out and has no redraw left over
    // from its making.
    TextView* View(const std::string& content, const Rectangle& rect = Rectangle(0, 0, 200, 100)) {
        // The counter gives each view of a test its own name, which matters when two of them share
        // the window.
        auto* view = new TextView(window.Get(), "text" + std::to_string(++made), rect,
                                  ColorRGBA(1, 1, 1, 1));
        EXPECT_TRUE(window->AddChild(view));
        view->Fit(rect);
        view->SetText(content);
        Frame();
        return view;
    }
    // A key as the window marks it, with modifiers held.
    bool Key(TextView* view, int32_t key, Window::KeyKind kind = Window::KK_SPECIAL,
             int32_t modifiers = 0) {
        // OnKeyDown gets only the key's number; the mark and the modifiers are set beforehand on
        // the window and the window system. Both are put back after the call, so that one key
        // cannot affect the next event.
        window->SetKeyKind(kind);
        windowSystem.modifiers = modifiers;
        const bool answer = view->OnKeyDown(key, 0, 0);
        window->SetKeyKind(Window::KK_NONE);
        windowSystem.modifiers = 0;
        return answer;
    }
    // Covers press, release and double click through the state. It leaves the modifiers alone, so
    // a test that wants Shift sets and resets them around the call.
    void Press(TextView* view, int32_t x, int32_t y, int32_t state = View::MOUSE_DOWN) {
        view->OnMouseClick(View::MOUSE_LEFT_BUTTON, state, x, y, 0);
    }

    TextRenderer* text = nullptr;
    int made = 0;
};

TEST_F(TextViewTest, ContentSizeAndBars) {
    TextView* view = View("one\ntwo\nthree");
    EXPECT_EQ(view->GetLineHeight(), 12);
    EXPECT_EQ(view->GetDescender(), -2);
    EXPECT_FALSE(view->HasHorizontalBar());
    EXPECT_FALSE(view->HasVerticalBar());
    EXPECT_EQ(view->GetCursorType(), TextView::CT_PROMPT);

    // 25 characters * 10 = 250 pixels exceed the view's 200, while two lines of 12 stay far below
    // its height of 100, so only the horizontal bar appears.
    view->SetText(std::string(25, 'x') + "\nshort");  // 250 pixels wide
    EXPECT_TRUE(view->HasHorizontalBar());
    EXPECT_FALSE(view->HasVerticalBar());
    // The content is one pixel larger than the text each way: 25 * 10 + 1 = 251 wide and 2 * 12 +
    // 1 = 25 high.
    EXPECT_EQ(view->GetContentRect(), Rectangle(0, 0, 251, 25));
    EXPECT_FLOAT_EQ(view->GetStep(), 12.0f / 25.0f) << "one line per step";

    std::string many;
    for (int i = 0; i < 20; ++i) many += "line " + std::to_string(i) + "\n";
    view->SetText(many);
    EXPECT_TRUE(view->HasVerticalBar());
    EXPECT_FALSE(view->HasHorizontalBar());
    // Forgets the texts of earlier frames, so that entry 0 is the first text drawn by the next
    // one.
    text->Texts.clear();
    Frame();
    EXPECT_EQ(view->GetFirstVisibleLine(), 0);
    EXPECT_EQ(view->GetLastVisibleLine(), 8);
    ASSERT_FALSE(text->Texts.empty());
    EXPECT_EQ(text->Texts[0].text, u"line 0");
    EXPECT_EQ(text->Texts[0].y, 12) << "on the line's baseline";
}

TEST_F(TextViewTest, TheCaretScrollsIntoViewByTheLeastDistance) {
    std::string many;
    for (int i = 0; i < 20; ++i) many += "line " + std::to_string(i) + "\n";
    TextView* view = View(many);
    view->SetFocus(true);
    EXPECT_FALSE(view->SetCaretAt(0, 0)) << "in sight already: no scrolling";
    EXPECT_EQ(view->GetCaret(), At(0, 0));
    for (int line = 1; line <= 7; ++line) Key(view, KEY_DOWN_ARROW);
    EXPECT_EQ(view->GetVerticalOffset(), 0) << "line 7 ends at 98, inside the 100 pixels";
    Key(view, KEY_DOWN_ARROW);
    EXPECT_EQ(view->GetCaret(), At(8, 0));
    // The offset grows by just what is missing, 110 - 100 = 10, and not by a whole line of 12.
    EXPECT_EQ(view->GetVerticalOffset(), 10) << "line 8's cell (98 ... 110) just comes in";

    // A new text scrolls back to the start; the same text again changes nothing.
    view->SetScrollPosition(0.5f, true, true);
    // SetText answers whether the text changed. With equal text it leaves the offset set above in
    // place.
    EXPECT_FALSE(view->SetText(many));
    EXPECT_NE(view->GetVerticalOffset(), 0);
    EXPECT_TRUE(view->SetText(many + "more"));
    EXPECT_EQ(view->GetVerticalOffset(), 2) << "line 0's cell (below the descender) at the top";
}

TEST_F(TextViewTest, TheCaretBlinksOnlyBetweenRedraws) {
    TextView* view = View("blink");
    view->SetFocus(true);
    // A timer id of 0 stands for no timer; a focused view that can be edited has one.
    ASSERT_NE(view->GetBlinkTimer(), 0u);
    // Moving the caret requests a redraw that is still pending when the tick arrives. The tick is
    // delivered by calling OnTimerEvent directly, so the test does not wait for real time.
    view->SetCaretAt(0, 2);
    EXPECT_TRUE(view->IsDisplayRequested());
    view->OnTimerEvent(400, view->GetBlinkTimer());
    EXPECT_TRUE(view->IsCaretShown()) << "a pending redraw shows the caret, no toggle";
    EXPECT_FALSE(view->IsCaretOnlyRedraw());
    // Drawing uses up the pending redraw. Only after that does a tick toggle the caret.
    Frame();
    // Column 2 is at 2 * 10 = 20; the cell starts 2 pixels down because of the descender and is
    // one line height tall.
    EXPECT_EQ(view->GetCaretRect(), Rectangle(20, 2, 1, 12));
    view->OnTimerEvent(400, view->GetBlinkTimer());
    EXPECT_FALSE(view->IsCaretShown());
    EXPECT_TRUE(view->IsCaretOnlyRedraw());
    Frame();
    view->OnTimerEvent(400, view->GetBlinkTimer());
    EXPECT_TRUE(view->IsCaretShown());
    view->SetFocus(false);
    EXPECT_EQ(view->GetBlinkTimer(), 0u);
    view->Disable();
    view->SetFocus(true);
    EXPECT_EQ(view->GetBlinkTimer(), 0u) << "a view that is not editable does not blink";
}

TEST_F(TextViewTest, CaretKeys) {
    // One key with the state expected after it. All steps run on the same view, so each starts
    // from the caret, preferred column and selection the previous one left, and a step put in
    // between changes those after it.
    struct Step {
        int32_t key;
        int32_t modifiers;
        TextPosition caret;
        // The whole selected text after the step, empty for none. From the anchor (0, 4), Shift
        // with Right gives "t" and then Shift with Control and Right gives "two". The plain Left
        // that follows goes one column back from the caret, 7 to 6, and not to the selection's
        // start.
        const char* selected;
    };
    // "one two" / "ab" / "three four"
    const Step steps[] = {
        {KEY_END, 0, At(0, 7), ""},
        {KEY_DOWN_ARROW, 0, At(1, 2), ""},  // clamped by the short line...
        {KEY_DOWN_ARROW, 0, At(2, 7), ""},  // ...the preferred column is kept
        {KEY_LEFT_ARROW, 0, At(2, 6), ""},  // a horizontal move forgets it
        {KEY_UP_ARROW, 0, At(1, 2), ""},
        {KEY_HOME, 0, At(1, 0), ""},
        {KEY_LEFT_ARROW, 0, At(0, 7), ""},  // over the line break
        {KEY_RIGHT_ARROW, 0, At(1, 0), ""},
        {KEY_HOME, CONTROL, At(0, 0), ""},
        {KEY_RIGHT_ARROW, CONTROL, At(0, 4), ""},  // the next word's start
        {KEY_RIGHT_ARROW, SHIFT, At(0, 5), "t"},
        {KEY_RIGHT_ARROW, SHIFT | CONTROL, At(0, 7), "two"},
        {KEY_LEFT_ARROW, 0, At(0, 6), ""},
        {KEY_LEFT_ARROW, CONTROL, At(0, 4), ""},  // the word's start
        {KEY_END, CONTROL | SHIFT, At(2, 10), "two\nab\nthree four"},
        {KEY_HOME, CONTROL, At(0, 0), ""},
        {KEY_LEFT_ARROW, 0, At(0, 0), ""},  // nothing before the start
    };
    TextView* view = View("one two\nab\nthree four");
    view->SetFocus(true);
    view->SetCaretAt(0, 0);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " modifiers " << s.modifiers);
        // The key is answered as taken even when it moves nothing, as in the last step at the
        // start of the text.
        EXPECT_TRUE(Key(view, s.key, Window::KK_SPECIAL, s.modifiers));
        EXPECT_EQ(view->GetCaret(), s.caret);
        EXPECT_EQ(view->GetSelectedText(), s.selected);
    }
    EXPECT_EQ(LinesOf(*view), (std::vector<std::string>{"one two", "ab", "three four"}));
}

TEST_F(TextViewTest, TypedCharactersAndSpecialKeys) {
    struct Case {
        int32_t key;
        Window::KeyKind kind;
        // Expected line in UTF-8. Some literals are written in two pieces because "b" is a
        // hexadecimal digit and would otherwise be read as part of the escape before it.
        const char* line;
        // Columns count bytes of UTF-8: a two-byte character typed at column 1 leaves the caret at
        // column 3.
        int32_t column;
    };
    // Typed characters whose codes equal special keys' are inserted; special keys without an
    // editing case insert nothing; an unmarked code counts as the special key it names.
    const Case cases[] = {
        {'x', Window::KK_TYPED, "axb", 2},
        {0xA3, Window::KK_TYPED,
         "a\xc2\xa3"
         "b",
         3},  // '£', End's code
        {0xF6, Window::KK_TYPED,
         "a\xc3\xb6"
         "b",
         3},  // 'ö', F7's code
        {KEY_END, Window::KK_SPECIAL, "ab", 2},
        {KEY_END, Window::KK_NONE, "ab", 2},
        {KEY_F7, Window::KK_SPECIAL, "ab", 1},
        {KEY_ESCAPE, Window::KK_NONE, "ab", 1},
        {KEY_TAB, Window::KK_SPECIAL, "a b", 2},
        {KEY_BACKSPACE, Window::KK_SPECIAL, "b", 0},
        {KEY_DELETE, Window::KK_SPECIAL, "a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case gets a new view with the caret between "a" and "b", so an insertion, a
        // deletion to either side and a move to the end give different results.
        TextView* view = View("ab");
        view->SetFocus(true);
        view->SetCaretAt(0, 1);
        // The view takes all of these keys, also F7 and Escape, which change nothing.
        EXPECT_TRUE(Key(view, c.key, c.kind));
        EXPECT_EQ(view->GetLine(0).text, c.line);
        EXPECT_EQ(view->GetCaret(), At(0, c.column));
        // Takes the view out before the next case adds its own; the pointer is not used after
        // this.
        window->RemoveAllChildren(true);
    }
}

TEST_F(TextViewTest, EditingKeysAndADisabledView) {
    TextView* view = View("ab\ncd");
    view->SetFocus(true);
    view->SetCaretAt(1, 0);
    // At column 0 Backspace removes the line break before the caret. The caret ends up at the
    // joint, column 2, where Return then splits the line again.
    EXPECT_TRUE(Key(view, KEY_BACKSPACE));
    EXPECT_EQ(LinesOf(*view), std::vector<std::string>{"abcd"});
    EXPECT_EQ(view->GetCaret(), At(0, 2));
    EXPECT_TRUE(Key(view, KEY_RETURN));
    EXPECT_EQ(LinesOf(*view), (std::vector<std::string>{"ab", "cd"}));
    // Return left the caret at (1, 0), so this selects "c". Backspace must remove just that and
    // leave the line break before it.
    Key(view, KEY_RIGHT_ARROW, Window::KK_SPECIAL, SHIFT);
    EXPECT_TRUE(Key(view, KEY_BACKSPACE)) << "the selection alone";
    EXPECT_EQ(LinesOf(*view), (std::vector<std::string>{"ab", "d"}));

    view->Disable();
    EXPECT_FALSE(view->IsEnabled());
    // A disabled view answers the editing keys just as an enabled one does, so the answer does not
    // tell whether an edit took place; the lines are compared below.
    for (int32_t key : {KEY_BACKSPACE, KEY_DELETE, KEY_RETURN, KEY_TAB})
        EXPECT_TRUE(Key(view, key)) << key;
    EXPECT_TRUE(Key(view, 'z', Window::KK_TYPED));
    EXPECT_EQ(LinesOf(*view), (std::vector<std::string>{"ab", "d"})) << "nothing edited";
    Key(view, KEY_UP_ARROW);
    EXPECT_EQ(view->GetCaret(), At(0, 0)) << "the caret still moves";
    Key(view, KEY_END, Window::KK_SPECIAL, SHIFT);
    EXPECT_EQ(view->GetSelectedText(), "ab") << "and selects";

    // With Control the page keys go to the scroll view, which has no bar to move here.
    view->Enable();
    // The answer false shows that nothing used the key. The caret stays where Shift and End left
    // it.
    EXPECT_FALSE(Key(view, KEY_PAGE_DOWN, Window::KK_SPECIAL, CONTROL));
    EXPECT_EQ(view->GetCaret(), At(0, 2));
}

TEST_F(TextViewTest, PointerSelection) {
    TextView* view = View("hello world\nsecond line");
    // The first press on an unfocused view only focuses it and places the caret.
    Press(view, 25, 5);
    EXPECT_TRUE(view->IsFocused());
    EXPECT_EQ(window->GetTextHandler(), view);
    // x = 25 is exactly halfway between the boundaries of column 2 (20) and column 3 (30).
    EXPECT_EQ(view->GetCaret(), At(0, 3)) << "the nearer boundary; a tie goes right";
    EXPECT_FALSE(view->IsSelecting());

    // A drag selects; past the line's end it stops at the end.
    Press(view, 25, 5);
    // The same press now starts a selection because the view already has the focus. The window
    // tracks the view meanwhile, so that the motion of the drag goes to it.
    EXPECT_TRUE(view->IsSelecting());
    EXPECT_EQ(window->GetTrackView(), view);
    // 73 is nearest to the boundary at 70, so the drag runs from column 3 to column 7.
    view->OnMouseMotion(View::MOUSE_LEFT_BUTTON, 73, 5, 0);
    EXPECT_EQ(view->GetSelectedText(), "lo w");
    view->OnMouseMotion(View::MOUSE_LEFT_BUTTON, 180, 5, 0);
    EXPECT_EQ(view->GetSelectedText(), "lo world");
    Press(view, 180, 5, View::MOUSE_UP);
    EXPECT_FALSE(view->IsSelecting());

    // Shift with a press extends from the anchor.
    windowSystem.modifiers = SHIFT;
    // The anchor is still (0, 3) from the drag before, so the selection now spans the line break.
    Press(view, 15, 17);  // line 1, column 2 (after "se")
    windowSystem.modifiers = 0;
    Press(view, 15, 17, View::MOUSE_UP);
    EXPECT_EQ(view->GetSelectedText(), "lo world\nse");

    // A double click selects the word under the first press, with the spaces after it; at a
    // line's start, the whole line.
    Press(view, 75, 5);
    Press(view, 75, 5, View::MOUSE_UP);
    // State 2 is the double click. It comes after a complete press and release, and a release of
    // its own follows it.
    Press(view, 75, 5, 2);
    Press(view, 75, 5, View::MOUSE_UP);
    EXPECT_EQ(view->GetSelectedText(), "world");
    // x = 1 rounds to column 0. There the double click takes all of "second line" and not just its
    // first word.
    Press(view, 1, 17);
    Press(view, 1, 17, View::MOUSE_UP);
    Press(view, 1, 17, 2);
    Press(view, 1, 17, View::MOUSE_UP);
    EXPECT_EQ(view->GetSelectedText(), "second line");
}

TEST_F(TextViewTest, DroppedTextIsCopiedFromElsewhereAndMovedWithin) {
    TextView* a = View("abc def", Rectangle(0, 0, 100, 100));
    TextView* b = View("xyz", Rectangle(100, 0, 100, 100));
    a->SetCaretAt(0, 4);
    // Selects columns 4 to 7, the "def" that the drag item is to carry.
    a->ExtendSelection(At(0, 7), true);
    DragItem item(DragItem::KIND_TEXT, 0, 0);
    // Fills the item with both the selected text and its picture: three characters of 10 pixels
    // and one line of 12.
    a->DrawDragImage(&item);
    EXPECT_EQ(item.GetText(), "def");
    int32_t width, height;
    item.GetImageSize(width, height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 12);

    EXPECT_TRUE(b->OnDragEnter(&item));
    // The position is in window coordinates: 115 less the left edge of b at 100 is 15, a tie
    // between columns 1 and 2 that goes right.
    EXPECT_TRUE(b->OnDragMove(&item, 115, 5, 0));
    EXPECT_EQ(b->GetDropMarker(), At(0, 2));
    // The second argument is the view the drag came from. As it is not b, the text is inserted and
    // nothing is taken out of a.
    b->OnDragDone(&item, a);
    EXPECT_EQ(b->GetLine(0).text, "xydefz");
    EXPECT_EQ(b->GetCaret(), At(0, 2)) << "before the dropped text";
    // A line and column of -1 mean that no drop is being shown.
    EXPECT_EQ(b->GetDropMarker(), At(-1, -1));
    EXPECT_EQ(a->GetLine(0).text, "abc def") << "the source keeps its text";

    // Within one view the text moves; the caret stands before it at its new place.
    a->ClearSelection();
    a->SetCaretAt(0, 0);
    a->ExtendSelection(At(0, 3), true);
    DragItem own(DragItem::KIND_TEXT, 0, 0);
    a->DrawDragImage(&own);
    a->OnDragEnter(&own);
    a->OnDragMove(&own, 52, 5, 0);  // column 5
    // Taking "abc" out leaves " def" and shifts the target from column 5 to 5 - 3 = 2, where the
    // text goes in: " d", "abc", "ef".
    a->OnDragDone(&own, a);
    EXPECT_EQ(a->GetLine(0).text, " dabcef");
    EXPECT_EQ(a->GetCaret(), At(0, 2));

    // Onto its own selection: nothing moves and the window says why.
    a->SetCaretAt(0, 2);
    a->ExtendSelection(At(0, 5), true);
    // The item is used again, so it has to be filled from the new selection, columns 2 to 5. The
    // drop at x = 32 is column 3, inside it.
    a->DrawDragImage(&own);
    a->OnDragEnter(&own);
    a->OnDragMove(&own, 32, 5, 0);
    a->OnDragDone(&own, a);
    EXPECT_EQ(a->GetLine(0).text, " dabcef");
    EXPECT_EQ(window->GetHint(), TextView::CANNOT_DROP_HINT);

    DragItem files(DragItem::KIND_FILES, 0, 0);
    EXPECT_FALSE(b->OnDragEnter(&files)) << "only text";
}

TEST_F(TextViewTest, ScriptsReachATextViewAsAScrollView) {
    TextView* view = View("ab");
    view->SetTitle("notes");
    view->SetFocus(true);
    view->SetCaretAt(0, 0);
    {
        QOR::Test::LogCapture log;
        // Being declared after the log, the machine is destroyed before it, so the capture is
        // still in place while the machine shuts down. The checks after the block look at the view
        // once both are gone.
        VirtualMachine machine(&QOR::Test::LoadToolkitClasses);
        lua_State* L = machine.GetState();
        ASSERT_NE(L, nullptr);
        ASSERT_TRUE(view->PushToLua(&machine, false));
        // Takes the pushed view off the Lua stack and makes it the global "view" for the script.
        lua_setglobal(L, "view");
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile("ui/lua_text", "TextView"));
    }
    // The script's edits outlast the machine: "_" before and "x" after the original "ab", with the
    // caret behind the "_".
    EXPECT_EQ(view->GetLine(0).text, "_abx");
    EXPECT_EQ(view->GetCaret(), At(0, 1));
}

}  // namespace
}  // namespace QOR
