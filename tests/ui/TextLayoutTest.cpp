// The text model: cutting into lines with tabs expanded, measurement per character, offsets,
// selections, the editing operations with their edge cases, and UTF-8 text, whose characters
// no caret move, deletion or insertion ever splits.
#include "ui/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/RecordingRenderer.h"
#include "support/RecordingTextureFont.h"

namespace QOR {
namespace {

// ASCII units are 10 pixels wide, other UTF-16 units 20; counts the measurements.
class MeasuringRenderer : public Test::RecordingRenderer {
public:
    int Measured = 0;
    Vector3f GetTextExtentW(Font*, const char16_t* text, std::vector<float>* advances) override {
        ++Measured;
        float width = 0.0f;
        if (advances) advances->clear();
        for (const char16_t* c = text; *c; ++c) {
            const float advance = *c < 0x80 ? 10.0f : 20.0f;
            width += advance;
            if (advances) advances->push_back(advance);
        }
        return Vector3f(width, 12.0f, 0.0f);
    }
};

std::vector<std::string> LinesOf(const TextLayout& layout) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < layout.GetLineQuantity(); ++i) lines.push_back(layout.GetLine(i).text);
    return lines;
}

TextPosition At(int32_t line, int32_t column) { return TextPosition{line, column}; }

TEST(TextLayout, CutsLinesAndExpandsTabs) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        std::string back;  // GetText
    };
    const Case cases[] = {
        {"", {}, ""},
        {"one", {"one"}, "one\n"},
        {"one\n", {"one"}, "one\n"},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, "a\nb\nc\nd\n"},
        {"a\n\nb\n", {"a", "", "b"}, "a\n\nb\n"},
        {"\n", {""}, "\n"},
        {"a\t|", {"a |"}, "a |\n"},
        {"abc\t|", {"abc   |"}, "abc   |\n"},
        {"\t|", {"    |"}, "    |\n"},
        {"ab\t|", {"ab  |"}, "ab  |\n"},
        {"abcd\t|", {"abcd    |"}, "abcd    |\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLayout layout(c.text);
        EXPECT_EQ(LinesOf(layout), c.lines);
        EXPECT_EQ(layout.GetText(), c.back);
        EXPECT_EQ(layout.GetCaret(), At(-1, -1));
    }
}

// Lines of every length up to past two 16-byte blocks, each broken by LF, CR or CR LF in
// turn, so that breaks and CR LF pairs fall on every side of a block's end; set again with
// fewer and with more lines, the layout holds exactly the new ones.
TEST(TextLayout, CutsLongTextsAtEveryBreak) {
    const char* const breaks[] = {"\n", "\r", "\r\n"};
    const auto textOf = [&](int32_t count, char fill) {
        std::string text;
        std::vector<std::string> lines;
        for (int32_t i = 0; i < count; ++i) {
            lines.emplace_back(size_t(i % 37), char(fill + i % 3));
            text += lines.back() + breaks[i % 3];
        }
        return std::make_pair(text, lines);
    };
    TextLayout layout("");
    for (const auto& [count, fill] : {std::pair{120, 'a'}, {50, 'k'}, {200, 'p'}}) {
        SCOPED_TRACE(count);
        const auto [text, lines] = textOf(count, fill);
        EXPECT_TRUE(layout.SetText(text));
        EXPECT_EQ(LinesOf(layout), lines);
        EXPECT_FALSE(layout.SetText(text)) << "the same lines";
        std::string changed = text;
        // The last line's last character.
        changed[changed.size() - std::string(breaks[(count - 1) % 3]).size() - 1] = '#';
        EXPECT_TRUE(layout.SetText(changed));
        EXPECT_EQ(layout.GetLine(count - 1).text.back(), '#');
    }
}

TEST(TextLayout, SetTextComparesWithTheLinesShown) {
    TextLayout layout("abc\ndef\n");
    ASSERT_TRUE(layout.SetCaretAt(1, 1));
    ASSERT_TRUE(layout.ExtendSelection(At(1, 2), true));
    EXPECT_FALSE(layout.SetText("abc\ndef\n")) << "the same text again";
    EXPECT_EQ(layout.GetCaret(), At(1, 2));
    EXPECT_TRUE(layout.HasSelection());
    EXPECT_FALSE(layout.SetText("abc\r\ndef")) << "other breaks, the same lines";

    // Typing characters and deleting exactly them as a selection gives the last text again:
    // the lines must still show the deletion.
    layout.ClearSelection();
    layout.SetCaretAt(0, 3);
    ASSERT_TRUE(layout.InsertChar('x'));
    ASSERT_TRUE(layout.InsertChar('y'));
    ASSERT_TRUE(layout.ExtendSelection(At(0, 3), true));
    ASSERT_TRUE(layout.DeleteSelection());
    EXPECT_EQ(LinesOf(layout), (std::vector<std::string>{"abc", "def"}));
    EXPECT_FALSE(layout.HasSelection());
    EXPECT_EQ(layout.GetCaret(), At(0, 3));

    EXPECT_TRUE(layout.SetText("other"));
    EXPECT_EQ(layout.GetCaret(), At(-1, -1));
    EXPECT_FALSE(layout.HasSelection());
}

TEST(TextLayout, EditingNeedsAValidCaret) {
    TextLayout empty("");
    EXPECT_EQ(empty.GetLineQuantity(), 0);
    TextLayout text("abc");
    for (TextLayout* layout : {&empty, &text}) {
        EXPECT_FALSE(layout->InsertChar('x'));
        EXPECT_FALSE(layout->InsertTab());
        EXPECT_FALSE(layout->SplitLine());
        EXPECT_FALSE(layout->DeleteBackward());
        EXPECT_FALSE(layout->DeleteForward());
        EXPECT_FALSE(layout->DeleteSelection());
        EXPECT_EQ(layout->FindWordBoundary(true, 0, 0), 0);
        EXPECT_FALSE(layout->ExtendSelection(At(0, 1), true)) << "nothing to anchor at";
        EXPECT_FALSE(layout->HasSelection());
    }
    EXPECT_EQ(text.GetText(), "abc\n");
    EXPECT_FALSE(empty.SetCaretAt(0, 0));
    EXPECT_FALSE(text.SetCaretAt(1, 0));
    EXPECT_FALSE(text.SetCaretAt(0, -1));
    TextPosition far{0, 9};
    EXPECT_TRUE(text.SetCaret(far));
    EXPECT_EQ(far, At(0, 3)) << "clamped in the caller's position too";
}

TEST(TextLayout, OffsetsAndPositions) {
    TextLayout layout("ab\n\ncde");
    struct Case {
        int32_t offset;
        TextPosition position;
    };
    const Case cases[] = {{0, At(0, 0)}, {2, At(0, 2)}, {3, At(1, 0)},
                          {4, At(2, 0)}, {7, At(2, 3)}, {8, At(-1, -1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(layout.PositionAtOffset(c.offset), c.position);
        if (c.position.line >= 0) {
            EXPECT_EQ(layout.OffsetOfPosition(c.position), c.offset);
        }
    }
    EXPECT_EQ(layout.OffsetOfPosition(At(-1, -1)), 0) << "no caret either";
    layout.SetCaretAt(2, 1);
    EXPECT_EQ(layout.OffsetOfPosition(At(5, 0)), 5) << "an invalid position stands for the caret";
}

TEST(TextLayout, SelectionOperations) {
    TextLayout layout("one two\nthree\n\nfour");
    layout.SetCaretAt(0, 4);
    EXPECT_TRUE(layout.ExtendSelection(At(1, 3), true));
    EXPECT_FALSE(layout.IsAnchored()) << "begun and extended at once";
    EXPECT_EQ(layout.GetCaret(), At(1, 3));
    EXPECT_EQ(layout.GetSelectedText(), "two\nthr");
    EXPECT_TRUE(layout.IsInSelection(At(0, 4)));
    EXPECT_TRUE(layout.IsInSelection(At(1, 3)));
    EXPECT_FALSE(layout.IsInSelection(At(1, 4)));

    struct Case {
        int32_t line;
        bool selected;
        int32_t first, last;
    };
    const Case cases[] = {{0, true, 4, 8}, {1, true, 0, 3}, {2, false, 0, 0}};
    for (const Case& c : cases) {
        int32_t first = -9, last = -9;
        EXPECT_EQ(layout.GetSelectionColumns(c.line, first, last), c.selected) << c.line;
        if (c.selected) {
            EXPECT_EQ(std::make_pair(first, last), std::make_pair(c.first, c.last));
        }
    }

    // Backwards from the caret: the ordered form puts the smaller position first.
    EXPECT_TRUE(layout.ExtendSelection(At(0, 1), true));
    TextPosition start, end;
    ASSERT_TRUE(layout.GetOrderedSelection(start, end));
    EXPECT_EQ(start, At(0, 1));
    EXPECT_EQ(end, At(0, 4));
    EXPECT_FALSE(layout.BeginSelection(At(3, 0))) << "only on an empty selection";

    // Selecting the end of a line and the empty line after it.
    layout.ClearSelection();
    layout.SetCaretAt(1, 5);
    layout.ExtendSelection(At(2, 0), true);
    int32_t first, last;
    ASSERT_TRUE(layout.GetSelectionColumns(1, first, last));
    EXPECT_EQ(first, 6) << "the start at a non-empty line's end";
    ASSERT_TRUE(layout.GetSelectionColumns(2, first, last));
    EXPECT_EQ(last, 0) << "an empty last line";
    EXPECT_EQ(layout.GetSelectedText(), "\n");
    layout.ClearSelection();
    EXPECT_FALSE(layout.HasSelection());
    EXPECT_EQ(layout.GetSelectedText(), "");
}

TEST(TextLayout, DeleteSelectionAndTheNeighbouringLineBreak) {
    struct Case {
        const char* name;
        TextPosition from, to;  // extended from `from` to `to`
        TextPosition caret;     // then the caret goes here (-1: stays at `to`)
        std::vector<std::string> lines;
        TextPosition after;
    };
    const Case cases[] = {
        {"within a line", At(0, 1), At(0, 3), At(-1, -1), {"ad", "efgh", "ijkl"}, At(0, 1)},
        // A caret at column 0 of the line after a selection that ends at the previous line's
        // end takes the line break after the selection along; a selection that stops before
        // the line's end loses only its own characters.
        {"caret on the next line", At(0, 1), At(0, 4), At(1, 0), {"aefgh", "ijkl"}, At(0, 1)},
        {"not a break", At(0, 1), At(0, 3), At(1, 0), {"ad", "efgh", "ijkl"}, At(0, 1)},
        {"caret on the line before", At(1, 0), At(1, 2), At(0, 0), {"abcdgh", "ijkl"}, At(1, 0)},
        // The caret at the selection's end (column 0): only the selection goes.
        {"across a break", At(0, 2), At(1, 0), At(-1, -1), {"abefgh", "ijkl"}, At(0, 2)},
        {"backwards", At(1, 3), At(1, 0), At(-1, -1), {"abcd", "h", "ijkl"}, At(1, 0)},
        {"whole lines", At(0, 0), At(2, 0), At(-1, -1), {"ijkl"}, At(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout layout("abcd\nefgh\nijkl");
        layout.SetCaretAt(c.from.line, c.from.column);
        ASSERT_TRUE(layout.ExtendSelection(c.to, true));
        if (c.caret.line >= 0) layout.SetCaretAt(c.caret.line, c.caret.column);
        EXPECT_TRUE(layout.DeleteSelection());
        EXPECT_EQ(LinesOf(layout), c.lines);
        EXPECT_EQ(layout.GetCaret(), c.after);
        EXPECT_FALSE(layout.HasSelection());
        EXPECT_FALSE(layout.DeleteSelection()) << "nothing selected any more";
    }
}

TEST(TextLayout, DeletingTheStartsLineLeavesAValidCaret) {
    // The caret at the start of the line before the selection takes that line break along,
    // and with it the line that held the selection's start.
    TextLayout layout("x\n\ny");
    layout.SetCaretAt(1, 0);
    ASSERT_TRUE(layout.ExtendSelection(At(2, 1), true));
    layout.SetCaretAt(0, 0);
    EXPECT_TRUE(layout.DeleteSelection());
    EXPECT_EQ(LinesOf(layout), std::vector<std::string>{"x"});
    EXPECT_EQ(layout.GetCaret(), At(0, 1)) << "where the removal began";
    EXPECT_TRUE(layout.InsertChar('z'));
    EXPECT_EQ(layout.GetLine(0).text, "xz");
}

TEST(TextLayout, EditsAndWhereTheCaretGoes) {
    enum Op {
        CHAR,
        TAB,
        SPLIT,
        BACK,
        FORWARD
    };
    struct Case {
        const char* text;
        TextPosition caret;
        Op op;
        bool changed;
        std::vector<std::string> lines;
        TextPosition after;
    };
    const Case cases[] = {
        {"ab", At(0, 1), CHAR, true, {"axb"}, At(0, 2)},
        {"ab", At(0, 0), TAB, true, {"    ab"}, At(0, 4)},
        {"ab", At(0, 1), TAB, true, {"a b"}, At(0, 2)},
        {"abc", At(0, 3), TAB, true, {"abc   "}, At(0, 6)},
        {"abcd", At(0, 2), SPLIT, true, {"ab", "cd"}, At(1, 0)},
        {"abcd", At(0, 4), SPLIT, true, {"abcd", ""}, At(1, 0)},
        {"ab\ncd\nef", At(2, 0), BACK, true, {"ab", "cdef"}, At(1, 2)},
        {"ab\ncd", At(0, 0), BACK, false, {"ab", "cd"}, At(0, 0)},
        {"ab\ncd", At(1, 1), BACK, true, {"ab", "d"}, At(1, 0)},
        {"ab\ncd", At(0, 1), FORWARD, true, {"a", "cd"}, At(0, 1)},
        {"ab\ncd", At(0, 2), FORWARD, true, {"abcd"}, At(0, 2)},
        {"ab\ncd", At(1, 2), FORWARD, false, {"ab", "cd"}, At(1, 2)},
        // Delete on an empty line: the line that moves up, at its start; after the last line,
        // the end of the line before; never on the first line.
        {"ab\n\ncd", At(1, 0), FORWARD, true, {"ab", "cd"}, At(1, 0)},
        {"ab\ncd\n\n", At(2, 0), FORWARD, true, {"ab", "cd"}, At(1, 2)},
        {"\nab", At(0, 0), FORWARD, false, {"", "ab"}, At(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " op " + std::to_string(c.op));
        TextLayout layout(c.text);
        ASSERT_TRUE(layout.SetCaretAt(c.caret.line, c.caret.column));
        bool changed = false;
        switch (c.op) {
            case CHAR:
                changed = layout.InsertChar('x');
                break;
            case TAB:
                changed = layout.InsertTab();
                break;
            case SPLIT:
                changed = layout.SplitLine();
                break;
            case BACK:
                changed = layout.DeleteBackward();
                break;
            case FORWARD:
                changed = layout.DeleteForward();
                break;
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(LinesOf(layout), c.lines);
        EXPECT_EQ(layout.GetCaret(), c.after);
    }
}

TEST(TextLayout, EditsReplaceTheSelection) {
    TextLayout layout("hello world");
    layout.SetCaretAt(0, 0);
    layout.ExtendSelection(At(0, 5), true);
    EXPECT_TRUE(layout.InsertChar('J'));
    EXPECT_EQ(layout.GetLine(0).text, "J world");
    EXPECT_EQ(layout.GetCaret(), At(0, 1));
    layout.ExtendSelection(At(0, 6), true);
    EXPECT_TRUE(layout.DeleteBackward()) << "the selection alone";
    EXPECT_EQ(layout.GetLine(0).text, "Jd");
    EXPECT_EQ(layout.GetCaret(), At(0, 1));
}

TEST(TextLayout, WordBoundaries) {
    struct Case {
        const char* text;
        bool forward;
        int32_t column;
        int32_t boundary;
    };
    const Case cases[] = {
        {"hello   world", true, 2, 8},  // the next word's start
        {"hello   world", true, 0, 8},
        {"hello   world", false, 10, 8},  // the word's start
        {"ab  cd", false, 4, 1},          // from a word's start: one into the previous word
        {"ab  cd", true, 6, 6},
        {"ab  cd", false, 0, 0},
        {"a_b1.x", true, 0, 5},                      // past the word and the one character after it
        {"caf\xc3\xa9 bar", true, 0, 6},             // é is part of the word
        {"a\xc3\xa9  b", false, 5, 1},               // lands on the start of é, not inside it
        {"\xe6\x97\xa5\xe6\x9c\xac x", true, 3, 7},  // CJK
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.column));
        TextLayout layout(c.text);
        layout.SetCaretAt(0, 0);
        EXPECT_EQ(layout.FindWordBoundary(c.forward, c.column, 0), c.boundary);
    }
}

// "é" (2 bytes), "日" (3 bytes), "😀" (4 bytes).
TEST(TextLayout, Utf8CharactersAreNeverSplit) {
    const std::string text = "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80z";  // a é 日 😀 z
    struct Case {
        int32_t caret;
        bool forward;  // DeleteForward, else DeleteBackward
        std::string left;
        int32_t after;
    };
    const Case cases[] = {
        {3, false, "a\xe6\x97\xa5\xf0\x9f\x98\x80z", 1},
        {1, true, "a\xe6\x97\xa5\xf0\x9f\x98\x80z", 1},
        {10, false, "a\xc3\xa9\xe6\x97\xa5z", 6},
        {6, true, "a\xc3\xa9\xe6\x97\xa5z", 6},
        {2, false, "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80z", 0},  // 2 is inside é: snapped to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        TextLayout layout(text);
        ASSERT_TRUE(layout.SetCaretAt(0, c.caret));
        EXPECT_TRUE(c.forward ? layout.DeleteForward() : layout.DeleteBackward());
        EXPECT_EQ(layout.GetLine(0).text, c.left);
        EXPECT_EQ(layout.GetCaret(), At(0, c.after));
    }

    TextLayout layout(text);
    TextPosition inside{0, 8};
    EXPECT_TRUE(layout.SetCaret(inside));
    EXPECT_EQ(inside.column, 6) << "inside 😀: moved to its start";
    EXPECT_TRUE(layout.ExtendSelection(At(0, 4), true));
    EXPECT_EQ(layout.GetSelectionEnd(), At(0, 3));
    EXPECT_EQ(layout.GetSelectedText(), "\xe6\x97\xa5");
    layout.ClearSelection();
    EXPECT_TRUE(layout.BeginSelection(At(0, 2)));
    EXPECT_EQ(layout.GetSelectionAnchor(), At(0, 1)) << "inside é: its start";
    EXPECT_EQ(layout.PositionAtOffset(2), At(0, 1));

    // Boundaries over malformed bytes: a stray continuation byte and a cut sequence are
    // characters of their own.
    const std::string bad =
        "\x80"
        "a\xe6\x97"
        "b\xc3";
    EXPECT_EQ(TextLayout::NextCharacter(bad, 0), 1);
    EXPECT_EQ(TextLayout::NextCharacter(bad, 2), 4);
    EXPECT_EQ(TextLayout::PreviousCharacter(bad, 4), 2);
    EXPECT_EQ(TextLayout::PreviousCharacter(bad, 6), 5);
    EXPECT_EQ(TextLayout::CharacterStart(bad, 3), 2);
}

TEST(TextLayout, TypedCharactersBecomeUtf8) {
    struct Case {
        std::vector<int32_t> codes;
        std::string inserted;
    };
    const Case cases[] = {
        {{0xA3}, "\xc2\xa3"},                    // '£', whose code is End's
        {{0xF0, 0xFB}, "\xc3\xb0\xc3\xbb"},      // 'ð' to 'û', the codes of F1 to F12
        {{0x65E5}, "\xe6\x97\xa5"},              // 日
        {{0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},  // a surrogate pair joined
        {{0x1F600}, "\xf0\x9f\x98\x80"},         // a code point
        {{0xDE00}, ""},                          // an unpaired low surrogate
        {{0xD83D, 'a'}, "a"},                    // a high surrogate without its pair
        {{'\n', '\r', 0, 0x7F, 0x110000}, ""},   // no control characters, nothing beyond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        TextLayout layout("<>");
        layout.SetCaretAt(0, 1);
        for (int32_t code : c.codes) layout.InsertChar(code);
        EXPECT_EQ(layout.GetLine(0).text, "<" + c.inserted + ">");
        EXPECT_EQ(layout.GetCaret(), At(0, 1 + int32_t(c.inserted.size())));
    }
}

class TextLayoutMeasureTest : public testing::Test {
protected:
    MeasuringRenderer renderer;
    QOR::Test::RecordingTextureFont font{&renderer, "unused", 12, false, false};
};

TEST_F(TextLayoutMeasureTest, AdvancesOffsetsAndWidths) {
    TextLayout layout(&renderer, &font);
    ASSERT_TRUE(layout.SetText("ab\n\xc3\xa9z\nwide line"));
    EXPECT_EQ(layout.GetLine(0).advances, (std::vector<float>{10, 10}));
    EXPECT_EQ(layout.GetLine(0).xOffsets, (std::vector<float>{0, 10}));
    EXPECT_EQ(layout.GetLine(1).advances, (std::vector<float>{20, 0, 10}));
    EXPECT_EQ(layout.GetLine(1).xOffsets, (std::vector<float>{0, 0, 20}));
    EXPECT_EQ(layout.GetLine(1).width, 30);
    EXPECT_EQ(layout.GetWidestWidth(), 90);
    EXPECT_EQ(layout.GetColumnX(1, 2), 20.0f);
    EXPECT_EQ(layout.GetColumnX(1, 3), 30.0f) << "the end of a line";

    // An edit within a line measures that line only; a new line measures them all.
    layout.SetCaretAt(0, 2);
    renderer.Measured = 0;
    EXPECT_TRUE(layout.InsertChar('c'));
    EXPECT_EQ(renderer.Measured, 1);
    EXPECT_EQ(layout.GetLine(0).width, 30);
    renderer.Measured = 0;
    EXPECT_TRUE(layout.SplitLine());
    EXPECT_EQ(renderer.Measured, 4);

    // The widest width drops only at a full measurement.
    layout.SetCaretAt(3, 0);
    layout.ExtendSelection(At(3, 9), true);
    EXPECT_TRUE(layout.DeleteSelection());
    EXPECT_EQ(layout.GetWidestWidth(), 30);
}

// ASCII before and after other characters on one line: each byte keeps its own advance.
TEST_F(TextLayoutMeasureTest, MixedLinesKeepEachAdvance) {
    TextLayout layout(&renderer, &font);
    ASSERT_TRUE(layout.SetText("ab\xc3\xa9z and more text than one block\n\xc3\xa9"));
    const TextLine& mixed = layout.GetLine(0);
    ASSERT_EQ(mixed.advances.size(), mixed.text.size());
    EXPECT_EQ(mixed.advances[1], 10.0f);
    EXPECT_EQ(mixed.advances[2], 20.0f);
    EXPECT_EQ(mixed.advances[3], 0.0f);
    EXPECT_EQ(mixed.xOffsets[4], 40.0f);
    EXPECT_EQ(mixed.width, int32_t(10 * (mixed.text.size() - 2) + 20));
    EXPECT_EQ(layout.GetLine(1).advances, (std::vector<float>{20, 0}));
}

// A font measures a character beyond the basic plane (two UTF-16 units) as one glyph with one
// advance, where the measuring double gives one for each unit: either way the character
// takes its own advance and every later one its own.
TEST_F(TextLayoutMeasureTest, ACharacterOfTwoUnitsTakesItsOwnAdvance) {
    class GlyphRenderer : public MeasuringRenderer {
    public:
        Vector3f GetTextExtentW(Font*, const char16_t* text,
                                std::vector<float>* advances) override {
            float width = 0.0f;
            advances->clear();
            for (const char16_t* c = text; *c; ++c) {
                const bool pair = *c >= 0xD800 && *c < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000;
                const float advance = pair ? 30.0f : 10.0f;
                c += pair;
                width += advance;
                advances->push_back(advance);
            }
            return Vector3f(width, 12.0f, 0.0f);
        }
    } glyphs;
    struct Case {
        MeasuringRenderer* renderer;
        std::vector<float> advances, xOffsets;
    };
    const Case cases[] = {{&glyphs, {10, 30, 0, 0, 0, 10, 10}, {0, 10, 10, 10, 10, 40, 50}},
                          {&renderer, {10, 40, 0, 0, 0, 10, 10}, {0, 10, 10, 10, 10, 50, 60}}};
    for (const Case& c : cases) {
        TextLayout layout(c.renderer, &font);
        ASSERT_TRUE(layout.SetText(std::string("x\xf0\x9f\x98\x80") + "ab"));
        EXPECT_EQ(layout.GetLine(0).advances, c.advances);
        EXPECT_EQ(layout.GetLine(0).xOffsets, c.xOffsets);
        EXPECT_EQ(layout.GetColumnX(0, 7), c.xOffsets.back() + 10.0f);
    }
}

TEST_F(TextLayoutMeasureTest, SelectionSpans) {
    TextLayout layout(&renderer, &font);
    layout.SetText("abcd\n\nwide line\nxy");
    layout.SetCaretAt(0, 1);
    layout.ExtendSelection(At(3, 1), true);
    struct Case {
        int32_t line;
        float x0, x1;
    };
    // Lines between the first and the last run to the widest width.
    const Case cases[] = {{0, 10, 90}, {1, 0, 90}, {2, 0, 90}, {3, 0, 10}};
    for (const Case& c : cases) {
        float x0 = -1, x1 = -1;
        EXPECT_TRUE(layout.GetSelectionSpan(c.line, x0, x1));
        EXPECT_EQ(std::make_pair(x0, x1), std::make_pair(c.x0, c.x1)) << c.line;
    }
    layout.ClearSelection();
    layout.SetCaretAt(0, 4);
    layout.ExtendSelection(At(1, 0), true);
    float x0, x1;
    ASSERT_TRUE(layout.GetSelectionSpan(0, x0, x1));
    EXPECT_EQ(x0, 40.0f) << "from the line's end";
    ASSERT_TRUE(layout.GetSelectionSpan(1, x0, x1));
    EXPECT_EQ(x1, 0.0f) << "an empty last line";
    EXPECT_FALSE(layout.GetSelectionSpan(2, x0, x1));
}

}  // namespace
}  // namespace QOR
