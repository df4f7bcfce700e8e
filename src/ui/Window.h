// Window: the toolkit's top-level window, an event handler that owns one native window, the
// menus of its menu bar with the accelerator table built from them, its views (children),
// and the window-wide focus views that receive keyboard, wheel and tracked mouse input. It
// keeps the dirty rectangles that its renderer redraws, posts and dispatches commands,
// tracks the child windows it opened, and remembers its restore rectangle.
//
// Every window of the program is a RenderWindow or derives from one; the stream factory
// "Window" creates nothing. The native messages reach the window through WindowProc
// (ui/WindowProc.h). Script class QOR.Window: WindowScript.cpp.
//
// Keys: the window procedure marks each key event it dispatches as a typed character or a
// special key (IsTypedKey): a typed '£' (163) and KEY_END (163) carry the same number, and
// only the mark tells them apart.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "object/ObjectPointer.h"
#include "ui/EventHandler.h"
#include "ui/Menu.h"
#include "ui/MenuBar.h"

namespace QOR {

class Font;
class Renderer;
class View;
class Window;

// The native side of a window (owned by its Window).
struct NativeWindow {
    // Built by BuildAcceleratorTable; null when the menus have no shortcuts.
    std::unique_ptr<std::vector<Menu::Accelerator>> acceleratorTable;
    std::unique_ptr<std::vector<Menu::Accelerator>> savedAcceleratorTable;
    Window* owner = nullptr;
    Platform::WindowHandle handle = nullptr;
    bool modified = false;
    bool active = false;
    bool ownsHandle = true;
    bool registered = false;
    bool floating = false;
    // Frame size minus client size, and the frame's corner relative to the client's: the
    // menu bar's rows while the window has menus (WindowMenuBar.cpp), else 0.
    int32_t frameExtraWidth = 0, frameExtraHeight = 0;
    int32_t clientOriginX = 0, clientOriginY = 0;
    int32_t screenX = 0, screenY = 0, screenWidth = 0, screenHeight = 0;
    int32_t overhangWidth = 0, overhangHeight = 0;
};

class Window : public EventHandler {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Window)

public:
    // Window types and attribute bits (script constants of QOR.Window).
    static constexpr int32_t TYPE_DOCUMENT = 0x00CF0000;
    static constexpr int32_t TYPE_DIALOG = static_cast<int32_t>(0x80C80000u);
    static constexpr int32_t TYPE_FLOATING = 0x00C80000;
    static constexpr int32_t TYPE_TOOL = 0x00CC0000;
    // No native frame: both are made as borderless windows.
    static constexpr int32_t TYPE_DRAWER = -1;
    static constexpr int32_t TYPE_BORDERLESS = -1;
    static constexpr int32_t ATTR_CLOSE_BOX = 0x80000;
    static constexpr int32_t ATTR_MINIMIZE_BOX = 0x20000;
    static constexpr int32_t ATTR_ZOOM_BOX = 0x10000;
    static constexpr int32_t ATTR_RESIZABLE = 0x40000;

    // Command ids of the framework.
    static constexpr int32_t CMD_CLOSE = 16;
    static constexpr int32_t CMD_CHILD_NOTIFICATION = 36880;

    struct DirtyRect {
        Rectangle rect;
        bool clear = false;
    };

    // rect: the client area in screen coordinates. The native window is made hidden.
    Window(const std::string& title, const Rectangle& rect, const ColorRGBA& backgroundColor,
           int32_t type, int32_t attributes);
    ~Window() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- Overridden handler operations ---------------------------------------------------
    bool OnInitialize() override;
    bool OnTerminate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    void OnResize(int32_t width, int32_t height) override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnKeyUp(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                      int32_t modifiers) override;
    void OnControlCommand(View* control, int32_t kind, int32_t commandId) override;
    bool OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    bool StartDrag(std::unique_ptr<DragItem> item) override;
    Platform::WindowHandle GetWindowHandle() override;

    // ---- The window's virtual operations, in their order ---------------------------------
    virtual bool AddChildWindow(Window* window);                                // 1
    virtual bool RemoveChildWindow(Window* window);                             // 2
    virtual Window* FindChildWindow(const std::string& title, bool exactOnly);  // 3
    virtual bool HasChildWindow(Window* window);                                // 4
    virtual void OnMinimize();                                                  // 5
    virtual void OnMaximize();                                                  // 6
    virtual void OnRestore();                                                   // 7
    virtual void Show();                                                        // 8
    virtual void Hide();                                                        // 9
    virtual void SetModified(bool modified);                                    // 10
    virtual bool GetModified();                                                 // 11
    // Called before every command is dispatched; false here.
    virtual bool UpdateCommand(int32_t commandId);  // 12
    // Records the id as the last unhandled command; false.
    virtual bool OnCommand(int32_t commandId);                       // 13
    virtual int32_t GetUnhandledCommand();                           // 14
    virtual std::string GetCommandName(int32_t commandId);           // 15
    virtual NativeWindow* GetNativeWindow();                         // 16
    virtual void Invalidate(const Rectangle* rect, bool redrawAll);  // 17
    virtual void PostRedisplay();                                    // 18
    virtual void AddDirtyRect(const Rectangle& rect, bool clear);    // 19
    // False here, the rectangle unchanged.
    virtual bool ConstrainSize(Rectangle& rect);  // 20
    virtual void ResetViewStates();               // 21
    // The in-window drag handling; a window that drags nothing answers false.
    virtual bool StartDragging(View* source, DragItem* item, bool continuing);  // 22
    virtual bool EndDragging(bool keepItem, bool notify);                       // 23
    virtual void OnDragStarting(View* source, DragItem* item);                  // 24
    virtual bool CreateDragImage();                                             // 25
    virtual bool RestoreDragBackground(bool release);                           // 26
    // The renderer that draws the window; none here.
    virtual Renderer* GetRenderer() const { return nullptr; }

    // ---- Registration ----------------------------------------------------------------------
    // Registers on first use (BuildAcceleratorTable), restores the native window and
    // activates it or only raises it.
    bool Select(bool activate);
    void BuildAcceleratorTable();
    void SuspendAccelerators();
    void ResumeAccelerators();
    bool AcceleratorsSuspended() const { return m_acceleratorsSuspended; }
    // The command that a key sends through the accelerator table, or 0. key: a special
    // key's virtual key (its code without bit 0x80) or an upper-case letter; modifiers: the
    // KEY_ modifier bits held.
    int32_t TranslateAccelerator(int32_t modifiers, int32_t key) const;
    // The application takes the window out of its registry.
    void Unregister();
    // Whether the window passed BuildAcceleratorTable and is not unregistered (the live
    // windows that the message loop and the window procedure trust).
    static bool IsLive(const Window* window);

    // ---- Commands and menus ----------------------------------------------------------------
    // CMD_CLOSE becomes a native close request; any other id the command message 0x9002.
    bool PostCommand(int32_t commandId);
    bool AddMenu(std::unique_ptr<Menu> menu);
    bool RemoveMenu(Menu* menu);
    bool RemoveMenu(const std::string& name);
    void DisableMenus();
    void EnableMenus();
    void EnableMenuItem(int32_t commandId);
    void DisableMenuItem(int32_t commandId);
    int GetMenuQuantity() const { return static_cast<int>(m_menus.size()); }
    Menu* GetMenu(const std::string& name) const;
    // A menu of the bar changed: the bar is drawn again.
    void InvalidateMenuBar();
    // The menus of the bar in the order they were added.
    const std::vector<Menu*>& GetBarMenus() const { return m_barOrder; }
    // The menus of the bar, from a click on a title or from the keyboard (F10, or Alt
    // pressed and released alone): the menu at that place of the bar opens under its title,
    // which shows highlighted; Left and Right (or the pointer on another title) move to the
    // neighbouring menus, a chosen item's command is posted (and answered), Escape or a
    // click outside closes (0). WindowMenuBar.cpp.
    int32_t TrackMenus(int32_t first);
    // The menu bar: MenuBar::HEIGHT rows of the frame above the client area while the window
    // has menus. Client coordinates stay the client area's: the bar lies at y from
    // -MenuBar::HEIGHT to -1. The place of the enabled menu whose title is at the point, or -1.
    int32_t GetMenuBarItemAt(int32_t x, int32_t y);
    // The place of the bar's menu that is open, or -1.
    int32_t GetOpenBarMenu() const { return m_openBarMenu; }
    // Marks the bar for drawing with that menu open.
    void SetOpenBarMenu(int32_t index);
    // Draws the bar into the renderer's frame strip when it changed since, and shows it at
    // once when present is true (else the next presented frame shows it). Whether it drew.
    // Titles that look as the strip still shows them are not drawn again: a moved highlight
    // redraws its two titles, and a bar as it was draws nothing.
    bool PaintMenuBar(bool present = true);
    // Shows the frame strip without a new client frame.
    void PresentMenuBar();
    void SetLastUnhandledCommand(int32_t commandId) { m_lastUnhandledCommand = commandId; }
    int32_t GetLastUnhandledCommand() const { return m_lastUnhandledCommand; }

    // ---- Clipboard (WindowClipboard.cpp) --------------------------------------------------------
    // Formats by name: "Standard Text", "OEM Text", "Unicode Text", "Locale", "Drag And
    // Drop", "Bitmap Image" and the program's own, CLIPBOARD_PRIVATE_FORMAT. The item index
    // of the data operations is not used.
    static const char* const CLIPBOARD_PRIVATE_FORMAT;
    // Takes the clipboard for this window, empty.
    bool AcquireClipboard();
    // Puts the bytes (and a terminating zero) under the format; false for a name without
    // a format or a clipboard that is not acquired.
    bool PutClipboardItemData(int32_t itemIndex, const std::string& type, const void* data,
                              size_t size);
    // data receives the format's bytes and a terminating zero; true when there are any.
    bool GetClipboardItemData(int32_t itemIndex, const std::string& type, std::vector<char>& data);
    // names receives the name of the format at the position; false past the last one.
    bool GetClipboardItemTypes(int32_t itemIndex, std::vector<std::string>& names);
    void ReleaseClipboard();
    int32_t GetClipboardItemQuantity();
    // The frame in screen coordinates (left, top, right, bottom).
    void GetFrame(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;

    // ---- Geometry and native state ---------------------------------------------------------
    void Move(int32_t x, int32_t y);
    void Resize(int32_t width, int32_t height);
    void Zoom(bool expand);
    bool IsHidden();
    void PerformDisplay();
    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return GetName(); }
    void SetAttribute(int32_t bits, bool on);
    bool GetAttribute(int32_t bits) const;
    bool WindowToScreen(int32_t& x, int32_t& y) const;
    bool ScreenToWindow(int32_t& x, int32_t& y) const;
    bool GetMouse(int32_t& x, int32_t& y) const;
    void SetCursorPosition(int32_t x, int32_t y);
    static Rectangle GetMaximumSize();
    void SetMinimumSize(int32_t width, int32_t height);
    int32_t GetMinimumWidth() const { return m_minimumWidth; }
    int32_t GetMinimumHeight() const { return m_minimumHeight; }

    // ---- Fields ------------------------------------------------------------------------------
    int32_t GetWindowType() const { return m_type; }
    int32_t GetAttributes() const { return m_attributes; }
    const ColorRGBA& GetBackgroundColor() const { return m_backgroundColor; }
    // Takes effect when the window starts (its renderer clears with it).
    void SetBackgroundColor(const ColorRGBA& color) { m_backgroundColor = color; }
    bool IsQuitting() const { return m_quitting; }
    bool IsMinimized() const { return m_minimized; }
    bool IsZoomed() const { return m_zoomed; }
    void ClearZoomed() { m_zoomed = false; }
    bool IsFloatingOpen() const { return m_floatingOpen; }
    void SetFloatingOpen(bool open) { m_floatingOpen = open; }
    bool IsFullRedrawPending() const { return m_fullRedraw; }
    const std::deque<DirtyRect>& GetDirtyRects() const { return m_dirtyRects; }
    const Rectangle& GetRestoreRect() const { return m_restoreRect; }
    Window* GetParentWindow() const { return m_parentWindow; }
    const std::map<std::string, std::unique_ptr<Menu>>& GetMenus() const { return m_menus; }
    View* GetActiveView() const { return m_activeView; }
    View* GetTrackView() const { return m_trackView; }
    View* GetWheelView() const { return m_wheelView; }
    View* GetDropTargetView() const { return m_dropTarget; }
    EventHandler* GetTextHandler() const { return m_textHandler; }
    // The old active view is deactivated, the new one activated (nothing when it is the
    // active view already). The cursor is the motion handler's business.
    void SetActiveView(View* view);
    // The view receives every mouse event first until tracking ends (null ends it): the
    // mouse is captured for the window, the cursor hidden or shown, and, when clip is given
    // (client coordinates) and the cursor stays shown, confined to it.
    void SetTrackView(View* view, bool hideCursor = false, const Rectangle* clip = nullptr);
    void SetWheelView(View* view) { m_wheelView = view; }
    // Marks the handler as set during the current click; the old handler loses the
    // keyboard focus and the new one gains it.
    void SetActiveTextHandler(EventHandler* handler);
    // The old target is told the drag left, the new one that it entered.
    void SetDropTargetView(View* view);
    // A view that leaves the window: it leaves the redisplay set, an active view is
    // deactivated and forgotten, a drop target told the drag left, tracking ends.
    void ForgetView(View* view);
    // A view that marked itself for redisplay.
    void RegisterView(View* view);
    bool IsRegisteredView(View* view) const { return m_registeredViews.count(view) != 0; }
    // Whether views wait for the next frame to reset them (or to drop their references).
    bool HasViewsToReset() const { return !m_registeredViews.empty() || !m_releasedViews.empty(); }

    // The drag in progress: the window whose drag runs (one at a time in the program), its
    // item and source view, whether its image shows, and the last position it moved to.
    static Window* GetDragWindow() { return ms_dragWindow; }
    bool IsDragging() const { return m_dragging; }
    DragItem* GetDragItem() const { return m_dragItem; }
    View* GetDragSource() const { return m_dragSource; }
    bool IsDragImageShown() const { return m_dragImageShown; }
    void GetLastDragPosition(int32_t& x, int32_t& y) const {
        x = m_dragLastX;
        y = m_dragLastY;
    }
    // The timer that polls the keyboard while a drag from another program hovers the
    // window (WindowDrag.cpp): started unless it runs, killed when it runs.
    static constexpr float DRAG_TIMER_INTERVAL = 66.0f;
    void StartDragTimer(float intervalMilliseconds);
    // The window goes while its drag runs: the drag ends without a drop and without a word
    // to the views (they go too), and the item goes while the renderer that drew its image
    // is still there. Nothing without a drag.
    void AbandonDrag();
    void StopDragTimer();
    bool IsDragTimerRunning() const { return m_windowDragTimer != 0; }

    // The kind of the key event being dispatched (set by the window procedure).
    enum KeyKind : int32_t {
        KK_NONE = 0,
        KK_TYPED = 1,    // a typed character: the code is its UTF-16 code unit
        KK_SPECIAL = 2,  // a special key, a function key or a modifier key
        KK_RELEASE = 3   // the release of an ordinary key: the code is its unshifted character
    };
    KeyKind GetKeyKind() const { return m_keyKind; }
    bool IsTypedKey() const { return m_keyKind == KK_TYPED; }
    void SetKeyKind(KeyKind kind) { m_keyKind = kind; }

    // Wheel deltas below a notch wait here until they make one (the window procedure).
    int32_t& WheelRemainder() { return m_wheelRemainder; }

protected:
    // Clears the dirty rectangles.
    void ClearDirtyRects() { m_dirtyRects.clear(); }
    void ClearFullRedraw() { m_fullRedraw = false; }
    void SetFullRedraw() { m_fullRedraw = true; }
    // Makes the native window for the current title, rectangle and type.
    bool CreateNativeWindow();
    void DestroyNativeWindow();

    std::unique_ptr<NativeWindow> m_native;

private:
    std::deque<DirtyRect> m_dirtyRects;
    // Each holds a reference until the frame has reset the view.
    std::map<View*, ObjectPointer<View>> m_registeredViews;
    // References of views that left the set outside a frame, dropped after the next one.
    std::vector<ObjectPointer<View>> m_releasedViews;
    bool m_fullRedraw = false;
    bool m_acceleratorsSuspended = false;
    Window* m_parentWindow = nullptr;
    std::set<Window*> m_childWindows;
    int32_t m_minimumWidth = -1, m_minimumHeight = -1;
    View* m_activeView = nullptr;
    View* m_trackView = nullptr;
    View* m_wheelView = nullptr;
    View* m_dropTarget = nullptr;
    EventHandler* m_textHandler = nullptr;
    bool m_textHandlerTouched = false;
    uint32_t m_windowDragTimer = 0;
    int32_t m_type;
    int32_t m_attributes;
    int32_t m_lastUnhandledCommand = 0;
    ColorRGBA m_backgroundColor;
    std::map<std::string, std::unique_ptr<Menu>> m_menus;
    std::map<Menu*, bool> m_menuEnabled;
    std::vector<Menu*> m_barOrder;
    MenuBar m_menuBar;
    int32_t m_openBarMenu = -1;
    bool m_menuBarChanged = true;
    int32_t m_menuBarWidth = 0;  // the width the bar was drawn at
    // What the renderer's strip holds: the titles and the open one, drawn by that renderer
    // in its texture font.
    std::vector<MenuBar::Title> m_drawnBarTitles;
    int32_t m_drawnOpenBarMenu = -1;
    const Renderer* m_menuBarRenderer = nullptr;
    const Font* m_drawnBarFont = nullptr;
    bool m_menusDisabled = false;  // DisableMenus greyed the menus
    bool m_quitting = false;
    bool m_floatingOpen = false;
    bool m_minimized = false;
    bool m_zoomed = false;
    Rectangle m_restoreRect;
    KeyKind m_keyKind = KK_NONE;
    int32_t m_wheelRemainder = 0;

protected:
    // The drag in progress (filled by the drag handling).
    static Window* ms_dragWindow;
    DragItem* m_dragItem = nullptr;
    View* m_dragSource = nullptr;
    bool m_dragImageShown = false;
    bool m_dragging = false;
    int32_t m_dragLastX = -1, m_dragLastY = -1;

private:
    // A tick of the drag timer: the held key goes to a drop target that takes drag keys.
    void OnDragTimer();
};

}  // namespace QOR
