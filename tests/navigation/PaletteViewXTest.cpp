// Palettes under the X server (Xvfb): a cell dragged with the pointer from one palette into
// another gives that palette its own copy while the insertion marker follows the drag, a drag
// inside a palette moves the cell, and Alt-clicks empty and remove cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "navigation/PaletteItem.h"
#include "navigation/PaletteView.h"
#include "scene/Light.h"
#include "support/FocusedWindowFixture.h"
#include "ui/DragItem.h"
#include "ui/RenderWindow.h"

namespace QOR {
namespace {

class PaletteWindow : public RenderWindow {
public:
    PaletteWindow()
        : RenderWindow("Palettes", Rectangle(640, 420, 240, 120), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
    bool OnCommand(int32_t command) override {
        return probe.Answer(command) || RenderWindow::OnCommand(command);
    }
    QOR::Test::MainThreadProbe probe;
};

class PaletteApplication : public Application {
public:
    PaletteApplication() : Application("QORPaletteViewTest", false, false) {}
};

// A palette that writes down every drop index a drag move leaves.
class RecordingPalette : public PaletteView {
public:
    RecordingPalette(RenderWindow* window, const std::string& title, const Rectangle& rect)
        : PaletteView(window, title, rect, ColorRGBA(0.2f, 0.2f, 0.2f, 1), false, false,
                      ARRANGE_STRIP, false) {}
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override {
        const bool answer = PaletteView::OnDragMove(item, x, y, modifiers);
        if (drops.empty() || drops.back() != GetDropIndex()) drops.push_back(GetDropIndex());
        return answer;
    }
    std::vector<int32_t> drops;
};

class PaletteViewXTest : public Test::FocusedWindowFixture<PaletteApplication, PaletteWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        top = Add("top", Rectangle(0, 0, 240, 40), 3);
        bottom = Add("bottom", Rectangle(0, 70, 240, 40), 1);
        window->OnDisplay();
        Pump(100);
    }
    void TearDown() override {
        if (window) window->RemoveAllChildren(true);
        FocusedWindowFixture::TearDown();
    }
    RecordingPalette* Add(const std::string& title, const Rectangle& rect, int32_t items) {
        auto* palette = new RecordingPalette(window.Get(), title, rect);
        EXPECT_TRUE(window->AddChild(palette));
        palette->Fit(rect);
        for (int32_t i = 0; i < items; ++i) {
            ObjectPointer<Light> light(new Light(Light::LT_POINT));
            light->SetName(title + std::to_string(i));
            DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
            drag.SetObject(light.Get());
            ObjectPointer<PaletteItem> item(new PaletteItem(32, 32));
            EXPECT_TRUE(item->SetFromDragItem(&drag));
            item->BuildIcon(window->GetRenderer(), false, true);
            EXPECT_TRUE(palette->InsertItem(item.Get(), i));
        }
        return palette;
    }
    static std::string NameAt(const PaletteView& palette, int32_t index) {
        const PaletteItem* item = palette.GetItem(index);
        return item && item->GetObject() ? item->GetObject()->GetName() : "-";
    }
    // Presses at a window point, holds past the drag delay, and carries the drag through the
    // points to the last, where the button comes up. The drag loop runs inside the event pump,
    // so the gesture comes from a second connection while this thread pumps until done: once
    // the drag began, each move once the drag took the one before.
    bool Drag(int32_t fromX, int32_t fromY, const std::vector<std::pair<int32_t, int32_t>>& path,
              const std::function<bool()>& done) {
        window->OnDisplay();
        Pump(600);  // past the double-click time of anything before
        MoveTo(fromX, fromY);
        PaletteWindow* target = window.Get();
        std::thread gesture([target, points = QOR::Test::DragPoint::Path(*target, path)] {
            Display* other = XOpenDisplay(nullptr);
            if (!other) return;
            target->probe.Await(*target, [target] { return target->IsDragging(); });
            for (const QOR::Test::DragPoint& point : points) {
                XTestFakeMotionEvent(other, -1, point.screenX, point.screenY, CurrentTime);
                XSync(other, False);
                target->probe.Await(*target, [&] { return point.Reached(*target); });
            }
            XTestFakeButtonEvent(other, 1, False, CurrentTime);
            XSync(other, False);
            XCloseDisplay(other);
        });
        Focus();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        const bool finished = WaitFor(done);
        gesture.join();
        Pump(200);
        return finished;
    }
    void AltClick(int32_t x, int32_t y, int clicks) {
        Pump(600);
        MoveTo(x, y);
        Focus();
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XSync(display, False);
        Pump(80);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XSync(display, False);
            Pump(60);
        }
        Pump(100);
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XSync(display, False);
        Pump(100);
    }

    RecordingPalette* top = nullptr;
    RecordingPalette* bottom = nullptr;
};

TEST_F(PaletteViewXTest, ACellDraggedToAnotherPaletteGivesItItsOwnCopy) {
    // From the middle of the top's second cell to the right fifth of the bottom's only cell
    // (after it), by way of its left fifth (before it).
    const bool dropped = Drag(33 + 16, 16, {{40, 30}, {4, 86}, {30, 86}},
                              [&] { return bottom->GetCellCount() == 2; });
    ASSERT_TRUE(dropped) << bottom->GetCellCount();
    EXPECT_EQ(NameAt(*bottom, 1), "top1");
    EXPECT_NE(bottom->GetItem(1)->GetObject(), top->GetItem(1)->GetObject()) << "its own copy";
    EXPECT_EQ(top->GetCellCount(), 3) << "the source keeps its cell";
    EXPECT_NE(bottom->GetItem(1)->GetIcon(), nullptr) << "the new item's icon is built";
    // The marker followed the drag: insert before the cell, then after it.
    const std::vector<int32_t>& drops = bottom->drops;
    ASSERT_GE(drops.size(), 2u);
    EXPECT_NE(std::find(drops.begin(), drops.end(), 0), drops.end());
    EXPECT_EQ(drops.back(), 2);
    EXPECT_EQ(bottom->GetDropIndex(), -1) << "cleared by the drop";
}

TEST_F(PaletteViewXTest, ADragInsideAPaletteMovesTheCell) {
    // The first cell carried to the right fifth of the third: it lands at the end.
    const bool moved = Drag(16, 16, {{40, 16}, {2 * 33 + 20, 16}, {2 * 33 + 28, 16}},
                            [&] { return NameAt(*top, 2) == "top0"; });
    ASSERT_TRUE(moved) << NameAt(*top, 0) << NameAt(*top, 1) << NameAt(*top, 2);
    EXPECT_EQ(NameAt(*top, 0), "top1");
    EXPECT_EQ(NameAt(*top, 1), "top2");
    EXPECT_EQ(top->GetCellCount(), 3);
}

TEST_F(PaletteViewXTest, AltClicksEmptyAndRemoveCells) {
    window->OnDisplay();
    AltClick(2 * 33 + 16, 16, 1);
    ASSERT_TRUE(WaitFor([&] { return top->GetItem(2) == nullptr; }));
    EXPECT_EQ(top->GetCellCount(), 3);
    EXPECT_EQ(window->GetHint(), "Palette item 3 discarded.");
    window->OnDisplay();
    AltClick(33 + 16, 16, 2);
    ASSERT_TRUE(WaitFor([&] { return top->GetCellCount() == 2; }));
    EXPECT_EQ(window->GetHint(), "Palette cell 2 removed.");
    EXPECT_EQ(NameAt(*top, 0), "top0");
}

}  // namespace
}  // namespace QOR
