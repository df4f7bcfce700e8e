// Text boxes: the keys (typed characters against special keys of the same number, surrogate
// pairs, selection and word moves), focus and its commands, the pointer (hit test, word
// selection, the press inside the selection), text drops from itself and from another view,
// the drag image's item, and the horizontal scrolling of the drawing.
#include "ui/Textbox.h"

#include <gtest/gtest.h>

#include "ControlTestFixture.h"
#include "support/RecordingFrameBuffer.h"
#include "system/System.h"
#include "ui/DragItem.h"

namespace QOR {
namespace {

using TextRenderer = Test::TextRecordingRenderer;

// Keys of the scripts: a typed character, a special key, or a call without a mark.
struct Key {
    // Deliberately not explicit, so that the tables can write {HOME} for a plain special key.
    Key(int32_t c, Window::KeyKind k = Window::KK_SPECIAL, int32_t m = 0)  // NOLINT
        : code(c), kind(k), modifiers(m) {}
    // A special key's number or a character. A character beyond the BMP may come as two surrogates
    // in two calls or as one whole code point.
    int32_t code;
    Window::KeyKind kind;
    int32_t modifiers;
};
// The mark decides between text and key where the numbers coincide: 0xA3 is 163, the number of
// END, and typed it is the pound sign.
Key Typed(int32_t code) { return {code, Window::KK_TYPED}; }
// Without a mark the box goes by the number alone: HOME's number moves the caret, while 'x' is
// still inserted.
Key Raw(int32_t code) { return {code, Window::KK_NONE}; }
// 4 is the Shift bit and 8, in the next helper, the Control bit.
Key Shift(int32_t code) { return {code, Window::KK_SPECIAL, 4}; }
Key Control(int32_t code) { return {code, Window::KK_SPECIAL, 8}; }

// The first four are the ASCII control codes 8, 9, 13 and 27 plus 128. All of these numbers lie
// above 127, where they coincide with Latin-1 characters, hence the key kinds.
constexpr int32_t BACKSPACE = 136, TAB = 137, RETURN = 141, ESCAPE = 155, END = 163, HOME = 164,
                  LEFT = 165, RIGHT = 167, INSERT = 173, DELETE = 174, F1 = 240;

class TextboxTest : public Test::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        text = new TextRenderer;
        window->SetRenderer(text);
        renderer = text;
    }
    // A text box at (10, 10), 150 x 20 unless told, focused, with the text and the caret at the end.
    Textbox* Make(const std::u16string& content, bool keyAction = true, bool focusAction = false,
                  int32_t width = 150) {
        // The 7 is the command number that the tests expect back in the sink.
        Textbox* box = Add(new Textbox(window.Get(), "t", Rectangle(10, 10, width, 20),
                                       ColorRGBA(1, 1, 1, 1), 7, keyAction, focusAction));
        Frame();
        box->SetText(WideToUtf8(content));
        // Keys are refused without the focus, so this has to come before the END that places the
        // caret.
        window->SetActiveTextHandler(box);
        Press(*box, {END});
        // Forgets what the preparation sent, so that a test counts only the commands of its own
        // keys.
        sink.received.clear();
        return box;
    }
    // Sends the keys in order and returns the box's answer to each. Modifiers and kind are set
    // anew for every key and are back to none at the end, so that later events start without them.
    std::vector<bool> Press(Textbox& box, const std::vector<Key>& keys) {
        std::vector<bool> answers;
        for (const Key& key : keys) {
            windowSystem.modifiers = key.modifiers;
            window->SetKeyKind(key.kind);
            answers.push_back(box.OnKeyDown(key.code, 0, 0));
            window->SetKeyKind(Window::KK_NONE);
        }
        windowSystem.modifiers = 0;
        return answers;
    }
    static std::vector<Key> Repeat(Key key, int count) { return std::vector<Key>(count, key); }

    TextRenderer* text = nullptr;
};

TEST_F(TextboxTest, KeysEditMoveAndSelect) {
    // One key script and the state it must leave behind. Caret and selection bounds are indices of
    // UTF-16 units, so a surrogate pair counts 2.
    struct Case {
        const char* name;
        std::u16string start;
        std::vector<Key> keys;
        std::u16string text;
        // Without a selection both bounds are 0, wherever the caret is.
        int32_t caret, selStart, selEnd;
        // Edits count and moves do not. Typing over a selection gives 2, one for the removal and
        // one for the insertion; Backspace at the start gives 0 because nothing changes.
        size_t commands;
    };
    // Joins several lists into one script, so that repeated keys can be mixed with single ones.
    // Five LEFT from the end of ten characters reach 5; Shift with HOME then selects 0 to 5, and
    // Shift with END swings round the same anchor to 5 to 10.
    const auto keys = [](std::initializer_list<std::vector<Key>> parts) {
        std::vector<Key> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Plain LEFT and RIGHT over a selection from 2 to 4 go to its ends, 2 and 4, not one step on
    // from the caret. Control with RIGHT stops behind the first space: in "ab  cd" that is 3,
    // before the second space. Accented letters belong to a word, so the same key passes over all
    // three letters of the accented word and stops at 4.
    const Case cases[] = {
        {"typed a", u"", {Typed('a')}, u"a", 1, 0, 0, 1},
        {"typed over a selection",
         u"abcd",
         {Shift(LEFT), Shift(LEFT), Typed('x')},
         u"abx",
         3,
         0,
         0,
         2},
        {"backspace at the start", u"ab", {{HOME}, {BACKSPACE}}, u"ab", 0, 0, 0, 0},
        {"delete at the end", u"ab", {{DELETE}}, u"ab", 2, 0, 0, 0},
        {"backspace and delete", u"abcd", {{BACKSPACE}, {HOME}, {DELETE}}, u"bc", 0, 0, 0, 2},
        {"shift home from 5", u"abcdefghij", keys({Repeat({LEFT}, 5), {Shift(HOME)}}),
         u"abcdefghij", 0, 0, 5, 0},
        {"then shift end", u"abcdefghij", keys({Repeat({LEFT}, 5), {Shift(HOME), Shift(END)}}),
         u"abcdefghij", 10, 5, 10, 0},
        {"left over a selection", u"abcdef",
         keys({{{HOME}, {RIGHT}, {RIGHT}}, {Shift(RIGHT)}, {Shift(RIGHT), {LEFT}}}), u"abcdef", 2,
         0, 0, 0},
        {"right over a selection", u"abcdef",
         keys({{{HOME}, {RIGHT}, {RIGHT}}, {Shift(RIGHT)}, {Shift(RIGHT), {RIGHT}}}), u"abcdef", 4,
         0, 0, 0},
        {"control right", u"ab cd", {{HOME}, Control(RIGHT)}, u"ab cd", 3, 0, 0, 0},
        {"control left twice", u"ab cd", {Control(LEFT), Control(LEFT)}, u"ab cd", 0, 0, 0, 0},
        {"control left once", u"ab cd", {Control(LEFT)}, u"ab cd", 3, 0, 0, 0},
        {"control right over two spaces",
         u"ab  cd",
         {{HOME}, Control(RIGHT)},
         u"ab  cd",
         3,
         0,
         0,
         0},
        {"accented words",
         u"\u00e9t\u00e9 x",
         {{HOME}, Control(RIGHT)},
         u"\u00e9t\u00e9 x",
         4,
         0,
         0,
         0},
        // Typed characters that share their number with special keys are text.
        {"typed pound, section, o umlaut, eth to u circumflex",
         u"",
         {Typed(0xA3), Typed(0xA7), Typed(0xF6), Typed(0xF0), Typed(0xFB), Typed(0xA4)},
         u"\u00a3\u00a7\u00f6\u00f0\u00fb\u00a4",
         6,
         0,
         0,
         6},
        {"unmarked special codes are keys",
         u"ab",
         {Raw(HOME), Raw(0xF0), Raw('x')},
         u"xab",
         1,
         0,
         0,
         1},
        {"escape, insert and F1 insert nothing",
         u"ab",
         {{ESCAPE}, {INSERT}, {F1}, {F1 + 11}},
         u"ab",
         2,
         0,
         0,
         0},
        // A character beyond the BMP: two surrogates typed, one call, one step, one deletion.
        {"typed surrogates", u"", {Typed(0xD83D), Typed(0xDE00)}, u"\U0001F600", 2, 0, 0, 2},
        {"one unmarked call", u"a", {Raw(0x1F600)}, u"a\U0001F600", 3, 0, 0, 1},
        {"left steps over a pair", u"a\U0001F600b", {{LEFT}, {LEFT}}, u"a\U0001F600b", 1, 0, 0, 0},
        {"backspace deletes a pair", u"a\U0001F600", {{BACKSPACE}}, u"a", 1, 0, 0, 1},
        {"delete deletes a pair", u"\U0001F600b", {{HOME}, {DELETE}}, u"b", 0, 0, 0, 1},
        {"shift right selects a pair",
         u"\U0001F600b",
         {{HOME}, Shift(RIGHT)},
         u"\U0001F600b",
         2,
         0,
         2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.received.clear();
        Textbox* box = Make(c.start);
        Press(*box, c.keys);
        EXPECT_EQ(box->GetWideText(), c.text);
        EXPECT_EQ(box->GetCaret(), c.caret);
        // This renderer makes every UTF-16 unit 10 pixels wide, also the accented ones and each
        // half of a pair, so the x position follows from the index alone.
        EXPECT_EQ(box->GetCaretX(), 10 * c.caret);
        EXPECT_EQ(box->GetSelectionStart(), c.selStart);
        EXPECT_EQ(box->GetSelectionEnd(), c.selEnd);
        EXPECT_EQ(box->HasSelection(), c.selEnd > c.selStart);
        EXPECT_EQ(Commands(), c.commands);
        // Each command must name the text box as its part and carry the number given in Make.
        for (const auto& command : sink.received) {
            EXPECT_EQ(command.part, Control::PART_TEXTBOX);
            EXPECT_EQ(command.command, 7);
        }
        // The next case puts its box in the same place under the same name, so this one has to go
        // first.
        window->RemoveChild(box, true);
    }
}

TEST_F(TextboxTest, AnswersAndDisplayRequests) {
    Textbox* box = Make(u"ab");
    // Draws once so that no request from Make is left; a request seen below then comes from the
    // keys.
    Frame();
    // Keys the text box leaves to the window, and keys it takes without a change.
    EXPECT_EQ(Press(*box, {{ESCAPE}, {F1}}), (std::vector<bool>{false, false}));
    EXPECT_FALSE(box->IsDisplayRequested());
    // The answer and the redraw are separate matters: the key is taken, yet no frame is requested
    // because nothing changed.
    EXPECT_EQ(Press(*box, {{DELETE}}), std::vector<bool>{true});
    EXPECT_FALSE(box->IsDisplayRequested()) << "Delete at the end changes nothing";
    EXPECT_EQ(Press(*box, {{LEFT}}), std::vector<bool>{true});
    EXPECT_TRUE(box->IsDisplayRequested());
    // Not focused: refused.
    window->SetActiveTextHandler(nullptr);
    // The window's kind and modifiers are set as before; only the missing focus makes the box
    // refuse the character.
    EXPECT_EQ(Press(*box, {Typed('x')}), std::vector<bool>{false});
    EXPECT_EQ(box->GetWideText(), u"ab");
}

TEST_F(TextboxTest, EnterTabAndFocusCommands) {
    // The first two flags go to the constructor through Make, the third is set afterwards with
    // SetEnterAction.
    struct Case {
        const char* name;
        bool keyAction, focusAction, enterAction;
        Key key;
        bool keepsFocus;
        // Focus loss and key can each send a command. Tab with both flags gives 2, with the focus
        // action alone 1, and Return without flags gives up the focus silently.
        size_t commands;
    };
    // The last row replaces the selection with a character and still expects 0 commands, since
    // without the key action edits are not reported either.
    const Case cases[] = {
        {"return, no flags", false, false, false, {RETURN}, false, 0},
        {"return, key action", true, false, false, {RETURN}, false, 1},
        {"tab, focus action: focus loss then tab", true, true, false, {TAB}, false, 2},
        {"tab, focus action alone", false, true, false, {TAB}, false, 1},
        {"enter action", false, false, true, {169}, false, 1},
        {"line feed keeps the focus", true, false, false, Typed(10), true, 1},
        {"typed 141 is text", false, false, false, Typed(RETURN), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Textbox* box = Make(u"abc", c.keyAction, c.focusAction);
        box->SetEnterAction(c.enterAction);
        // Selects the "c" and moves the caret to 2, so that the caret at 3 below can only come
        // from clearing the selection to its end.
        Press(*box, {Shift(LEFT)});
        ASSERT_TRUE(box->HasSelection());
        sink.received.clear();
        Press(*box, {c.key});
        EXPECT_EQ(box->HasFocus(), c.keepsFocus);
        // The box's own state and the window's text handler must agree on who has the focus.
        EXPECT_EQ(window->GetTextHandler() == box, c.keepsFocus);
        EXPECT_EQ(Commands(), c.commands);
        if (!c.keepsFocus) {
            EXPECT_FALSE(box->HasSelection());
            EXPECT_EQ(box->GetCaret(), 3) << "the selection cleared to its end";
        }
        window->RemoveChild(box, true);
    }
}

TEST_F(TextboxTest, DisabledTextBoxesKeepTheFocusAndRefuseEdits) {
    Textbox* box = Make(u"ab");
    EXPECT_TRUE(box->HasFocus());
    // Remembers whether a blink timer runs here at all instead of demanding one. The comparison
    // after Enable then holds with and without timers.
    const bool timers = box->GetCaretTimer() != 0;
    box->Disable();
    EXPECT_TRUE(box->HasFocus());
    EXPECT_EQ(box->GetCaretTimer(), 0u) << "no blink while disabled";
    // All three keys are taken, but only LEFT has an effect, moving the caret from 2 to 1.
    EXPECT_EQ(Press(*box, {Typed('x'), {BACKSPACE}, {LEFT}}),
              (std::vector<bool>{true, true, true}));
    EXPECT_EQ(box->GetWideText(), u"ab");
    EXPECT_EQ(box->GetCaret(), 1) << "caret moves stay allowed";
    box->Enable();
    EXPECT_EQ(box->GetCaretTimer() != 0, timers) << "the blink starts again";
    EXPECT_EQ(Commands(), 0u);
}

TEST_F(TextboxTest, SelectToEndAndIndicesLeftByAShorterText) {
    Textbox* box = Make(u"hello");
    // Selects 1 to 3. SelectToEnd must keep the start at 1 and move only the end to 5.
    Press(*box, {{HOME}, {RIGHT}, Shift(RIGHT), Shift(RIGHT)});
    box->SelectToEnd();
    EXPECT_EQ(box->GetSelectionStart(), 1);
    EXPECT_EQ(box->GetSelectionEnd(), 5);
    EXPECT_EQ(box->GetCaret(), 5);
    // HOME drops the selection, so that this time the start comes from the caret at 0.
    Press(*box, {{HOME}});
    box->SelectToEnd();
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionEnd(), 5);
    // A shorter text under the selection and the caret: the next edit works inside it.
    box->SetText("ab");
    // The selection still says 0 to 5 while the text has only two characters. Cut down to 0 to 2
    // it covers all of "ab", which the typed character replaces.
    Press(*box, {Typed('x')});
    EXPECT_EQ(box->GetWideText(), u"x");
    EXPECT_EQ(box->GetCaret(), 1);
    box->SetText("");
    // The caret is left at 1 in an empty text. Backspace, Delete and Shift with LEFT find nothing
    // to act on, and the character still goes in.
    Press(*box, {{BACKSPACE}, {DELETE}, Shift(LEFT), Typed('y')});
    EXPECT_EQ(box->GetWideText(), u"y");
}

TEST_F(TextboxTest, IndexFromX) {
    Textbox* box = Make(u"ab");
    // The text starts at x 10.
    const std::pair<int32_t, int32_t> cases[] = {{4, 0}, {5, 1}, {19, 2}, {25, 2}, {0, 0}};
    // The nearer boundary wins and a tie goes right: 4 gives 0, 5 gives 1 and 19 gives 2. Beyond
    // the last character, as at 25, the index stays at the text's length.
    for (const auto& [lx, index] : cases) EXPECT_EQ(box->IndexFromX(10 + lx), index) << lx;
    EXPECT_EQ(box->IndexFromX(0), 0);
    box->SetText(WideToUtf8(u"a\U0001F600"));
    // The pair covers 10 to 30, and 16 is nearer to its left edge. Rounding by single units would
    // give 2, between the two surrogates.
    EXPECT_EQ(box->IndexFromX(10 + 16), 1) << "never inside a pair";
}

TEST_F(TextboxTest, PressesDragsAndDoubleClicks) {
    Textbox* box = Make(u"hello world");
    // A press right of the text: the end; shift+press extends from the caret.
    EXPECT_TRUE(box->OnMouseClick(1, View::MOUSE_DOWN, 140, 20, 0));
    // The text ends at 10 + 11 * 10 = 120, so a press at 140 is past it.
    EXPECT_EQ(box->GetCaret(), 11);
    EXPECT_EQ(window->GetTrackView(), box);
    EXPECT_TRUE(box->OnMouseClick(1, View::MOUSE_UP, 140, 20, 0));
    EXPECT_FALSE(box->IsTracking());
    // The modifiers come as the last argument here, 4 for Shift. x = 30 is index 2, and the
    // selection runs back to it from the caret at 11, so the caret is at the selection's start.
    EXPECT_TRUE(box->OnMouseClick(1, View::MOUSE_DOWN, 30, 20, 4));
    EXPECT_EQ(box->GetSelectionStart(), 2);
    EXPECT_EQ(box->GetSelectionEnd(), 11);
    EXPECT_EQ(box->GetCaret(), 2);
    // Dragging left of the text area while tracking reaches 0.
    EXPECT_TRUE(box->OnMouseMotion(1, 0, 20, 0));
    // The position left of the text is held at index 0, while the anchor at 11 does not move.
    EXPECT_EQ(box->GetCaret(), 0);
    EXPECT_EQ(box->GetSelectionEnd(), 11);
    box->OnMouseClick(1, View::MOUSE_UP, 0, 20, 0);

    // A double click on the first word selects "hello " and extends by words.
    box->OnMouseClick(1, View::MOUSE_DOWN, 30, 20, 0);
    box->OnMouseClick(1, View::MOUSE_UP, 30, 20, 0);
    // Index 2 lies in "hello"; the selection takes the space after the word too, hence 0 to 6,
    // with the caret at its end.
    box->OnMouseClick(1, Textbox::MOUSE_DOUBLECLICK, 30, 20, 0);
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionEnd(), 6);
    EXPECT_EQ(box->GetCaret(), 6);
    // 85 pixels into the text is inside "world", so the selection grows to that word's end at 11.
    box->OnMouseMotion(1, 10 + 85, 20, 0);
    EXPECT_EQ(box->GetSelectionEnd(), 11);
    // Back over the first word the selection shrinks again, but never below the word first
    // double-clicked: 0 to 6 and not 0 to 1.
    box->OnMouseMotion(1, 10 + 5, 20, 0);
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionEnd(), 6);
    box->OnMouseClick(1, View::MOUSE_UP, 15, 20, 0);

    // A double click right of the text selects everything.
    box->OnMouseClick(1, Textbox::MOUSE_DOUBLECLICK, 140, 20, 0);
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionEnd(), 11);
    box->OnMouseClick(1, View::MOUSE_UP, 140, 20, 0);

    // A press inside the selection arms the drag; an early release places the caret there.
    EXPECT_TRUE(box->OnMouseClick(1, View::MOUSE_DOWN, 40, 20, 0));
    // The press keeps the selection for now, since it may become a drag of the text. The release
    // or the drag timer decides.
    EXPECT_TRUE(box->IsDragArmed());
    EXPECT_TRUE(box->HasSelection());
    box->OnMouseClick(1, View::MOUSE_UP, 40, 20, 0);
    EXPECT_FALSE(box->IsDragArmed());
    EXPECT_FALSE(box->HasSelection());
    EXPECT_EQ(box->GetCaret(), 3);

    // The drag timer after the button went up does the same.
    box->SelectToEnd();
    // The selection now runs from 3 to 11 and the press is at index 3, so a press exactly on its
    // start arms the drag as well.
    box->OnMouseClick(1, View::MOUSE_DOWN, 40, 20, 0);
    ASSERT_TRUE(box->IsDragArmed());
    // The window system now reports all buttons as up, so the timer must treat the press as a
    // finished click and not begin a drag.
    windowSystem.buttons = 0;
    box->OnTimerEvent(100.0, box->GetDragTimer());
    EXPECT_FALSE(box->IsDragArmed());
    EXPECT_EQ(box->GetCaret(), 3);
    EXPECT_FALSE(box->HasSelection());

    // The right button is taken and does nothing; a press outside is not taken.
    EXPECT_TRUE(box->OnMouseClick(2, View::MOUSE_DOWN, 40, 20, 0));
    EXPECT_EQ(box->GetCaret(), 3);
    // The box reaches from x = 10 to 160, so 170 is outside it.
    EXPECT_FALSE(box->OnMouseClick(1, View::MOUSE_DOWN, 170, 20, 0));
}

TEST_F(TextboxTest, DropsMoveCopyOrAreRefused) {
    // Each case drops "cd" into "abcdef", where the same two characters, 2 to 4, are selected.
    struct Case {
        // The index of the drop in the text as it is before the selection is taken out.
        int32_t at;
        bool fromItself;
        std::u16string text;
        int32_t caret;
        // A move counts 2, removal and insertion; a refused drop and a drop from the other box
        // count 0.
        size_t commands;
        bool hint;
    };
    // A move to 5 takes "cd" out first, which turns the target into 5 - 2 = 3 and gives "abe",
    // "cd", "f". A move to 1 lies before the selection and needs no correction. Both ends of the
    // selection, 2 and 4, are refused just like its middle, and the caret stays at 4.
    const Case cases[] = {
        {5, true, u"abecdf", 3, 2, false},    {1, true, u"acdbef", 1, 2, false},
        {2, true, u"abcdef", 4, 0, true},     {3, true, u"abcdef", 4, 0, true},
        {4, true, u"abcdef", 4, 0, true},     {6, false, u"abcdefcd", 6, 0, false},
        {0, false, u"cdabcdef", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << (c.fromItself ? " itself" : " other"));
        Textbox* box = Make(u"abcdef");
        Textbox* other = Add(new Textbox(window.Get(), "o", Rectangle(10, 50, 100, 20),
                                         ColorRGBA(1, 1, 1, 1), 8, true, false));
        // The window is shared by all the cases, so a hint from an earlier refusal would otherwise
        // remain and be taken for a new one.
        window->SetHint("");
        Press(*box, {{HOME}, {RIGHT}, {RIGHT}, Shift(RIGHT), Shift(RIGHT)});
        // Gives the focus away first, so that the check below can see the drop bring it back.
        if (!c.fromItself) window->SetActiveTextHandler(other);
        sink.received.clear();
        DragItem item(DragItem::KIND_TEXT, 0, 0);
        item.SetText("cd");
        EXPECT_TRUE(box->OnDragEnter(&item));
        // The position is exactly on a character boundary, so no rounding is involved.
        EXPECT_TRUE(box->OnDragMove(&item, 10 + 10 * c.at, 20, 0));
        EXPECT_EQ(box->GetDropCaret(), c.at);
        // The source passed here decides: the box itself means a move, another view means a copy.
        box->OnDragDone(&item, c.fromItself ? static_cast<View*>(box) : other);
        EXPECT_EQ(box->GetWideText(), c.text);
        EXPECT_EQ(box->GetCaret(), c.caret);
        // -1 means no drop position is shown; the drop has to clear it even when it is refused.
        EXPECT_EQ(box->GetDropCaret(), -1);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(window->GetHint(),
                  c.hint ? "Cannot drop text within its original extents!" : std::string());
        if (!c.fromItself) {
            EXPECT_EQ(window->GetTextHandler(), box) << "a drop from elsewhere takes the focus";
            EXPECT_FALSE(box->HasSelection());
        }
        window->RemoveChild(box, true);
        window->RemoveChild(other, true);
    }
}

TEST_F(TextboxTest, OtherItemsAndDisabledBoxesTakeNoDrop) {
    Textbox* box = Make(u"ab");
    DragItem files(DragItem::KIND_FILES, 0, 0);
    EXPECT_FALSE(box->AcceptsDrag(&files));
    EXPECT_FALSE(box->OnDragEnter(&files));
    // Move and drop are sent although the item was turned down on entering. Neither may leave a
    // marker or change the text.
    box->OnDragMove(&files, 15, 20, 0);
    EXPECT_EQ(box->GetDropCaret(), -1);
    box->OnDragDone(&files, nullptr);
    EXPECT_EQ(box->GetWideText(), u"ab");
    DragItem text(DragItem::KIND_TEXT, 0, 0);
    text.SetText("x");
    box->Disable();
    // This item holds text and would do for an enabled box, so being disabled is the only reason
    // to ignore it.
    box->OnDragMove(&text, 15, 20, 0);
    EXPECT_EQ(box->GetDropCaret(), -1);
    box->OnDragDone(&text, nullptr);
    EXPECT_EQ(box->GetWideText(), u"ab");
}

TEST_F(TextboxTest, TheDragItemCarriesTheSelection) {
    // The selection is drawn into the item's own image, never over the window's frame.
    QOR::Test::RecordingFrameBuffers targets(text->GetType());
    Textbox* box = Make(u"ab\u00e9\U0001F600z");
    // The two side borders differ and both are nonzero, so leaving one out of the image's width or
    // counting one twice would show.
    box->SetBorders(2, 0, 3, 0);
    // The second Shift with RIGHT passes over the whole pair, so the selection is 2 to 5: three
    // units, 30 pixels.
    Press(*box, {{HOME}, {RIGHT}, {RIGHT}, Shift(RIGHT), Shift(RIGHT)});
    DragItem item(DragItem::KIND_TEXT, 0, 0);
    // Leaves only the texts drawn for the image in the list, the last of which is checked below.
    text->Texts.clear();
    box->DrawDragImage(&item);
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Created(), 1);
    EXPECT_EQ(QOR::Test::RecordingFrameBuffers::Destroyed(), 1) << "the image's target is let go";
    EXPECT_NE(item.GetTexture(), nullptr);
    EXPECT_EQ(item.GetText(), WideToUtf8(u"\u00e9\U0001F600"));
    int32_t width = 0, height = 0, x = 0, y = 0;
    item.GetImageSize(width, height);
    EXPECT_EQ(width, 30 + 2 + 3);
    EXPECT_EQ(height, 20);
    item.GetHotSpot(x, y);
    // Half the width of 35 in whole numbers, so 17.
    EXPECT_EQ(x, width / 2);
    EXPECT_EQ(y, 10);
    ASSERT_FALSE(text->Texts.empty());
    EXPECT_EQ(text->Texts.back().text, u"\u00e9\U0001F600");
}

TEST_F(TextboxTest, DrawingScrollsToKeepTheCaretInView) {
    // 20 characters (200 pixels) in a view 100 wide.
    Textbox* box = Make(u"abcdefghijklmnopqrst", true, false, 100);
    text->Texts.clear();
    Frame();
    // The last pixel column of the view shows the caret.
    EXPECT_EQ(box->GetScrollX(), 101);
    ASSERT_EQ(text->Texts.size(), 1u);
    EXPECT_EQ(text->Texts[0].x, 10 - 101);
    // The line box ends 2 above the bottom (30), the baseline 2 above that.
    EXPECT_EQ(text->Texts[0].y, 10 + 20 - 12 - 2 + 12 - 2);
    // On screen the caret is at 10 + 200 - 101 = 109, and its top is 10 + 20 - 2 - 12 = 16.
    EXPECT_EQ(box->GetCaretRect(), Rectangle(10 + 99, 16, 1, 12));
    for (int removed = 1; removed <= 12; ++removed) {
        Press(*box, {{BACKSPACE}});
        Frame();
        // Each deletion takes 10 pixels off the text and the scrolling alike, until the text fits:
        // 1 after ten deletions, then 0 and not a negative value.
        EXPECT_EQ(box->GetScrollX(), std::max(0, 101 - 10 * removed)) << removed;
    }
    // The caret and the selection are filled in the text colour and the selection colour.
    Press(*box, {Shift(LEFT)});
    // Leaves only the rectangles of the next frame to search.
    renderer->Reset();
    Frame();
    bool selection = false, caret = false;
    for (const auto& drawn : renderer->Draws) {
        // Eight characters remain and the last is selected, from 70 to 80. The filled rectangle is
        // 11 wide, one pixel more than the character.
        selection |= drawn.rect == Rectangle(10 + 70, 16, 11, 12);
        // The caret has moved to the selection's left end and shares its position, so width and
        // colour tell the two rectangles apart. Their order among the draws is not checked.
        caret |=
            drawn.rect == Rectangle(10 + 70, 16, 1, 12) && drawn.color == ColorRGBA(0, 0, 0, 1);
    }
    EXPECT_TRUE(selection);
    EXPECT_TRUE(caret);
}

TEST_F(TextboxTest, ABoxMadeWithoutAWindowMeasuresWhenItDraws) {
    auto* box = new Textbox(nullptr, "late", Rectangle(10, 10, 100, 20), ColorRGBA(1, 1, 1, 1), 7,
                            true, false);
    // The text is set while the box has no window to measure it with, so its width has to be
    // worked out later.
    box->SetText("abc");
    box->SetWindow(window.Get());
    Add(box);
    window->SetActiveTextHandler(box);
    Press(*box, {END});
    // The measures are checked only after this frame: three characters make 30 pixels, which fit
    // the 100 of the box without scrolling.
    Frame();
    EXPECT_EQ(box->GetTextWidth(), 30);
    EXPECT_EQ(box->GetCaretX(), 30);
    EXPECT_EQ(box->GetCaretRect(), Rectangle(10 + 30, 16, 1, 12));
}

}  // namespace
}  // namespace QOR
