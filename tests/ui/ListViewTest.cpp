// List views: the item model's selection, removal and positions, row metrics and content
// bounds, drawing limited to the rows that meet the clip, presses that wait to become clicks,
// the arrow keys (special keys only), the drop line and the span of drag images.
#include "platform/KeyCodes.h"
#include "ui/ListView.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ItemViewTestSupport.h"
#include "ViewTestFixture.h"
#include "object/StringTree.h"
#include "platform/WindowSystem.h"
#include "system/System.h"
#include "ui/ListItem.h"
#include "ui/RowDragImage.h"
#include "ui/TreeView.h"

namespace QOR {

using namespace Platform;

namespace {
constexpr int32_t CONTROL = 8;

class ListViewTest : public Test::ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        text = new QOR::Test::ItemRenderer;
        window->SetRenderer(text);
        renderer = text;
        list = new ListView(window.Get(), "list", Rectangle(0, 0, 200, 100), ColorRGBA(1, 1, 1, 1));
        ASSERT_TRUE(window->AddChild(list));
    }
    ListItem* Item(const std::string& name) {
        ListItemHandle& handle = m_items[name];
        if (!handle) handle = ListItemHandle(new ListItem(name, 0.0f, 0));
        return handle.Get();
    }
    // The first placement and a frame, which gives the view its window rectangle.
    void Lay() {
        list->Fit(list->GetRect());
        window->OnDisplay();
    }
    void Fill(int count) {
        for (int i = 0; i < count; ++i) list->AddItem(Item("r" + std::to_string(i)));
    }
    std::string Selection() const {
        std::string names;
        for (const ListItemHandle& item : list->GetSelection()) names += item->GetText() + " ";
        return names;
    }
    // A left press at the window point, with the button still held or already up.
    void Press(int32_t y, bool held, int32_t modifiers = 0) {
        windowSystem.buttons = held ? Platform::BB_LEFT : 0;
        list->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 50, y, modifiers);
    }
    void Release() {
        windowSystem.buttons = 0;
        list->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 50, 0, 0);
    }
    bool Key(int32_t key, Window::KeyKind kind = Window::KK_SPECIAL) {
        window->SetKeyKind(kind);
        const bool answer = list->OnKeyDown(key, 0, 0);
        window->SetKeyKind(Window::KK_NONE);
        return answer;
    }

    QOR::Test::ItemRenderer* text = nullptr;
    ListView* list = nullptr;

private:
    std::map<std::string, ListItemHandle> m_items;
};

TEST_F(ListViewTest, SelectionFollowsTheModelsRules) {
    Fill(3);
    ListItem* a = Item("r0");
    ListItem* b = Item("r1");
    list->SetSelection(a, false);
    list->SetSelection(b, false);
    EXPECT_EQ(Selection(), "r1 ");
    list->SetSelection(a, true);
    EXPECT_EQ(Selection(), "r1 r0 ");
    list->SetSelection(a, true);  // toggled off
    EXPECT_EQ(Selection(), "r1 ");
    EXPECT_FALSE(a->IsSelected());
    list->SetSelection(a, true);
    list->SetSelection(b, false);  // already selected: stays, the others go
    EXPECT_EQ(Selection(), "r1 ");
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    // A flag set directly is not the model's: clearing through the model leaves it.
    Item("r2")->Select();
    list->ClearSelection(Item("r2"));
    list->EmptySelection();
    EXPECT_TRUE(Item("r2")->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    // Removal takes the item out of the selection and returns it to the free state.
    list->SetSelection(a, false);
    const ListItemHandle removed = list->RemoveItem(a);
    EXPECT_EQ(removed.Get(), a);
    EXPECT_EQ(Selection(), "");
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_FALSE(list->RemoveItem(a));
    int32_t position = -1;
    EXPECT_TRUE(list->HasItem(Item("r2"), &position));
    EXPECT_EQ(position, 1);
    // One list at a time.
    ObjectPointer<ListView> other(
        new ListView(window.Get(), "other", Rectangle(0, 0, 10, 10), ColorRGBA(0, 0, 0, 1)));
    EXPECT_FALSE(other->AddItem(b));
    EXPECT_TRUE(other->AddItem(a));
    other = nullptr;
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_EQ(a->GetReferenceCount(), 2);  // the test's and the handle kept above
}

TEST_F(ListViewTest, MetricsAndContentBounds) {
    struct Case {
        int32_t part, size;
        bool icons;
        int32_t column, row;
    };
    // Line height 14; icons and spacings of 32 by default.
    const Case cases[] = {
        {ListView::VP_ICON_HEIGHT, 48, true, 32, 48},
        {ListView::VP_ICON_HEIGHT, 48, false, 32, 32},
        {ListView::VP_ICON_WIDTH, 40, true, 40, 32},
        {ListView::VP_ICON_WIDTH, 40, false, 32, 32},
        {ListView::VP_SPACING_VERTICAL, 10, false, 32, 14},
        {ListView::VP_SPACING_VERTICAL, 10, true, 32, 32},
        {ListView::VP_SPACING_HORIZONTAL, 50, true, 50, 32},
    };
    for (const Case& c : cases) {
        ObjectPointer<ListView> view(
            new ListView(window.Get(), "l", Rectangle(0, 0, 200, 100), ColorRGBA(1, 1, 1, 1)));
        view->SetSize(c.part, c.size);
        view->AllowIcons(c.icons);
        EXPECT_EQ(view->GetIconColumnWidth(), c.column) << c.part << " " << c.size;
        EXPECT_EQ(view->GetRowHeight(), c.row) << c.part << " " << c.size;
    }
    list->SetBorders(3, 5, 7, 11);
    list->AddItem(Item("abc"));
    list->AddItem(Item("a"));
    EXPECT_TRUE(list->GetRows().empty());  // measured at the first placement
    list->Fit(list->GetRect());
    ASSERT_EQ(list->GetRows().size(), 2u);
    EXPECT_EQ(list->GetContentRect(), Rectangle(0, 0, 32 + 30 + 3 + 7, 2 * 32 + 5 + 11));
    list->AddItem(Item("abcdefghij"));  // measured as it comes
    list->ComputeContentBounds(false, false);
    EXPECT_EQ(list->GetContentRect(), Rectangle(0, 0, 32 + 100 + 10, 3 * 32 + 16));
    EXPECT_FLOAT_EQ(list->GetStep(), 32.0f / 112.0f);
    list->RemoveItem(Item("abcdefghij"));
    EXPECT_EQ(list->GetWidestText(), 30);
}

TEST_F(ListViewTest, DrawingTouchesOnlyTheRowsThatMeetTheClip) {
    Fill(1000);
    list->SetSize(ListView::VP_SPACING_VERTICAL, 20);
    list->AllowIcons(false);
    list->Fit(list->GetRect());
    list->SetSelection(Item("r1"), false);
    list->SetSelection(Item("r2"), true);
    text->texts.clear();
    renderer->Reset();
    window->OnDisplay();
    // Rows of 20 in a view 100 high: rows 0 to 4, text behind the 32-pixel column on the
    // baseline (20 - 14) / 2 + 14 - 2 below the row's top.
    ASSERT_EQ(text->texts.size(), 5u);
    EXPECT_EQ(text->texts[1].text, u"r1");
    EXPECT_EQ(text->texts[1].x, 32);
    EXPECT_EQ(text->texts[1].y, 20 + 15);
    // Rows 1 and 2 make one band across the content.
    const ColorRGBA selection = list->GetSelectionColor();
    int bands = 0;
    for (const auto& drawn : renderer->Draws) {
        if (drawn.color != selection) continue;
        ++bands;
        EXPECT_EQ(drawn.rect.y, 20);
        EXPECT_EQ(drawn.rect.height, 40);
    }
    EXPECT_EQ(bands, 1);
    list->SetScrollPosition(0.5f, true, false);
    text->texts.clear();
    window->OnDisplay();
    ASSERT_FALSE(text->texts.empty());
    EXPECT_LE(text->texts.size(), 6u);
    EXPECT_GE(list->GetFirstVisibleRow(), 400);
    EXPECT_EQ(text->texts[0].text, u"r" + Utf8ToWide(std::to_string(list->GetFirstVisibleRow())));
}

TEST_F(ListViewTest, PressesBecomeClicksAndDoubleClicksSelectNothing) {
    Fill(3);
    Lay();
    Press(40, false);  // row 1 of 32-pixel rows, the button already up: applied at once
    EXPECT_EQ(Selection(), "r1 ");
    EXPECT_EQ(list->GetCursorRow(), 1);
    Press(10, true, CONTROL);  // held: waits
    EXPECT_TRUE(list->IsClickPending());
    EXPECT_EQ(Selection(), "r1 ");
    Release();
    EXPECT_EQ(Selection(), "r1 r0 ");
    Press(10, true, CONTROL);  // Control on a selected row removes it at release
    Release();
    EXPECT_EQ(Selection(), "r1 ");
    // The drag timer firing after the button came up commits too.
    Press(70, true);
    const uint32_t timer = list->GetDragTimer();
    windowSystem.buttons = 0;
    list->OnTimerEvent(100.0, timer);
    EXPECT_EQ(Selection(), "r2 ");
    list->OnMouseClick(View::MOUSE_LEFT_BUTTON, ListView::MOUSE_DOUBLECLICK, 50, 10, 0);
    EXPECT_EQ(Selection(), "r2 ");
    Press(99, false);  // below the last row
    EXPECT_EQ(Selection(), "");
    EXPECT_EQ(list->GetCursorRow(), -1);
    list->SetBorders(0, 10, 0, 0);
    Press(9, false);  // above the first row, inside the top border
    EXPECT_EQ(list->GetCursorRow(), -1);
    Press(10 + 40, false);
    EXPECT_EQ(Selection(), "r1 ");
    // A press whose row went away before the release selects nothing (the rows changed).
    Press(10 + 70, true);
    list->RemoveItem(Item("r2"));
    Release();
    EXPECT_EQ(Selection(), "r1 ");
}

TEST_F(ListViewTest, ArrowKeysWalkTheRows) {
    EXPECT_TRUE(Key(KEY_DOWN_ARROW));  // no rows: consumed
    Fill(3);
    Lay();
    EXPECT_TRUE(Key(KEY_UP_ARROW));  // no cursor: the last row
    EXPECT_EQ(Selection(), "r2 ");
    EXPECT_TRUE(Key(KEY_DOWN_ARROW));  // on the last row: nothing
    EXPECT_EQ(Selection(), "r2 ");
    list->SetSelection(Item("r0"), true);
    EXPECT_TRUE(Key(KEY_UP_ARROW));
    EXPECT_EQ(Selection(), "r1 ");  // exactly one item stays selected
    for (int32_t typed = KEY_LEFT_ARROW; typed <= KEY_DOWN_ARROW; ++typed)
        Key(typed, Window::KK_TYPED);
    EXPECT_EQ(Selection(), "r1 ");
    EXPECT_EQ(list->GetCursorRow(), 1);
}

TEST_F(ListViewTest, DropLineMarksTheNearestRowBoundary) {
    Fill(3);
    Lay();
    const std::pair<int32_t, int32_t> cases[] = {{40, 1}, {60, 2}, {84, 3}, {99, 3}, {0, 0}};
    for (const auto& [y, gap] : cases) {
        EXPECT_TRUE(list->OnDragMove(nullptr, 50, y, 0));
        EXPECT_EQ(list->GetDropGap(), gap) << y;
    }
    list->OnDragLeave(nullptr);
    EXPECT_EQ(list->GetDropGap(), -1);
    // A drag over the list drops a waiting press without applying it.
    Press(10, true);
    list->OnDragMove(nullptr, 50, 10, 0);
    EXPECT_FALSE(list->IsClickPending());
    Release();
    EXPECT_EQ(Selection(), "");
}

TEST_F(ListViewTest, DumpsNestTheScrollViewsPart) {
    ObjectPointer<TreeView> tree(
        new TreeView(window.Get(), "list", Rectangle(0, 0, 10, 10), ColorRGBA(0, 0, 0, 1)));
    const std::pair<View*, const RuntimeType*> views[] = {{list, &ListView::TYPE},
                                                          {tree.Get(), &TreeView::TYPE}};
    for (const auto& [view, type] : views) {
        const std::unique_ptr<StringTree> dump = view->SaveStrings();
        EXPECT_EQ(dump->GetLine(0), StringTree::FormatType(*type, "list"));
        ASSERT_EQ(dump->GetChildQuantity(), 1);
        EXPECT_EQ(dump->GetChild(0)->GetLine(0), StringTree::FormatType(ScrollView::TYPE, "list"));
    }
}

TEST(RowDragImageTest, SpansTheVisibleDraggedRowsAndCutsWhereTheyContinue) {
    struct Case {
        std::vector<bool> dragged;
        int32_t first, last;
        int32_t top, bottom;
        bool cutTop, cutBottom;
    };
    const Case cases[] = {
        {{false, true, true, false}, 0, 3, 1, 2, false, false},
        {{true, false, true, false, false}, 1, 3, 1, 2, true, false},
        {{false, true, false, false, true}, 0, 2, 1, 2, false, true},
        {{true, false, false, false, true}, 1, 3, 1, 3, true, true},
        {{false, false}, 0, 1, 0, -1, false, false},
    };
    for (const Case& c : cases) {
        const RowDragImage image = RowDragImage::Span(c.dragged, c.first, c.last);
        EXPECT_EQ(image.top, c.top);
        EXPECT_EQ(image.bottom, c.bottom);
        EXPECT_EQ(image.cutTop, c.cutTop);
        EXPECT_EQ(image.cutBottom, c.cutBottom);
    }
}

}  // namespace
}  // namespace QOR
