// Tree items and tree views: linking with the no-cycle rule, depths and owners, the rows that
// open and expanded items list, the metrics and content bounds, the item model's selection,
// removal and moves, and the arrow keys (special keys only).
#include "platform/KeyCodes.h"
#include "ui/TreeView.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ItemViewTestSupport.h"
#include "ViewTestFixture.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "platform/WindowSystem.h"
#include "support/RecordingRenderer.h"
#include "system/System.h"
#include "ui/TreeItem.h"

namespace QOR {

using namespace Platform;

namespace {
constexpr int32_t CONTROL = 8;
constexpr int32_t ALT = 32;
// Columns of 16 with signs 12 wide: the children sign of a top-level row spans x 2 to 14,
// its attributes sign 18 to 30; labels start further right.
constexpr int32_t CHILDREN_SIGN = 8;
constexpr int32_t ATTRIBUTES_SIGN = 24;
constexpr int32_t LABEL = 100;

using TreeRenderer = Test::ItemRenderer;

// Items by name, each held by one handle of the test.
class Items {
public:
    TreeItem* operator[](const std::string& name) {
        TreeItemHandle& handle = m_items[name];
        if (!handle) {
            handle = TreeItemHandle(new TreeItem);
            handle->SetText(name);
        }
        return handle.Get();
    }

private:
    std::map<std::string, TreeItemHandle> m_items;
};

std::string Names(const TreeItemList& list) {
    std::string names;
    for (const TreeItemHandle& item : list) names += item->GetText() + " ";
    return names;
}

TEST(TreeItemTest, LinkingRefusesCyclesAndKeepsDepths) {
    Items items;
    TreeItem* a = items["a"];
    TreeItem* b = items["b"];
    TreeItem* c = items["c"];
    EXPECT_TRUE(a->AddChild(b));
    EXPECT_TRUE(b->AddAttribute(c));
    EXPECT_EQ(c->GetDepth(), 2);
    EXPECT_TRUE(c->IsAttribute());
    // Neither the item itself nor an item that holds it below can become its child.
    EXPECT_FALSE(a->AddChild(a));
    EXPECT_FALSE(a->AddAttribute(a));
    a->RemoveChild(b);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetDepth(), 0);
    EXPECT_EQ(c->GetDepth(), 0);  // the subtree returns to the free state ...
    EXPECT_EQ(b->GetAttributeQuantity(), 1);
    // ... and keeps its lists, so a cycle through a cleared parent link is still refused.
    EXPECT_FALSE(c->AddChild(b));
    EXPECT_EQ(c->GetChildQuantity(), 0);
    // An item that already has a parent stays where it is.
    TreeItem* d = items["d"];
    EXPECT_TRUE(a->AddChild(d));
    EXPECT_FALSE(b->AddChild(d));
    EXPECT_EQ(d->GetParent(), a);
    EXPECT_EQ(b->GetChildQuantity(), 0);
}

TEST(TreeItemTest, ReferencesFollowTheLists) {
    TreeItemHandle parent(new TreeItem);
    TreeItem* child = new TreeItem;
    {
        const TreeItemHandle hold(child);
        parent->AddChild(child);
        EXPECT_EQ(child->GetReferenceCount(), 2);
    }
    EXPECT_EQ(child->GetReferenceCount(), 1);
    parent = TreeItemHandle();  // the parent's list drops the child with it (ASan checks)
}

class TreeViewTest : public Test::ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        text = new TreeRenderer;
        window->SetRenderer(text);
        renderer = text;
        tree = new TreeView(window.Get(), "tree", Rectangle(0, 0, 200, 100), ColorRGBA(1, 1, 1, 1));
        ASSERT_TRUE(window->AddChild(tree));
    }
    // The first placement and a frame, which gives the view its window rectangle.
    void Lay() {
        tree->Fit(tree->GetRect());
        window->OnDisplay();
    }
    // A left press (or double click) at the window point, the button held or already up.
    void Click(int32_t x, int32_t row, int32_t modifiers = 0, bool held = false,
               int32_t state = View::MOUSE_DOWN) {
        windowSystem.buttons = held ? Platform::BB_LEFT : 0;
        tree->OnMouseClick(View::MOUSE_LEFT_BUTTON, state, x, row * 14 + 7, modifiers);
    }
    void Release() {
        windowSystem.buttons = 0;
        tree->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 60, 0, 0);
    }
    // The rows as "name:depth" words.
    std::string Rows() const {
        std::string rows;
        for (const TreeView::Row& row : tree->GetRows()) {
            rows += row.item->GetText() + ":" + std::to_string(row.depth) + " ";
        }
        return rows;
    }
    std::string Selection() const {
        TreeItem* focus = nullptr;
        return Names(tree->GetSelection(focus));
    }
    bool Key(int32_t key, Window::KeyKind kind = Window::KK_SPECIAL, int32_t modifiers = 0) {
        window->SetKeyKind(kind);
        windowSystem.modifiers = modifiers;
        const bool answer = tree->OnKeyDown(key, 0, 0);
        window->SetKeyKind(Window::KK_NONE);
        windowSystem.modifiers = 0;
        return answer;
    }
    // a (children b, c; attribute x with child y), b (child d), e.
    void Forest() {
        tree->AddItem(items["a"], nullptr, true);
        tree->AddItem(items["e"], nullptr, true);
        tree->AddItem(items["b"], items["a"], true);
        tree->AddItem(items["c"], items["a"], true);
        tree->AddItem(items["d"], items["b"], true);
        tree->AddAttribute(items["x"], items["a"], true);
        items["x"]->AddChild(items["y"]);
    }

    TreeRenderer* text = nullptr;
    TreeView* tree = nullptr;
    Items items;
};

TEST_F(TreeViewTest, RowsListAttributesBeforeChildrenOnlyWhileExpanded) {
    Forest();
    EXPECT_TRUE(tree->GetRows().empty());  // nothing is built before the first placement
    Lay();
    EXPECT_EQ(Rows(), "a:0 e:0 ");
    tree->OpenItem(items["a"], false);
    EXPECT_EQ(Rows(), "a:0 b:1 c:1 e:0 ");
    tree->ExpandItem(items["a"], false);
    EXPECT_EQ(Rows(), "a:0 x:1 b:1 c:1 e:0 ");
    items["x"]->Open();  // shown after the next rebuild
    EXPECT_EQ(Rows(), "a:0 x:1 b:1 c:1 e:0 ");
    tree->UpdateContents(false);
    EXPECT_EQ(Rows(), "a:0 x:1 y:2 b:1 c:1 e:0 ");
    tree->OpenItem(items["a"], true);
    EXPECT_EQ(Rows(), "a:0 x:1 y:2 b:1 d:2 c:1 e:0 ");
    tree->MinimizeItem(items["a"]);
    tree->CloseItem(items["a"], false);
    EXPECT_EQ(Rows(), "a:0 e:0 ");
}

TEST_F(TreeViewTest, MetricsAndContentBounds) {
    struct Case {
        int32_t part, size;
        bool icons;
        int32_t column, row;
    };
    // Line height 14: the defaults give columns of 16 and rows of 14.
    const Case cases[] = {
        {TreeView::VP_SPACING_HORIZONTAL, 16, true, 16, 14},
        {TreeView::VP_ICON_WIDTH, 30, true, 30, 14},
        {TreeView::VP_ICON_WIDTH, 30, false, 16, 14},
        {TreeView::VP_ICON_HEIGHT, 20, true, 16, 20},
        {TreeView::VP_ICON_HEIGHT, 20, false, 16, 14},
        {TreeView::VP_NODE_WIDTH, 24, false, 24, 14},
        {TreeView::VP_NODE_HEIGHT, 18, false, 16, 18},
        {TreeView::VP_SPACING_VERTICAL, 25, true, 16, 25},
    };
    Forest();
    tree->OpenItem(items["a"], true);
    for (const Case& c : cases) {
        auto* view =
            new TreeView(window.Get(), "t", Rectangle(0, 0, 200, 100), ColorRGBA(1, 1, 1, 1));
        ObjectPointer<TreeView> hold(view);
        view->SetSize(c.part, c.size);
        view->AllowIcons(c.icons);
        EXPECT_EQ(view->GetColumnWidth(), c.column) << c.part << " " << c.size;
        EXPECT_EQ(view->GetRowHeight(), c.row) << c.part << " " << c.size;
    }
    Lay();
    tree->UpdateContents(false);
    // Rows a b d c e; the widest extent is d's: 10 + (2 + 2) * 16, plus the icon column.
    EXPECT_EQ(tree->GetContentRect(), Rectangle(0, 0, 10 + 4 * 16 + 16, 5 * 14));
    tree->AllowIcons(false);
    tree->UpdateContents(false);
    EXPECT_EQ(tree->GetContentRect(), Rectangle(0, 0, 10 + 4 * 16, 5 * 14));
    EXPECT_FLOAT_EQ(tree->GetStep(), 14.0f / 70.0f);
}

TEST_F(TreeViewTest, RowsFollowAddedItemsAndNewTexts) {
    Forest();
    Lay();
    tree->OpenItem(items["a"], false);
    items["f"]->AddChild(items["g"]);
    items["f"]->Open();
    items["f"]->Select();
    tree->AddItem(items["f"], nullptr, true);  // appended without a rebuild
    const std::string appended = Rows();
    const int32_t focus = tree->GetFocusRow();
    tree->UpdateContents(false);
    EXPECT_EQ(appended, Rows());
    EXPECT_EQ(appended, "a:0 b:1 c:1 e:0 f:0 g:1 ");
    EXPECT_EQ(focus, tree->GetFocusRow());
    // Widths are measured once per text: a new text is measured again.
    EXPECT_EQ(tree->GetRows()[3].textWidth, 10);
    items["e"]->SetText("eeee");
    tree->UpdateContents(false);
    EXPECT_EQ(tree->GetRows()[3].textWidth, 40);
}

TEST_F(TreeViewTest, ModelRefusesCyclesAndForeignItems) {
    Forest();
    Lay();
    // Moving an item beneath itself, directly or deeper, is refused and changes nothing.
    EXPECT_FALSE(tree->MoveItem(items["a"], items["d"], true));
    EXPECT_FALSE(tree->MoveItem(items["b"], items["b"], true));
    EXPECT_EQ(items["d"]->GetChildQuantity(), 0);
    EXPECT_EQ(items["a"]->GetOwner(), tree);
    EXPECT_TRUE(tree->MoveItem(items["d"], items["e"], true));
    EXPECT_EQ(items["d"]->GetParent(), items["e"]);
    EXPECT_FALSE(tree->MoveItem(items["d"], items["e"], true));  // already its parent
    // An attribute moves as an attribute.
    EXPECT_TRUE(tree->MoveItem(items["x"], items["e"], true));
    EXPECT_TRUE(items["x"]->IsAttribute());
    EXPECT_EQ(items["e"]->GetAttributeQuantity(), 1);
    // Items of another tree, and items already in this one, are refused.
    EXPECT_FALSE(tree->AddItem(items["b"], nullptr, true));
    ObjectPointer<TreeView> other(
        new TreeView(window.Get(), "other", Rectangle(0, 0, 10, 10), ColorRGBA(0, 0, 0, 1)));
    EXPECT_FALSE(other->RemoveItem(items["a"], true));
    EXPECT_FALSE(other->ShowItem(items["a"], true, true));
    EXPECT_FALSE(tree->AddItem(items["free"], items["x"], true));  // under an attribute
    // Removing an attribute through its parent hands the item back.
    EXPECT_TRUE(tree->RemoveItem(items["x"], true));
    TreeItemList descendants;
    EXPECT_EQ(tree->GetDescendants(items["a"], descendants), 2);
    EXPECT_EQ(Names(descendants), "b c ");
    EXPECT_TRUE(tree->HasItem(items["c"]));
    EXPECT_FALSE(tree->HasItem(items["free"]));
}

TEST_F(TreeViewTest, SelectionExclusiveAndWithControl) {
    Forest();
    Lay();
    tree->OpenItem(items["a"], false);
    tree->SetSelection(items["a"], false);
    tree->SetSelection(items["c"], true);
    EXPECT_EQ(Selection(), "a c ");
    EXPECT_EQ(tree->GetFocusRow(), 2);
    tree->SetSelection(items["c"], true);  // a toggle
    EXPECT_EQ(Selection(), "a ");
    EXPECT_FALSE(items["c"]->IsSelected());
    tree->SetSelection(items["b"], true);
    tree->SetSelection(items["d"], true);
    tree->ClearSelection(items["a"], false);
    EXPECT_EQ(Selection(), "b d ");
    tree->SetSelection(items["a"], true);
    tree->ClearSelection(items["a"], true);
    EXPECT_EQ(Selection(), "");
    // Removing a selected top-level item takes only that item out of the selection.
    tree->SetSelection(items["e"], false);
    tree->SetSelection(items["a"], true);
    tree->SetSelection(items["b"], true);
    TreeItemHandle removed = tree->RemoveItem(items["a"], true);
    EXPECT_EQ(removed.Get(), items["a"]);
    EXPECT_EQ(Selection(), "e b ");
    tree->SetSelection(nullptr, false);
    EXPECT_EQ(Selection(), "");
    EXPECT_EQ(tree->GetFocusRow(), -1);
}

TEST_F(TreeViewTest, ArrowKeysWalkOpenAndClose) {
    Forest();
    Lay();
    EXPECT_TRUE(Key(KEY_DOWN_ARROW));
    EXPECT_EQ(Selection(), "a ");
    EXPECT_TRUE(Key(KEY_RIGHT_ARROW));  // opens a
    EXPECT_EQ(Rows(), "a:0 b:1 c:1 e:0 ");
    EXPECT_TRUE(Key(KEY_RIGHT_ARROW, Window::KK_SPECIAL, CONTROL));  // expands a
    EXPECT_EQ(Rows(), "a:0 x:1 b:1 c:1 e:0 ");
    EXPECT_TRUE(Key(KEY_DOWN_ARROW));
    EXPECT_TRUE(Key(KEY_DOWN_ARROW));
    EXPECT_EQ(Selection(), "b ");
    EXPECT_EQ(tree->GetFocusRow(), 2);
    // Typed characters with the codes of the arrows move nothing.
    for (int32_t typed = KEY_LEFT_ARROW; typed <= KEY_DOWN_ARROW; ++typed) {
        Key(typed, Window::KK_TYPED);
        EXPECT_EQ(Selection(), "b ");
        EXPECT_EQ(Rows(), "a:0 x:1 b:1 c:1 e:0 ");
    }
    EXPECT_TRUE(Key(KEY_UP_ARROW));
    EXPECT_TRUE(Key(KEY_UP_ARROW));
    EXPECT_EQ(Selection(), "a ");
    EXPECT_TRUE(Key(KEY_UP_ARROW));  // at the top: the focus item goes, the row stays
    EXPECT_EQ(Selection(), "a ");
    EXPECT_TRUE(Key(KEY_LEFT_ARROW));  // closes a
    EXPECT_EQ(Rows(), "a:0 x:1 e:0 ");
    EXPECT_TRUE(Key(KEY_LEFT_ARROW, Window::KK_SPECIAL, CONTROL));  // minimizes a
    EXPECT_EQ(Rows(), "a:0 e:0 ");
    EXPECT_TRUE(Key(KEY_DOWN_ARROW));
    EXPECT_TRUE(Key(KEY_DOWN_ARROW));  // at the bottom: nothing moves
    EXPECT_EQ(Selection(), "e ");
}

TEST_F(TreeViewTest, ClicksOnSignsAndLabels) {
    Forest();
    Lay();
    Click(CHILDREN_SIGN, 0);
    EXPECT_EQ(Rows(), "a:0 b:1 c:1 e:0 ");
    Click(ATTRIBUTES_SIGN, 0);
    EXPECT_EQ(Rows(), "a:0 x:1 b:1 c:1 e:0 ");
    Click(ATTRIBUTES_SIGN, 0, ALT);  // Alt on an expanded item only minimizes it
    EXPECT_EQ(Rows(), "a:0 b:1 c:1 e:0 ");
    Click(CHILDREN_SIGN, 0);
    Click(CHILDREN_SIGN, 0, ALT);  // Alt opens everything below through children
    EXPECT_EQ(Rows(), "a:0 b:1 d:2 c:1 e:0 ");
    EXPECT_EQ(Selection(), "");
    Click(CHILDREN_SIGN, 4);  // e has no children: the press selects the row
    EXPECT_EQ(Selection(), "e ");
    Click(LABEL, 1, CONTROL);
    EXPECT_EQ(Selection(), "e b ");
    Click(LABEL, 6);  // below the last row
    EXPECT_EQ(Selection(), "");
    EXPECT_EQ(tree->GetFocusRow(), -1);
    // A held press waits for its release; Control on a selected row removes it then.
    Click(LABEL, 2, 0, true);
    EXPECT_TRUE(tree->IsClickPending());
    EXPECT_EQ(Selection(), "");
    Release();
    EXPECT_EQ(Selection(), "d ");
    Click(LABEL, 3, CONTROL, true);
    Release();
    Click(LABEL, 2, CONTROL, true);
    Release();
    EXPECT_EQ(Selection(), "c ");
    // A double click toggles: children first, else attributes.
    Click(LABEL, 0, 0, false, TreeView::MOUSE_DOUBLECLICK);
    EXPECT_EQ(Rows(), "a:0 e:0 ");
    tree->AddAttribute(items["z"], items["e"], true);
    Click(LABEL, 1, 0, false, TreeView::MOUSE_DOUBLECLICK);
    EXPECT_EQ(Rows(), "a:0 e:0 z:1 ");
    // A right press drops a waiting press.
    Click(LABEL, 0, 0, true);
    tree->OnMouseClick(View::MOUSE_RIGHT_BUTTON, View::MOUSE_DOWN, LABEL, 7, 0);
    EXPECT_FALSE(tree->IsClickPending());
    Release();
    EXPECT_EQ(Selection(), "c ");
}

TEST_F(TreeViewTest, DragHoverOpensAClosedItemAndTheLineMarksTheGap) {
    Forest();
    Lay();
    // Rows a, e of 14 pixels: the lower half of row 0 is gap 1, below the rows gap 2.
    const std::pair<int32_t, int32_t> gaps[] = {{3, 0}, {10, 1}, {20, 1}, {27, 2}, {90, 2}};
    for (const auto& [y, gap] : gaps) {
        tree->OnDragMove(nullptr, LABEL, y, 0);
        EXPECT_EQ(tree->GetDropGap(), gap) << y;
    }
    // Over a: the wait starts; moving to e restarts it; back on a, the timer opens a.
    tree->OnDragMove(nullptr, LABEL, 5, 0);
    EXPECT_TRUE(tree->IsHoverOpenPending());
    EXPECT_EQ(tree->GetHoverRow(), 0);
    tree->OnDragMove(nullptr, LABEL, 20, 0);
    EXPECT_EQ(tree->GetHoverRow(), 1);
    tree->OnDragMove(nullptr, LABEL, 5, 0);
    tree->OnTimerEvent(1000.0, tree->GetHoverTimer());
    EXPECT_TRUE(items["a"]->IsOpen());
    EXPECT_EQ(Rows(), "a:0 b:1 c:1 e:0 ");
    EXPECT_FALSE(tree->IsHoverOpenPending());
    // An open row starts no wait; leaving the view removes the line.
    tree->OnDragMove(nullptr, LABEL, 4, 0);
    EXPECT_FALSE(tree->IsHoverOpenPending());
    tree->OnDragMove(nullptr, LABEL, 20, 0);
    EXPECT_TRUE(tree->IsHoverOpenPending());
    tree->OnDragLeave(nullptr);
    EXPECT_EQ(tree->GetDropGap(), -1);
    EXPECT_FALSE(tree->IsHoverOpenPending());
    EXPECT_FALSE(items["b"]->IsOpen());
}

TEST_F(TreeViewTest, ShowItemOpensClosedAncestors) {
    Forest();
    Lay();
    EXPECT_TRUE(tree->ShowItem(items["d"], true, true));
    EXPECT_TRUE(items["a"]->IsOpen());
    EXPECT_TRUE(items["b"]->IsOpen());
    EXPECT_EQ(Rows(), "a:0 b:1 d:2 c:1 e:0 ");
    EXPECT_FALSE(tree->ShowItem(items["free"], true, true));
}

TEST_F(TreeViewTest, DrawingTouchesOnlyTheRowsThatMeetTheClip) {
    for (int i = 0; i < 50; ++i) tree->AddItem(items["r" + std::to_string(i)], nullptr, true);
    tree->AddItem(items["leaf"], items["r1"], true);
    tree->Fit(tree->GetRect());
    text->texts.clear();
    Frame();
    // Rows of 14 in a view 100 high: rows 0 to 7 meet it, the text behind two columns and
    // the icon column, on the baseline (14 - 14) / 2 + 14 - 2 below the row's top.
    ASSERT_EQ(text->texts.size(), 8u);
    EXPECT_EQ(text->texts[0].text, u"r0");
    EXPECT_EQ(text->texts[1].x, 3 * 16);
    EXPECT_EQ(text->texts[1].y, 14 + 12);
    tree->SetScrollPosition(0.5f, true, false);
    text->texts.clear();
    Frame();
    ASSERT_FALSE(text->texts.empty());
    EXPECT_LE(text->texts.size(), 9u);
    EXPECT_EQ(text->texts[0].text, u"r" + Utf8ToWide(std::to_string(tree->GetFirstVisibleRow())));
    EXPECT_GE(tree->GetFirstVisibleRow(), 20);
}

TEST_F(TreeViewTest, DestroyingTheViewFreesItsItems) {
    ObjectPointer<TreeView> view(
        new TreeView(window.Get(), "gone", Rectangle(0, 0, 10, 10), ColorRGBA(0, 0, 0, 1)));
    view->AddItem(items["a"], nullptr, true);
    view->AddItem(items["b"], items["a"], true);
    view->SetSelection(items["b"], false);
    view = nullptr;
    EXPECT_EQ(items["a"]->GetOwner(), nullptr);
    EXPECT_EQ(items["b"]->GetOwner(), nullptr);
    EXPECT_EQ(items["a"]->GetChildQuantity(), 1);
    EXPECT_EQ(items["b"]->GetReferenceCount(), 2);  // the test's handle and a's list
}

// A tree or list view named in an object file is known to the loader, which makes nothing of
// it.
TEST(TreeViewStream, TheFactoriesOfTheItemViewsCreateNothing) {
    if (!Object::FindFactory("ViewContainer")) Main::Initialize();
    for (const char* name : {"TreeView", "ListView"}) {
        SCOPED_TRACE(name);
        const FactoryFunction factory = Object::FindFactory(name);
        ASSERT_NE(factory, nullptr);
        Stream stream;
        EXPECT_EQ(factory(stream), nullptr);
    }
}

}  // namespace
}  // namespace QOR
