// The window framework without a display: the window procedure's key, mouse, wheel and
// command mapping, the window's dirty rectangles, commands, menus and accelerators, render
// windows over a recording renderer, and the application's registry, message loop, script
// classes and choice of the master context, over a window system in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "math/ColorRGB.h"
#include "object/Main.h"
#include "platform/Dialogs.h"
#include "platform/MessageQueue.h"
#include "platform/QuitRequest.h"
#include "renderer/RendererFactory.h"
#include "scripting/VirtualMachine.h"
#include "shading/RenderingCaps.h"
#include "support/ObjectTestSupport.h"
#include "support/RecordingRenderer.h"
#include "support/RecordingWindowSystem.h"
#include "support/TempDir.h"
#include "support/ToolkitTestSupport.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/FaceCatalog.h"
#include "ui/MediaHooks.h"
#include "ui/Menu.h"
#include "ui/PrivateMessage.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/StyleFace.h"
#include "ui/TimerService.h"
#include "ui/WindowProc.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

using Platform::Message;

// A renderer whose clears are written down with their rectangles, which takes the sample
// counts its device allows, and whose profile reaches the level it is given.
class TestRenderer : public Test::RecordingRenderer {
public:
    // Capabilities are filled in only when nothing is shared. A shared renderer is cast without a
    // check, so it must itself be a RecordingRenderer.
    explicit TestRenderer(Renderer* shared = nullptr, int width = 640, int height = 480,
                          int level = AT_FULL, int tag = 0)
        : RecordingRenderer(static_cast<RecordingRenderer*>(shared), RT_OPENGL, width, height),
          Tag(tag) {
        // With four samples at most, antialiasing level 2 is accepted and level 4, which means
        // eight samples, is refused.
        m_maxSamples = 4;
        m_multisamplingAvailable = true;
        if (!shared) FillCaps(*GetCaps(), level);
    }

    // Keeps the rectangle exactly as the window passes it, after the window has turned y to count
    // from the bottom, and then lets the base class record the call too.
    void ClearBackBufferRect(int x, int y, int width, int height) override {
        Rects.push_back(Rectangle(x, y, width, height));
        RecordingRenderer::ClearBackBufferRect(x, y, width, height);
    }
    // Takes any value without a check, so a level the device cannot do has to be turned down
    // before this call for the old value to survive.
    void SetMultisampling(int samples) override { m_multisampling = samples; }

    // Builds a capability set for the wanted level: a common base first, then one more capability
    // for each level above AT_MINIMAL. The driver string given to Fill is the one the application
    // is later expected to report as its driver version.
    static void FillCaps(RenderingCaps& caps, int level) {
        for (int type : {CT_SEPSPEC, CT_DYNTEXTURES, CT_COPYTOVIDMEM, CT_COPYTOSYSMEM, CT_CUBEMAPS,
                         CT_MIPMAPS, CT_WRAPUV, CT_LINEZ, CT_VERTEXSHADING, CT_FF_TEXTURES}) {
            caps.SetCapability(type, 1);
        }
        caps.SetCapability(CT_TEXWIDTH, 4096);
        caps.SetCapability(CT_TEXHEIGHT, 4096);
        const int chain[] = {CT_PIXELSHADING, CT_OFFSCREEN, CT_TEXFLOAT, CT_OFFSCREENMS};
        // The loop takes a prefix of the chain, so the order of its entries matters: a level two
        // above AT_MINIMAL gets CT_PIXELSHADING and CT_OFFSCREEN. Levels beyond the fourth step
        // add nothing, and AT_MINIMAL or less adds none.
        for (int i = 0; i < level - AT_MINIMAL && i < 4; ++i) caps.SetCapability(chain[i], 1);
        caps.Fill("Test", "Recording", 0, "test driver 1.2.3", "1.0");
    }

    std::vector<Rectangle> Rects;
    // The API constant passed in by the factory function that made the renderer; the master
    // context test reads it to learn which back end was chosen.
    int Tag;
};

// A render window that writes down the events it receives.
class JournalWindow : public RenderWindow {
public:
    // The height of 100 matters to the drawing test, which works out flipped y positions from it.
    explicit JournalWindow(const std::string& title = "Journal",
                           int32_t type = Window::TYPE_DOCUMENT)
        : RenderWindow(title, Rectangle(10, 20, 200, 100), ColorRGBA(0, 0, 0, 1), type, 0) {}

    // The key kind has to be read while the handler runs, which Note does; after the message the
    // window is back at KK_NONE.
    bool OnKeyDown(int32_t key, int32_t, int32_t) override {
        Note("down", key);
        return true;
    }
    bool OnKeyUp(int32_t key, int32_t, int32_t) override {
        Note("up", key);
        return true;
    }
    bool OnModifiers(int32_t modifiers) override {
        journal.push_back("mods " + std::to_string(modifiers));
        return true;
    }
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) override {
        journal.push_back("click " + std::to_string(button) + " " + std::to_string(state) + " " +
                          std::to_string(x) + " " + std::to_string(y));
        return true;
    }
    // The pointer position is left out of the entry; direction, whole notches and modifiers are
    // what the wheel test compares.
    bool OnMouseWheel(int32_t direction, int32_t amount, int32_t, int32_t,
                      int32_t modifiers) override {
        journal.push_back("wheel " + std::to_string(direction) + " " + std::to_string(amount) +
                          " " + std::to_string(modifiers));
        return true;
    }
    // Answering false does not hold the command back: the tests expect the matching OnCommand
    // entry right after this one.
    bool UpdateCommand(int32_t id) override {
        journal.push_back("update " + std::to_string(id));
        return false;
    }
    // Written down before the base class acts, so the entry is there whatever the base answers.
    bool OnCommand(int32_t id) override {
        journal.push_back("command " + std::to_string(id));
        return RenderWindow::OnCommand(id);
    }
    // The time is left out, so an entry does not depend on when the tick came.
    void OnTimer(double) override { journal.push_back("timer"); }
    // A refused attempt is journalled as well, which lets a test count the attempts. Refusing
    // skips the base method, so the window is not taken down.
    bool OnTerminate() override {
        journal.push_back("terminate");
        return refuseClose ? false : RenderWindow::OnTerminate();
    }

    // Entries in order of arrival. Tests that compare the whole list clear it between their steps.
    std::vector<std::string> journal;
    bool refuseClose = false;

private:
    // GetKeyKind indexes the names directly, so their order must follow the values of the window's
    // KK_ constants, and a new kind needs a name here.
    void Note(const char* what, int32_t key) {
        static const char* const KINDS[] = {"none", "typed", "special", "release"};
        journal.push_back(std::string(what) + " " + std::to_string(key) + " " +
                          KINDS[GetKeyKind()]);
    }
};

// The main queue belongs to the process and outlives a test, so anything left in it would turn up
// in the next test's expectations.
void Drain() {
    Message message;
    while (Platform::MessageQueue::Main().Pop(message)) {}
}

// Looks at the waiting messages without taking them out; a test that needs an empty queue
// afterwards has to call Drain.
std::vector<Message> Pending() { return Platform::MessageQueue::Main().GetPending(); }

// Gives every test a fresh journalling window over the window system in memory. There is no
// message loop here: a test either calls the window procedure directly through Send or looks at
// what was posted to the queue.
class WindowFramework : public testing::Test {
protected:
    void SetUp() override {
        // The object factories are registered once per process; a known factory name shows whether
        // that has already happened.
        if (!Object::FindFactory("ViewContainer")) Main::Initialize();
        Drain();
        window = new JournalWindow;
        handle = window->GetWindowHandle();
        ASSERT_NE(handle, nullptr);
        // A press on an inactive window is swallowed as the one that activates it, so the window
        // starts out active.
        window->GetNativeWindow()->active = true;
    }
    void TearDown() override {
        // The window goes before the queue is emptied, so messages posted during its destruction
        // are removed as well.
        window = nullptr;
        Drain();
    }

    // Bypasses the queue, so the effects are there when it returns. Negative values survive the
    // cast to unsigned: -1 becomes all ones and reads as -1 again when taken as signed.
    int64_t Send(uint32_t message, int64_t first = 0, int64_t second = 0) {
        return WindowProc(handle, message, static_cast<uint64_t>(first), second);
    }

    // Declared before the window, so it is built first and destroyed last and the window never
    // outlives the system it was made on.
    QOR::Test::RecordingWindowSystem system;
    ObjectPointer<JournalWindow> window;
    Platform::WindowHandle handle = nullptr;
};

// ---- Keys -------------------------------------------------------------------------------------

struct KeyStep {
    // One call of the window procedure: first carries the key or character code, second the KF_
    // flags that tell special, modifier and control keys apart.
    uint32_t message;
    int64_t first;
    int64_t second;
};
struct KeyCase {
    const char* name;
    std::vector<KeyStep> steps;
    // What the window system reports as held while the steps run; in these cases 4 is Shift and 8
    // is Ctrl.
    int32_t modifiers;
    // Whether the window has an accelerator table during the steps, which changes how a control
    // character is reported.
    bool acceleratorTable;
    std::vector<std::string> expected;
};

// Several codes are shared between a special key and a character, so the code alone does not
// identify a key; the kind does. Code 163 with KF_SPECIAL is End, while the same 163 from NM_CHAR
// is a typed pound sign.
TEST_F(WindowFramework, KeysArriveAsTypedCharactersOrSpecialKeysWithTheirCodes) {
    using namespace Platform;
    // Two rows are easy to misread. Ctrl+C arrives as control character 3 and, without a table, is
    // turned back into its letter: 3 + 64 is 67, 'C'. Releasing Shift gives both a modifier entry
    // and a key-up entry, while pressing it gives the modifier entry alone.
    const KeyCase cases[] = {
        {"Home",
         {{NM_KEYDOWN, 164, KF_SPECIAL}, {NM_KEYUP, 164, KF_SPECIAL}},
         0,
         false,
         {"down 164 special", "up 164 special"}},
        {"End and a typed pound sign share 163",
         {{NM_KEYDOWN, 163, KF_SPECIAL}, {NM_CHAR, 163, 0}},
         0,
         false,
         {"down 163 special", "down 163 typed"}},
        {"F7 and a typed o-umlaut share 246",
         {{NM_KEYDOWN, 246, KF_SPECIAL}, {NM_CHAR, 246, 0}},
         0,
         false,
         {"down 246 special", "down 246 typed"}},
        {"F1", {{NM_KEYDOWN, 240, KF_SPECIAL}}, 0, false, {"down 240 special"}},
        {"the A key",
         {{NM_CHAR, 'a', 0}, {NM_KEYUP, 'a', 0}},
         0,
         false,
         {"down 97 typed", "up 97 release"}},
        {"the 1 key releases as 49",
         {{NM_CHAR, '1', 0}, {NM_KEYUP, '1', 0}},
         0,
         false,
         {"down 49 typed", "up 49 release"}},
        {"Shift pressed", {{NM_KEYDOWN, 16, KF_MODIFIER}}, 4, false, {"mods 4"}},
        {"Shift released", {{NM_KEYUP, 16, KF_MODIFIER}}, 0, false, {"mods 0", "up 16 special"}},
        {"Ctrl+C without an accelerator table",
         {{NM_CHAR, 3, KF_CONTROL}},
         8,
         false,
         {"down 67 typed"}},
        {"Ctrl+C with a table that does not take it",
         {{NM_CHAR, 3, KF_CONTROL}},
         8,
         true,
         {"down 3 typed"}},
        {"Backspace, Tab, Return and Escape come as special keys only",
         {{NM_CHAR, 8, 0}, {NM_CHAR, 9, 0}, {NM_CHAR, 13, 0}, {NM_CHAR, 27, 0}},
         0,
         false,
         {}},
        {"a character outside the first plane comes as its two surrogates",
         {{NM_CHAR, 0xD83D, 0}, {NM_CHAR, 0xDE00, 0}},
         0,
         false,
         {"down 55357 typed", "down 56832 typed"}},
        {"a key without a character releases nothing", {{NM_KEYUP, 0, 0}}, 0, false, {}},
    };
    auto menu = std::make_unique<Menu>("File");
    // Ctrl+O gives the table an entry that does not match Ctrl+C, so the case with a table shows
    // an accelerator that was looked for and not found.
    menu->AddItem("Open", 36874, 'O', 8);
    ASSERT_TRUE(window->AddMenu(std::move(menu)));
    for (const KeyCase& test : cases) {
        SCOPED_TRACE(test.name);
        window->journal.clear();
        system.modifiers = test.modifiers;
        window->BuildAcceleratorTable();
        // The table is rebuilt for every case and then dropped where the case wants none, so no
        // case depends on the one before it.
        if (!test.acceleratorTable) window->GetNativeWindow()->acceleratorTable.reset();
        for (const KeyStep& step : test.steps) Send(step.message, step.first, step.second);
        EXPECT_EQ(window->journal, test.expected);
        // The kind is valid only during a handler; a stale one would mislabel the next key.
        EXPECT_EQ(window->GetKeyKind(), Window::KK_NONE);
    }
}

// Both menus claim Ctrl+O. "First" was added last but comes first by name, so its command 1 wins
// over command 2.
TEST_F(WindowFramework, AcceleratorsFollowTheMenusInNameOrderAndAreBuiltOncePerRegistration) {
    auto second = std::make_unique<Menu>("Second");
    second->AddItem("Two", 2, 'O', 8);
    auto first = std::make_unique<Menu>("First");
    first->AddItem("One", 1, 'O', 8);
    first->AddItem("Plain", 3);
    ASSERT_TRUE(window->AddMenu(std::move(second)));
    ASSERT_TRUE(window->AddMenu(std::move(first)));
    // A second menu of the same name is refused.
    EXPECT_FALSE(window->AddMenu(std::make_unique<Menu>("First")));
    // Selecting the window registers it, and with that the accelerator table is built.
    window->Select(true);
    EXPECT_TRUE(Window::IsLive(window.Get()));
    EXPECT_EQ(window->TranslateAccelerator(8, 'O'), 1);
    // Modifiers must match exactly: Ctrl+Shift+O and a plain O both find nothing, and 0 is the
    // answer for no command.
    EXPECT_EQ(window->TranslateAccelerator(8 | 4, 'O'), 0);
    EXPECT_EQ(window->TranslateAccelerator(0, 'O'), 0);

    // A menu added after the registration is not in the table.
    auto late = std::make_unique<Menu>("Late");
    late->AddItem("Late", 9, 'L', 8);
    ASSERT_TRUE(window->AddMenu(std::move(late)));
    // The window is still registered, so selecting it again does not rebuild the table. A menu
    // added late needs a new registration or an explicit BuildAcceleratorTable.
    window->Select(true);
    EXPECT_EQ(window->TranslateAccelerator(8, 'L'), 0);

    // Suspending only switches the lookup off; the same table answers again after resuming,
    // without being rebuilt.
    window->SuspendAccelerators();
    EXPECT_EQ(window->TranslateAccelerator(8, 'O'), 0);
    window->ResumeAccelerators();
    EXPECT_EQ(window->TranslateAccelerator(8, 'O'), 1);

    EXPECT_TRUE(window->RemoveMenu("Late"));
    EXPECT_FALSE(window->RemoveMenu("Late"));
    EXPECT_EQ(window->GetMenuQuantity(), 2);
    window->DisableMenus();
    EXPECT_FALSE(window->GetMenu("First")->IsEnabled());
    window->EnableMenus();
    EXPECT_TRUE(window->GetMenu("Second")->IsEnabled());
    window->Unregister();
    EXPECT_FALSE(Window::IsLive(window.Get()));
}

// ---- Mouse and wheel --------------------------------------------------------------------------

TEST_F(WindowFramework, APressThatActivatesIsDroppedAndCapturedPositionsStaySigned) {
    window->GetNativeWindow()->active = false;
    // Nothing may be journalled here, since this press merely brings the window to the front.
    Send(Platform::NM_LBUTTONDOWN, 5, 6);
    EXPECT_TRUE(window->journal.empty());
    // Released outside the window while captured: -1 stays -1.
    Send(Platform::NM_LBUTTONUP, -1, -1);
    // In the entries the first number is the button, 1 for left and 2 for right, and the second
    // the state, 0 for a release and 2 for a double click. An x of 70000 does not fit in 16 bits,
    // so this fails if coordinates are ever packed into half words.
    Send(Platform::NM_RBUTTONDBLCLK, 70000, 3);
    EXPECT_EQ(window->journal, (std::vector<std::string>{"click 1 0 -1 -1", "click 2 2 70000 3"}));
}

// A notch is 120 units, and the remainder is carried from one message to the next, so the order of
// the steps matters. An entry gives the direction, the number of whole notches and the modifiers
// held when the notch was completed.
TEST_F(WindowFramework, WheelDeltasBelowANotchAddUpUntilTheyMakeOne) {
    struct Step {
        int64_t delta;
        int32_t modifiers;
        const char* expected;  // null: nothing
    };
    // Worked through: 90 is kept, then -60 turns the wheel round and discards it, and the second
    // -60 completes -120, one notch back. Later 300 gives two notches and keeps 60, which the next
    // 60 completes.
    const Step steps[] = {
        {120, 8 | 32, "wheel 1 1 8"},  // Alt is not reported with the wheel
        {-240, 0, "wheel -1 2 0"},
        {60, 0, nullptr},
        {60, 4, "wheel 1 1 4"},
        {90, 0, nullptr},
        {-60, 0, nullptr},  // a turn the other way starts afresh
        {-60, 0, "wheel -1 1 0"},
        {0, 0, nullptr},
        {300, 0, "wheel 1 2 0"},
        {60, 0, "wheel 1 1 0"},  // 60 were left over
    };
    for (const Step& step : steps) {
        window->journal.clear();
        Send(Platform::NM_MOUSEWHEEL, step.delta, step.modifiers);
        if (step.expected) {
            EXPECT_EQ(window->journal, std::vector<std::string>{step.expected}) << step.delta;
        } else {
            EXPECT_TRUE(window->journal.empty()) << step.delta;
        }
    }
}

// ---- Commands ---------------------------------------------------------------------------------

TEST_F(WindowFramework, CommandsArePostedAndDispatchedThroughTheirMessages) {
    // Posting sorts commands into two messages: ordinary ids travel as MSG_COMMAND, while 16, the
    // close command, is posted as NM_CLOSE.
    ASSERT_TRUE(window->PostCommand(36880));
    ASSERT_TRUE(window->PostCommand(16));
    const std::vector<Message> pending = Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].message, uint32_t{MSG_COMMAND});
    EXPECT_EQ(pending[0].first, 36880u);
    EXPECT_EQ(pending[0].window, handle);
    EXPECT_EQ(pending[1].message, uint32_t{Platform::NM_CLOSE});
    Drain();

    // Now the receiving side: MSG_COMMAND first asks UpdateCommand and then runs OnCommand with
    // the same id.
    Send(MSG_COMMAND, 36880);
    EXPECT_EQ(window->journal, (std::vector<std::string>{"update 36880", "command 36880"}));
    EXPECT_EQ(window->GetUnhandledCommand(), 0);  // cleared again after a refusal

    // 16 posted as a command reaches OnCommand and closes nothing; from a menu it closes.
    window->journal.clear();
    Send(MSG_COMMAND, 16);
    EXPECT_EQ(window->journal, (std::vector<std::string>{"update 16", "command 16"}));
    EXPECT_TRUE(Pending().empty());
    // NM_COMMAND is the menu's message. It posts the close request instead of closing at once, so
    // the queue has to be checked here, not the window.
    Send(Platform::NM_COMMAND, 16);
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].message, uint32_t{Platform::NM_CLOSE});

    // A control's command is posted.
    Drain();
    // The view may be null. The command id is what travels in the message's first value.
    window->OnControlCommand(nullptr, 3, 36875);
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].first, 36875u);
}

// Known commands have fixed names. Other ids are shown as four characters, high byte first, so
// 0x41424344 reads ABCD; bytes that cannot be printed become blanks, and a negative id is shown in
// hexadecimal as its unsigned 32-bit value.
TEST_F(WindowFramework, CommandNamesAreTheFrameworksOrTheIdsCharacters) {
    EXPECT_EQ(window->GetCommandName(16), "CMD_CLOSE");
    EXPECT_EQ(window->GetCommandName(36881), "CMD_CHANGE_NOTIFICATION");
    EXPECT_EQ(window->GetCommandName(0x41424344), "'ABCD' (0x41424344)");
    EXPECT_EQ(window->GetCommandName(5), "'    ' (0x00000005)");
    EXPECT_EQ(window->GetCommandName(-1), "'    ' (0xFFFFFFFF)");
}

// Closing a floating window does not destroy it: it is hidden, marked as not open, and its parent
// gets command 36880, which scripts know as CMD_CHILD_NOTIFICATION.
TEST_F(WindowFramework, AClosedPaletteHidesAndTellsItsParent) {
    ObjectPointer<JournalWindow> palette = new JournalWindow("Palette", Window::TYPE_FLOATING);
    ASSERT_TRUE(window->AddChildWindow(palette.Get()));
    // The same child cannot be added twice.
    EXPECT_FALSE(window->AddChildWindow(palette.Get()));
    palette->Show();
    WindowProc(palette->GetWindowHandle(), Platform::NM_CLOSE, 0, 0);
    EXPECT_TRUE(palette->IsHidden());
    EXPECT_FALSE(palette->IsFloatingOpen());
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].window, handle);
    EXPECT_EQ(Pending()[0].first, 36880u);
    // With false, part of the name is enough and "Pal" finds "Palette"; with true the whole name
    // has to match.
    EXPECT_EQ(window->FindChildWindow("Pal", false), palette.Get());
    EXPECT_EQ(window->FindChildWindow("Pal", true), nullptr);
    EXPECT_TRUE(window->RemoveChildWindow(palette.Get()));
    // Removal also clears the child's link back, so it keeps no pointer to a parent it no longer
    // belongs to.
    EXPECT_EQ(palette->GetParentWindow(), nullptr);
}

// A window whose widths snap to tens.
class SnappingWindow : public JournalWindow {
public:
    // Answers true only when it changed the rectangle. A width of 95 leaves 5 over, so 10 - 5 is
    // added to make 100; multiples of ten pass untouched.
    bool ConstrainSize(Rectangle& rect) override {
        if (rect.width % 10 == 0) return false;
        rect.width += 10 - rect.width % 10;
        return true;
    }
};

// Both corrections act on one message: the width 95 is snapped to 100 by ConstrainSize, and the
// height 40 is raised to the minimum of 50.
TEST_F(WindowFramework, NewSizesKeepTheMinimumAndPassConstrainSize) {
    ObjectPointer<SnappingWindow> snapping = new SnappingWindow;
    snapping->SetMinimumSize(50, 50);
    WindowProc(snapping->GetWindowHandle(), Platform::NM_SIZE, 95, 40);
    EXPECT_EQ(snapping->GetRect().width, 100);
    EXPECT_EQ(snapping->GetRect().height, 50);
    int32_t x = 0, y = 0, width = 0, height = 0;
    // The corrected size must also reach the window system; otherwise the native window and the
    // window's own rectangle would disagree.
    system.GetClientRect(snapping->GetWindowHandle(), x, y, width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);
    // A size that passes stays as it is, and the base window constrains nothing.
    WindowProc(snapping->GetWindowHandle(), Platform::NM_SIZE, 120, 60);
    EXPECT_EQ(snapping->GetRect().width, 120);
    Send(Platform::NM_SIZE, 33, 44);
    EXPECT_EQ(window->GetRect().width, 33);
}

// ---- Dirty rectangles and titles ------------------------------------------------------------

TEST_F(WindowFramework, ADirtyRectangleIsDroppedOrRemovedOnlyWhenAnotherHoldsIt) {
    // The steps build on each other: queued is the whole list expected after the addition, not
    // just the change made by it.
    struct Step {
        Rectangle add;
        std::vector<Rectangle> queued;
    };
    const Step steps[] = {
        {Rectangle(0, 0, 10, 10), {Rectangle(0, 0, 10, 10)}},
        // Equal areas that only overlap: both stay, no area is lost.
        {Rectangle(5, 5, 10, 10), {Rectangle(0, 0, 10, 10), Rectangle(5, 5, 10, 10)}},
        // A smaller rectangle that overlaps without being held stays too.
        {Rectangle(12, 12, 6, 6),
         {Rectangle(0, 0, 10, 10), Rectangle(5, 5, 10, 10), Rectangle(12, 12, 6, 6)}},
        // One inside a queued rectangle adds nothing.
        {Rectangle(1, 1, 3, 3),
         {Rectangle(0, 0, 10, 10), Rectangle(5, 5, 10, 10), Rectangle(12, 12, 6, 6)}},
        // One that holds them all replaces them.
        {Rectangle(0, 0, 100, 100), {Rectangle(0, 0, 100, 100)}},
    };
    for (const Step& step : steps) {
        window->AddDirtyRect(step.add, false);
        std::vector<Rectangle> queued;
        for (const Window::DirtyRect& entry : window->GetDirtyRects()) queued.push_back(entry.rect);
        EXPECT_EQ(queued, step.queued) << step.add.x << "," << step.add.y;
    }
    // Asking for a full redraw makes single rectangles pointless: the list is emptied, and further
    // additions are ignored while the redraw is pending.
    window->Invalidate(nullptr, true);
    EXPECT_TRUE(window->GetDirtyRects().empty());
    window->AddDirtyRect(Rectangle(0, 0, 5, 5), true);
    EXPECT_TRUE(window->GetDirtyRects().empty());  // a full redraw is pending
}

// The mark is part of the title itself, so setting the flag twice must not give "Scene * *", and
// clearing it must restore the exact earlier text.
TEST_F(WindowFramework, TheModifiedMarkIsAddedOnceAndTakenAway) {
    window->SetTitle("Scene");
    window->SetModified(true);
    window->SetModified(true);
    EXPECT_EQ(window->GetTitle(), "Scene *");
    // The native window's caption has to follow as well.
    EXPECT_EQ(system.Record(handle)->options.title, "Scene *");
    window->SetModified(false);
    EXPECT_EQ(window->GetTitle(), "Scene");
}

// ---- Render windows ---------------------------------------------------------------------------

TEST_F(WindowFramework, ARenderWindowDrawsOnlyWhatChangedWithYFromTheBottom) {
    TestRenderer master;
    // Made at 64 x 64, unlike the client area of 200 x 100, so the first display has to resize it.
    auto* renderer = new TestRenderer(&master, 64, 64);
    window->SetRenderer(renderer);
    // The first display gives the renderer the client size, though it never changed.
    window->OnDisplay();
    EXPECT_EQ(renderer->GetWidth(), 200);
    EXPECT_EQ(renderer->GetHeight(), 100);
    EXPECT_EQ(renderer->Count("ClearBackBuffer"), 1);
    EXPECT_EQ(renderer->Count("DisplayBackBuffer"), 1);

    // Forgets the calls of the first, full display, so the counts below belong to the partial one
    // alone.
    renderer->Clear();
    window->AddDirtyRect(Rectangle(10, 5, 20, 30), true);
    window->AddDirtyRect(Rectangle(100, 50, 10, 10), false);
    window->OnDisplay();
    // Only the rectangle added with true is cleared; the one added with false gets no clear of its
    // own. The window counts y from the top and the renderer from the bottom, so 100 - 5 - 30
    // gives 65.
    EXPECT_EQ(renderer->Rects, std::vector<Rectangle>{Rectangle(10, 100 - 5 - 30, 20, 30)});
    EXPECT_EQ(renderer->Count("ClearBackBuffer"), 0);
    EXPECT_TRUE(window->GetDirtyRects().empty());

    // Without a renderer a paint draws nothing.
    window->SetRenderer(nullptr);
    Send(Platform::NM_PAINT);
}

// Levels run from 0 to 4, so 5 and -1 are out of range, and 0 turns antialiasing off. A refused
// level leaves the earlier one in force.
TEST_F(WindowFramework, AntialiasingChangesTheRenderersBufferAndNeverTheWindow) {
    EXPECT_FALSE(window->SetAntialiasing(1));  // no renderer
    TestRenderer master;
    auto* renderer = new TestRenderer(&master);
    window->SetRenderer(renderer);
    // The renderer gets the level; it makes 4 samples of level 2.
    EXPECT_TRUE(window->SetAntialiasing(2));
    EXPECT_EQ(renderer->GetMultisampling(), 2);
    // The same handle and a single native window show that the change did not recreate the window.
    EXPECT_EQ(window->GetWindowHandle(), handle);
    EXPECT_EQ(system.GetWindowQuantity(), 1u);
    // Eight samples are more than the device has: refused, nothing changed.
    EXPECT_FALSE(window->SetAntialiasing(4));
    EXPECT_FALSE(window->SetAntialiasing(5));
    EXPECT_FALSE(window->SetAntialiasing(-1));
    EXPECT_EQ(renderer->GetMultisampling(), 2);
    EXPECT_TRUE(window->SetAntialiasing(0));
    EXPECT_EQ(renderer->GetMultisampling(), 0);
}

// The timer holds back in two ways: it posts no second tick while one is in the queue, and none
// after a tick has been handled until the window has painted.
TEST_F(WindowFramework, AWindowsFrameTimerNeverHasTwoTicksWaitingWhilePaintingIsSlow) {
    QOR::Test::ManualTimerClock clock;
    ASSERT_TRUE(TimerService::StartTimer(window.Get(), 10.0f));
    // Counts the ticks still waiting in the queue; each comparison adds 0 or 1.
    const auto ticks = [] {
        int count = 0;
        for (const Message& message : Pending()) count += message.message == MSG_TIMER_TICK;
        return count;
    };
    // Five intervals of ten pass at once, yet a single tick is waiting.
    clock.Advance(50);
    EXPECT_EQ(ticks(), 1);
    // The tick is handled, but the window has not painted: nothing more is posted.
    Message message;
    // One turn of a message loop played by hand, as this fixture runs none.
    ASSERT_TRUE(Platform::MessageQueue::Main().Pop(message));
    WindowProc(message.window, message.message, message.first, message.second);
    EXPECT_EQ(window->journal, std::vector<std::string>{"timer"});
    clock.Advance(50);
    EXPECT_EQ(ticks(), 0);
    Send(Platform::NM_PAINT);
    clock.Advance(10);
    EXPECT_EQ(ticks(), 1);
    // Stopping also withdraws the tick that is already queued, so the window receives none after
    // this call.
    EXPECT_TRUE(TimerService::StopTimer(window.Get()));
    EXPECT_EQ(ticks(), 0);
}

// ---- The application ------------------------------------------------------------------------

// A registered back end that makes test renderers of a given level, tagged with its API.
int g_openGLLevel = AT_FULL;
// The level that renderers from CreateTestDirect3D will report. It keeps its value between tests,
// so a test that raises it must put it back.
int g_direct3DLevel = AT_PARTIAL;
// The multisampling level of the latest request to CreateTestOpenGL. Tests set it to -1 first, so
// that a request that never arrives is noticed.
int g_requestedLevel = -1;
// The caller owns the result. A shared renderer in the request must be a test renderer too, as the
// constructor casts it.
Renderer* CreateTestOpenGL(const RendererRequest& request) {
    g_requestedLevel = request.config.multisampling;
    return new TestRenderer(request.config.sharedRenderer, request.config.width,
                            request.config.height, g_openGLLevel, RA_OPENGL);
}
// Unlike its OpenGL counterpart it does not write the requested level down.
Renderer* CreateTestDirect3D(const RendererRequest& request) {
    return new TestRenderer(request.config.sharedRenderer, request.config.width,
                            request.config.height, g_direct3DLevel, RA_D3D);
}

class TestApplication : public Application {
public:
    // The script test reads this name back through application:GetName().
    TestApplication() : Application("QORTest", false, false) {}
};

// Adds an application to the window fixture and swaps the registered OpenGL back end for the test
// one. Much of what it touches belongs to the whole process, so TearDown has to undo it.
class ApplicationFixture : public WindowFramework {
protected:
    void SetUp() override {
        WindowFramework::SetUp();
        savedPrefix = System::LogPrefix;
        // Both folders are pointed at the temporary directory before the application is made, so
        // that it finds them from the start.
        setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (folder.Path() + "/data").c_str(), 1);
        const RendererFactory::Entry* gl = RendererFactory::Find(RA_OPENGL);
        // A copy is kept, since the pointer refers to an entry that the next call removes.
        if (gl) savedGL = *gl;
        RendererFactory::Unregister(RA_OPENGL);
        RendererFactory::Register(RA_OPENGL, "Test OpenGL", &CreateTestOpenGL);
        // A static switch that has to be off before the application is built.
        Application::SetStartsEngineServices(false);
        application = std::make_unique<TestApplication>();
    }
    void TearDown() override {
        // The application goes first, while the test back ends its renderers came from are still
        // registered.
        application.reset();
        Application::SetStartsEngineServices(true);
        RendererFactory::Unregister(RA_OPENGL);
        // Done for every test, although only the master context test registers a Direct3D back
        // end.
        RendererFactory::Unregister(RA_D3D);
        // Empty when no OpenGL back end was registered at the start; then there is nothing to put
        // back.
        if (savedGL.create) {
            RendererFactory::Register(RA_OPENGL, savedGL.name, savedGL.create, savedGL.scriptClass);
        }
        std::snprintf(System::LogPrefix, sizeof System::LogPrefix, "%s", savedPrefix.c_str());
        // A quit request left over from a test would end the message loop of the next one.
        Platform::ClearQuitRequest();
        WindowFramework::TearDown();
    }

    // A window of the application with a renderer of its own.
    ObjectPointer<JournalWindow> Open(const std::string& title) {
        ObjectPointer<JournalWindow> opened = new JournalWindow(title);
        // The renderer is created for the window and handed to it before the application takes the
        // window in. The returned pointer keeps the window alive after the application has let it
        // go, so a test can still read its journal.
        opened->SetRenderer(application->CreateMasterContext(opened.Get(), 0, false));
        EXPECT_TRUE(application->AddWindow(opened.Get(), true));
        return opened;
    }

    QOR::Test::TempDir folder;
    std::string savedPrefix;
    RendererFactory::Entry savedGL;
    std::unique_ptr<TestApplication> application;
};

// Closing asks the user through a Yes/No/Cancel box captioned with the title less its
// modified mark, naming the file or else the whole title.
TEST_F(ApplicationFixture, ClosingAWindowAsksWhetherToSaveItsChanges) {
    ASSERT_TRUE(application->Initialize(false));
    ObjectPointer<JournalWindow> document = Open("Scene");
    // Makes the title "Scene *". The caption is expected without the mark, while the question
    // falls back on the full title when no file name is given.
    document->SetModified(true);
    using Platform::QuestionAnswer;
    // Answer is what the simulated user picks; Save and Cancelled are the results expected from
    // it. A box that could not be shown counts as neither, so closing goes on without saving.
    const struct {
        QuestionAnswer Answer;
        const char* Name;
        bool Save, Cancelled;
        const char* Text;
    } cases[] = {
        {QuestionAnswer::Yes, "ball.qors", true, false,
         "Save changes to \"ball.qors\" before closing?"},
        {QuestionAnswer::No, "ball.qors", false, false,
         "Save changes to \"ball.qors\" before closing?"},
        {QuestionAnswer::Cancel, "", false, true, "Save changes to \"Scene *\" before closing?"},
        {QuestionAnswer::NotShown, "", false, false, "Save changes to \"Scene *\" before closing?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Platform::SetQuestionAnswer(c.Answer);
        // Both start as the opposite of what is expected, so a result that is never written fails
        // the test.
        bool save = !c.Save, cancelled = !c.Cancelled;
        application->ConfirmWindowClose(document, c.Name, save, cancelled);
        EXPECT_EQ(save, c.Save);
        EXPECT_EQ(cancelled, c.Cancelled);
        const Platform::DialogRecord shown = Platform::GetLastDialog();
        EXPECT_EQ(shown.kind, "question");
        EXPECT_EQ(shown.title, "Scene");
        EXPECT_EQ(shown.text, c.Text);
    }
    // Without a window nothing is asked.
    Platform::SetQuestionAnswer(QuestionAnswer::Yes);
    // A marker: if this message is still the last dialog after the call, no question was shown.
    Platform::ShowMessage(Platform::MessageKind::Information, "before", "before");
    bool save = true, cancelled = true;
    application->ConfirmWindowClose(nullptr, "ball.qors", save, cancelled);
    EXPECT_FALSE(save);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Platform::GetLastDialog().kind, "message");
    // The prepared answer outlasts the test, so it is set back.
    Platform::SetQuestionAnswer(QuestionAnswer::NotShown);
}

TEST_F(ApplicationFixture, OpenPalettesFollowTheProgramsActivation) {
    ASSERT_TRUE(application->Initialize(false));
    ObjectPointer<JournalWindow> document = Open("Scene");
    ObjectPointer<JournalWindow> palette = new JournalWindow("Tools", Window::TYPE_FLOATING);
    palette->SetRenderer(application->CreateMasterContext(palette.Get(), 0, false));
    ASSERT_TRUE(application->AddWindow(palette.Get(), true));
    ObjectPointer<JournalWindow> closed = new JournalWindow("Closed", Window::TYPE_FLOATING);
    closed->SetRenderer(application->CreateMasterContext(closed.Get(), 0, false));
    ASSERT_TRUE(application->AddWindow(closed.Get(), false));
    // Marks the palette as closed by the user, so activation must not bring it back.
    closed->SetFloatingOpen(false);

    // A first value of 0 means the program lost the activation and 1 that it gained it. Open
    // palettes hide and return with it.
    WindowProc(document->GetWindowHandle(), Platform::NM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(palette->IsHidden());
    WindowProc(document->GetWindowHandle(), Platform::NM_ACTIVATEAPP, 1, 0);
    EXPECT_FALSE(palette->IsHidden());
    EXPECT_TRUE(closed->IsHidden());
    // Only a document window acts on them.
    WindowProc(palette->GetWindowHandle(), Platform::NM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(palette->IsHidden());
    EXPECT_TRUE(application->Terminate(false));
}

// Start-up makes the face catalog "Main" the active one; shut-down clears it.
TEST_F(ApplicationFixture, TheMainFaceCatalogLivesFromStartUpToShutDown) {
    ASSERT_TRUE(application->Initialize(false));
    const FaceCatalog* catalog = FaceCatalog::GetActive();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->GetName(), "Main");
    EXPECT_TRUE(application->Terminate(false));
    EXPECT_EQ(FaceCatalog::GetActive(), nullptr);
}

// A global, so that the function handed to SetModeIconReset can count without capturing anything.
int g_modeIconResets = 0;

TEST_F(ApplicationFixture, BuiltinStylesHelpMenusAboutTextFullScreenAndColours) {
    ASSERT_TRUE(application->Initialize(false));
    struct StyleCase {
        const char* name;
        int32_t cellSize;
        const char* face;
    };
    for (const StyleCase& test : {StyleCase{"RndWinHiliteStyle", 8, "RndWinHiliteFace"},
                                  StyleCase{"RndWinShadowStyle", 16, "RndWinShadowFace"},
                                  StyleCase{"RndWinFadeStyle", 32, "RndWinFadeFace"}}) {
        SCOPED_TRACE(test.name);
        int32_t cellSize = 0;
        Style* style = application->GetBuiltinStyle(test.name, cellSize);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(cellSize, test.cellSize);
        ASSERT_NE(style->GetFace(0), nullptr);
        EXPECT_EQ(style->GetFace(0)->GetName(), test.face);
        int32_t again = 0;
        // A second request must give the same style object and still fill in the cell size.
        EXPECT_EQ(application->GetBuiltinStyle(test.name, again), style);
        EXPECT_EQ(again, test.cellSize);
    }
    int32_t unused = 0;
    // An unknown style name gives null.
    EXPECT_EQ(application->GetBuiltinStyle("RndWinGlowStyle", unused), nullptr);

    // The first Help menu is the shared one, later ones are new.
    std::unique_ptr<Menu> help = application->CreateHelpMenu(window.Get());
    std::unique_ptr<Menu> another = application->CreateHelpMenu(window.Get());
    EXPECT_EQ(help->GetName(), "Help");
    EXPECT_EQ(another->GetName(), "Help");
    EXPECT_NE(help.get(), another.get());

    const MediaHooks::ExtensionLister saved = MediaHooks::ListSceneFileTypes;
    // The lister appends to the caller's list and returns how many it added; that count shows up
    // in the about text as "2".
    MediaHooks::ListSceneFileTypes = [](std::deque<std::string>& extensions) {
        extensions.push_back(".obj");
        extensions.push_back(".qors");
        return 2;
    };
    const std::string about = application->GetAboutText();
    // Put back before the checks, because an ASSERT that fails leaves the test at once and would
    // leave the replacement in place.
    MediaHooks::ListSceneFileTypes = saved;
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the text.
    EXPECT_EQ(about.rfind("Development:\n", 0), 0u);
    EXPECT_NE(about.find("\n\nThis application includes the following 3rd-party components:\n\n"),
              std::string::npos);
    const std::string formats = "Supported 3D file formats: 2\n    *.obj\n    *.qors\n\n";
    // Guards the subtraction below, which would wrap round for a text shorter than the expected
    // ending.
    ASSERT_GE(about.size(), formats.size());
    EXPECT_EQ(about.substr(about.size() - formats.size()), formats);

    ObjectPointer<JournalWindow> scene = Open("Scene");
    EXPECT_FALSE(application->EnterFullScreen(nullptr));
    EXPECT_TRUE(application->EnterFullScreen(scene.Get()));
    EXPECT_TRUE(Application::IsFullScreen());
    // False is no failure here: the flag read next shows that full screen was left.
    EXPECT_FALSE(application->LeaveFullScreen(scene.Get()));
    EXPECT_FALSE(Application::IsFullScreen());

    // The colour chooser starts from the colour, red in the low byte; cancelling keeps it.
    ColorRGB color(0.5f, 0.25f, 1.0f);
    Platform::SetColorAnswer(false, 0);
    EXPECT_FALSE(application->SelectColor(color));
    // The parts are truncated, not rounded: 0.5 * 255 is 127.5 and gives 0x7F, 0.25 * 255 is 63.75
    // and gives 0x3F. The record holds the packed colour as a decimal number.
    EXPECT_EQ(Platform::GetLastDialog().text, std::to_string(0x7F | (0x3F << 8) | (0xFF << 16)));
    EXPECT_FLOAT_EQ(color.r, 0.5f);
    // Low byte first, 0x3366FF means red 0xFF, green 0x66 and blue 0x33.
    Platform::SetColorAnswer(true, 0x3366FF);
    EXPECT_TRUE(application->SelectColor(color));
    Platform::SetColorAnswer(false, 0);
    EXPECT_FLOAT_EQ(color.r, 1.0f);
    EXPECT_FLOAT_EQ(color.g, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(color.b, 0x33 / 255.0f);

    // Termination lets the navigators' mode icons go.
    g_modeIconResets = 0;
    Application::SetModeIconReset([] { ++g_modeIconResets; });
    EXPECT_TRUE(application->Terminate(false));
    // The hook is static and would otherwise go on counting in later tests.
    Application::SetModeIconReset(nullptr);
    EXPECT_EQ(g_modeIconResets, 1);
}

TEST_F(ApplicationFixture, TheLastWindowClosedEndsTheLoopAndARefusalKeepsItRunning) {
    ASSERT_TRUE(application->Initialize(false));
    ASSERT_NE(application->GetMasterRenderer(), nullptr);
    EXPECT_EQ(application->GetMasterWindow()->GetName(), "HiddenMasterContext");
    EXPECT_EQ(application->GetDriverVersion(), "test driver 1.2.3");
    ObjectPointer<JournalWindow> first = Open("Scene");
    ObjectPointer<JournalWindow> second = Open("Scene");
    // The hidden master window is not counted.
    EXPECT_EQ(application->GetWindowQuantity(), 2);
    // Two windows share the name; the one added first is found.
    EXPECT_EQ(application->GetWindowByName("Scene"), first.Get());
    EXPECT_TRUE(first->GetRenderer()->GetSharedRenderer() == application->GetMasterRenderer());

    // A window that refuses to close stays, and the loop goes on.
    second->refuseClose = true;
    int idle = 0;
    // By the first idle call the close posted before the loop has been refused, so both windows
    // must still be there. The refusal is then lifted and both are asked to close.
    system.onIdle = [&] {
        if (++idle == 1) {
            EXPECT_EQ(application->GetWindowQuantity(), 2);
            second->refuseClose = false;
            first->PostCommand(16);
            second->PostCommand(16);
        }
        if (idle > 50) Application::RequestTermination();  // never reached when all is well
    };
    // Posted before the loop starts, so that the refusal is met in its first round.
    second->PostCommand(16);
    application->RunMessageLoop();
    EXPECT_LE(idle, 50);
    EXPECT_EQ(application->GetWindowQuantity(), 0);
    EXPECT_FALSE(application->HasInitialized());
    EXPECT_FALSE(Window::IsLive(first.Get()));
    // One entry for the refused attempt and one for the attempt that succeeded.
    EXPECT_EQ(std::count(second->journal.begin(), second->journal.end(), "terminate"), 2);
}

// The first quit request meets a window that refuses to close, so the application stays
// initialized and the loop goes on. The second, made from the idle call after the refusal is
// lifted, ends it.
TEST_F(ApplicationFixture, AQuitMessageAsksTheApplicationToTerminate) {
    ASSERT_TRUE(application->Initialize(true));
    EXPECT_TRUE(application->GetFilesGiven());
    ObjectPointer<JournalWindow> opened = Open("Scene");
    opened->refuseClose = true;
    int idle = 0;
    system.onIdle = [&] {
        ++idle;
        if (idle == 1) {
            // Refused: still running.
            EXPECT_TRUE(application->HasInitialized());
            EXPECT_EQ(application->GetWindowQuantity(), 1);
            opened->refuseClose = false;
            Platform::RequestQuit(1);
        }
        if (idle > 50) Application::RequestTermination();
    };
    Platform::RequestQuit(1);
    EXPECT_EQ(application->RunMessageLoop(), 1);
    // Exactly one idle call lies between the two requests; a count near 50 would mean that the
    // guard had ended the loop.
    EXPECT_EQ(idle, 1);
    EXPECT_FALSE(application->HasInitialized());
}

TEST_F(ApplicationFixture, PendingMessagesSkipUserInputAndLeaveTheQuitMessage) {
    ASSERT_TRUE(application->Initialize(false));
    ObjectPointer<JournalWindow> opened = Open("Scene");
    // Injected before the command is posted, yet the command is the one handled first.
    system.Inject(opened->GetWindowHandle(), Platform::NM_KEYDOWN, 164, Platform::KF_SPECIAL);
    opened->PostCommand(36880);
    EXPECT_TRUE(application->ProcessPendingMessage());  // the command
    EXPECT_TRUE(application->ProcessPendingMessage());  // the key, dropped
    EXPECT_EQ(opened->journal, (std::vector<std::string>{"update 36880", "command 36880"}));
    Platform::RequestQuit(1);
    // A waiting quit message is neither handled nor removed, so the main loop can still find it.
    EXPECT_FALSE(application->ProcessPendingMessage());
    EXPECT_EQ(Pending().size(), 1u);
    Drain();
    EXPECT_TRUE(application->Terminate(false));
}

// One Resume undoes two Pauses, so nested callers cannot rely on matching pairs. SetCursorType
// answers true only for a real change; a repeated type and the unknown type 9 both give false, and
// the unknown one leaves the current type as it was.
TEST_F(ApplicationFixture, PauseIsNotCountedAndTheCursorTypeIsAppliedOnce) {
    application->Pause();
    application->Pause();
    EXPECT_TRUE(application->IsPaused());
    application->Resume();
    EXPECT_FALSE(application->IsPaused());
    EXPECT_TRUE(application->SetCursorType(Application::CT_SIZE));
    EXPECT_FALSE(application->SetCursorType(Application::CT_SIZE));
    EXPECT_FALSE(application->SetCursorType(9));
    EXPECT_EQ(application->GetCursorType(), Application::CT_SIZE);
    // Bits 1 and 2 do not take part in the comparison, while 4 and 8 must agree: 13 matches 14,
    // but 4 does not match 8.
    EXPECT_TRUE(Application::ModifiersMatch(4 | 8 | 1, 4 | 8 | 2));
    EXPECT_FALSE(Application::ModifiersMatch(4, 8));
}

TEST_F(ApplicationFixture, AWindowsRendererIsAskedForTheLevelOfItsSamples) {
    ASSERT_TRUE(application->Initialize(false));
    // Hides the fixture's window of the same name for the rest of this test.
    ObjectPointer<JournalWindow> window = new JournalWindow("Scene");
    // Levels 1 to 4 are 2, 4, 6 and 8 samples; any other count is none.
    const std::pair<int, int> cases[] = {{0, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 4}, {3, 0}, {16, 0}};
    for (const auto& [samples, level] : cases) {
        g_requestedLevel = -1;
        // The renderer is not given to the window, so it is owned here and freed at the end of
        // each round.
        std::unique_ptr<Renderer> renderer(
            application->CreateMasterContext(window.Get(), samples, false));
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(g_requestedLevel, level) << samples << " samples";
    }
}

TEST_F(ApplicationFixture, TheMasterContextGoesToTheBestRegisteredBackEnd) {
    struct Choice {
        int openGL, direct3D, cardValue, expected;
    };
    // The higher level wins in the first two rows, and an equal level is settled by cardValue: 3
    // goes to Direct3D and 1 to OpenGL. The last row shows that levels are not simply compared, as
    // AT_FULL_HDR_MS on the Direct3D side still yields OpenGL.
    const Choice choices[] = {
        {AT_FULL, AT_PARTIAL, 3, RA_OPENGL},     {AT_PARTIAL, AT_FULL, 3, RA_D3D},
        {AT_FULL, AT_FULL, 3, RA_D3D},           {AT_FULL, AT_FULL, 1, RA_OPENGL},
        {AT_FULL, AT_FULL_HDR_MS, 3, RA_OPENGL},
    };
    for (const Choice& choice : choices) {
        EXPECT_EQ(
            RendererFactory::ChooseMasterApi(choice.openGL, choice.direct3D, choice.cardValue),
            choice.expected);
    }
    // Only the registered back ends compete.
    ObjectPointer<RenderWindow> master =
        new RenderWindow("HiddenMasterContext", Rectangle(0, 0, 16, 16), ColorRGBA(0, 0, 0, 1),
                         Window::TYPE_DOCUMENT, 0);
    std::unique_ptr<Renderer> alone(application->CreateMasterContext(master.Get(), 0, true));
    ASSERT_NE(alone, nullptr);
    // The cast holds because both registered back ends make TestRenderer objects.
    EXPECT_EQ(static_cast<TestRenderer*>(alone.get())->Tag, RA_OPENGL);
    alone.reset();
    RendererFactory::Register(RA_D3D, "Test Direct3D", &CreateTestDirect3D);
    // One back end now reports AT_FULL_HDR against OpenGL's AT_FULL, and the choice has to change
    // with it.
    g_direct3DLevel = AT_FULL_HDR;
    std::unique_ptr<Renderer> best(application->CreateMasterContext(master.Get(), 0, true));
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(static_cast<TestRenderer*>(best.get())->Tag, RA_D3D);
    // Later tests expect the usual level.
    g_direct3DLevel = AT_PARTIAL;
}

// The order of the class slots is part of the contract: the test pins the first, the seventh and
// the last name. Setting a loader for an unknown class is refused.
TEST_F(ApplicationFixture, ScriptClassesRegisterInTheirOrderAndAFailingOneRaises) {
    EXPECT_STREQ(Application::GetScriptClassName(0), "Font");
    EXPECT_STREQ(Application::GetScriptClassName(6), "Application");
    EXPECT_STREQ(Application::GetScriptClassName(Application::GetScriptClassQuantity() - 1),
                 "Icon");
    EXPECT_FALSE(Application::SetScriptClass("NoSuchClass", nullptr));

    // The constants: 74 entries and the end mark.
    std::set<std::string> names;
    int count = 0;
    // The table ends at an entry with an empty name, whose value is -2. Gathering the names in a
    // set shows that none occurs twice.
    for (const Application::Constant* c = Application::CONSTANTS; c->name[0]; ++c, ++count) {
        names.insert(c->name);
    }
    EXPECT_EQ(count, Application::CONSTANT_QUANTITY);
    EXPECT_EQ(names.size(), size_t(Application::CONSTANT_QUANTITY));
    EXPECT_EQ(Application::CONSTANTS[count].value, -2);

    {
        VirtualMachine machine(&Application::RegisterScriptClasses);
        // TYPE_DIALOG has its top bit set and reaches Lua as a signed number: 0x80C80000 read as
        // 32 signed bits is -2134376448. The pcall passes 1 where the object belongs, and the
        // binding must answer with a Lua error.
        ASSERT_TRUE(machine.RunString(
            "assert(QOR.Application.KEY_END == 163 and QOR.Application.KEY_F7 == 246)\n"
            "assert(QOR.Application.CMD_CHILD_NOTIFICATION == 36880)\n"
            "assert(QOR.Window.TYPE_DIALOG == -2134376448)\n"
            "assert(application:GetName() == 'QORTest')\n"
            "assert(application:GetDataPath(false) ~= nil)\n"
            "assert(QOR.RenderWindow ~= nil and QOR.EventHandler ~= nil)\n"
            "local ok, message = pcall(QOR.Application.GetName, 1)\n"
            "assert(not ok and message:find('Application expected'))\n"));
    }

    // A filled slot that fails raises the error with its class name; an empty one is skipped.
    const Application::ClassLoader saved = Application::GetScriptClass("Menu");
    // A loader that returns 0 counts as failed.
    Application::SetScriptClass("Menu", [](lua_State*) { return 0; });
    // A bare Lua state is used here so that the error can be caught with lua_pcall and its message
    // read from the top of the stack.
    lua_State* L = luaL_newstate();
    lua_pushcfunction(L, &Application::RegisterScriptClasses);
    EXPECT_NE(lua_pcall(L, 0, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("VirtualMachine cannot instantiate QOR.Menu"),
              std::string::npos);
    lua_close(L);
    // The slots are static, so the real loader has to return. The checks above are EXPECTs, which
    // let the test run on to this line even when one fails.
    Application::SetScriptClass("Menu", saved);
}

}  // namespace
}  // namespace QOR
