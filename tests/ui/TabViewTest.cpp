// Tab views: the tabs' geometry, selection by click and by a drag resting on a tab, the hover
// with its hint, removal keeping a sensible selection, and titles cut at character
// boundaries.
#include "ui/TabView.h"

#include <gtest/gtest.h>

#include "ViewTestFixture.h"
#include "support/ToolkitTestSupport.h"
#include "ui/DragItem.h"

namespace QOR {
namespace {

// Every UTF-16 unit 10 pixels wide; drawn texts are kept.
class TitleRenderer : public Test::StyleRenderer {
public:
    std::vector<std::u16string> Texts;
    // Width is 10 times the number of UTF-16 units, so "p2" measures 20 and a character made of a
    // surrogate pair also measures 20. The advances are filled in only when the caller passes a
    // vector.
    Vector3f GetTextExtentW(Font*, const char16_t* text, std::vector<float>* advances) override {
        const std::u16string s(text);
        if (advances) advances->assign(s.size(), 10.0f);
        return Vector3f(10.0f * float(s.size()), 0.0f, 12.0f);
    }
    void DrawTextW(int, int, const ColorRGBA&, const char16_t* text, Font*, bool) override {
        Texts.push_back(text);
    }
};

class TabViewTest : public Test::ViewWindowTest {
protected:
    // The base set-up has to run first, since it provides the window used here. The inherited
    // renderer pointer is redirected too, so it and the window refer to the same recording
    // renderer.
    void SetUp() override {
        ViewWindowTest::SetUp();
        titles = new TitleRenderer;
        window->SetRenderer(titles);
        renderer = titles;
    }
    // Builds a tab view with count pages, lays it out and runs a frame. Pages are appended to the
    // member vector, so a test that calls this more than once must clear the vector first or its
    // indices will point at older pages.
    TabView* Tabs(int count, const Rectangle& rect = Rectangle(0, 0, 100, 80)) {
        tabs = new TabView(window.Get(), "tabs", rect, ColorRGBA(0, 0, 0, 1));
        EXPECT_TRUE(window->AddChild(tabs));
        for (int i = 0; i < count; ++i) {
            pages.push_back(Panel(2 + i, Rectangle(0, 0, 1, 1)));
            pages.back()->SetAnchorMode(View::AM_FIT);
            EXPECT_TRUE(tabs->AddChild(pages.back()));
        }
        tabs->Fit(rect);
        Frame();
        return tabs;
    }
    TitleRenderer* titles = nullptr;
    TabView* tabs = nullptr;
    std::vector<SimpleView*> pages;
};

TEST_F(TabViewTest, TabsShareTheWidth) {
    Tabs(3);
    // A width of 100 over three tabs gives 33 each, and the last takes the remainder: 33 + 33 + 34
    // = 100. The 24-pixel bar leaves 80 - 24 = 56 for the page.
    const Rectangle expected[] = {{0, 0, 33, 24}, {33, 0, 33, 24}, {66, 0, 34, 24}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->GetTab(i).rect, expected[i]) << i;
    EXPECT_EQ(tabs->GetSelectedTab(), 0);
    EXPECT_FALSE(pages[0]->IsHidden());
    EXPECT_TRUE(pages[1]->IsHidden());
    EXPECT_EQ(tabs->GetLocalRect(pages[0]), Rectangle(0, 24, 100, 56));
    EXPECT_EQ(pages[0]->GetRect(), Rectangle(0, 0, 100, 56));
}

TEST_F(TabViewTest, ClicksSelectAndTheHoverShowsAHint) {
    Tabs(3);
    pages[2]->SetHint("third page");
    // x = 40 lies in the second tab, which covers 33 to 65.
    tabs->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 40, 10, 0);
    EXPECT_EQ(tabs->GetSelectedTab(), 1);
    EXPECT_TRUE(pages[0]->IsHidden());
    EXPECT_FALSE(pages[1]->IsHidden());
    EXPECT_TRUE(tabs->OnMouseClick(View::MOUSE_RIGHT_BUTTON, View::MOUSE_DOWN, 80, 10, 0));
    EXPECT_EQ(tabs->GetSelectedTab(), 1) << "a right press on the bar is swallowed";

    tabs->OnMouseMotion(0, 80, 10, 0);  // the first motion only activates the view
    EXPECT_EQ(window->GetActiveView(), tabs);
    EXPECT_EQ(tabs->GetHoveredTab(), -1);
    tabs->OnMouseMotion(0, 80, 10, 0);
    EXPECT_EQ(tabs->GetHoveredTab(), 2);
    // The page's own hint is quoted where it has one; the first page has none, so its title "p2"
    // is quoted below.
    EXPECT_EQ(window->GetHint(), "LeftClick: Select tab \"third page\".");
    tabs->OnMouseMotion(0, 10, 10, 0);
    EXPECT_EQ(window->GetHint(), "LeftClick: Select tab \"p2\".");
    // y = 50 is below the 24-pixel bar, so the hover ends although x is still within the first
    // tab's width.
    tabs->OnMouseMotion(0, 10, 50, 0);
    EXPECT_EQ(tabs->GetHoveredTab(), -1);
}

TEST_F(TabViewTest, RemovalKeepsASensibleSelection) {
    struct Case {
        int selectedBefore, removed;
        int selectedAfter;
        // An index into pages, which keeps the creation order; the tab indices close up after a
        // removal.
        int shownPage;
    };
    // In order: the selected middle tab goes and its successor moves into index 1; the selected
    // last tab goes and the one before it takes over; an earlier tab goes, so the same page drops
    // from index 2 to 1; a later tab goes and nothing changes.
    const Case cases[] = {{1, 1, 1, 2}, {2, 2, 1, 1}, {2, 0, 1, 2}, {0, 2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selectedBefore << " " << c.removed);
        pages.clear();
        Tabs(3);
        tabs->SelectTab(c.selectedBefore);
        ASSERT_TRUE(tabs->RemoveChild(pages[size_t(c.removed)], false));
        EXPECT_EQ(tabs->GetSelectedTab(), c.selectedAfter);
        EXPECT_FALSE(pages[size_t(c.shownPage)]->IsHidden());
        EXPECT_EQ(tabs->GetTab(c.selectedAfter).view, pages[size_t(c.shownPage)]);
        window->RemoveAllChildren(true);
    }
    pages.clear();
    Tabs(1);
    ASSERT_TRUE(tabs->RemoveAllChildren(true));
    EXPECT_EQ(tabs->GetSelectedTab(), -1);
    EXPECT_EQ(tabs->GetTabQuantity(), 0);
}

TEST_F(TabViewTest, ARefusedRemovalOfAllLeavesTabsOnlyForTheChildrenLeft) {
    Tabs(1);  // "p2"
    auto* refusing = new QOR::Test::TestView("q", window.Get());
    refusing->terminateAnswer = false;
    ASSERT_TRUE(tabs->AddChild(refusing));
    ASSERT_TRUE(tabs->AddChild(Panel(7, Rectangle(0, 0, 1, 1))));  // "p7", entered before "q"
    EXPECT_FALSE(tabs->RemoveAllChildren(true));
    // The page that agreed to go has lost its tab, while the refusing one keeps its own, now at
    // index 0 and selected.
    ASSERT_EQ(tabs->GetTabQuantity(), 1);
    EXPECT_EQ(tabs->GetTab(0).view, refusing);
    EXPECT_EQ(tabs->GetSelectedTab(), 0);
    EXPECT_FALSE(refusing->IsHidden());
    refusing->terminateAnswer = true;
}

TEST_F(TabViewTest, SelectTabIgnoresIndicesOutOfRange) {
    Tabs(2);
    // With two tabs, 0 is the current selection, -1 lies below the range and 2 is one past its
    // end.
    for (int index : {0, -1, 2}) {
        tabs->SelectTab(index);
        EXPECT_EQ(tabs->GetSelectedTab(), 0) << index;
    }
    EXPECT_EQ(tabs->GetTabIcon(5), nullptr);
    tabs->SetTabIcon(5, nullptr);
}

TEST_F(TabViewTest, ADragRestingOnATabSelectsIt) {
    Tabs(3);
    DragItem item(DragItem::KIND_TEXT, 0, 0);
    tabs->OnDragMove(&item, 40, 10, 0);
    EXPECT_TRUE(tabs->IsSwitchPending());
    EXPECT_EQ(tabs->GetPendingTab(), 1);
    tabs->OnDragMove(&item, 80, 10, 0);  // another tab restarts the wait for it
    EXPECT_EQ(tabs->GetPendingTab(), 2);
    // The timer event is delivered by hand with the pending switch's timer id, so the test does
    // not wait in real time.
    tabs->OnTimerEvent(1000, tabs->GetSwitchTimer());
    EXPECT_EQ(tabs->GetSelectedTab(), 2);
    EXPECT_FALSE(tabs->IsSwitchPending());
    tabs->OnDragMove(&item, 80, 10, 0);
    EXPECT_FALSE(tabs->IsSwitchPending()) << "the selected tab needs no switch";
    // x = 10 is over the unselected first tab and starts a new wait, which leaving must cancel
    // along with its timer.
    tabs->OnDragMove(&item, 10, 10, 0);
    tabs->OnDragLeave(&item);
    EXPECT_FALSE(tabs->IsSwitchPending());
    EXPECT_EQ(tabs->GetSwitchTimer(), 0u);
}

TEST_F(TabViewTest, TitlesAreCutAtCharacterBoundaries) {
    const std::u16string smile = u"\U0001F600";
    struct Case {
        std::u16string title;
        // Counted in UTF-16 units; -1 leaves the title whole. In these cases a cut at n keeps n -
        // 2 units before the dots: 6 keeps "abcd", and 2 keeps nothing, not even the dots.
        int32_t cut;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"abcdef", -1, u"abcdef"},
        {u"abcdef", 6, u"abcd..."},
        {u"abcdef", 2, u""},
        {u"a" + smile + u"b", 4, u"a..."},  // the pair would be split: it goes
        {u"a" + smile + u"b", 5, u"a" + smile + u"..."},
        {u"\u00e9\u00e8\u00ea", 4, u"\u00e9\u00e8..."},
    };
    for (const Case& c : cases) EXPECT_EQ(TabView::CutTitle(c.title, c.cut, 0, 12.0f), c.shown);
    // The 16-pixel icon costs two more characters than the same cut without it, which gave
    // "abcd...".
    EXPECT_EQ(TabView::CutTitle(u"abcdef", 6, 16, 12.0f), u"ab...") << "room for the icon";

    // Drawn: a title wider than its 33-pixel tab is shortened.
    Tabs(3);
    // The frame run inside Tabs has already drawn the titles, so they are dropped to count just
    // the next frame's.
    titles->Texts.clear();
    pages[1]->SetTitle("long title");
    tabs->RequestDisplay();
    Frame();
    ASSERT_EQ(titles->Texts.size(), 3u);
    EXPECT_EQ(titles->Texts[0], u"p2");
    // "long title" would need 100 pixels, whereas "p2" fits with 20 and is drawn whole.
    EXPECT_EQ(titles->Texts[1], u"lon...");
}

}  // namespace
}  // namespace QOR
