// A tree view and a list view side by side in a window of this process under an X server
// (Xvfb in the test command), driven by XTest: clicks on the node signs open and expand items,
// label clicks select, and a press held on a selected row drags the selection out with an
// image of its rows; over the list the drop line follows the pointer, and a closed tree item
// under the pointer opens after a second of hover.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/ListItem.h"
#include "ui/ListView.h"
#include "ui/RenderWindow.h"
#include "ui/TreeItem.h"
#include "ui/TreeView.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include "support/FocusedWindowFixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace QOR {
namespace {

class ItemsWindow : public RenderWindow {
public:
    ItemsWindow()
        : RenderWindow("Items", Rectangle(650, 450, 320, 200), ColorRGBA(0.8f, 0.8f, 0.8f, 1),
                       Window::TYPE_DOCUMENT, 0) {}
    bool OnCommand(int32_t command) override {
        return probe.Answer(command) || RenderWindow::OnCommand(command);
    }
    QOR::Test::MainThreadProbe probe;
};

class ItemsApplication : public Application {
public:
    ItemsApplication() : Application("QORItemViewsTest", false, false) {}
};

// Keeps the size of each drag image it makes.
class RecordingTree : public TreeView {
public:
    using TreeView::TreeView;
    void DrawDragImage(DragItem* item) override {
        TreeView::DrawDragImage(item);
        int32_t width = 0, height = 0;
        if (item) item->GetImageSize(width, height);
        images.emplace_back(width, height);
        kinds.push_back(item ? item->GetKind() : -1);
    }
    std::vector<std::pair<int32_t, int32_t>> images;
    std::vector<int32_t> kinds;
};

// Keeps every drop gap that a drag over it gives.
class RecordingList : public ListView {
public:
    using ListView::ListView;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override {
        const bool answer = ListView::OnDragMove(item, x, y, modifiers);
        gaps.push_back(GetDropGap());
        return answer;
    }
    std::vector<int32_t> gaps;
};

class TreeViewXTest : public Test::FocusedWindowFixture<ItemsApplication, ItemsWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        tree = new RecordingTree(window.Get(), "tree", Rectangle(0, 0, 160, 200),
                                 ColorRGBA(1, 1, 1, 1));
        list = new RecordingList(window.Get(), "list", Rectangle(160, 0, 160, 200),
                                 ColorRGBA(1, 1, 1, 1));
        ASSERT_TRUE(window->AddChild(tree));
        ASSERT_TRUE(window->AddChild(list));
        // a (child a1, attribute at), b, c (child c1).
        for (const char* name : {"a", "b", "c", "a1", "at", "c1"}) {
            items.emplace_back(new TreeItem);
            items.back()->SetText(name);
        }
        tree->AddItem(Item("a"), nullptr, true);
        tree->AddItem(Item("b"), nullptr, true);
        tree->AddItem(Item("c"), nullptr, true);
        tree->AddItem(Item("a1"), Item("a"), true);
        tree->AddItem(Item("c1"), Item("c"), true);
        tree->AddAttribute(Item("at"), Item("a"), true);
        for (const char* name : {"one", "two", "three"}) {
            listItems.emplace_back(new ListItem(name, 0.0f, 0));
            list->AddItem(listItems.back().Get());
        }
        tree->Fit(Rectangle(0, 0, 320, 200));
        list->Fit(Rectangle(0, 0, 320, 200));
        window->OnDisplay();
        Pump(100);
    }
    void TearDown() override {
        if (window) window->RemoveAllChildren(true);
        FocusedWindowFixture::TearDown();
    }
    TreeItem* Item(const std::string& name) {
        for (const TreeItemHandle& item : items) {
            if (item->GetText() == name) return item.Get();
        }
        return nullptr;
    }
    // The window point in the middle of a tree row, at x.
    int32_t RowY(int32_t row) const {
        return row * tree->GetRowHeight() + tree->GetRowHeight() / 2;
    }
    int32_t SignX(bool attributes) const {
        return (attributes ? tree->GetColumnWidth() : 0) + tree->GetColumnWidth() / 2;
    }
    void Click(int32_t x, int32_t y) {
        MoveTo(x, y);
        Button(true);
        Button(false);
        Pump(300);  // past the double-click time before the next press
    }

    RecordingTree* tree = nullptr;
    RecordingList* list = nullptr;
    std::vector<TreeItemHandle> items;
    std::vector<ListItemHandle> listItems;
};

TEST_F(TreeViewXTest, SignsOpenAndExpandAndLabelsSelect) {
    Click(SignX(false), RowY(0));
    ASSERT_TRUE(WaitFor([&] { return Item("a")->IsOpen(); }));
    EXPECT_EQ(tree->GetRows().size(), 4u);  // a a1 b c
    Click(SignX(true), RowY(0));
    ASSERT_TRUE(WaitFor([&] { return Item("a")->IsExpanded(); }));
    EXPECT_EQ(tree->GetRows()[1].item, Item("at"));  // attributes before children
    Click(100, RowY(3));
    ASSERT_TRUE(WaitFor([&] { return Item("b")->IsSelected(); }));
    Click(SignX(false), RowY(0));
    ASSERT_TRUE(WaitFor([&] { return !Item("a")->IsOpen(); }));
    EXPECT_TRUE(Item("a")->IsExpanded());
}

TEST_F(TreeViewXTest, SelectedRowsDragOutWithTheirImageAndHoverOpensAClosedItem) {
    tree->SetSelection(Item("b"), false);
    tree->SetSelection(Item("a"), true);
    window->OnDisplay();
    // Held on b's label past the drag delay; the rest of the gesture comes from a second
    // connection while this thread pumps (the drag loop runs inside the event pump): over the
    // list's second row, then over the closed item c until it opens (after a second), then
    // released. Each move waits until the drag took the one before.
    MoveTo(100, RowY(1));
    const int32_t listRow = list->GetRowHeight();
    const int32_t overListX = 240, overListY = listRow + listRow / 4;  // upper half of row 1
    ItemsWindow* target = window.Get();
    TreeItem* c = Item("c");
    std::thread gesture([target, c,
                         points = QOR::Test::DragPoint::Path(*target, {{overListX - 2, overListY},
                                                                       {overListX, overListY},
                                                                       {100 + 2, RowY(2)},
                                                                       {100, RowY(2)}})] {
        Display* other = XOpenDisplay(nullptr);
        if (!other) return;
        target->probe.Await(*target, [target] { return target->IsDragging(); });
        for (const QOR::Test::DragPoint& point : points) {
            XTestFakeMotionEvent(other, -1, point.screenX, point.screenY, CurrentTime);
            XSync(other, False);
            target->probe.Await(*target, [&] { return point.Reached(*target); });
        }
        target->probe.Await(*target, [c] { return c->IsOpen(); });
        XTestFakeButtonEvent(other, 1, False, CurrentTime);
        XSync(other, False);
        XCloseDisplay(other);
    });
    Focus();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const bool opened = WaitFor([&] { return Item("c")->IsOpen(); });
    gesture.join();
    Pump(300);
    EXPECT_TRUE(opened) << "the closed item under the pointer opens after a second";
    ASSERT_EQ(tree->images.size(), 1u) << "one drag with an image";
    EXPECT_EQ(tree->kinds[0], DragItem::KIND_TREE_ITEMS);
    EXPECT_EQ(tree->images[0].first, 160);
    EXPECT_EQ(tree->images[0].second, 2 * tree->GetRowHeight()) << "rows a and b";
    ASSERT_FALSE(list->gaps.empty());
    EXPECT_EQ(list->gaps.back(), 1) << "the line above the row under the pointer";
    EXPECT_EQ(list->GetDropGap(), -1) << "gone once the drag left";
    EXPECT_EQ(tree->GetDropGap(), -1);
    EXPECT_TRUE(Item("a")->IsSelected() && Item("b")->IsSelected()) << "a drag keeps the selection";
}

}  // namespace
}  // namespace QOR
