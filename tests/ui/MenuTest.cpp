// Menus without a display: items with their shortcut texts and accelerator entries,
// separators and positions, submenus and who owns them, enabling and marks, PopUp through a
// recording presenter, and the window's accelerator table built from the menus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "object/Main.h"
#include "platform/KeyCodes.h"
#include "platform/MessageQueue.h"
#include "support/RecordingRenderer.h"
#include "support/RecordingWindowSystem.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/MenuBar.h"
#include "ui/MenuPopup.h"
#include "ui/MenuPresenter.h"
#include "ui/RenderWindow.h"

namespace QOR {

using namespace Platform;

namespace {

// Each row is one AddItem call and what it must leave behind: the text of the item and the flags
// and key of its accelerator entry. The name only labels a failure.
struct ShortcutCase {
    const char* name;
    int32_t key;
    // In this table -1 leaves the key bare, while every other value with a key brings Ctrl: 0
    // turns 'O' into Ctrl+O, and MB_SHIFT | MB_ALT turns 'X' into Ctrl+Shift+Alt+X although
    // MB_CONTROL is not given.
    int32_t modifiers;
    const char* itemText;
    // 1 is set in every entry, 8 goes with Ctrl, and the row with Shift and Alt adds 4 and 16, so
    // Ctrl+O expects 1 | 8 = 9.
    int32_t flags;  // of the accelerator entry; 0: none
    // A letter or space is expected as its own character code. Special keys are written as literal
    // numbers, not as the KEY_ constants passed in, so a change in the translation between the two
    // shows up here.
    int32_t vkey;
};

TEST(Menu, ItemsShowTheirShortcutAndKeepOneAcceleratorEntry) {
    const ShortcutCase cases[] = {
        {"a capital letter with no modifiers is Control", 'O', 0, "Open\tCtrl+O", 1 | 8, 'O'},
        {"a function key alone", KEY_F5, -1, "Open\tF5", 1, 0x74},
        {"Shift and Alt come in that order", 'X', MB_SHIFT | MB_ALT, "Open\tCtrl+Shift+Alt+X",
         1 | 4 | 8 | 16, 'X'},
        {"Control alone is Control", 'X', MB_CONTROL, "Open\tCtrl+X", 1 | 8, 'X'},
        {"a special key's name", KEY_DELETE, 0, "Open\tCtrl+Delete", 1 | 8, 0x2E},
        {"an arrow's name", KEY_DOWN_ARROW, -1, "Open\tDown", 1, 0x28},
        {"escape", KEY_ESCAPE, -1, "Open\tEsc", 1, 0x1B},
        {"space", ' ', 0, "Open\tCtrl+Space", 1 | 8, ' '},
        {"no key", 0, MB_SHIFT, "Open", 0, 0},
    };
    for (const ShortcutCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new menu for each row, so that the entry count below speaks of this row's item alone.
        Menu menu("File");
        menu.AddItem("Open", 36874, test.key, test.modifiers);
        std::string text;
        ASSERT_TRUE(menu.HasItem(36874, &text));
        EXPECT_EQ(text, test.itemText);
        const auto& entries = menu.GetAcceleratorEntries();
        // Without a key the item still exists and shows its bare label, but nothing is entered for
        // it, so there is no entry to look up and the row ends here.
        if (test.flags == 0) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        // Entries are looked up by command id, and at() throws for an id that is not there, so a
        // wrong count has to stop the test first.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.at(36874).flags, test.flags);
        EXPECT_EQ(entries.at(36874).key, test.vkey);
        EXPECT_EQ(entries.at(36874).command, 36874);
    }
}

TEST(Menu, RelabellingNamesEscapeDifferentlyAndLeavesTheEntries) {
    Menu menu("File");
    menu.AddItem("Quit", 18, KEY_ESCAPE, -1);
    // The two calls spell the same key differently: AddItem writes Esc, as the table above
    // expects, and SetItemText writes ESC. Both spellings are fixed here. Relabelling changes the
    // text only, so the entry made by AddItem must still hold 0x1B.
    EXPECT_TRUE(menu.SetItemText(18, "Leave", KEY_ESCAPE, -1));
    std::string text;
    menu.HasItem(18, &text);
    EXPECT_EQ(text, "Leave\tESC");
    EXPECT_EQ(menu.GetAcceleratorEntries().at(18).key, 0x1B);
    EXPECT_FALSE(menu.SetItemText(19, "None", 0, 0));

    // The same command twice keeps one entry, the second key's; removing drops it.
    menu.AddItem("Quit", 18, 'Q', 0);
    ASSERT_EQ(menu.GetAcceleratorEntries().size(), 1u);
    EXPECT_EQ(menu.GetAcceleratorEntries().at(18).key, 'Q');
    EXPECT_FALSE(menu.RemoveItem(77));
    // Items are not merged by command as entries are: both Quit items with command 18 count, and
    // the failed removal of 77 took nothing away.
    EXPECT_EQ(menu.GetItemQuantity(), 2);
    // One call removes one of the two items with command 18 but drops their shared entry, so the
    // item that stays has no accelerator any more.
    EXPECT_TRUE(menu.RemoveItem(18));
    EXPECT_TRUE(menu.GetAcceleratorEntries().empty());
    EXPECT_EQ(menu.GetItemQuantity(), 1);
}

TEST(Menu, PositionsSeparatorsMarksAndEnabling) {
    Menu menu("Edit");
    menu.AddItem("Cut", 768);
    menu.AddItem("Paste", 770);
    // The last argument is the position: at 1, Copy goes between Cut and Paste.
    menu.AddItem("Copy", 769, 0, 0, 1);
    menu.AddSeparator(0);
    // A position past the end appends. The menu is now separator, Cut, Copy, Paste, separator,
    // which is why place 2 holds Copy below.
    menu.AddSeparator(99);
    EXPECT_EQ(menu.GetItemQuantity(), 5);
    int32_t command = 0;
    std::string text;
    ASSERT_TRUE(menu.GetItemAt(2, command, text));
    EXPECT_EQ(command, 769);
    EXPECT_EQ(text, "Copy");
    // A separator is a real place in the menu: the lookup succeeds and gives command 0.
    EXPECT_TRUE(menu.GetItemAt(0, command, text));
    EXPECT_EQ(command, 0);
    // With five items the last place is 4, so 5 is the first one refused.
    EXPECT_FALSE(menu.GetItemAt(5, command, text));
    menu.RemoveSeparators();
    EXPECT_EQ(menu.GetItemQuantity(), 3);

    // No item has command 0 once the separators are gone, so this mark must find nothing to stick
    // to, and asking for it later must give false.
    menu.MarkItem(0, true);
    menu.MarkItem(769, true);
    EXPECT_TRUE(menu.IsItemMarked(769));
    EXPECT_FALSE(menu.IsItemMarked(0));
    // This goes by place and not by command: place 0 is Cut (768) only because the leading
    // separator was removed above.
    menu.DisableItemAt(0);
    EXPECT_FALSE(menu.IsItemEnabled(768));
    menu.EnableItem(768);
    EXPECT_TRUE(menu.IsItemEnabled(768));
    // An id the menu lacks counts as not enabled, though nothing ever disabled it.
    EXPECT_FALSE(menu.IsItemEnabled(5));
}

class CountedMenu : public Menu {
public:
    // The counter is kept by reference and written in the destructor, so it must outlive the menu.
    CountedMenu(const std::string& title, int& deleted) : Menu(title), m_deleted(deleted) {}
    ~CountedMenu() override { ++m_deleted; }

private:
    int& m_deleted;
};

TEST(Menu, SubmenusBelongToTheirParent) {
    // Declared before the parent so that it is destroyed after it: a submenu the parent still
    // owned would count its own deletion here.
    int deleted = 0;
    Menu parent("View");
    auto* kept = new CountedMenu("Kept", deleted);
    auto* dropped = new CountedMenu("Dropped", deleted);
    auto* direct = new CountedMenu("Direct", deleted);
    ASSERT_TRUE(parent.AddSubMenu(kept));
    ASSERT_TRUE(parent.AddSubMenu(dropped));
    ASSERT_TRUE(parent.AddSubMenu(direct));
    // The refused second add must also leave no item behind, so the count stays at three.
    EXPECT_FALSE(parent.AddSubMenu(kept));  // it has a parent already
    EXPECT_EQ(parent.GetItemQuantity(), 3);
    kept->AddItem("A", 1);
    kept->AddItem("B", 2);
    EXPECT_EQ(parent.GetSubMenuAt(0), kept);

    // The item of a submenu applies enabling to every item of it.
    parent.DisableItemAt(0);
    EXPECT_FALSE(kept->IsItemEnabled(1));
    EXPECT_FALSE(kept->IsItemEnabled(2));
    parent.EnableItemAt(0);
    EXPECT_TRUE(kept->IsItemEnabled(2));

    // With true the submenu is only detached: nothing is deleted, its parent is cleared and the
    // caller owns it from here on. With false, as for the next one, the parent deletes it.
    parent.RemoveSubMenu(kept, true);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(kept->GetParent(), nullptr);
    parent.RemoveSubMenu(dropped, false);
    EXPECT_EQ(deleted, 1);
    delete direct;  // leaves its parent's items too
    EXPECT_EQ(deleted, 2);
    // The three submenus left by three ways, detached, deleted by the parent and deleted directly,
    // and each must have taken its item along.
    EXPECT_EQ(parent.GetItemQuantity(), 0);
    EXPECT_TRUE(parent.GetSubMenus().empty());
    // Detached above, so the parent will no longer delete it.
    delete kept;
}

TEST(Menu, ALayoutGivesRowsSeparatorsAndShortcutsTheirPlace) {
    Menu menu("Edit");
    menu.AddItem("Undo", 199, 'Z', 0);
    menu.AddSeparator();
    // This label has 32 characters and the widest shortcut, Ctrl+Z in the first row, has 6. The
    // width adds the widest label to the widest shortcut even though they stand in different rows:
    // 32 * 7 + 6 * 7 = 266 pixels, plus the margins and the gap.
    menu.AddItem("A long label that sets the width", 1);
    menu.MarkItem(1, true);
    menu.DisableItem(199);
    const MenuLayout layout = MenuLayout::Measure(menu, nullptr);
    ASSERT_EQ(layout.rows.size(), 3u);
    EXPECT_EQ(layout.height, 2 * MenuPopup::ROW_HEIGHT + MenuPopup::SEPARATOR_HEIGHT);
    // A row's top is the sum of the heights above it, counted from 0, so the third row starts
    // after one text row and one separator.
    EXPECT_EQ(layout.rows[2].top, MenuPopup::ROW_HEIGHT + MenuPopup::SEPARATOR_HEIGHT);
    EXPECT_EQ(layout.rows[0].label, "Undo");
    // The item's single text, label and shortcut joined by a tab, comes apart into two columns
    // here.
    EXPECT_EQ(layout.rows[0].shortcut, "Ctrl+Z");
    EXPECT_FALSE(layout.rows[0].enabled);
    EXPECT_TRUE(layout.rows[1].separator);
    EXPECT_TRUE(layout.rows[2].marked);
    // Without a renderer texts are taken as 7 pixels a character.
    EXPECT_EQ(layout.width, MenuPopup::TEXT_LEFT + 32 * 7 + MenuPopup::SHORTCUT_GAP + 6 * 7 +
                                MenuPopup::TEXT_RIGHT);
    // With no rows there is no text to measure, and the minimum width takes over.
    EXPECT_EQ(MenuLayout::Measure(Menu("Empty"), nullptr).width, MenuPopup::MIN_WIDTH);
}

// ---- With a window --------------------------------------------------------------------------

class MenuWindow : public RenderWindow {
public:
    MenuWindow()
        : RenderWindow("Menus", Rectangle(10, 20, 200, 100), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
    // Keeps the ids in the order they are asked about, so that a test can see which items a menu
    // updates before it opens and that separators are left out.
    bool UpdateCommand(int32_t id) override {
        updated.push_back(id);
        return false;
    }
    std::vector<int32_t> updated;
};

// Installs itself as the presenter for as long as it lives and clears the setting when it goes, so
// that no later PopUp reaches a destroyed object. It restores no earlier presenter, so two of them
// must not overlap.
class RecordingPresenter : public MenuPresenter {
public:
    RecordingPresenter() { MenuPresenter::Set(this); }
    ~RecordingPresenter() override { MenuPresenter::Set(nullptr); }
    // Returns at once with the prepared answer, where a real menu would wait for the user. The
    // place is stored as received, after Menu::PopUp has converted it.
    int32_t PopUp(Menu& menu, Window&, int32_t x, int32_t y, int32_t*) override {
        shown = menu.GetName();
        at = {x, y};
        tracking = Application::Get() ? Application::Get()->IsTrackingMenu() : false;
        return answer;
    }
    int32_t answer = 0;
    std::string shown;
    std::vector<int32_t> at;
    bool tracking = false;
};

class MenuWithWindow : public testing::Test {
protected:
    void SetUp() override {
        // The registered ViewContainer factory serves as the sign that initialisation has run, so
        // the tests of one process share a single run.
        if (!Object::FindFactory("ViewContainer")) Main::Initialize();
        window = new MenuWindow;
    }
    void TearDown() override {
        // The window is let go before the queue is emptied, so that messages posted while it goes
        // away are drained too and do not reach the next test.
        window = nullptr;
        Platform::Message message;
        while (Platform::MessageQueue::Main().Pop(message)) {}
    }
    // Declared before the window pointer: members are destroyed in reverse order, so the window
    // system is still there when the pointer goes.
    QOR::Test::RecordingWindowSystem system;
    ObjectPointer<MenuWindow> window;
};

TEST_F(MenuWithWindow, PopUpUpdatesTheItemsAndAnswersTheChosenCommand) {
    RecordingPresenter presenter;
    presenter.answer = 769;
    Menu menu("Context");
    menu.AddItem("Cut", 768);
    menu.AddSeparator();
    menu.AddItem("Copy", 769);
    // The point is relative to the window, which stands at (10, 20), so the presenter must be
    // given (10 + 5, 20 + 6) = (15, 26).
    EXPECT_EQ(menu.PopUp(5, 6, window.Get()), 769);
    EXPECT_EQ(presenter.shown, "Context");
    EXPECT_EQ(presenter.at, (std::vector<int32_t>{15, 26}));
    // Each command is offered for updating once, in menu order, and the separator between them is
    // passed over.
    EXPECT_EQ(window->updated, (std::vector<int32_t>{768, 769}));

    // Without a window of its own or given, nothing is shown.
    presenter.shown.clear();
    EXPECT_EQ(menu.PopUp(0, 0, nullptr), 0);
    EXPECT_EQ(presenter.shown, "");
}

// Answers the bar's menus from a script of (step, command) pairs and records which menu
// opened where, and which place of the bar the window showed open meanwhile.
class SteppingPresenter : public MenuPresenter {
public:
    SteppingPresenter() { MenuPresenter::Set(this); }
    ~SteppingPresenter() override { MenuPresenter::Set(nullptr); }
    // The opening is recorded before the script is read, so a menu that is closed at once still
    // appears in the list.
    int32_t PopUp(Menu& menu, Window& owner, int32_t x, int32_t y, int32_t* step) override {
        shown.push_back(menu.GetName() + " " + std::to_string(x) + "," + std::to_string(y) +
                        " open " + std::to_string(owner.GetOpenBarMenu()));
        // An empty script stands for Escape: command 0, with the caller's step left as it was.
        if (script.empty()) return 0;
        const auto [nextStep, command] = script.front();
        script.erase(script.begin());
        if (step) *step = nextStep;
        return command;
    }
    // The step is relative to the menu now open, -1 for one to the left and 2 for two to the
    // right. 0 goes with a chosen command, which ends the tracking.
    std::vector<std::pair<int32_t, int32_t>> script;
    std::vector<std::string> shown;
};

TEST_F(MenuWithWindow, TheBarsMenusOpenUnderTheirTitlesAndStepPastGreyedOnes) {
    for (const char* name : {"File", "Edit", "View"}) {
        auto menu = std::make_unique<Menu>(name);
        menu->AddItem("Item", 5);
        ASSERT_TRUE(window->AddMenu(std::move(menu)));
    }
    window->GetMenu("Edit")->Disable();
    // Without a renderer a title is 7 pixels a character wide, with its padding.
    const int32_t title = 4 * 7 + 2 * MenuBar::TITLE_PADDING;
    // Points are in the window's client coordinates. The bar lies above the client area, so its
    // rows run from y = -1 up to -MenuBar::HEIGHT.
    struct Point {
        int32_t x, y, item;
    };
    // All three names have four letters, so the titles are equally wide and start at 0, title and
    // 2 * title. The points test the far corner of File, the greyed Edit (-1 although a title is
    // there), the space after View, the first client row and the row just above the bar.
    for (const Point& point :
         {Point{1, -1, 0}, Point{title - 1, -MenuBar::HEIGHT, 0}, Point{title + 5, -5, -1},
          Point{2 * title + 5, -5, 2}, Point{3 * title + 5, -5, -1}, Point{5, 0, -1},
          Point{5, -MenuBar::HEIGHT - 1, -1}}) {
        EXPECT_EQ(window->GetMenuBarItemAt(point.x, point.y), point.item)
            << point.x << "," << point.y;
    }

    // View, Left past the greyed Edit to File, the pointer over to View, where 5 is chosen.
    SteppingPresenter presenter;
    // Starting at View (2), the step -1 would land on the greyed Edit (1) and goes on to File (0).
    // From there 2 leads back to View, where command 5 ends the loop.
    presenter.script = {{-1, 0}, {2, 0}, {0, 5}};
    EXPECT_EQ(window->TrackMenus(2), 5);
    // The menu opens at the window's left edge plus two titles, 10 + 2 * title, and at y = 20,
    // where the bar ends and the client area begins.
    const std::string view = "View " + std::to_string(10 + 2 * title) + ",20 open 2";
    EXPECT_EQ(presenter.shown, (std::vector<std::string>{view, "File 10,20 open 0", view}));
    EXPECT_EQ(window->GetOpenBarMenu(), -1);
    // Escape (no step) closes at once.
    presenter.shown.clear();
    // The three pairs were used up above, so the presenter now answers 0 without a step.
    EXPECT_EQ(window->TrackMenus(0), 0);
    EXPECT_EQ(presenter.shown, std::vector<std::string>{"File 10,20 open 0"});
}

TEST_F(MenuWithWindow, EnablingTheMenusBringsBackOnlyWhatDisablingGreyed) {
    for (const char* name : {"File", "Edit"})
        ASSERT_TRUE(window->AddMenu(std::make_unique<Menu>(name)));
    Menu* file = window->GetMenu("File");
    Menu* edit = window->GetMenu("Edit");
    // Greyed by the program, not by DisableMenus: enabling the menus leaves it so.
    edit->Disable();
    window->EnableMenus();
    EXPECT_FALSE(edit->IsEnabled());
    // Disabled twice (two deactivations), the menus come back as they were before the first.
    window->DisableMenus();
    // Were the state remembered afresh here, File would be noted as greyed and would stay so after
    // EnableMenus.
    window->DisableMenus();
    EXPECT_FALSE(file->IsEnabled());
    window->EnableMenus();
    EXPECT_TRUE(file->IsEnabled());
    EXPECT_FALSE(edit->IsEnabled());
}

TEST_F(MenuWithWindow, DisablingAnAttachedMenuOnceAndItemsInSubmenus) {
    auto menu = std::make_unique<Menu>("File");
    auto* recent = new Menu("Recent");
    recent->AddItem("First", 501);
    menu->AddSubMenu(recent);
    // Taken before the move below, which leaves the unique_ptr empty. The window keeps the menu
    // alive from then on.
    Menu* file = menu.get();
    ASSERT_TRUE(window->AddMenu(std::move(menu)));
    EXPECT_EQ(file->GetWindow(), window.Get());
    file->Disable();
    EXPECT_FALSE(file->IsEnabled());
    // Disabling sets a state and does not toggle it, so a second call must change nothing.
    file->Disable();
    EXPECT_FALSE(file->IsEnabled());
    // The window is asked for an id that sits one level down, in Recent, and must search the
    // submenus of its menus to find it.
    window->DisableMenuItem(501);
    EXPECT_FALSE(recent->IsItemEnabled(501));
    window->EnableMenuItem(501);
    EXPECT_TRUE(recent->IsItemEnabled(501));
    // A menu with a window or a parent cannot join another.
    Menu other("Other");
    EXPECT_FALSE(other.AddSubMenu(file));
    EXPECT_FALSE(recent->AttachToWindow(window.Get()));
}

// A level's window keeps what it drew between menus: a menu that looks as the last one did is
// shown again with only the old highlight taken off, while any change of a row's look (text,
// greying, mark) draws the whole menu.
TEST_F(MenuWithWindow, AReopenedLevelWindowDrawsAnewOnlyWhatLooksDifferent) {
    const auto make = [](const char* first, bool greyed, bool marked) {
        auto menu = std::make_unique<Menu>("Edit");
        menu->AddItem(first, 1);
        menu->AddItem("Copy", 2);
        menu->AddSeparator();
        menu->AddItem("Paste", 3);
        if (greyed) menu->DisableItem(2);
        menu->MarkItem(3, marked);
        return menu;
    };
    const std::unique_ptr<Menu> shown = make("Cut", false, false);
    const MenuLayout layout = MenuLayout::Measure(*shown, nullptr);
    ObjectPointer<MenuPopup> popup = new MenuPopup(layout, 10, 20);
    auto* renderer = new QOR::Test::RecordingRenderer;
    popup->SetRenderer(renderer);
    // Counts the log lines that begin with DrawTextA: rfind with position 0 can only match at the
    // start, and the comparison adds 1 or 0. The separator draws no text, so a full drawing of
    // this menu gives 3.
    const auto texts = [renderer] {
        int n = 0;
        for (const std::string& line : renderer->Log) n += line.rfind("DrawTextA ", 0) == 0;
        return n;
    };
    popup->OnDisplay();
    EXPECT_EQ(texts(), 3);
    popup->SetHighlight(1);
    popup->OnDisplay();

    // The same rows: the highlighted row alone is drawn again, then nothing but the frame.
    renderer->Clear();
    // The menu made here is destroyed at the end of this statement, so the popup must draw from
    // the layout alone in the OnDisplay that follows.
    ASSERT_TRUE(popup->Reopen(MenuLayout::Measure(*make("Cut", false, false), nullptr), 30, 40));
    EXPECT_EQ(popup->GetHighlight(), -1);
    popup->OnDisplay();
    EXPECT_EQ(texts(), 1);
    EXPECT_EQ(renderer->Count("ClearBackBuffer"), 0);
    EXPECT_EQ(renderer->Count("DisplayBackBuffer"), 1);
    renderer->Clear();
    // No highlight was set since the last display, so there is no row to repair and no text is
    // drawn, yet the frame is still shown.
    ASSERT_TRUE(popup->Reopen(layout, 30, 40));
    popup->OnDisplay();
    EXPECT_EQ(texts(), 0);
    EXPECT_EQ(renderer->Count("DisplayBackBuffer"), 1);
    int32_t x = 0, y = 0, width = 0, height = 0;
    // Skipping the drawing must not skip the move: the window now stands at the new place, not at
    // (10, 20).
    ASSERT_TRUE(system.GetClientRect(popup->GetWindowHandle(), x, y, width, height));
    EXPECT_EQ(std::vector<int32_t>({x, y}), std::vector<int32_t>({30, 40}));

    struct Change {
        const char* name;
        const char* first;
        bool greyed, marked;
    };
    for (const Change& change :
         {Change{"another text", "Cap", false, false}, Change{"a greyed row", "Cut", true, false},
          Change{"a marked row", "Cut", false, true}}) {
        SCOPED_TRACE(change.name);
        // Draws the unchanged menu again first, so that each change is compared with the same
        // picture and not with the change before it. The log is cleared only after that.
        ASSERT_TRUE(popup->Reopen(layout, 30, 40));
        popup->OnDisplay();
        renderer->Clear();
        const MenuLayout other =
            MenuLayout::Measure(*make(change.first, change.greyed, change.marked), nullptr);
        ASSERT_TRUE(popup->Reopen(other, 30, 40));
        popup->OnDisplay();
        EXPECT_EQ(renderer->Count("ClearBackBuffer"), 1);
        EXPECT_EQ(texts(), 3);
    }
    popup->OnTerminate();
}

}  // namespace
}  // namespace QOR
