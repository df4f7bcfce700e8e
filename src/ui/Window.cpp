/*
 * Joins a toolkit window to its native one and keeps what hangs on it: menus, accelerators, child
 * windows, and the views and rectangles waiting to be redrawn. Construction creates the native
 * window, the first Select registers it, and OnTerminate and the destructor take these links apart
 * again. Commands, closing and redisplay are posted to the message queue instead of being run at
 * once. The native handle may be null, so calls that need it test it first and otherwise do
 * nothing or report failure.
 */
#include "ui/Window.h"

#include <cstdio>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "ui/Application.h"
#include "ui/DesktopDrag.h"
#include "ui/PrivateMessage.h"
#include "ui/TimerService.h"
#include "ui/View.h"
#include "ui/WindowProc.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Window, "QOR.Window", EventHandler)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Window)
QOR_REGISTER_FACTORY(Window)

namespace {

// The windows that passed BuildAcceleratorTable and are not unregistered.
std::set<const Window*>& LiveWindows() {
    // Allocated once and not deleted, so the set still exists when a window is destroyed late
    // during program exit and unregisters itself.
    static auto* windows = new std::set<const Window*>;
    return *windows;
}

Platform::WindowSystem& Native() { return Platform::GetWindowSystem(); }

bool EndsWithStar(const std::string& title) { return !title.empty() && title.back() == '*'; }

}  // namespace

// The rectangle and name are set first because CreateNativeWindow reads both. m_native is still
// null at that point, which is why SetTitle tests it. When creation fails, the object remains
// usable with a null handle.
Window::Window(const std::string& title, const Rectangle& rect, const ColorRGBA& backgroundColor,
               int32_t type, int32_t attributes)
    : m_type(type), m_attributes(attributes), m_backgroundColor(backgroundColor) {
    SetRect(rect);
    SetTitle(title);
    m_native = std::make_unique<NativeWindow>();
    m_native->owner = this;
    m_native->floating = type == TYPE_FLOATING;
    if (type == TYPE_FLOATING) m_floatingOpen = true;
    CreateNativeWindow();
}

// The drag is given up and the window unregistered while the native window still exists; the
// handle goes after that.
Window::~Window() {
    AbandonDrag();
    Unregister();
    DestroyNativeWindow();
    m_menus.clear();
}

bool Window::CreateNativeWindow() {
    Platform::NativeWindowOptions options;
    options.title = GetName();
    options.x = m_rect.x;
    options.y = m_rect.y;
    options.width = m_rect.width;
    options.height = m_rect.height;
    // Document and tool windows can be resized whatever their attributes say; the other types need
    // ATTR_RESIZABLE.
    options.resizable =
        m_type == TYPE_DOCUMENT || m_type == TYPE_TOOL || (m_attributes & ATTR_RESIZABLE) != 0;
    options.borderless = m_type == TYPE_DRAWER;
    options.tool = m_type == TYPE_FLOATING || m_type == TYPE_TOOL || m_type == TYPE_DIALOG;
    options.topmost = m_type == TYPE_FLOATING || m_type == TYPE_DIALOG;
    m_native->handle = Native().CreateWindow(options);
    BindWindowHandle(m_native->handle, this);
    int32_t width = 0, height = 0;
    // The stored screen size is replaced only when the system reports one.
    if (Native().GetDisplaySize(width, height)) {
        m_native->screenWidth = width;
        m_native->screenHeight = height;
    }
    return m_native->handle != nullptr;
}

void Window::DestroyNativeWindow() {
    if (!m_native) return;
    DesktopDrag::UnregisterWindow(this);
    // Unbound before it is destroyed, so that the handle no longer leads to this object once the
    // native window goes.
    UnbindWindowHandle(m_native->handle);
    // A handle the window does not own is only let go, not destroyed. Setting it to null
    // afterwards keeps a second call from destroying it again.
    if (m_native->handle && m_native->ownsHandle) Native().DestroyWindow(m_native->handle);
    m_native->handle = nullptr;
}

std::unique_ptr<StringTree> Window::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    // The base class's strings become a child node, so each class in the chain adds one level to
    // the tree.
    tree->AppendChild(EventHandler::SaveStrings(nullptr));
    return tree;
}

Platform::WindowHandle Window::GetWindowHandle() { return m_native ? m_native->handle : nullptr; }

NativeWindow* Window::GetNativeWindow() { return m_native.get(); }

// ---- Registration ------------------------------------------------------------------------

bool Window::Select(bool activate) {
    // Registration waits for the first selection. It comes before the handle test, so a window
    // without a handle is registered too, even though the answer is then false.
    if (!m_native->registered) BuildAcceleratorTable();
    if (!m_native->handle) return false;
    Native().Raise(m_native->handle, activate);
    return true;
}

// Registers the window as live and collects the accelerators of its menus into a new table that
// replaces the previous one.
void Window::BuildAcceleratorTable() {
    m_native->registered = true;
    LiveWindows().insert(this);
    auto table = std::make_unique<std::vector<Menu::Accelerator>>();
    for (const auto& [name, menu] : m_menus) {
        for (const Menu::Accelerator& accelerator : menu->GetAccelerators()) {
            table->push_back(accelerator);
        }
    }
    // No accelerators means no table, so TranslateAccelerator can answer 0 without a search.
    if (table->empty()) table.reset();
    // While accelerators are suspended, the new table goes to the saved slot. It stays without
    // effect until ResumeAccelerators moves it into use.
    if (m_acceleratorsSuspended) {
        m_native->savedAcceleratorTable = std::move(table);
    } else {
        m_native->acceleratorTable = std::move(table);
    }
}

// Moves the table out of use without destroying it; TranslateAccelerator then finds none and
// answers 0 for every key.
void Window::SuspendAccelerators() {
    m_acceleratorsSuspended = true;
    m_native->savedAcceleratorTable = std::move(m_native->acceleratorTable);
}

void Window::ResumeAccelerators() {
    m_acceleratorsSuspended = false;
    m_native->acceleratorTable = std::move(m_native->savedAcceleratorTable);
}

// Answers the command of the first accelerator that matches, or 0 for none. The modifiers must
// match exactly: 12 is 4 + 8, so shift and control are held, and an accelerator with control alone
// or with alt added does not fire. The mask leaves any other flags of the accelerator out of the
// comparison.
int32_t Window::TranslateAccelerator(int32_t modifiers, int32_t key) const {
    if (!m_native || !m_native->acceleratorTable) return 0;
    int32_t held = 0;
    if (modifiers & 4) held |= Menu::AF_SHIFT;
    if (modifiers & 8) held |= Menu::AF_CONTROL;
    if (modifiers & 32) held |= Menu::AF_ALT;
    constexpr int32_t MODIFIER_FLAGS = Menu::AF_SHIFT | Menu::AF_CONTROL | Menu::AF_ALT;
    for (const Menu::Accelerator& accelerator : *m_native->acceleratorTable) {
        if (accelerator.key == key && (accelerator.flags & MODIFIER_FLAGS) == held) {
            return accelerator.command;
        }
    }
    return 0;
}

// Undoes BuildAcceleratorTable and also takes the window out of the application's list, if there
// is still an application. Repeating it does no harm to the set, since erasing an absent window
// does nothing.
void Window::Unregister() {
    if (!m_native) return;
    m_native->registered = false;
    m_native->acceleratorTable.reset();
    m_native->savedAcceleratorTable.reset();
    LiveWindows().erase(this);
    if (Application* application = Application::Get()) application->EraseWindow(this);
}

// Looks up the address without dereferencing it, so it can be asked about a pointer whose window
// may already be gone.
bool Window::IsLive(const Window* window) { return window && LiveWindows().count(window) != 0; }

// ---- Handler operations ----------------------------------------------------------------------

bool Window::OnInitialize() {
    // The starting rectangle serves as the restore rectangle until a minimize or zoom records
    // another.
    m_restoreRect = m_rect;
    m_windowDragTimer = 0;
    return EventHandler::OnInitialize();
}

bool Window::OnTerminate() {
    m_quitting = true;
    // The member is cleared before the view is told, so code called from OnDeactivate no longer
    // finds an active view.
    if (m_activeView) {
        View* view = m_activeView;
        m_activeView = nullptr;
        view->OnDeactivate();
    }
    if (m_windowDragTimer) TimerService::KillTimer(this, m_windowDragTimer);
    // When the base class refuses, the menus, the parent link and the child windows are still
    // untouched.
    if (!EventHandler::OnTerminate()) return false;
    m_trackView = nullptr;
    m_wheelView = nullptr;
    m_dropTarget = nullptr;
    m_textHandler = nullptr;
    m_registeredViews.clear();
    m_releasedViews.clear();
    // Each menu leaves the two side tables before its map entry, because they hold plain pointers
    // and erasing the entry destroys the menu. When a menu refuses to detach, those before it are
    // already gone and it stays with the rest.
    for (auto it = m_menus.begin(); it != m_menus.end();) {
        if (!it->second->DetachFromWindow(this)) return false;
        m_menuEnabled.erase(it->second.get());
        std::erase(m_barOrder, it->second.get());
        it = m_menus.erase(it);
    }
    if (m_parentWindow) {
        if (!m_parentWindow->RemoveChildWindow(this)) return false;
        m_parentWindow = nullptr;
    }
    // The children are walked in a local copy, so calls that come back to this window during the
    // loop cannot disturb it.
    std::set<Window*> children = std::move(m_childWindows);
    m_childWindows.clear();
    for (Window* child : children) {
        // The parent link is cut before the application removes the child. A child that still had
        // it would call RemoveChildWindow on this window while terminating, get false because the
        // set is already empty, and refuse to terminate.
        child->m_parentWindow = nullptr;
        if (Application* application = Application::Get()) application->RemoveWindow(child);
    }
    return true;
}

void Window::OnActivate() {}

void Window::OnTimerEvent(double, uint32_t timerId) {
    // An id of 0 stands for no timer, so it must not match the drag timer's idle value of 0.
    if (timerId != 0 && timerId == m_windowDragTimer) OnDragTimer();
}

void Window::OnResize(int32_t width, int32_t height) {
    // Set before the base class runs, so that rectangles added from then on are dropped by
    // AddDirtyRect in favour of the whole redraw.
    m_fullRedraw = true;
    EventHandler::OnResize(width, height);
}

// Posted and not run here, so the control's own handler can finish before the command is carried
// out.
void Window::OnControlCommand(View*, int32_t, int32_t commandId) { PostCommand(commandId); }

void Window::RegisterView(View* view) {
    // The entry holds a reference, which keeps the view alive until ResetViewStates. Registering a
    // view twice leaves the first entry as it is.
    if (view) m_registeredViews.emplace(view, view);
}

// ---- Child windows --------------------------------------------------------------------------

bool Window::AddChildWindow(Window* window) {
    if (!window || m_childWindows.count(window)) return false;
    window->m_parentWindow = this;
    m_childWindows.insert(window);
    return true;
}

bool Window::RemoveChildWindow(Window* window) {
    if (!window || !m_childWindows.count(window)) return false;
    window->m_parentWindow = nullptr;
    m_childWindows.erase(window);
    return true;
}

// Exact titles are tried on all children before any prefix, so "Log" finds the window "Log" even
// if "Log 2" comes earlier in the set. The set is ordered by address, so with several prefix
// matches the one found does not follow the titles. An empty title is a prefix of every name.
Window* Window::FindChildWindow(const std::string& title, bool exactOnly) {
    for (Window* child : m_childWindows) {
        if (child->GetName() == title) return child;
    }
    if (exactOnly) return nullptr;
    for (Window* child : m_childWindows) {
        if (child->GetName().compare(0, title.size(), title) == 0) return child;
    }
    return nullptr;
}

bool Window::HasChildWindow(Window* window) { return window && m_childWindows.count(window) != 0; }

// ---- Minimize, maximize, restore ----------------------------------------------------------

void Window::OnMinimize() {
    // Only a rectangle worth returning to is kept: not that of a zoomed window, and not one with a
    // negative position or no area. Otherwise the earlier restore rectangle stands.
    if (!m_zoomed && m_rect.x >= 0 && m_rect.y >= 0 && m_rect.width > 0 && m_rect.height > 0) {
        m_restoreRect = m_rect;
    }
    m_minimized = true;
    DisableMenus();
}

void Window::OnRestore() {
    m_minimized = false;
    EnableMenus();
}

void Window::OnMaximize() {
    // OnRestore is called to enable the menus again, but it also clears the minimized flag, so the
    // flag is put back.
    const bool minimized = m_minimized;
    OnRestore();
    m_minimized = minimized;
    m_zoomed = true;
}

void Window::Show() {
    if (m_native->handle) Native().Show(m_native->handle);
    DesktopDrag::RegisterWindow(this);
}

void Window::Hide() {
    if (m_native->handle) Native().Hide(m_native->handle);
}

// A window without a native handle counts as hidden.
bool Window::IsHidden() { return !m_native->handle || !Native().IsVisible(m_native->handle); }

void Window::SetModified(bool modified) {
    // The title changes only when the state does. "Notes" becomes "Notes *", and clearing the
    // state cuts the last two of its seven characters, which gives "Notes" again.
    if (modified && !m_native->modified) {
        if (!EndsWithStar(GetName())) SetTitle(GetName() + " *");
    } else if (!modified && m_native->modified) {
        const std::string& title = GetName();
        if (EndsWithStar(title))
            SetTitle(title.substr(0, title.size() >= 2 ? title.size() - 2 : 0));
    }
    m_native->modified = modified;
}

bool Window::GetModified() { return m_native->modified; }

// ---- Commands -------------------------------------------------------------------------------

bool Window::UpdateCommand(int32_t) { return false; }

// The end of the line for a command: it is remembered for GetUnhandledCommand and reported as not
// handled.
bool Window::OnCommand(int32_t commandId) {
    m_lastUnhandledCommand = commandId;
    return false;
}

int32_t Window::GetUnhandledCommand() { return m_lastUnhandledCommand; }

std::string Window::GetCommandName(int32_t commandId) {
    struct Name {
        int32_t id;
        const char* name;
    };
    static constexpr Name NAMES[] = {
        {1, "CMD_OK"},
        {2, "CMD_CANCEL"},
        {16, "CMD_CLOSE"},
        {18, "CMD_QUIT"},
        {24, "CMD_HIDE"},
        {177, "CMD_SELECT_ALL"},
        {199, "CMD_UNDO"},
        {768, "CMD_CUT"},
        {769, "CMD_COPY"},
        {770, "CMD_PASTE"},
        {771, "CMD_CLEAR"},
        {1108, "CMD_REDO"},
        {36868, "CMD_PREFERENCES"},
        {36869, "CMD_ZOOM_WINDOW"},
        {36870, "CMD_MINIMIZE_WINDOW"},
        {36871, "CMD_ARRANGE_IN_FRONT"},
        {36872, "CMD_ABOUT"},
        {36873, "CMD_NEW"},
        {36874, "CMD_OPEN"},
        {36875, "CMD_SAVE"},
        {36876, "CMD_SAVE_AS"},
        {36877, "CMD_REVERT"},
        {36878, "CMD_PRINT"},
        {36879, "CMD_PAGE_SETUP"},
        {36880, "CMD_CHILD_NOTIFICATION"},
        {36881, "CMD_CHANGE_NOTIFICATION"},
    };
    for (const Name& entry : NAMES) {
        if (entry.id == commandId) return entry.name;
    }
    // An unknown id is shown as four characters, highest byte first, with the hexadecimal value:
    // 1633837924 is 0x61626364 and gives 'abcd' (0x61626364). Bytes outside 32..127 become blanks.
    // The text takes 19 characters, so it fits the buffer.
    const uint32_t id = static_cast<uint32_t>(commandId);
    char shown[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t byte = (id >> (24 - 8 * i)) & 0xFF;
        shown[i] = byte >= 32 && byte <= 127 ? static_cast<char>(byte) : ' ';
    }
    char text[32];
    std::snprintf(text, sizeof text, "'%c%c%c%c' (0x%08X)", shown[0], shown[1], shown[2], shown[3],
                  id);
    return text;
}

bool Window::PostCommand(int32_t commandId) {
    if (!m_native->handle) return false;
    // Closing is posted as the platform's own close message, so it takes the same path as a close
    // request from the system.
    if (commandId == CMD_CLOSE) {
        Platform::MessageQueue::Main().Post({m_native->handle, Platform::NM_CLOSE, 0, 0});
    } else {
        // The id passes through 32 unsigned bits, so a negative one is not widened with its sign:
        // -1 travels as 0xFFFFFFFF.
        Platform::MessageQueue::Main().Post(
            {m_native->handle, MSG_COMMAND, static_cast<uint64_t>(static_cast<uint32_t>(commandId)),
             0});
    }
    return true;
}

// Takes ownership. A null menu, a name already in use or a refusal to attach gives false, and the
// menu is destroyed with the argument. Attaching comes before any table is changed, so a refusal
// leaves the window as it was.
bool Window::AddMenu(std::unique_ptr<Menu> menu) {
    if (!menu || m_menus.count(menu->GetName())) return false;
    Menu* raw = menu.get();
    if (!raw->AttachToWindow(this)) return false;
    raw->DisownScriptBox();
    m_menuEnabled[raw] = raw->IsEnabled();
    m_barOrder.push_back(raw);
    m_menus.emplace(raw->GetName(), std::move(menu));
    InvalidateMenuBar();
    return true;
}

bool Window::RemoveMenu(Menu* menu) {
    if (!menu) return false;
    const auto entry = m_menus.find(menu->GetName());
    // The identity is compared too, so another menu that merely has the same name does not remove
    // this window's own.
    if (entry == m_menus.end() || entry->second.get() != menu) return false;
    if (!menu->DetachFromWindow(this)) return false;
    // The plain pointers go first; erasing the map entry destroys the menu, and the argument must
    // not be used after that.
    m_menuEnabled.erase(menu);
    std::erase(m_barOrder, menu);
    m_menus.erase(entry);
    InvalidateMenuBar();
    return true;
}

bool Window::RemoveMenu(const std::string& name) {
    const auto entry = m_menus.find(name);
    return entry != m_menus.end() && RemoveMenu(entry->second.get());
}

Menu* Window::GetMenu(const std::string& name) const {
    const auto entry = m_menus.find(name);
    return entry == m_menus.end() ? nullptr : entry->second.get();
}

void Window::DisableMenus() {
    // Disabled twice, the states kept are still those from before the first time.
    if (m_menusDisabled) return;
    m_menusDisabled = true;
    for (auto& [name, menu] : m_menus) {
        const bool enabled = menu->IsEnabled();
        // Every state is recorded, but only enabled menus are disabled, so EnableMenus can tell
        // which ones to bring back.
        m_menuEnabled[menu.get()] = enabled;
        if (enabled) menu->Disable();
    }
}

void Window::EnableMenus() {
    // Only menus that DisableMenus greyed come back: one the program greyed itself stays so.
    if (!m_menusDisabled) return;
    m_menusDisabled = false;
    for (auto& [name, menu] : m_menus) {
        const auto state = m_menuEnabled.find(menu.get());
        if (state != m_menuEnabled.end() && state->second) menu->Enable();
    }
}

namespace {

// The item of the command in the menu or its submenus.
bool SetCommandEnabled(Menu& menu, int32_t commandId, bool enabled) {
    // Tries the menu's own items first and then each submenu in depth, and stops at the first that
    // has the command.
    if (enabled ? menu.EnableItem(commandId) : menu.DisableItem(commandId)) return true;
    for (Menu* submenu : menu.GetSubMenus()) {
        if (SetCommandEnabled(*submenu, commandId, enabled)) return true;
    }
    return false;
}

}  // namespace

// Changes the first matching item only: once one menu has the command, later menus with the same
// command are left alone.
void Window::EnableMenuItem(int32_t commandId) {
    for (auto& [name, menu] : m_menus) {
        if (SetCommandEnabled(*menu, commandId, true)) return;
    }
}

void Window::DisableMenuItem(int32_t commandId) {
    for (auto& [name, menu] : m_menus) {
        if (SetCommandEnabled(*menu, commandId, false)) return;
    }
}

void Window::Invalidate(const Rectangle* rect, bool redrawAll) {
    // Null means the whole window. With a rectangle, only the native window is told, and neither
    // redrawAll nor the rectangle's values matter.
    if (!rect) {
        if (redrawAll && m_native->handle) Native().Invalidate(m_native->handle);
        m_fullRedraw = true;
        const uint64_t generation = GetGeneration();
        // Every view repaints whole, and its display state is reset after the frame.
        for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
            it->second->SetNeedsDisplay(true, false);
            // Tested before the iterator advances: SetNeedsDisplay runs view code that may erase
            // this very entry, and stepping on from it would then be invalid.
            if (GetGeneration() != generation) break;
        }
        // The full redraw covers the queued rectangles, so they are no longer needed.
        m_dirtyRects.clear();
        return;
    }
    if (m_native->handle) Native().Invalidate(m_native->handle);
}

void Window::PostRedisplay() {
    if (m_native->handle) {
        Platform::MessageQueue::Main().Post({m_native->handle, MSG_REDISPLAY, 0, 0});
    }
}

void Window::AddDirtyRect(const Rectangle& rect, bool clear) {
    if (m_fullRedraw) return;
    RequestRedraw();
    // A queued rectangle that holds the new one makes it redundant; the queued ones that
    // the new one holds go. Rectangles that only overlap both stay: neither covers the other.
    for (auto it = m_dirtyRects.begin(); it != m_dirtyRects.end();) {
        if (it->rect.Contains(rect)) {
            // The new rectangle is dropped but its wish to clear is not. With 0,0,100,100 queued,
            // adding 10,10,20,20 with clear leaves one rectangle, now marked to clear.
            it->clear = it->clear || clear;
            return;
        }
        if (rect.Contains(it->rect)) {
            // The reverse case: the larger new rectangle takes over the clear flag of each one it
            // replaces.
            clear = clear || it->clear;
            it = m_dirtyRects.erase(it);
        } else {
            ++it;
        }
    }
    m_dirtyRects.push_back({rect, clear});
    Invalidate(&rect, true);
}

bool Window::ConstrainSize(Rectangle&) { return false; }

void Window::ResetViewStates() {
    // The views are moved out first, so one that registers again during its reset enters the
    // emptied map and waits for the next round. The local map's references keep every view alive
    // through the loop.
    std::map<View*, ObjectPointer<View>> views = std::move(m_registeredViews);
    m_registeredViews.clear();
    for (auto& entry : views) entry.second->ResetDisplayState();
    m_releasedViews.clear();
}

// ---- Drag handling ---------------------------------------------------------------------------

// StartDragging, EndDragging and the drag timer: WindowDrag.cpp.
bool Window::CreateDragImage() { return true; }
bool Window::RestoreDragBackground(bool) { return true; }

// ---- Geometry --------------------------------------------------------------------------------

void Window::Move(int32_t x, int32_t y) {
    if (m_native->handle) Native().Move(m_native->handle, x, y);
}

void Window::Resize(int32_t width, int32_t height) {
    if (m_native->handle) Native().Resize(m_native->handle, width, height);
}

void Window::Zoom(bool expand) {
    // Recorded before the native window grows, since m_rect may change once it is maximized.
    if (expand) m_restoreRect = m_rect;
    if (!m_native->handle) return;
    if (expand) {
        Native().Maximize(m_native->handle);
    } else {
        Native().Restore(m_native->handle);
    }
}

void Window::PerformDisplay() {
    // Draws only when the system confirms the validation, so a call without a handle or a failed
    // validation paints nothing.
    if (m_native->handle && Native().ValidateWindow(m_native->handle)) OnDisplay();
}

void Window::SetTitle(const std::string& title) {
    // A copy of the old name, taken before SetName replaces it, because the application is given
    // it to retitle the window.
    const std::string old = GetName();
    SetName(title);
    if (Application* application = Application::Get()) application->RetitleWindow(this, old);
    if (m_native && m_native->handle) Native().SetTitle(m_native->handle, title);
}

void Window::SetAttribute(int32_t bits, bool on) {
    if (on) {
        m_attributes |= bits;
    } else {
        m_attributes &= ~bits;
    }
    // The resizable bit is the only one passed on to the native window here; the others are just
    // stored.
    if ((bits & ATTR_RESIZABLE) && m_native->handle) {
        Native().SetResizable(m_native->handle, on);
    }
}

// With several bits given, one that is set is enough for true.
bool Window::GetAttribute(int32_t bits) const { return (m_attributes & bits) != 0; }

// Adds the client area's screen origin: with the area at 100,50 the point 5,5 becomes 105,55. On
// failure the point is unchanged. ScreenToWindow subtracts the same origin.
bool Window::WindowToScreen(int32_t& x, int32_t& y) const {
    int32_t left = 0, top = 0, width = 0, height = 0;
    if (!m_native->handle || !Native().GetClientRect(m_native->handle, left, top, width, height)) {
        return false;
    }
    x += left;
    y += top;
    return true;
}

bool Window::ScreenToWindow(int32_t& x, int32_t& y) const {
    int32_t left = 0, top = 0, width = 0, height = 0;
    if (!m_native->handle || !Native().GetClientRect(m_native->handle, left, top, width, height)) {
        return false;
    }
    x -= left;
    y -= top;
    return true;
}

bool Window::GetMouse(int32_t& x, int32_t& y) const {
    if (!Native().GetCursorPosition(x, y)) return false;
    // When this second step fails, x and y still hold screen coordinates, so use them only after
    // true.
    return ScreenToWindow(x, y);
}

void Window::SetCursorPosition(int32_t x, int32_t y) {
    // The cursor stays where it is when the point cannot be converted.
    if (WindowToScreen(x, y)) Native().WarpCursor(x, y);
}

// Starts from the client rectangle, or from m_rect without a handle, and widens it by the stored
// frame sizes. A client area at 100,50 of 400 x 300 with origin offsets -8,-30 and extras 16,38
// gives left 92, top 20, right 508 and bottom 358.
void Window::GetFrame(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    int32_t x = m_rect.x, y = m_rect.y, width = m_rect.width, height = m_rect.height;
    if (m_native->handle) Native().GetClientRect(m_native->handle, x, y, width, height);
    left = x + m_native->clientOriginX;
    top = y + m_native->clientOriginY;
    right = left + width + m_native->frameExtraWidth;
    bottom = top + height + m_native->frameExtraHeight;
}

Rectangle Window::GetMaximumSize() {
    int32_t width = 0, height = 0;
    // An unknown display size gives a default rectangle.
    if (!Native().GetDisplaySize(width, height)) return Rectangle();
    return Rectangle(0, 0, width, height);
}

// Only stores the limits; the native window is not resized here.
void Window::SetMinimumSize(int32_t width, int32_t height) {
    m_minimumWidth = width;
    m_minimumHeight = height;
}

}  // namespace QOR
