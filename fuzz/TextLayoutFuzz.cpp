// Drives the text model with random texts and random edit sequences: caret moves, selections,
// typed characters (any code, surrogate halves too), tabs, line breaks and deletions. After
// every operation the caret is either unset or a valid position on a character boundary, a
// selection has two valid ends, no line holds a line break, and offsets and positions map back
// to each other; nothing may crash, hang or allocate without bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/TextLayout.h"

namespace {

using QOR::TextLayout;
using QOR::TextPosition;

// A broken invariant names itself before the abort that libFuzzer reports.
#define Check(condition)                                                \
    do {                                                                \
        if (!(condition)) {                                             \
            std::fprintf(stderr, "invariant broken: %s\n", #condition); \
            std::abort();                                               \
        }                                                               \
    } while (false)

bool OnBoundary(const TextLayout& layout, const TextPosition& p) {
    const std::string& text = layout.GetLine(p.line).text;
    return p.column == static_cast<int32_t>(text.size()) ||
           TextLayout::CharacterStart(text, p.column) == p.column;
}

void CheckInvariants(const TextLayout& layout) {
    const TextPosition& caret = layout.GetCaret();
    if (caret != TextPosition()) {
        Check(layout.IsValidPosition(caret));
        Check(OnBoundary(layout, caret));
        Check(layout.PositionAtOffset(layout.OffsetOfPosition(caret)) == caret);
    }
    if (layout.HasSelection()) {
        TextPosition start, end;
        Check(layout.GetOrderedSelection(start, end));
        Check(layout.IsValidPosition(start) && layout.IsValidPosition(end));
        Check(OnBoundary(layout, start) && OnBoundary(layout, end));
        const std::string selected = layout.GetSelectedText();
        Check(selected.size() ==
              size_t(layout.OffsetOfPosition(end) - layout.OffsetOfPosition(start)));
        for (int32_t line = start.line; line <= end.line; ++line) {
            int32_t first = 0, last = 0;
            float x0 = 0, x1 = 0;
            Check(layout.GetSelectionColumns(line, first, last));
            Check(layout.GetSelectionSpan(line, x0, x1));
        }
    }
    for (int32_t i = 0; i < layout.GetLineQuantity(); ++i) {
        Check(layout.GetLine(i).text.find_first_of("\r\n") == std::string::npos);
    }
}

TextPosition AnyPosition(FuzzedDataProvider& input, const TextLayout& layout) {
    const int32_t lines = layout.GetLineQuantity();
    return TextPosition{input.ConsumeIntegralInRange<int32_t>(-1, lines),
                        input.ConsumeIntegralInRange<int32_t>(-2, 300)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TextLayout layout(input.ConsumeRandomLengthString(2048));
    layout.SetCaretAt(0, 0);
    CheckInvariants(layout);
    for (int step = 0; step < 200 && input.remaining_bytes() > 0; ++step) {
        switch (input.ConsumeIntegralInRange<int>(0, 15)) {
            case 0:
                layout.SetText(input.ConsumeRandomLengthString(512));
                break;
            case 1: {
                TextPosition p = AnyPosition(input, layout);
                layout.SetCaret(p);
                break;
            }
            case 2:
                layout.InsertChar(input.ConsumeIntegralInRange<int32_t>(-5, 0x110005));
                break;
            case 3:
                layout.InsertChar(input.ConsumeIntegralInRange<int32_t>(0x20, 0x7E));
                break;
            case 4:
                layout.InsertTab();
                break;
            case 5:
                layout.SplitLine();
                break;
            case 6:
                layout.DeleteBackward();
                break;
            case 7:
                layout.DeleteForward();
                break;
            case 8:
                layout.DeleteSelection();
                break;
            case 9:
                layout.ExtendSelection(AnyPosition(input, layout), input.ConsumeBool());
                break;
            case 10:
                layout.BeginSelection(AnyPosition(input, layout));
                break;
            case 11:
                layout.ClearSelection();
                break;
            case 12:
                layout.FinishSelection();
                break;
            case 13: {
                const TextPosition p = AnyPosition(input, layout);
                const int32_t column =
                    layout.FindWordBoundary(input.ConsumeBool(), p.column, p.line);
                Check(column >= 0);
                break;
            }
            case 14: {
                const TextPosition p =
                    layout.PositionAtOffset(input.ConsumeIntegralInRange<int32_t>(-2, 5000));
                Check(p == TextPosition() || layout.IsValidPosition(p));
                break;
            }
            default: {
                const TextPosition p = AnyPosition(input, layout);
                if (layout.IsInSelection(p)) Check(layout.HasSelection());
                break;
            }
        }
        CheckInvariants(layout);
    }
    return 0;
}
