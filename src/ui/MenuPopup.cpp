#include "ui/MenuPopup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>

#include "math/Vector3.h"
#include "platform/KeyCodes.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/PrivateMessage.h"
#include "ui/WindowProc.h"

namespace QOR {

namespace {

using namespace Platform;

using C = MenuColors;

void SplitText(const std::string& text, std::string& label, std::string& shortcut) {
    const size_t tab = text.find('\t');
    label = text.substr(0, tab);
    shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

constexpr uint32_t MSG_QUIT = 0x0012;
constexpr std::chrono::milliseconds FOCUS_GRACE(300);

bool IsKey(uint32_t message) {
    return message == NM_KEYDOWN || message == NM_KEYUP || message == NM_CHAR;
}

bool IsMouse(uint32_t message) { return message >= NM_MOUSEMOVE && message <= NM_MOUSEWHEEL; }

bool IsPress(uint32_t message) {
    return message == NM_LBUTTONDOWN || message == NM_RBUTTONDOWN || message == NM_MBUTTONDOWN ||
           message == NM_LBUTTONDBLCLK || message == NM_RBUTTONDBLCLK ||
           message == NM_MBUTTONDBLCLK;
}

bool IsRelease(uint32_t message) {
    return message == NM_LBUTTONUP || message == NM_RBUTTONUP || message == NM_MBUTTONUP;
}

// The kept windows of the menu levels, and the master context their renderers share.
std::vector<ObjectPointer<MenuPopup>> g_levelWindows;
const Renderer* g_levelMaster = nullptr;

class DrawnMenuPresenter : public MenuPresenter {
public:
    int32_t PopUp(Menu& menu, Window& owner, int32_t screenX, int32_t screenY,
                  int32_t* step) override {
        if (!Application::Get()) return 0;
        Level top{owner, step, {}, false};
        top.pointerKnown = GetWindowSystem().GetCursorPosition(top.openX, top.openY);
        const int32_t command = Open(menu, top, screenX, screenY, nullptr, -1);
        KeepWaitingInput();
        return command;
    }

private:
    // What the open levels of one menu share.
    struct Level {
        Window& owner;
        int32_t* step;                      // for a menu of the bar: Left or Right leaves it
        std::vector<WindowHandle> windows;  // the open levels' windows, outermost first
        bool closeAll = false;              // every level closes
        bool focusGone = false;             // they close because another program took the focus
        // Where the pointer was as the menu opened (a press that opened it went down there),
        // and whether it has gone away from there since.
        int32_t openX = 0, openY = 0;
        bool pointerKnown = false;
        bool moved = false;
    };

    static constexpr int32_t DRAG_DISTANCE = 3;

    // The screen point of a mouse message; false when its window is not ours.
    static bool ScreenPoint(const Message& message, int32_t& x, int32_t& y) {
        const Window* window = GetWindowFromHandle(message.window);
        x = static_cast<int32_t>(static_cast<int64_t>(message.first));
        y = static_cast<int32_t>(message.second);
        return window && window->WindowToScreen(x, y);
    }

    // The window of the open level (the innermost first) that shows the screen point, or
    // null.
    static WindowHandle LevelAt(const Level& level, int32_t x, int32_t y) {
        for (auto it = level.windows.rbegin(); it != level.windows.rend(); ++it) {
            int32_t left = 0, top = 0, width = 0, height = 0;
            if (!GetWindowSystem().GetClientRect(*it, left, top, width, height)) continue;
            if (x >= left && x < left + width && y >= top && y < top + height) return *it;
        }
        return nullptr;
    }

    // While a button is held, the window where it went down (the bar's window, a popup
    // menu control's) keeps the pointer: its moves and its release come to that window. A
    // point that lies on an open level goes to that level instead, in its coordinates, so
    // that a press on a title, a drag and a release on an item choose the item. Answers
    // whether the point lies on an open level.
    static bool TakeToLevel(Level& level, Message& message) {
        int32_t x = 0, y = 0;
        // A turn of the wheel carries no point.
        if (message.message == NM_MOUSEWHEEL || !ScreenPoint(message, x, y)) return false;
        if (level.pointerKnown && (std::abs(x - level.openX) > DRAG_DISTANCE ||
                                   std::abs(y - level.openY) > DRAG_DISTANCE)) {
            level.moved = true;
        }
        const WindowHandle on = LevelAt(level, x, y);
        if (!on) return false;
        if (on == message.window) return true;
        int32_t left = 0, top = 0, width = 0, height = 0;
        if (!GetWindowSystem().GetClientRect(on, left, top, width, height)) return false;
        message.window = on;
        message.first = static_cast<uint64_t>(static_cast<int64_t>(x - left));
        message.second = y - top;
        return true;
    }

    // Shows a menu (or a submenu beside its parent's row) until it closes; the chosen
    // command or 0.
    static int32_t Open(const Menu& menu, Level& level, int32_t screenX, int32_t screenY,
                        MenuPopup* parent, int32_t parentRow) {
        // A submenu's items are brought up to date as it opens, as the top menu's are.
        if (parent) {
            for (const Menu::Item& item : menu.GetItems())
                if (item.kind == Menu::IK_COMMAND) level.owner.UpdateCommand(item.command);
        }
        ObjectPointer<MenuPopup> popup =
            LevelWindow(level.windows.size(), MenuLayout::Measure(menu, level.owner.GetRenderer()),
                        screenX, screenY);
        if (!popup) return 0;
        // The keyboard stays with the owner: keys typed ahead never go to a menu window
        // that is already gone, and the nested loop takes keys from any window.
        popup->Show();
        GetWindowSystem().Raise(popup->GetWindowHandle(), false);
        level.windows.push_back(popup->GetWindowHandle());
        const int32_t command = Run(*popup, level, parent, parentRow);
        level.windows.pop_back();
        // The owner keeps (or gets back) the keyboard, before the menu's window goes: a
        // display without a window manager hands the keyboard to each window that shows and
        // to none when it hides, so keys typed as the menu closes would reach no window. The
        // program's own idea of the focus follows the display's a moment later, so it cannot
        // tell whether the menu took the keyboard. Only the last level to close raises the
        // owner: raised while outer levels stay open, the owner would cover them.
        const WindowHandle owner = level.owner.GetWindowHandle();
        if (!level.focusGone) GetWindowSystem().Focus(owner);
        popup->Hide();
        if (level.windows.empty() && GetWindowSystem().GetFocusWindow() != owner) {
            GetWindowSystem().Raise(owner, true);
        }
        return command;
    }

    // The window of the level (0 the outermost) showing the layout at the screen point, made
    // when the level first opens and kept hidden between menus; null when no window can
    // show a menu.
    static ObjectPointer<MenuPopup> LevelWindow(size_t depth, const MenuLayout& layout,
                                                int32_t screenX, int32_t screenY) {
        Application* application = Application::Get();
        // Windows made for another master context cannot draw with this one's textures.
        if (g_levelMaster != application->GetMasterRenderer()) ReleaseMenuWindows();
        if (depth < g_levelWindows.size() && g_levelWindows[depth] &&
            g_levelWindows[depth]->GetRenderer() &&
            g_levelWindows[depth]->Reopen(layout, screenX, screenY)) {
            return g_levelWindows[depth];
        }
        ObjectPointer<MenuPopup> popup(new MenuPopup(layout, screenX, screenY));
        // Only a window of the window system in use can show the menu (a window system in
        // memory has nothing to show it with).
        if (!popup->GetWindowHandle() ||
            !GetWindowSystem().GetNativeObject(popup->GetWindowHandle())) {
            return nullptr;
        }
        popup->SetRenderer(application->CreateMasterContext(popup.Get(), 0, false));
        if (!popup->GetRenderer()) return nullptr;
        popup->OnInitialize();
        g_levelMaster = application->GetMasterRenderer();
        if (depth >= g_levelWindows.size()) g_levelWindows.resize(depth + 1);
        g_levelWindows[depth] = popup;
        return popup;
    }

    // Opens the item's submenu; the command chosen in it, or 0.
    static int32_t OpenSubmenu(MenuPopup& popup, Level& level, int32_t item) {
        const Menu* submenu = popup.SubmenuOf(item);
        if (!submenu) return 0;
        popup.SetHighlight(item);
        int32_t x = 0, y = 0;
        popup.SubmenuPoint(item, x, y);
        return Open(*submenu, level, x, y, &popup, item);
    }

    // Input that the window system holds for the popup would go with its window: it waits
    // in the program's queue instead (keys typed ahead reach the next menu or the window).
    static void KeepWaitingInput() {
        std::vector<Message> kept;
        Message message;
        while (GetWindowSystem().GetMessage(message, 0) && message.message != NM_PAINT) {
            kept.push_back(message);
        }
        for (const Message& each : kept) MessageQueue::Main().Post(each);
    }

    // The pointer on the bar of the window whose bar menu is open: on another title that
    // menu opens instead (the bar steps to it), a click on the open title or beside the
    // titles closes the menus. True when the menus close.
    static bool BarTitle(Level& level, uint32_t message, int32_t x, int32_t y) {
        const int32_t open = level.owner.GetOpenBarMenu();
        const int32_t title = level.owner.GetMenuBarItemAt(x, y);
        if (open >= 0 && title >= 0 && title != open &&
            (message == NM_MOUSEMOVE || IsPress(message))) {
            *level.step = title - open;
            level.closeAll = true;
            return true;
        }
        if (!IsPress(message)) return false;
        level.closeAll = true;
        return true;
    }

    // The nested loop of one level; the chosen command or 0.
    static int32_t Run(MenuPopup& popup, Level& level, MenuPopup* parent, int32_t parentRow) {
        const WindowHandle handle = popup.GetWindowHandle();
        const bool nested = parent != nullptr;
        const WindowHandle parentHandle = nested ? parent->GetWindowHandle() : nullptr;
        // Where the pointer was as this level opened: the window system repeats that place
        // as the windows change, which is no move of the user's.
        int32_t openX = 0, openY = 0;
        const bool pointerKnown = GetWindowSystem().GetCursorPosition(openX, openY);
        const auto still = [&](const MenuPopup& where, int32_t x, int32_t y) {
            where.WindowToScreen(x, y);
            return pointerKnown && x == openX && y == openY;
        };
        // A submenu chosen from, or closed with every level.
        const auto after = [&](int32_t command) { return command || level.closeAll; };
        // When the program lost the focus: the focus passes between two windows of ours
        // through a moment with none, so the menu closes only when none of ours has it a
        // while later.
        std::optional<std::chrono::steady_clock::time_point> focusLost;
        for (;;) {
            if (focusLost && std::chrono::steady_clock::now() - *focusLost > FOCUS_GRACE) {
                if (!GetWindowSystem().GetFocusWindow()) {
                    level.closeAll = true;
                    level.focusGone = true;
                    return 0;
                }
                focusLost.reset();
            }
            Message message;
            if (!MessageQueue::Main().Pop(message) && !GetWindowSystem().GetMessage(message, 10)) {
                continue;
            }
            if (message.message == MSG_QUIT) {
                // The main loop answers it once the menu is gone.
                MessageQueue::Main().Post(message);
                level.closeAll = true;
                return 0;
            }
            // The program losing the focus closes the menu; a focus that only passed between
            // the program's windows (as menus open and close) is no loss.
            if (message.message == NM_ACTIVATEAPP && message.first == 0 &&
                !GetWindowSystem().GetFocusWindow() && !focusLost) {
                focusLost = std::chrono::steady_clock::now();
            }
            if (IsKey(message.message)) {
                if (message.message != NM_KEYDOWN || !(message.second & KF_SPECIAL)) continue;
                const int32_t highlight = popup.GetHighlight();
                switch (static_cast<int32_t>(message.first)) {
                    case KEY_ESCAPE:
                        return 0;
                    case KEY_LEFT_ARROW:  // a submenu closes, a menu of the bar gives way
                        if (nested) return 0;
                        if (level.step) {
                            *level.step = -1;
                            return 0;
                        }
                        break;
                    case KEY_RIGHT_ARROW:  // a submenu opens, else the bar's next menu
                        if (popup.SubmenuOf(highlight)) {
                            const int32_t command = OpenSubmenu(popup, level, highlight);
                            if (after(command)) return command;
                        } else if (level.step) {
                            *level.step = 1;
                            level.closeAll = true;
                            return 0;
                        }
                        break;
                    case KEY_UP_ARROW:
                        popup.MoveHighlight(-1);
                        break;
                    case KEY_DOWN_ARROW:
                        popup.MoveHighlight(1);
                        break;
                    case KEY_RETURN:
                    case KEY_ENTER:
                        if (const int32_t command = popup.CommandOf(highlight)) return command;
                        if (popup.SubmenuOf(highlight)) {
                            const int32_t command = OpenSubmenu(popup, level, highlight);
                            if (after(command)) return command;
                        }
                        break;
                    default:
                        break;
                }
                continue;
            }
            if (IsMouse(message.message)) {
                const bool onLevel = TakeToLevel(level, message);
                const int32_t x = static_cast<int32_t>(static_cast<int64_t>(message.first));
                const int32_t y = static_cast<int32_t>(message.second);
                const bool onBar =
                    level.step && message.window == level.owner.GetWindowHandle() && y < 0;
                // A button let go away from every level (and from the open title) once the
                // pointer went away from where the menu opened ends a drag that chose
                // nothing; the release of the click that opened the menu keeps it open.
                if (IsRelease(message.message) && !onLevel && level.moved &&
                    !(onBar &&
                      level.owner.GetMenuBarItemAt(x, y) == level.owner.GetOpenBarMenu())) {
                    level.closeAll = true;
                    return 0;
                }
                if (message.window != handle) {
                    if (onBar) {
                        if (BarTitle(level, message.message, x, y)) return 0;
                        continue;
                    }
                    const std::vector<WindowHandle>& open = level.windows;
                    if (std::find(open.begin(), open.end(), message.window) == open.end()) {
                        // A click outside every level closes them all.
                        if (IsPress(message.message)) {
                            level.closeAll = true;
                            return 0;
                        }
                        continue;
                    }
                    // The pointer back on an outer level, off the row that opened this
                    // one: this level closes and the outer one takes the input.
                    if (parent && message.window == parentHandle && !IsPress(message.message)) {
                        if (still(*parent, x, y) || parent->ItemAt(x, y) == parentRow) continue;
                    }
                    MessageQueue::Main().Post(message);
                    return 0;
                }
                const int32_t item = popup.ItemAt(x, y);
                if (message.message == NM_MOUSEMOVE) {
                    if (still(popup, x, y)) continue;
                    if (popup.IsSelectable(item)) popup.SetHighlight(item);
                    // Resting on a submenu's row opens it.
                    if (popup.SubmenuOf(item)) {
                        const int32_t command = OpenSubmenu(popup, level, item);
                        if (after(command)) return command;
                    }
                } else if (IsPress(message.message)) {
                    if (popup.SubmenuOf(item)) {
                        const int32_t command = OpenSubmenu(popup, level, item);
                        if (after(command)) return command;
                    }
                } else if (IsRelease(message.message)) {
                    if (const int32_t command = popup.CommandOf(item)) return command;
                }
                continue;
            }
            Application::DispatchMessage(message);
        }
    }
};

}  // namespace

int32_t MenuLayout::TextWidth(Renderer* measure, const std::string& text) {
    if (text.empty()) return 0;
    if (measure && measure->GetTextureFont()) {
        return static_cast<int32_t>(measure->GetTextExtentByTypeA(0, text.c_str(), nullptr).x);
    }
    return static_cast<int32_t>(text.size()) * 7;
}

int32_t MenuLayout::Baseline(Renderer& renderer, int32_t top, int32_t height) {
    // The font's ascender above the baseline and descender (negative) below it.
    float ascender = 11.0f, descender = -3.0f;
    if (renderer.GetTextureFont()) {
        const Vector3f metrics = renderer.GetFontHeightByType(0);
        descender = metrics.y;
        ascender = metrics.z;
    }
    return top + (height + static_cast<int32_t>(ascender + descender)) / 2;
}

MenuLayout MenuLayout::Measure(const Menu& menu, Renderer* measure) {
    MenuLayout layout;
    int32_t labels = 0, shortcuts = 0;
    for (const Menu::Item& item : menu.GetItems()) {
        Row row;
        row.top = layout.height;
        row.separator = item.kind == Menu::IK_SEPARATOR;
        row.height = row.separator ? MenuPopup::SEPARATOR_HEIGHT : MenuPopup::ROW_HEIGHT;
        row.submenu = item.kind == Menu::IK_SUBMENU;
        if (row.submenu) {
            row.label = item.submenu->GetName();
            row.shortcut.assign(1, '>');
            row.opens = item.submenu;
            row.enabled = item.submenu->IsEnabled() && menu.IsEnabled();
        } else if (!row.separator) {
            SplitText(item.text, row.label, row.shortcut);
            row.command = item.command;
            row.enabled = item.enabled && menu.IsEnabled();
            row.marked = item.marked;
        }
        labels = std::max(labels, TextWidth(measure, row.label));
        shortcuts = std::max(shortcuts, TextWidth(measure, row.shortcut));
        layout.height += row.height;
        layout.rows.push_back(std::move(row));
    }
    layout.height = std::max(layout.height, MenuPopup::ROW_HEIGHT);
    layout.width = std::max(MenuPopup::TEXT_LEFT + labels +
                                (shortcuts > 0 ? MenuPopup::SHORTCUT_GAP + shortcuts : 0) +
                                MenuPopup::TEXT_RIGHT,
                            MenuPopup::MIN_WIDTH);
    return layout;
}

MenuPopup::MenuPopup(const MenuLayout& layout, int32_t screenX, int32_t screenY)
    : RenderWindow("Menu", Rectangle(screenX, screenY, layout.width, layout.height), C::BACKGROUND,
                   Window::TYPE_BORDERLESS, 0),
      m_layout(layout) {}

int32_t MenuPopup::ItemAt(int32_t x, int32_t y) const {
    if (x < 0 || x >= m_rect.width) return -1;
    const std::vector<MenuLayout::Row>& rows = m_layout.rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (y >= rows[i].top && y < rows[i].top + rows[i].height) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t MenuPopup::CommandOf(int32_t item) const {
    if (item < 0 || item >= static_cast<int32_t>(m_layout.rows.size())) return 0;
    const MenuLayout::Row& row = m_layout.rows[size_t(item)];
    return row.enabled ? row.command : 0;
}

const Menu* MenuPopup::SubmenuOf(int32_t item) const {
    if (item < 0 || item >= static_cast<int32_t>(m_layout.rows.size())) return nullptr;
    const MenuLayout::Row& row = m_layout.rows[size_t(item)];
    return row.enabled ? row.opens : nullptr;
}

void MenuPopup::SubmenuPoint(int32_t item, int32_t& screenX, int32_t& screenY) const {
    screenX = m_rect.width - 2;
    screenY = item >= 0 && item < static_cast<int32_t>(m_layout.rows.size())
                  ? m_layout.rows[size_t(item)].top
                  : 0;
    WindowToScreen(screenX, screenY);
}

void MenuPopup::SetHighlight(int32_t item) {
    if (item == m_highlight) return;
    m_highlight = item;
    if (GetWindowHandle()) Platform::GetWindowSystem().Invalidate(GetWindowHandle());
}

void MenuPopup::MoveHighlight(int32_t direction) {
    const int32_t count = static_cast<int32_t>(m_layout.rows.size());
    int32_t item = m_highlight;
    for (int32_t step = 0; step < count; ++step) {
        item = item < 0 ? (direction > 0 ? 0 : count - 1) : (item + direction + count) % count;
        if (IsSelectable(item)) {
            SetHighlight(item);
            return;
        }
    }
}

void MenuPopup::OnDisplay() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    // Shown again as it was: the renderer makes itself current only if the showing needs it.
    const WindowHandle handle = GetWindowHandle();
    if (m_drawn && !IsFullRedrawPending() && m_drawnHighlight == m_highlight) {
        renderer->DisplayBackBuffer({});
        if (handle) GetWindowSystem().NoteWholePictureShown(handle);
        return;
    }
    renderer->MakeCurrent(true);
    // A moved highlight redraws its two rows, and only they need showing where the window
    // still shows the rest; anything else the whole menu.
    std::deque<Rectangle> parts;
    if (m_drawn && !IsFullRedrawPending()) {
        std::vector<int32_t> rows;
        for (int32_t row : {m_drawnHighlight, m_highlight}) {
            if (row < 0) continue;
            rows.push_back(row);
            if (row < static_cast<int32_t>(m_layout.rows.size())) {
                const MenuLayout::Row& drawn = m_layout.rows[size_t(row)];
                parts.emplace_back(0, drawn.top, m_layout.width, drawn.height);
            }
        }
        if (!MenuLayout::Draw(*renderer, m_layout, m_highlight, &rows)) return;
    } else if (!MenuLayout::Draw(*renderer, m_layout, m_highlight)) {
        return;
    }
    // The rows alone are shown where the window still shows the rest as it was put there.
    const bool kept = handle && GetWindowSystem().IsPictureStillShown(handle);
    if (OpenGLRenderer* parted = dynamic_cast<OpenGLRenderer*>(renderer)) {
        parted->DisplayParts(parts, kept);
    } else {
        renderer->DisplayBackBuffer({});
    }
    if (handle) GetWindowSystem().NoteWholePictureShown(handle);
    m_drawn = true;
    m_drawnHighlight = m_highlight;
    ClearDirtyRects();
    ClearFullRedraw();
}

bool MenuLayout::Draw(Renderer& renderer, const MenuLayout& layout, int32_t highlight,
                      const std::vector<int32_t>* rows) {
    if (!renderer.BeginScene()) return false;
    renderer.Begin2D();
    // Between the rows' texts come only clears: the texts share one setup.
    renderer.BeginTextRun();
    const int32_t width = layout.width, height = layout.height;
    renderer.SetBackgroundColor(C::BACKGROUND);
    if (!rows) renderer.ClearBackBuffer();
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        if (rows && std::find(rows->begin(), rows->end(), static_cast<int32_t>(i)) == rows->end()) {
            continue;
        }
        const Row& row = layout.rows[i];
        // Clearing works from the bottom left.
        const int32_t bottom = height - row.top - row.height;
        if (rows) {
            renderer.SetBackgroundColor(C::BACKGROUND);
            renderer.ClearBackBufferRect(0, bottom, width, row.height);
        }
        if (row.separator) {
            renderer.SetBackgroundColor(C::LINE);
            renderer.ClearBackBufferRect(4, bottom + row.height / 2, width - 8, 1);
            continue;
        }
        const bool highlighted = static_cast<int32_t>(i) == highlight;
        if (highlighted) {
            renderer.SetBackgroundColor(C::HIGHLIGHT);
            renderer.ClearBackBufferRect(0, bottom, width, row.height);
        }
        const ColorRGBA& color = !row.enabled  ? C::TEXT_GREYED
                                 : highlighted ? C::TEXT_HIGHLIGHTED
                                               : C::TEXT;
        if (row.marked) {
            renderer.SetBackgroundColor(color);
            renderer.ClearBackBufferRect(8, bottom + row.height / 2 - 3, 6, 6);
        }
        const int32_t baseline = Baseline(renderer, row.top, row.height);
        renderer.DrawTextA(MenuPopup::TEXT_LEFT, baseline, color, row.label.c_str(), nullptr,
                           false);
        if (!row.shortcut.empty()) {
            const int32_t x = width - MenuPopup::TEXT_RIGHT - TextWidth(&renderer, row.shortcut);
            renderer.DrawTextA(x, baseline, color, row.shortcut.c_str(), nullptr, false);
        }
    }
    renderer.EndTextRun();
    renderer.SetBackgroundColor(C::BACKGROUND);
    renderer.End2D();
    renderer.EndScene();
    return true;
}

bool MenuLayout::LooksAlike(const MenuLayout& a, const MenuLayout& b) {
    if (a.width != b.width || a.height != b.height || a.rows.size() != b.rows.size()) return false;
    return std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), [](const Row& p, const Row& q) {
        return p.top == q.top && p.height == q.height && p.enabled == q.enabled &&
               p.separator == q.separator && p.marked == q.marked && p.label == q.label &&
               p.shortcut == q.shortcut;
    });
}

bool MenuPopup::Reopen(const MenuLayout& layout, int32_t screenX, int32_t screenY) {
    // A resized window's drawable keeps its old size for a while: a menu of another size
    // gets a window of its own.
    if (layout.width != m_rect.width || layout.height != m_rect.height) return false;
    // The renderer's frame buffer keeps what it showed: rows that look as they did need no
    // new drawing, only the highlight taken off them.
    m_drawn = m_drawn && MenuLayout::LooksAlike(m_layout, layout);
    if (!m_drawn) m_drawnHighlight = -1;
    m_layout = layout;
    m_highlight = -1;
    // Moving a window waits for the display to answer: a window already there stays.
    int32_t x = 0, y = 0, width = 0, height = 0;
    const WindowHandle handle = GetWindowHandle();
    if (!handle || !GetWindowSystem().GetClientRect(handle, x, y, width, height) || x != screenX ||
        y != screenY) {
        Move(screenX, screenY);
    }
    m_rect.x = screenX;
    m_rect.y = screenY;
    return true;
}

void ReleaseMenuWindows() {
    // Taken out first: a window's destruction may reach the presenter again.
    std::vector<ObjectPointer<MenuPopup>> windows = std::move(g_levelWindows);
    g_levelWindows.clear();
    g_levelMaster = nullptr;
    for (ObjectPointer<MenuPopup>& popup : windows) {
        if (!popup) continue;
        popup->Hide();
        popup->OnTerminate();
    }
}

MenuPresenter& GetDrawnMenuPresenter() {
    static DrawnMenuPresenter presenter;
    return presenter;
}

}  // namespace QOR
