// SpatialView's navigators and navigation area: the navigator menu at the top left, a mode
// bar per navigator beside it and a tool bar per navigator (with tool icons) at the right;
// selecting a navigator, with the camera transition it starts, and the navigation modes.
#include <algorithm>
#include <cmath>

#include "navigation/NavigatorTool.h"
#include "navigation/SpatialView.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "ui/IconBar.h"
#include "ui/PopupMenu.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleView.h"
#include "ui/SplitView.h"
#include "ui/TimerService.h"
#include "ui/UIStyle.h"

namespace QOR {

namespace {

const ColorRGBA CLEAR(0.0f, 0.0f, 0.0f, 0.0f);

// The image named for a navigation mode when no icon was given for it.
constexpr const char* MODE_IMAGES[Navigator::NM_QUANTITY] = {"ICON", "FPS", "BLACKBOARD", "USER"};
// Indexed by navigation mode just like MODE_IMAGES, so a new mode needs an entry at the same
// position in both. A list that is too short still compiles and leaves null pointers at its end.
constexpr const char* MODE_HINTS[Navigator::NM_QUANTITY] = {
    "LeftClick: Select standard icon-based navigation mode.",
    "LeftClick: Select first-person-shooter (game) navigation mode.",
    "LeftClick: Select blackboard navigation mode.",
    "LeftClick: Select user-defined navigation mode."};
constexpr int32_t BAR_PARTS[] = {View::VP_SPACING_HORIZONTAL, View::VP_SPACING_VERTICAL,
                                 View::VP_ICON_WIDTH, View::VP_ICON_HEIGHT};

// Places a view by its anchor inside the room its parent gives its children.
void PlaceInside(View* view, const View* parent) {
    view->Fit(parent->GetPropagateRect(parent->GetRect()));
}

}  // namespace

// ---- Navigation area ---------------------------------------------------------------------------

void SpatialView::BuildNavigationArea() {
    // The bars live in two holders: BuildBars adds mode bars to m_navMenuArea and tool bars to
    // m_navBarArea, so this must run before a navigator is added. The 80 by 20 rectangle is just a
    // start; Fit later sets the width of the whole area and WidenMenuFor that of the menu.
    RenderWindow* window = GetWindow();
    const std::string& title = GetName();
    const Rectangle rect(0, 0, 80, 20);
    m_navArea =
        new SplitView(window, title + "_NavArea", rect, CLEAR, false, 0.5f, false, false, 1, 4);
    m_navMenuSplitter = new SplitView(window, title + "_NavMenuSplitter", rect, CLEAR, false, 0.5f,
                                      false, false, 1, 4);
    m_navMenuArea = new SimpleView(window, title + "_NavMenuArea", rect, CLEAR, false);
    m_navBarArea = new SimpleView(window, title + "_NavBarArea", rect, CLEAR, false);
    m_navMenu = new PopupMenu(window, title + "_NavMenu", rect, CLEAR, 0);
    for (View* area : {static_cast<View*>(m_navArea), static_cast<View*>(m_navMenuSplitter),
                       static_cast<View*>(m_navMenuArea), static_cast<View*>(m_navBarArea)})
        area->SetHint(title + " Navigation Area");
    m_navMenu->SetHint(title + " Cameras Menu.  LeftClick: Select given camera in scene.");
    // Choices in the menu come back to this view through OnControlCommand, which makes the actual
    // switch.
    m_navMenu->SetMessageSink(this);
    m_navArea->SetAnchorMode(AM_NONE);
    m_navMenuSplitter->SetAnchorMode(AM_FIT);
    m_navMenuArea->SetAnchorMode(AM_FIT);
    m_navBarArea->SetAnchorMode(AM_FIT);
    m_navMenu->SetAnchorMode(AM_W);
    m_navMenuSplitter->AddChildren(m_navMenu, m_navMenuArea);
    m_navArea->AddChildren(m_navMenuSplitter, m_navBarArea);
    AddChild(m_navArea);
}

Menu* SpatialView::GetNavigatorMenu() const { return m_navMenu ? m_navMenu->GetMenu() : nullptr; }

void SpatialView::SetNavigatorMenuStyle(Style* style) {
    if (m_navMenu) m_navMenu->SetStyle(style);
}

void SpatialView::Fit(const Rectangle& rect) {
    // The area was given no anchor, so it has to be stretched by hand to the new width; its
    // position and height stay as they are.
    if (m_navArea) {
        const Rectangle& area = m_navArea->GetRect();
        m_navArea->SetRect(Rectangle(area.x, area.y, rect.width, area.height));
    }
    View::Fit(rect);
}

IconBar* SpatialView::MakeBar(const std::string& title, const std::string& hint) {
    // The bar starts empty and hidden: BuildBars sizes it once the number of items is known, and
    // UpdateCommandBar shows it when its navigator is the current one.
    IconBar* bar = new IconBar(GetWindow(), title, Rectangle(0, 0, 0, 0), CLEAR);
    bar->SetHint(hint);
    bar->SetAnchorMode(AM_E);
    bar->SetMessageSink(this);
    bar->SetPlacement(AM_E);
    bar->SetSelectedHoverOverlay(false);
    for (int32_t part : BAR_PARTS) bar->SetSize(part, m_partSizes[part]);
    bar->Hide();
    return bar;
}

void SpatialView::WidenMenuFor(const std::string& name) {
    Renderer* renderer = GetRenderer();
    if (!renderer || !m_navMenu) return;
    const float textWidth =
        renderer->GetTextExtentA(m_navMenu->GetFont(CURRENT_STATE), name.c_str(), nullptr).x;
    // Adds 8 pixels to the text and rounds to the nearest whole pixel: a text 61.3 wide asks for
    // 69. The menu only ever grows here, so a shorter name or a removed navigator does not narrow
    // it.
    const int32_t wanted = int32_t(std::floor(textWidth + 8.0f + 0.5f));
    const Rectangle& menu = m_navMenu->GetRect();
    if (menu.width >= wanted) return;
    m_navMenu->SetRect(Rectangle(menu.x, menu.y, wanted, menu.height));
    PlaceInside(m_navMenu, m_navMenuSplitter);
    m_navMenu->RequestDisplay();
}

// Fills the entry only on success. A navigator without tool icons gets no tool bar, so
// entry.toolBar may be null and its users have to test it.
bool SpatialView::BuildBars(Navigator* navigator, NavigatorEntry& entry) {
    const std::string& name = navigator->GetName();
    const int32_t iconWidth = m_partSizes[VP_ICON_WIDTH], iconHeight = m_partSizes[VP_ICON_HEIGHT];
    const int32_t spacingH = m_partSizes[VP_SPACING_HORIZONTAL];
    const int32_t spacingV = m_partSizes[VP_SPACING_VERTICAL];
    ObjectPointer<IconBar> tools;
    for (int tool = 0; tool < navigator->GetToolQuantity(); ++tool) {
        Icon* icon = navigator->GetToolIcon(tool);
        if (!icon) continue;
        if (!tools) tools = MakeBar(name + "_IconBar", name + " Navigation Tools");
        // The item's key holds the tool's index, not its place in the bar, because tools without
        // an icon are skipped. If only tools 0 and 2 have icons, the second item has the key
        // TOOL_COMMAND + 2, and OnControlCommand subtracts the base to get tool 2 back.
        if (!tools->AddIconItem(icon, TOOL_COMMAND + tool, navigator->GetTool(tool)->Status))
            return false;
    }
    if (tools) {
        tools->SetRect(
            Rectangle(0, 0, (iconWidth + spacingH) * tools->GetItemCount(), iconHeight + spacingV));
        if (!m_navBarArea->AddChild(tools)) return false;
    }
    ObjectPointer<IconBar> modes = MakeBar(name + "_ModeBar", name + " Navigation Modes");
    for (int mode = 0; mode < Navigator::NM_QUANTITY; ++mode) {
        if (!navigator->SupportsNavigationMode(mode)) continue;
        ObjectPointer<Icon> icon = Navigator::GetNavigationModeIcon(mode);
        // The look's image of that name when it has one, else the image itself.
        if (!icon) icon = UIStyle::GetIcon(MODE_IMAGES[mode], true);
        if (!icon) icon = new Icon(MODE_IMAGES[mode], true, false);
        modes->AddIconItem(icon, MODE_COMMAND + mode, MODE_HINTS[mode]);
    }
    const int32_t n = modes->GetItemCount();
    const Rectangle& menu = m_navMenu->GetRect();
    // The mode bar starts right after the menu and has gaps only between icons: 3 icons of 32 with
    // a spacing of 2 take 96 + 4 = 100. The maximum keeps an empty bar at width 0 instead of a
    // negative one.
    modes->SetRect(Rectangle(menu.x + menu.width, 0, n * iconWidth + std::max(n - 1, 0) * spacingH,
                             iconHeight));
    // If the mode bar cannot be added, the tool bar added above is taken out again, so a failed
    // call leaves neither of them behind.
    if (!m_navMenuArea->AddChild(modes)) {
        if (tools) m_navBarArea->RemoveChild(tools.Get(), true);
        return false;
    }
    entry.toolBar = tools.Get();
    entry.modeBar = modes.Get();
    return true;
}

// ---- Navigators --------------------------------------------------------------------------------

bool SpatialView::AddNavigator(Navigator* navigator) {
    if (!navigator) return false;
    // Only the same object is refused as a duplicate. Two navigators may share a name, and
    // SetNavigator then picks the one added first.
    for (const NavigatorEntry& entry : m_navigators)
        if (entry.navigator.Get() == navigator) return false;
    NavigatorEntry entry{navigator, m_nextMenuSerial};
    // Bars come first because they can fail; until they are built, neither the list nor the menu
    // has been changed.
    if (!BuildBars(navigator, entry)) return false;
    m_navigators.push_back(entry);
    const int32_t serial = m_nextMenuSerial;
    m_navMenu->GetMenu()->AddItem(navigator->GetName(), NAVIGATOR_COMMAND + serial);
    WidenMenuFor(navigator->GetName());
    // The first navigator is selected at once. Its entry and menu item must already exist, since
    // the choice leads to SwitchToSerial, which searches m_navigators for the serial.
    if (m_navigators.size() == 1) m_navMenu->Select(NAVIGATOR_COMMAND + serial);
    // Serials only go up and are not given back on removal, so a menu command keeps meaning the
    // same navigator although indices in the list shift.
    ++m_nextMenuSerial;
    return true;
}

bool SpatialView::RemoveNavigator(Navigator* navigator) {
    auto it =
        std::find_if(m_navigators.begin(), m_navigators.end(),
                     [navigator](const NavigatorEntry& e) { return e.navigator == navigator; });
    if (it == m_navigators.end()) return false;
    // Erasing destroys the element the iterator points to, and the bars and the serial are still
    // needed below, hence the copy.
    const NavigatorEntry entry = *it;
    m_navigators.erase(it);
    if (entry.modeBar) m_navMenuArea->RemoveChild(entry.modeBar, true);
    if (entry.toolBar) m_navBarArea->RemoveChild(entry.toolBar, true);
    // The current bar pointers would otherwise refer to bars that have just been removed, and
    // UpdateCommandBar and SwitchToSerial use them whenever they are not null.
    if (m_currentModeBar == entry.modeBar) m_currentModeBar = nullptr;
    if (m_currentToolBar == entry.toolBar) m_currentToolBar = nullptr;
    m_navMenu->GetMenu()->RemoveItem(NAVIGATOR_COMMAND + entry.serial);
    if (m_previousNavigator == navigator) m_previousNavigator = nullptr;
    if (m_navigator == navigator) {
        // Tracking ends before the navigator is dropped, so that the cursor and the window's track
        // view are given back. No replacement is chosen here; the view has no navigator until
        // another one is selected.
        if (m_trackingTool >= 0 || m_dragging) EndTracking();
        m_navigator = nullptr;
        m_currentSerial = 0;
        m_navMenu->Select(-1);
        if (m_navigators.empty()) RequestRender(true);
    }
    return true;
}

bool SpatialView::RenameNavigator(Navigator* navigator, const std::string& name) {
    if (!navigator) return false;
    // The name is set even when the navigator does not belong to this view; the result tells
    // whether it was found in the list and its menu item renamed.
    navigator->SetName(name);
    for (const NavigatorEntry& entry : m_navigators) {
        if (entry.navigator != navigator) continue;
        m_navMenu->GetMenu()->SetItemText(NAVIGATOR_COMMAND + entry.serial, name, 0, 0);
        WidenMenuFor(name);
        if (navigator == m_navigator) m_navMenu->SetTitle(name);
        return true;
    }
    return false;
}

bool SpatialView::SelectNavigatorAt(int index) {
    // An index of -1 clears the menu's selection and counts as success if there are navigators at
    // all. Other negative values are passed to the menu too but return false.
    if (index < 0) {
        m_navMenu->Select(index);
        return index == -1 && !m_navigators.empty();
    }
    if (index >= int(m_navigators.size())) return false;
    // The first index chosen through this method is remembered as the default. The automatic
    // selection in AddNavigator goes straight to the menu and does not set it.
    if (m_defaultNavigator == -1) m_defaultNavigator = index;
    m_navMenu->Select(NAVIGATOR_COMMAND + m_navigators[size_t(index)].serial);
    // Selecting in the menu does not switch by itself; SwitchToSerial does, by way of
    // OnControlCommand. Comparing the serial afterwards tells whether the switch has really taken
    // place.
    return m_currentSerial == m_navigators[size_t(index)].serial;
}

bool SpatialView::SetNavigator(const std::string& name) {
    for (size_t i = 0; i < m_navigators.size(); ++i)
        if (m_navigators[i].navigator->GetName() == name) return SelectNavigatorAt(int(i));
    return false;
}

Navigator* SpatialView::GetNavigatorAt(int index) const {
    if (index < 0 || index >= int(m_navigators.size())) return nullptr;
    return m_navigators[size_t(index)].navigator.Get();
}

int32_t SpatialView::GetNavigatorCommand(int index) const {
    if (index < 0 || index >= int(m_navigators.size())) return 0;
    return NAVIGATOR_COMMAND + m_navigators[size_t(index)].serial;
}

void SpatialView::OnControlCommand(View* control, int32_t kind, int32_t commandId) {
    // A click on a tool icon starts a drag from the click position, with the same fields that
    // OnMouseClick sets for a button shortcut. OnMouseMotion then moves the tool, and the release
    // puts the cursor back on the icon.
    if (control && control == m_currentToolBar) {
        const int32_t key = m_currentToolBar->GetSelectedItem(true);
        if (key < 0) return;
        int32_t x = 0, y = 0;
        m_currentToolBar->GetClickPosition(x, y);
        if (RenderWindow* window = GetWindow()) window->SetTrackView(this, true);
        m_pointerCaptured = true;
        m_savedCursor[0] = m_lastCursor[0] = x;
        m_savedCursor[1] = m_lastCursor[1] = y;
        m_dragTool = key - TOOL_COMMAND;
        m_dragging = true;
        return;
    }
    if (control && control == m_currentModeBar) {
        const int32_t key = m_currentModeBar->GetSelectedItem(true);
        if (key >= 0) SetNavigationMode(key - MODE_COMMAND);
        return;
    }
    if (control && control == m_navMenu && kind == MENU_ITEM_CHOSEN) {
        SwitchToSerial(commandId - NAVIGATOR_COMMAND);
        return;
    }
    View::OnControlCommand(control, kind, commandId);
}

// An unknown serial changes nothing. Otherwise the outgoing navigator is put to rest first, then
// the pointers are swapped, and only then are the bars, the camera transition and the mode set up
// for the new one.
void SpatialView::SwitchToSerial(int32_t serial) {
    auto it = std::find_if(m_navigators.begin(), m_navigators.end(),
                           [serial](const NavigatorEntry& e) { return e.serial == serial; });
    if (it == m_navigators.end()) return;
    if (m_navigator) {
        // The mode is stored in the outgoing navigator before the next line overwrites
        // m_navigationMode. A navigator left in FPS mode thus returns to it when chosen again.
        // Going to NM_ICON while it is still current also ends its tracking.
        m_navigator->SetViewMode(m_navigationMode);
        SetNavigationMode(Navigator::NM_ICON);
    }
    if (m_currentToolBar) m_currentToolBar->Hide();
    if (m_currentModeBar) m_currentModeBar->Hide();
    m_previousNavigator = m_navigator;
    m_currentSerial = serial;
    m_navigator = it->navigator.Get();
    StartTransition(m_previousNavigator, m_navigator);
    const bool fixed = m_navigator->GetFixedCamera() != nullptr;
    if (fixed) m_navigator->CopyCamera(nullptr);
    UpdateWorkPlaneGrid(nullptr);
    m_currentToolBar = it->toolBar;
    m_currentModeBar = it->modeBar;
    UpdateCommandBar();
    int mode = m_navigator->GetViewMode();
    if (!m_navigator->SupportsNavigationMode(mode)) mode = Navigator::NM_ICON;
    SetNavigationMode(mode);
    OnNavigatorChanged();
    RequestRender(true);
}

void SpatialView::UpdateCommandBar() {
    // Shows bars but never hides them, so SwitchToSerial hides the old ones beforehand. A
    // navigator with a fixed camera shows neither bar, and a mode bar with a single mode stays
    // hidden because it offers no choice.
    const bool fixed = m_navigator && m_navigator->GetFixedCamera();
    if (m_currentToolBar && !fixed) {
        m_currentToolBar->Show();
        PlaceInside(m_currentToolBar, m_navBarArea);
    }
    if (m_currentModeBar && !fixed && m_currentModeBar->GetItemCount() > 1) {
        m_currentModeBar->Show();
        PlaceInside(m_currentModeBar, m_navMenuArea);
    }
    if (m_currentModeBar) m_currentModeBar->SelectByKey(MODE_COMMAND + m_navigationMode);
}

void SpatialView::StartTransition(Navigator* previous, Navigator* next) {
    if (m_transitionTime <= 0.0f) {
        m_transitionStart = m_sceneTime;
        return;
    }
    if (!previous || previous == next) return;
    Camera* from = previous->GetCamera();
    Camera* to = next->GetCamera();
    // A perspective and a parallel camera are not blended. The view then jumps to the new camera,
    // and the values of a transition that may still be running are reset.
    if (!from || !to || from->Perspective != to->Perspective) {
        m_transitionActive = false;
        m_transitionStart = -1.0;
        m_startNear = m_startFar = m_lensNear = m_lensFar = -1.0f;
        return;
    }
    if (!m_transitionCamera) m_transitionCamera = new Camera(true);
    // The last frame's camera comes first, so that a switch in the middle of a transition goes on
    // from what is on the screen and does not jump back to the previous navigator's camera.
    Camera* source = m_lastFrameCamera            ? m_lastFrameCamera.Get()
                     : previous->GetFixedCamera() ? previous->GetFixedCamera()
                                                  : from;
    CopyCameraState(*m_transitionCamera, *source);
    // The near and far distances follow the same idea: a running transition continues from its
    // present values, otherwise the pivot camera's are taken, and without one those of the
    // previous camera.
    if (m_transitionActive) {
        m_startNear = m_lensNear;
        m_startFar = m_lensFar;
    } else if (Camera* pivot = previous->GetPivotCamera()) {
        m_startNear = NearOf(*pivot);
        m_startFar = FarOf(*pivot);
    } else {
        m_startNear = NearOf(*from);
        m_startFar = FarOf(*from);
    }
    m_transitionStart = m_sceneTime;
}

bool SpatialView::SetNavigationMode(int mode, bool applyToAll) {
    if (mode < 0 || mode >= Navigator::NM_QUANTITY) return false;
    // A hidden view only records the mode. Cursor capture, timer and bars are left alone until the
    // mode is applied to a visible view.
    if (IsHidden(true)) {
        m_navigationMode = mode;
        if (applyToAll)
            for (NavigatorEntry& entry : m_navigators) entry.navigator->SetViewMode(mode);
        return true;
    }
    const int old = m_navigationMode;
    // The timer stops even when the new mode is NM_USER again. Clearing the id matters, because
    // the code further down adds a timer only if the id is 0.
    if (old == Navigator::NM_USER && m_trackingTimer) {
        TimerService::KillTimer(this, m_trackingTimer);
        m_trackingTimer = 0;
    }
    m_navigationMode = mode;
    m_pointerCaptured = mode == Navigator::NM_FPS || mode == Navigator::NM_BLACKBOARD;
    m_blackboardCursor[0] = float(m_rect.width) / 2.0f;
    m_blackboardCursor[1] = float(m_rect.height) / 2.0f;
    // This must come before the new tracking tool is set, since EndTracking resets it to -1. It
    // also moves the cursor back, so ReadCursor below starts from the restored position.
    if ((old == Navigator::NM_FPS || old == Navigator::NM_BLACKBOARD) && m_trackingTool >= 0)
        EndTracking();
    RenderWindow* window = GetWindow();
    if (m_navigator && (mode == Navigator::NM_FPS || mode == Navigator::NM_BLACKBOARD)) {
        m_trackingTool = m_navigator->GetTrackingTool(mode);
        if (m_trackingTool >= 0) {
            int32_t x = 0, y = 0;
            ReadCursor(x, y);
            if (window) {
                // Blackboard mode passes the view's rectangle as bounds because the cursor's place
                // inside the view decides the movement. FPS mode needs none, as OnMouseMotion
                // returns the cursor to its anchor after each movement.
                const Rectangle bounds = GetWindowRect();
                if (mode == Navigator::NM_FPS)
                    window->SetTrackView(this, true);
                else
                    window->SetTrackView(this, false, &bounds);
            }
            // Both pairs start alike but serve different ends: m_lastCursor is the anchor that
            // movements are measured from, m_savedCursor the place the cursor returns to when
            // tracking ends.
            m_savedCursor[0] = m_lastCursor[0] = x;
            m_savedCursor[1] = m_lastCursor[1] = y;
            // Blackboard mode always needs the timer, since its movement comes from OnTimerEvent
            // alone. In FPS mode motion events drive the tool, so the timer is needed only for
            // held keys.
            if (mode == Navigator::NM_BLACKBOARD ||
                (m_navigator->SupportsNavigationMode(mode) && m_navigator->ModeHasKeys(mode))) {
                if (!m_trackingTimer)
                    m_trackingTimer = TimerService::AddTimer(this, TRACKING_INTERVAL_MS);
                m_navigator->ResetGravity();
            }
        }
    }
    // In NM_USER mode the mouse works through drags, so the timer is wanted only when the
    // navigator has keys for this mode.
    if (m_navigator && mode == Navigator::NM_USER && m_navigator->SupportsNavigationMode(mode) &&
        m_navigator->ModeHasKeys(mode) && !m_trackingTimer) {
        m_trackingTimer = TimerService::AddTimer(this, TRACKING_INTERVAL_MS);
    }
    if (m_currentModeBar) m_currentModeBar->SelectByKey(MODE_COMMAND + mode);
    if (m_navArea) {
        if (m_navigator && m_navigator->GetIconToolsVisibility(mode)) {
            m_navArea->Show();
            PlaceInside(m_navArea, this);
        } else {
            m_navArea->Hide();
            if (window) window->SetActiveView(this);
        }
    }
    RequestRender(false);
    RefreshHelpText();
    return true;
}

void SpatialView::OnShow() {
    View::OnShow();
    ReapplyNavigationMode();
}

// The reverse order of OnShow: the mode is suspended before the base class hides the view and
// reapplied after it has shown it, because SetNavigationMode does its full work only while the
// view is not hidden.
void SpatialView::OnHide() {
    SuspendNavigationMode();
    View::OnHide();
}

}  // namespace QOR
