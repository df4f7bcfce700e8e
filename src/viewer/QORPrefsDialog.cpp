/*
 * Runs a tabbed preferences window that works directly on the live preference table of the
 * application's script machine. OnInitialize puts a copy of that table in the Lua registry before
 * BuildLayout fills the pages, so that DiffersFromSaved can compare keys with it and Cancel can
 * write it back through RestoreSaved. OK leaves the live table as it stands and hands the
 * collected change mask to the open viewer windows, provided a viewer window owns the dialog. That
 * ownership also decides which pages exist. DropSaved releases the copy, so nothing can be
 * compared or restored after it.
 */
#include "viewer/QORPrefsDialog.h"

#include "math/script/ScriptBinding.h"
#include "media/MediaManager.h"
#include "object/Main.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SimpleView.h"
#include "ui/Slider.h"
#include "ui/SplitView.h"
#include "ui/TabView.h"
#include "ui/UIStyle.h"
#include "viewer/QORViewerWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include "platform/KeyCodes.h"
}

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(QORPrefsDialog, "QOR.QORPrefsDialog", QORBaseWindow)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QORPrefsDialog)

namespace {

// Registration happens as a side effect of static initialisation; the flag itself is never read.
[[maybe_unused]] const bool g_factoryRegistered = QORPrefsDialog::RegisterFactory();

const ColorRGBA CLEAR(0.0f, 0.0f, 0.0f, 0.0f);
constexpr uint32_t INFO_HEIGHT = 48;
constexpr int32_t TAB_BAR_HEIGHT = 18;

// A stack scope on the application's machine: the preference table and the saved copy pushed,
// the stack cut back when it ends.
class SavedScope {
public:
    // A registry reference means something only in the machine that made it, and PushPrefs works
    // on the application's machine. If that machine has been replaced since the copy was saved,
    // the scope stays empty and tests false.
    SavedScope(VirtualMachine* machine, int reference) {
        if (!VirtualMachine::IsValid(machine) || machine != MediaManager::GetApplicationMachine() ||
            reference < 0) {
            return;
        }
        m_prefs = MediaManager::PushPrefs(&m_top);
        // m_state is still null here, so the destructor leaves the stack alone.
        if (m_prefs == 0) return;
        m_state = machine->GetState();
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, reference);
        // A reference that yields no table makes the scope test false, but m_state is set by now,
        // so the destructor still removes what was pushed.
        m_copy = lua_istable(m_state, -1) ? lua_gettop(m_state) : 0;
    }
    ~SavedScope() {
        if (m_state) lua_settop(m_state, m_top);
    }
    // A copied scope would cut the same stack back a second time.
    SavedScope(const SavedScope&) = delete;
    SavedScope& operator=(const SavedScope&) = delete;

    // m_copy is set last, so a true scope also has a valid state and preference index.
    explicit operator bool() const { return m_copy != 0; }
    lua_State* State() const { return m_state; }
    int Prefs() const { return m_prefs; }
    int Copy() const { return m_copy; }

private:
    lua_State* m_state = nullptr;
    int m_top = 0;
    int m_prefs = 0;
    int m_copy = 0;
};

}  // namespace

QORPrefsDialog::QORPrefsDialog(const std::string& title, const Rectangle& rect, Window* owner,
                               int32_t type, int32_t recentCount)
    : QORBaseWindow(title, rect, type, 0, nullptr, nullptr),
      m_owner(owner),
      m_recentCount(recentCount),
      m_viewerOwned(owner && owner->IsDerived(QORViewerWindow::TYPE)) {
    // The dialog needs no script machine of its own because the preferences live in the
    // application's.
    SetHasScriptMachine(false);
}

QORPrefsDialog::~QORPrefsDialog() {
    // Repeating the call after OnTerminate does no harm, since DropSaved resets the reference. It
    // matters for a window destroyed without having been terminated.
    DropSaved();
    m_cacheFiles.clear();
}

std::unique_ptr<StringTree> QORPrefsDialog::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(QORBaseWindow::SaveStrings(nullptr));
    return tree;
}

// ---- Start and stop ---------------------------------------------------------------------------

bool QORPrefsDialog::OnInitialize() {
    if (!QORBaseWindow::OnInitialize()) return false;
    const ColorRGBA background = UIStyle::GetColor(nullptr, "background");
    if (Renderer* renderer = GetRenderer(); renderer && background != UIStyle::MARKER_COLOR) {
        renderer->MakeCurrent(true);
        renderer->SetBackgroundColor(background);
    }

    VirtualMachine* machine = MediaManager::GetApplicationMachine();
    if (!machine) {
        System::Log("QORPrefsDialog: no application script machine holds the preferences!\n");
        return false;
    }
    int top = 0;
    const int prefs = MediaManager::PushPrefs(&top);
    if (prefs == 0) {
        System::Log("QORPrefsDialog: the preference table cannot be read!\n");
        return false;
    }
    lua_State* L = machine->GetState();
    lua_newtable(L);
    CopyTable(L, prefs, lua_gettop(L));
    // A copy left from an earlier start is released first, or its registry slot would be lost. The
    // new table is still on top of the stack afterwards, where luaL_ref takes it.
    DropSaved();
    m_savedReference = luaL_ref(L, LUA_REGISTRYINDEX);
    m_savedMachine = machine;
    lua_settop(L, top);

    m_building = true;
    const bool built = BuildLayout();
    // The flag is cleared before the result is tested, so a failed build cannot leave the controls
    // muted.
    m_building = false;
    if (!built) return false;
    // The cache sizes are left to a delayed command instead of being worked out during the start.
    // PostDelayedCommand refuses while another command is pending, and the dialog's start then
    // fails too.
    return m_viewerOwned ? PostDelayedCommand(CMD_PREFS_UPDATE_CACHE_SIZES) : true;
}

bool QORPrefsDialog::OnTerminate() {
    DropSaved();
    return QORBaseWindow::OnTerminate();
}

bool QORPrefsDialog::BuildLayout() {
    ObjectPointer<SplitView> mainSplit =
        new SplitView(this, "main splitter", Rectangle(), CLEAR, true, 0.5f, false, false, 1, 4);
    mainSplit->SetFixedRatio(0.5f, true);
    mainSplit->SetFixed(INFO_HEIGHT, false);
    mainSplit->SetStyle(GetStyle(UIStyle::BASE_STYLE));
    mainSplit->SetAnchorMode(View::AM_FIT);

    ObjectPointer<SplitView> infoSplit =
        new SplitView(this, "info splitter", Rectangle(), CLEAR, true, 0.5f, false, false, 1, 4);
    infoSplit->SetFixedRatio(0.5f, true);
    infoSplit->SetBorders(2, 2, 2, 2);
    infoSplit->SetStyle(GetStyle(UIStyle::EMPTY_STYLE));
    infoSplit->SetAnchorMode(View::AM_FIT);

    ObjectPointer<SplitView> buttonSplit =
        new SplitView(this, "button splitter", Rectangle(), CLEAR, false, 0.5f, false, false, 1, 4);
    buttonSplit->SetFixedRatio(0.5f, true);
    buttonSplit->SetStyle(GetStyle(UIStyle::EMPTY_STYLE));
    buttonSplit->SetAnchorMode(View::AM_FIT);

    struct DialogButton {
        const char* title;
        int32_t command;
        const char* hint;
        int32_t anchor;
    };
    const DialogButton buttons[] = {{"OK", CMD_OK, "Apply options.", View::AM_W},
                                    {"Cancel", CMD_CANCEL, "Discard changes.", View::AM_E}};
    ObjectPointer<Button> made[2];
    for (int i = 0; i < 2; ++i) {
        made[i] = new Button(this, buttons[i].title, Rectangle(0, 0, 64, 20), CLEAR,
                             buttons[i].command, false, false);
        made[i]->SetHint(buttons[i].hint);
        made[i]->SetAnchorMode(buttons[i].anchor);
        made[i]->SetStyle(GetStyle(UIStyle::BUTTON_STYLE));
    }

    ObjectPointer<Label> info = new Label(this, "Preferences.", Rectangle(), CLEAR, 0);
    info->SetAnchorMode(View::AM_FIT);
    info->SetStyle(GetStyle(UIStyle::LABEL_STYLE));

    ObjectPointer<TabView> tabs = new TabView(this, "Options", Rectangle(), CLEAR);
    tabs->SetHint("Choose an options tab.");
    tabs->SetSize(View::VP_PLACE, TAB_BAR_HEIGHT);
    tabs->SetBorders(1, 1, 1, 1);
    tabs->SetAnchorMode(View::AM_FIT);
    tabs->SetStyle(GetStyle(UIStyle::TAB_STYLE));

    // These are borrowed pointers. The local ObjectPointers end with this function, and from then
    // on the views live through the tree that the last AddChild attaches to the window.
    m_mainSplit = mainSplit.Get();
    m_infoSplit = infoSplit.Get();
    m_buttonSplit = buttonSplit.Get();
    m_okButton = made[0].Get();
    m_cancelButton = made[1].Get();
    m_infoLabel = info.Get();
    m_tabView = tabs.Get();

    struct PageSpec {
        const char* title;
        const char* hint;
        bool (QORPrefsDialog::*build)(SimpleView*);
        bool viewerOnly;
    };
    // In the order the pages are filled.
    const PageSpec specs[] = {
        {"General", "General application options.", &QORPrefsDialog::BuildGeneralPage, true},
        {"Top Scenes", "Top Scenes options.", &QORPrefsDialog::BuildTopScenesPage, true},
        {"Razuzoro", "Razuzoro FBX (and other formats) import options.",
         &QORPrefsDialog::BuildRazuzoroPage, false},
        {"LightWave/modo", "LightWave object and scene, modo object import options.",
         &QORPrefsDialog::BuildLightWavePage, false},
        {"Assimp", "Open Asset Import Library options.", &QORPrefsDialog::BuildAssimpPage, false},
    };
    constexpr int PAGE_COUNT = 5;
    ObjectPointer<SimpleView> pages[PAGE_COUNT];
    for (int i = 0; i < PAGE_COUNT; ++i) {
        // A skipped page stays null, which is why the loops below test the pointer. Without a
        // viewer window as owner only the last three entries are made.
        if (specs[i].viewerOnly && !m_viewerOwned) continue;
        pages[i] = new SimpleView(this, specs[i].title, Rectangle(), CLEAR, false);
        pages[i]->SetHint(specs[i].hint);
        pages[i]->SetBorders(1, 1, 1, 1);
        pages[i]->SetAnchorMode(View::AM_FIT);
        pages[i]->SetStyle(GetStyle(UIStyle::EMPTY_STYLE));
    }
    for (int i = 0; i < PAGE_COUNT; ++i) {
        if (pages[i] && !(this->*specs[i].build)(pages[i].Get())) {
            System::Log("QORPrefsDialog: the page \"%s\" cannot be built!\n", specs[i].title);
            return false;
        }
    }
    // The tabs: General, Top Scenes, Assimp, Razuzoro, LightWave/modo.
    constexpr int TAB_ORDER[PAGE_COUNT] = {0, 1, 4, 2, 3};
    // The numbers index specs, so the order of filling and the order of tabs are independent:
    // Assimp is entry 4, filled last but shown third, or first when the two viewer pages are
    // absent.
    for (int i : TAB_ORDER) {
        if (pages[i] && !tabs->AddChild(pages[i].Get())) return false;
    }
    // The tree is joined from the inside out and reaches the window last, so a failure here leaves
    // no partial layout attached. Cancel goes in before OK.
    if (!buttonSplit->AddChildren(made[1].Get(), made[0].Get()) ||
        !infoSplit->AddChildren(info.Get(), buttonSplit.Get()) ||
        !mainSplit->AddChildren(tabs.Get(), infoSplit.Get())) {
        return false;
    }
    return AddChild(mainSplit.Get());
}

// ---- Events -----------------------------------------------------------------------------------

bool QORPrefsDialog::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    // Escape takes the same path as the Cancel button, so it restores the saved table as well.
    if (key == KEY_ESCAPE) return PostCommand(CMD_CANCEL);
    return QORBaseWindow::OnKeyDown(key, x, y);
}

void QORPrefsDialog::OnControlCommand(View* control, int32_t kind, int32_t commandId) {
    // Showing the stored values while the pages are built is no choice of the user.
    if (m_building) return;
    if (control && control->IsDerived(Slider::TYPE)) {
        float value = 0.0f;
        if (commandId == CMD_PREFS_SCROLL_SPEED) {
            static_cast<Slider*>(control)->GetValue(value);
            // The value goes into the live table at once, and only Cancel takes it back. Zero,
            // which is also the start value of the variable, is not stored.
            if (value > 0.0f) MediaManager::SetNumberPref("TOP_SCENES_SCROLLING", value);
        }
        return;
    }
    QORBaseWindow::OnControlCommand(control, kind, commandId);
}

bool QORPrefsDialog::SetHint(const std::string& text) {
    QORBaseWindow::SetHint(text);
    // The label does not exist until BuildLayout has stored it, and hints may be set before that.
    if (m_infoLabel) m_infoLabel->SetText(text);
    return true;
}

bool QORPrefsDialog::OnCommand(int32_t commandId) {
    if (commandId == CMD_OK || commandId == CMD_CANCEL) {
        // Closing releases the window: it stays alive until this call returns.
        ObjectPointer<QORPrefsDialog> hold(this);
        if (commandId == CMD_OK && m_changeMask != 0 && m_viewerOwned) {
            Application::WindowRegistry windows;
            if (Application* application = Application::Get())
                application->GetWindowsOfType(QORViewerWindow::TYPE, windows);
            bool first = true;
            for (auto& [title, window] : windows) {
                auto* viewer = static_cast<QORViewerWindow*>(window.Get());
                // The purge runs once, through the first viewer, while each viewer is told of the
                // change. With the owner and two more viewers open that is one purge and three
                // OnPrefsChanged calls, the flag being false for the owner alone.
                if (first) viewer->PurgeSceneCache(m_changeMask);
                first = false;
                viewer->OnPrefsChanged(m_changeMask, window.Get() != m_owner);
            }
        }
        // The table must be restored before RemoveWindow, because terminating the window drops the
        // saved copy.
        if (commandId == CMD_CANCEL) RestoreSaved();
        Application* application = Application::Get();
        return application && application->RemoveWindow(this);
    }
    if (OnCacheCommand(commandId)) return true;
    if (OnPageCommand(commandId)) {
        // The base class sees a page command as well, but its answer is ignored: the command
        // counts as handled.
        QORBaseWindow::OnCommand(commandId);
        return true;
    }
    return QORBaseWindow::OnCommand(commandId);
}

// ---- The saved table and the change mask ------------------------------------------------------

void QORPrefsDialog::UpdateChangeMask(uint32_t group) {
    if (!m_viewerOwned) return;
    const bool changed = GroupDiffers(group) || (group == CHANGED_TOP_SCENES && m_visitsReset);
    m_changeMask = changed ? (m_changeMask | group) : (m_changeMask & ~group);
}

// Raw access bypasses metamethods, and a key missing from both tables compares equal as nil.
// Without a usable scope the answer is false, so the key counts as unchanged.
bool QORPrefsDialog::DiffersFromSaved(const char* key) const {
    SavedScope scope(m_savedMachine, m_savedReference);
    if (!scope) return false;
    lua_State* L = scope.State();
    lua_pushstring(L, key);
    lua_rawget(L, scope.Prefs());
    lua_pushstring(L, key);
    lua_rawget(L, scope.Copy());
    return !lua_rawequal(L, -1, -2);
}

// Works in two passes on the live table itself. With {a=1} saved and {a=2, b=3} live, the first
// pass removes b and the copy then sets a back to 1.
void QORPrefsDialog::RestoreSaved() {
    SavedScope scope(m_savedMachine, m_savedReference);
    if (!scope) return;
    lua_State* L = scope.State();
    // Keys that came up while the window was open go, so the table is the one saved.
    lua_pushnil(L);
    while (lua_next(L, scope.Prefs()) != 0) {
        lua_pop(L, 1);
        // lua_rawget consumes the key it looks up, and lua_next needs the key for its next step,
        // so a duplicate is used.
        lua_pushvalue(L, -1);
        lua_rawget(L, scope.Copy());
        const bool saved = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!saved) {
            // Clearing a field that the traversal has reached is allowed.
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, scope.Prefs());
        }
    }
    // This has to wait for the end of the traversal, because it may add saved keys that the live
    // table lost, and lua_next does not allow new fields while it runs.
    CopyTable(L, scope.Copy(), scope.Prefs());
}

// The slot is released only in a machine that is still alive; a dead one took its registry with
// it. Both members are reset in either case, which makes repeated calls harmless.
void QORPrefsDialog::DropSaved() {
    if (m_savedReference >= 0 && VirtualMachine::IsValid(m_savedMachine) &&
        m_savedMachine->GetState()) {
        luaL_unref(m_savedMachine->GetState(), LUA_REGISTRYINDEX, m_savedReference);
    }
    m_savedReference = LUA_NOREF;
    m_savedMachine = nullptr;
}

}  // namespace QOR
