/*
 * Shows a 3D scene in a window and drives it with a frame timer. Each tick advances the scene
 * clock, flags the spatials that need an update, carries the user node to the navigator's camera
 * and tracks the bounds it enters. It then asks for a frame only if something moved or changed,
 * and Draw paints that frame with the welcome or timing displays on top. The change flag, the
 * script call serial and m_tickFramePending connect ticks and drawing, so code that alters the
 * picture outside a tick has to note the change. Initialization needs the window's script machine,
 * the hints and the logo before it takes over a scene.
 */
#include "viewer/QORSpatialView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "animation/Controller.h"
#include "graphics/VertexBuffer.h"
#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "media/SceneIO.h"
#include "media/Sound.h"
#include "navigation/Overlay.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scene/BillboardNode.h"
#include "scene/Bound.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Geometry.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/Picker.h"
#include "scene/SceneTraversal.h"
#include "scene/TransparencySorter.h"
#include "scripting/Script.h"
#include "scripting/ScriptCalls.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "ui/Icon.h"
#include "ui/IconBar.h"
#include "ui/SplitView.h"
#include "ui/TimerService.h"
#include "ui/UIStyle.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

QOR_IMPLEMENT_RTTI(QORSpatialView, "QOR.QORSpatialView", SpatialView)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QORSpatialView)

namespace {

[[maybe_unused]] const bool g_factoryRegistered = QORSpatialView::RegisterFactory();

const ColorRGBA VIEW_BACKGROUND(0.35f, 0.4f, 0.45f, 1.0f);

// Counts the parents above a spatial: 0 for a root, 2 for a grandchild. RefreshUpdateList sorts by
// this number.
int Depth(const Spatial* spatial) {
    int depth = 0;
    for (const Spatial* parent = spatial->GetParent(); parent; parent = parent->GetParent())
        ++depth;
    return depth;
}

// Every spatial of the tree below the root, the root itself left out.
void AppendBelow(Spatial* root, std::vector<Spatial*>& list) {
    if (!root) return;
    SceneTraversal traversal(root, SceneTraversal::TO_SPATIALS);
    traversal.Traverse();
    const std::deque<Spatial*>& spatials = traversal.GetSpatials();
    // Starts at 1 because the traversal lists the root itself at index 0.
    for (size_t i = 1; i < spatials.size(); ++i) list.push_back(spatials[i]);
}

}  // namespace

QORSpatialView::QORSpatialView(QORViewerWindow* window, const std::string& title,
                               const Rectangle& rect)
    : SpatialView(window, title, rect, VIEW_BACKGROUND),
      m_lastTracked(FLT_MAX, FLT_MAX, FLT_MAX),
      m_picker(std::make_unique<Picker>()),
      m_sorter(std::make_unique<TransparencySorter>()) {
    m_picker->Filter = &IsPickable;
    SetBucketContext(m_sorter.get());
    m_lastTickTime = TimerService::GetTimeMilliseconds();
    const double interval = MediaManager::GetNumberPref("DEFAULT_FRAME_RATE");
    // The preference is used as milliseconds between ticks, whatever its key says: 40 means 25
    // ticks a second. Values below 1 fall back to the default interval.
    m_frameInterval = interval < 1.0 ? DEFAULT_FRAME_INTERVAL : static_cast<float>(interval);
    BuildCommandBar();
}

void QORSpatialView::BuildCommandBar() {
    SplitView* area = GetNavigationArea();
    // Without both cells filled there is nothing to rearrange. The command bar members then stay
    // unset, and UpdateCommandBar checks for that.
    if (!area || !area->GetViewA() || !area->GetViewB()) return;
    const auto color = [](const char* key) {
        const ColorRGBA color = UIStyle::GetColor(nullptr, key);
        // The marker colour stands for a key that the style does not define; white is used in its
        // place.
        return color == UIStyle::MARKER_COLOR ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f) : color;
    };
    const ColorRGBA CLEAR(0.0f, 0.0f, 0.0f, 0.0f);
    RenderWindow* window = GetWindow();
    m_commandBar = new IconBar(window, "command bar", Rectangle(0, 0, 80, 20), CLEAR);
    m_commandBar->SetColors(color("iconbasecolor"), color("iconhovercolor"),
                            color("iconclickcolor"), false);
    // Makes a click on an icon arrive in OnControlCommand of this view, which passes it on to the
    // window.
    m_commandBar->SetMessageSink(this);
    m_commandBar->AddIconItem(UIStyle::GetIcon("ZoomSelected", true), CMD_ZOOM_SELECTED, "");
    m_commandBar->AddIconItem(UIStyle::GetIcon("ZoomCenter", true), CMD_ZOOM_CENTER, "");
    ObjectPointer<SplitView> splitter =
        new SplitView(window, GetName() + "_CBSplitter", Rectangle(0, 0, 80, 20), CLEAR, false,
                      0.5f, false, false, 1, 4);
    splitter->SetAnchorMode(AM_FIT);
    // The navigation area keeps the navigator menu first and takes the command bar and the
    // navigation bars second.
    ObjectPointer<View> menu = area->GetViewA();
    // Both views are held by pointers across the removals, because between RemoveChild and
    // AddChildren no parent refers to them.
    ObjectPointer<View> bars = area->GetViewB();
    area->RemoveChild(bars.Get(), false);
    area->RemoveChild(menu.Get(), false);
    splitter->AddChildren(m_commandBar.Get(), bars.Get());
    area->AddChildren(menu.Get(), splitter.Get());
    m_commandSplitter = splitter.Get();
    m_navigationBars = bars.Get();
}

void QORSpatialView::UpdateCommandBar() {
    SpatialView::UpdateCommandBar();
    SplitView* splitter = m_commandSplitter;
    if (!splitter || !m_commandBar || !m_navigationBars) return;
    const Navigator* navigator = GetNavigator();
    // The zoom commands move the camera, so their bar gives way while the navigator keeps its
    // camera fixed.
    const bool fixed = navigator && navigator->GetFixedCamera();
    View* first = fixed ? nullptr : m_commandBar.Get();
    // When the cells already hold the wanted views, repeated calls cost neither a layout nor a
    // redraw.
    if (splitter->GetViewA() == first && splitter->GetViewB() == m_navigationBars) return;
    // The navigation bars keep their cell: only the command bar's cell empties or fills.
    ObjectPointer<View> bars = m_navigationBars;
    if (View* old = splitter->GetViewA()) splitter->RemoveChild(old, false);
    splitter->RemoveChild(bars.Get(), false);
    splitter->AddChildren(first, bars.Get());
    splitter->LayoutChildren();
    splitter->RequestDisplay();
}

void QORSpatialView::OnControlCommand(View* control, int32_t kind, int32_t commandId) {
    NoteChange();
    if (control && control == m_commandBar.Get()) {
        // The item selected in the bar decides the command; the id passed in serves only when no
        // item with a positive id is selected.
        const int32_t command = m_commandBar->GetSelectedItem(true);
        if (RenderWindow* window = GetWindow())
            window->PostCommand(command > 0 ? command : commandId);
        return;
    }
    // The base class may switch navigators while it handles the command. Comparing the pointer
    // before and after detects this, and only a real switch moves the user node and fires the
    // warp.
    const Navigator* before = GetNavigator();
    SpatialView::OnControlCommand(control, kind, commandId);
    Navigator* after = GetNavigator();
    if (after == before) return;
    MoveUserToCamera(after ? after->GetCamera() : nullptr);
    FireWarp();
    // Without a scene no frame follows to lay the view out for the new navigator's bars: the
    // view is placed again in its own rectangle, which also tells the overlays its size.
    const QORViewerWindow* window = GetViewerWindow();
    // A copy of m_rect is passed, so the argument stays intact if Fit assigns the member while it
    // works.
    if (window && window->IsFirstDisplayDone() && IsSceneEmpty(false)) Fit(Rectangle(m_rect));
}

QORSpatialView::~QORSpatialView() = default;

std::unique_ptr<StringTree> QORSpatialView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(SpatialView::SaveStrings(nullptr));
    return tree;
}

// Null when the view sits in another kind of window, so callers have to test the result; the type
// check is what makes the cast valid.
QORViewerWindow* QORSpatialView::GetViewerWindow() const {
    RenderWindow* window = GetWindow();
    return window && window->IsDerived(QORViewerWindow::TYPE)
               ? static_cast<QORViewerWindow*>(window)
               : nullptr;
}

Spatial* QORSpatialView::GetUserNode() const {
    const QORViewerWindow* window = GetViewerWindow();
    Object* user = window ? window->GetUser() : nullptr;
    // The window keeps its user as a plain Object, and anything that is not a Spatial counts as no
    // user node.
    return user && user->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(user) : nullptr;
}

bool QORSpatialView::OnInitialize() {
    if (!SpatialView::OnInitialize()) return false;
    QORViewerWindow* window = GetViewerWindow();
    VirtualMachine* machine = window ? window->GetScriptMachine() : nullptr;
    // A script machine is required, not optional: scripts reach this view through the global
    // "view" that is set below.
    if (!machine) return false;
    if (!RegisterClass(machine)) {
        System::Log("VirtualMachine cannot instantiate QOR.%s class!\n", "QORSpatialView");
        return false;
    }
    if (!PushToLua(machine, false)) return false;
    // Takes the value that PushToLua left on the Lua stack and pops it, so the stack is balanced
    // again.
    lua_setglobal(machine->GetState(), "view");
    if (Renderer* renderer = GetRenderer()) {
        const Vector3f height = renderer->GetFontHeight(GetFont(CURRENT_STATE));
        // Ascender plus the depth of the (negative) descender.
        m_lineHeight = int32_t(std::lround(height.z - height.y));
    }
    const ColorRGBA font = UIStyle::GetColor(machine, "fontcolor");
    // A style without a font colour leaves the member at the value it had.
    if (!(font == UIStyle::MARKER_COLOR)) m_fontColor = font;

    if (!LoadHints()) {
        DisplayMessage("Cannot load the QOR 3D hints!");
        return false;
    }
    m_logo = UIStyle::GetIcon("QOR3DLogo", false);
    if (!m_logo) {
        DisplayMessage("Cannot load the QOR 3D logo!");
        return false;
    }
    // The cursor image is optional, unlike the hints and the logo. A missing file or empty bounds
    // leave no icon, position -1 and size 0, and the initialization goes on.
    m_cursor = System::GetPath("cursor.tga") ? new Icon("cursor.tga", false, false) : nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (m_cursor) m_cursor->GetBounds(width, height);
    if (width > 0 && height > 0) {
        m_cursorX = m_cursorY = 0;
        m_cursorWidth = width;
        m_cursorHeight = height;
    } else {
        m_cursor = nullptr;
        m_cursorX = m_cursorY = -1;
        m_cursorWidth = m_cursorHeight = 0;
    }

    Object* root = window->GetRoot();
    if (root && root->IsDerived(Node::TYPE) && !IsSceneEmpty(false)) {
        // A scene that is already in the window is taken over here. The scene has to be set and
        // the update list flagged before the timer starts, because StartFrameTimer(true) resets
        // the clock and so runs a full update at time zero. With an empty scene the timer stays
        // off.
        SetScene(static_cast<Node*>(root), true);
        ProcessScene(static_cast<Node*>(root), false);
        m_refreshUpdateList = true;
        if (!StartFrameTimer(true)) return false;
    }
    return true;
}

bool QORSpatialView::LoadHints() {
    const char* located = System::GetPath(HINTS_FILE);
    if (!located) return false;
    const std::string path = located;
    SceneIO::SuspendProgress(false);
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> hints = SceneIO::ImportFromFile(path, camera, nullptr, false);
    // Resumed before the result is checked, so that a failed import does not leave the progress
    // display suspended.
    SceneIO::ResumeProgress();
    // The root has to be a camera node, because the overlay is drawn through its camera and
    // FitHintsCamera adjusts that camera's frustum.
    if (!hints || !hints->IsDerived(CameraNode::TYPE)) return false;
    hints->SetName("hints");
    // Measures how far the hints reach from the origin on either side. Vertices from x = -200 to
    // 150 give a half width of 200. Positions are taken as stored in the vertex buffers, without
    // the transforms of the nodes above them.
    m_hintsHalfWidth = m_hintsHalfHeight = 0.0f;
    SceneTraversal parts(hints.Get(), SceneTraversal::TO_GEOMETRIES);
    for (Geometry* geometry : parts.GetGeometries()) {
        const VertexBuffer* vertices = geometry->GetVertices();
        for (int i = 0; vertices && i < vertices->GetVertexQuantity(); ++i) {
            const Vector3f position = vertices->GetPosition(i);
            m_hintsHalfWidth = std::max(m_hintsHalfWidth, std::abs(position.x));
            m_hintsHalfHeight = std::max(m_hintsHalfHeight, std::abs(position.y));
        }
    }
    m_hints = new Overlay("hints", hints.Get(), nullptr);
    // The hints start out hidden; SetHintsShown switches them on and off.
    m_hints->SetEnabled(false);
    if (!AddOverlay(m_hints.Get())) return false;
    QORViewerWindow* window = GetViewerWindow();
    if (VirtualMachine* machine = window ? window->GetScriptMachine() : nullptr)
        StartScripts(machine, SceneTraversal(hints.Get(), SceneTraversal::TO_SCRIPTS));
    return true;
}

void QORSpatialView::FitHintsCamera() {
    CameraNode* root = m_hints ? m_hints->GetRoot() : nullptr;
    Camera* camera = root ? root->GetCamera() : nullptr;
    const Rectangle view = GetWindowRect();
    // Only a parallel projection can be matched to the pixel size, and an empty view would lead to
    // a division by zero.
    if (!camera || camera->Perspective || view.width <= 0 || view.height <= 0) return;
    constexpr float EDGE = 16.0f;  // pixels kept free around the hints
    const float width = float(view.width);
    const float height = float(view.height);
    // At scale 1 one unit of the hints covers one pixel; the scale only grows, so hints are shrunk
    // to fit but never enlarged. With a half width of 300 in a view 400 wide it is 2 * (300 + 16)
    // / 400 = 1.58, and the frustum reaches 0.5 * 400 * 1.58 = 316 to each side. The larger scale
    // of the two directions serves both, which keeps the proportions.
    float scale = 1.0f;
    if (m_hintsHalfWidth > 0.0f && 2.0f * (m_hintsHalfWidth + EDGE) > width)
        scale = std::max(scale, 2.0f * (m_hintsHalfWidth + EDGE) / width);
    if (m_hintsHalfHeight > 0.0f && 2.0f * (m_hintsHalfHeight + EDGE) > height)
        scale = std::max(scale, 2.0f * (m_hintsHalfHeight + EDGE) / height);
    float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
    camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    const float halfWidth = 0.5f * width * scale;
    const float halfHeight = 0.5f * height * scale;
    // The camera is touched only when its extents differ, and its depth range is handed back
    // unchanged.
    if (rMax != halfWidth || uMax != halfHeight || rMin != -halfWidth || uMin != -halfHeight)
        camera->SetFrustumExtents(-halfWidth, halfWidth, -halfHeight, halfHeight, dMin, dMax, true);
}

void QORSpatialView::SetHintsShown(bool shown) {
    if (m_hints) m_hints->SetEnabled(shown);
}

bool QORSpatialView::OnTerminate() {
    // The timer and a running movie export stop first, so that no tick works on a view that is
    // being taken down.
    StopFrameTimer();
    StopMovieExport(false);
    QORViewerWindow* window = GetViewerWindow();
    VirtualMachine* machine = window ? window->GetScriptMachine() : nullptr;
    if (VirtualMachine::IsValid(machine)) {
        // Quit handlers run while the global "view" is still set, so they can use it; only
        // afterwards is the global cleared.
        SendQuitEvents(machine);
        lua_State* state = machine->GetState();
        lua_pushnil(state);
        lua_setglobal(state, "view");
    }
    m_hints = nullptr;
    m_logo = nullptr;
    m_cursor = nullptr;
    return SpatialView::OnTerminate();
}

// ---- Frame timer -----------------------------------------------------------------------------

bool QORSpatialView::StartFrameTimer(bool resetClock) {
    RenderWindow* window = GetWindow();
    // On failure m_timerRunning keeps its old value; callers that need it to follow assign the
    // result themselves.
    if (!window || !TimerService::StartTimer(window, m_frameInterval)) return false;
    // A reset puts the scene back to time zero and calls the scripts' Reset handlers. Without it
    // the clock goes on from where it stood, as after a change of interval.
    if (resetClock) ResetClock();
    m_timerRunning = true;
    NoteChange();
    return true;
}

// StopFrameTimer leaves m_timerRunning alone when there was no timer to stop, so the flag is
// cleared here in any case. Clearing m_startPending keeps the next Draw from starting the timer
// again.
void QORSpatialView::HaltFrames() {
    StopFrameTimer();
    m_timerRunning = false;
    m_startPending = false;
}

void QORSpatialView::SetGridsShown(bool shown) {
    m_gridsShown = shown;
    SetShowGrids(shown);
}

bool QORSpatialView::StopFrameTimer() {
    RenderWindow* window = GetWindow();
    if (!window || !TimerService::StopTimer(window)) return false;
    m_timerRunning = false;
    return true;
}

void QORSpatialView::SetFrameInterval(float milliseconds) {
    if (milliseconds < 1.0f || milliseconds == m_frameInterval) return;
    m_frameInterval = milliseconds;
    // A running timer is restarted to take the new interval. If none was running, the value just
    // waits for the next start.
    if (StopFrameTimer()) m_timerRunning = StartFrameTimer(false);
}

void QORSpatialView::OnTimer(double elapsedMilliseconds) {
    RenderWindow* window = GetWindow();
    // While the window is hidden the tick's time is dropped, so the scene clock stands still.
    if (!window || window->IsHidden()) return;
    // During an export each tick advances by the same fixed step, however long the last frame took
    // to write. Otherwise the elapsed real time counts.
    m_pendingAdvance = m_exporting ? m_exportFrameInterval : m_pendingAdvance + elapsedMilliseconds;
    m_frameAdvanced = true;
    // Read before the scene time changes, because Draw hands both times to the frame rate display.
    m_previousSceneSeconds = GetSceneTime();
    m_lastTickTime = TimerService::GetTimeMilliseconds();
    m_sceneClock += m_pendingAdvance;
    m_pendingAdvance = 0.0;
    // The clock runs in milliseconds and the scene in seconds: 1500 becomes 1.5.
    m_sceneSeconds = m_sceneClock * 0.001;
    // While this is set, RequestDisplay does not note a change. Otherwise the update's own display
    // requests would make every following tick due, even in a still scene.
    m_inTick = true;
    SetSceneTime(m_sceneSeconds, true, false);
    SyncUserCamera(m_sceneSeconds);
    // IsFrameDue clears what it has seen, so it is asked once per tick and the answer is kept for
    // Draw.
    m_tickFramePending = IsFrameDue();
    if (m_tickFramePending) {
        RequestRender(true);
    } else {
        ++m_stillTicks;
        // No drawing follows this tick, so it is released here.
        TimerService::ReleaseTick(window);
    }
    m_inTick = false;
}

void QORSpatialView::RequestDisplay() {
    if (!m_inTick) NoteChange();
    SpatialView::RequestDisplay();
}

// True for an active controller or a script handler for the update event. Children are not looked
// at; MovesBelow does that.
bool QORSpatialView::MovesByItself(const Spatial* spatial) {
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
        const Object* controller = spatial->GetController(i);
        if (controller && controller->IsDerived(Controller::TYPE) &&
            static_cast<const Controller*>(controller)->Active)
            return true;
    }
    return spatial->HasScriptEvent(Spatial::SE_UPDATE);
}

namespace {

bool MovesBelow(const Spatial* spatial) {
    if (!spatial) return false;
    if (QORSpatialView::MovesByItself(spatial)) return true;
    if (!spatial->IsDerived(Node::TYPE)) return false;
    const Node* node = static_cast<const Node*>(spatial);
    for (int i = 0; i < node->GetQuantity(); ++i)
        if (MovesBelow(node->GetChild(i))) return true;
    return false;
}

}  // namespace

bool QORSpatialView::IsFrameDue() {
    // Gathers the reasons for continuous frames: scene motion, exports, a camera transition,
    // sliding help, movies, a pending thumbnail and moving overlays.
    bool moving = m_sceneMoving || m_exporting || m_frameExportPending || IsTransitionActive() ||
                  IsHelpSliding();
    if (const MovieIO* movies = MediaManager::GetMovieIO())
        moving = moving || movies->GetMovieCount() > 0;
    // The thumbnail of a new scene waits for its ninth frame.
    if (const QORViewerWindow* window = GetViewerWindow())
        moving = moving || window->GetPendingThumbnail() != 0;
    for (int i = 0; i < GetOverlayQuantity() && !moving; ++i) {
        const Overlay* overlay = GetOverlayAt(i);
        moving = overlay->IsEnabled() && MovesBelow(overlay->GetRoot());
    }
    // A script call since the last look may have changed anything, so a different serial alone
    // makes a frame due.
    const uint64_t calls = GetScriptCallSerial();
    // m_wasMoving grants one more frame after motion ends, so the final state gets drawn: with
    // movement at tick 5 and none from tick 6 on, ticks 5 and 6 are due and tick 7 is not.
    const bool due = moving || m_wasMoving || m_changeNoted || calls != m_scriptCallsSeen;
    m_wasMoving = moving;
    m_changeNoted = false;
    m_scriptCallsSeen = calls;
    return due;
}

// ---- Scene time ------------------------------------------------------------------------------

bool QORSpatialView::IsAnimated(Spatial* spatial) const {
    const Spatial* user = GetUserNode();
    if (user && spatial->IsDescendantOf(user)) return true;
    // Billboards turn with the camera and so count as animated. IsExactly leaves out derived
    // types, which must qualify by one of the other tests.
    if (spatial->IsExactly(BillboardNode::TYPE)) return true;
    return MovesByItself(spatial);
}

// Flags the whole subtree, since children move along with their parent, and every parent up to the
// root, so that an update coming down from there reaches the spatial.
void QORSpatialView::MarkForUpdate(Spatial* spatial) {
    spatial->UpdateEnabled = true;
    if (spatial->IsDerived(Node::TYPE)) {
        const Node* node = static_cast<const Node*>(spatial);
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (Spatial* child = node->GetChild(i)) MarkForUpdate(child);
    }
    for (Spatial* parent = spatial->GetParent(); parent; parent = parent->GetParent())
        parent->UpdateEnabled = true;
}

size_t QORSpatialView::RefreshUpdateList() {
    if (!m_refreshUpdateList) return m_updateList.size();
    m_refreshUpdateList = false;
    m_updateList.clear();
    // The list holds plain pointers that keep nothing alive. Code that changes the tree must set
    // m_refreshUpdateList before the next update.
    AppendBelow(GetScene(), m_updateList);
    if (!m_updateList.empty()) {
        m_boundObjects.clear();
        m_enteredBounds.clear();
        for (Spatial* spatial : m_updateList)
            if (spatial->IsDerived(Bound::TYPE)) m_boundObjects.emplace_back(spatial);
    }
    // Added after the bounds were collected, so a Bound below the user node is not among the
    // tracked ones.
    AppendBelow(GetUserNode(), m_updateList);
    if (m_updateList.empty()) {
        // Nothing below either root yet: try again at the next update.
        m_boundObjects.clear();
        m_enteredBounds.clear();
        m_refreshUpdateList = true;
        return 0;
    }
    const auto deeper = [](const Spatial* a, const Spatial* b) { return Depth(a) > Depth(b); };
    // Deepest spatials come first, so children stand before their parents; the stable sort keeps
    // the traversal order within one depth.
    std::stable_sort(m_updateList.begin(), m_updateList.end(), deeper);
    std::stable_sort(m_boundObjects.begin(), m_boundObjects.end(),
                     [&](const ObjectPointer<Spatial>& a, const ObjectPointer<Spatial>& b) {
                         return deeper(a.Get(), b.Get());
                     });
    return m_updateList.size();
}

double QORSpatialView::SetSceneTime(double time, bool update, bool force) {
    if (update) {
        RefreshUpdateList();
        // Time zero flags every spatial in the list, which gives a full update after a reset. At
        // other times all start unflagged and the loops below pick the ones to update.
        for (Spatial* spatial : m_updateList) spatial->UpdateEnabled = time == 0.0;
        m_sceneMoving = false;
        for (Spatial* spatial : m_updateList) {
            if (!IsAnimated(spatial)) continue;
            MarkForUpdate(spatial);
            // Billboards and the user node's followers change with the camera only, which
            // input moves.
            if (!m_sceneMoving && MovesByItself(spatial)) m_sceneMoving = true;
        }
        for (Spatial* spatial : m_updateList) {
            const Spatial* target = spatial->GetTarget();
            // A spatial with a target must follow when the target is updated, even if it does not
            // move by itself. This needs its own loop after the one above, which decides what is
            // flagged.
            if (!spatial->UpdateEnabled && target && target->UpdateEnabled) MarkForUpdate(spatial);
        }
        Sound::UpdateAll();
        if (MovieIO* movies = MediaManager::GetMovieIO()) movies->UpdateMovies();
    }
    if (m_animationRate == 1.0) {
        const double previous = SpatialView::SetSceneTime(time, update, force);
        m_reportedTime = time;
        return previous;
    }
    // Read through this class, because the base call would return the previous time in scaled
    // seconds.
    const double previous = GetSceneTime();
    // The scene runs on scaled time while callers see the unscaled one: at rate 2 and time 3 the
    // base class gets 6, and GetSceneTime still returns 3.
    SpatialView::SetSceneTime(time * m_animationRate, update, force);
    m_reportedTime = time;
    return previous;
}

double QORSpatialView::GetSceneTime() const {
    return m_animationRate == 1.0 ? SpatialView::GetSceneTime() : m_reportedTime;
}

void QORSpatialView::ResetClock() {
    m_frameCounter = 0;
    m_pendingAdvance = 0.0;
    m_sceneClock = 0.0;
    m_sceneSeconds = 0.0;
    m_lastTickTime = TimerService::GetTimeMilliseconds();
    m_frameRateValue = 0.0;
    m_frameRateSum = 0.0;
    if (GetEventMachine()) {
        // Loops over a copy, because a Reset handler may start or stop scripts and so change
        // m_startedScripts.
        const std::deque<ObjectPointer<Script>> started = m_startedScripts;
        for (const ObjectPointer<Script>& script : started) {
            Object* owner = script->GetOwner();
            if (!owner || !owner->IsDerived(Spatial::TYPE)) continue;
            // Holds the owner for the length of the call, in case its handler removes it from the
            // scene.
            ObjectPointer<Spatial> keep(static_cast<Spatial*>(owner));
            CallHandler(keep.Get(), "Reset", false, nullptr,
                        [](const std::string& holder, const char* error) {
                            VirtualMachine::Print("%s:Reset(): %s", holder.c_str(), error);
                        });
        }
    }
    // Comes after the handlers, so what they reset is already part of the update at time zero.
    SetSceneTime(0.0, true, false);
    SyncUserCamera(0.0);
}

void QORSpatialView::PlaceUserCamera(const Camera* source, double time) {
    Spatial* user = GetUserNode();
    if (!source || !user || !user->IsDerived(CameraNode::TYPE)) return;
    auto* node = static_cast<CameraNode*>(user);
    Camera* camera = node->GetCamera();
    if (!camera) return;
    // Only location and axes are copied, so the user's camera keeps its own frustum. SetCamera
    // then hands the placed camera back to the node along with the time.
    camera->SetLocation(source->GetLocation(), false);
    camera->SetAxes(source->GetDVector(), source->GetUVector(), source->GetRVector(), false);
    node->SetCamera(camera, time);
}

void QORSpatialView::SyncUserCamera(double seconds) {
    Spatial* user = GetUserNode();
    if (!user) return;
    const Navigator* navigator = GetNavigator();
    PlaceUserCamera(navigator ? navigator->GetCamera() : nullptr, seconds);
    // Tracking uses the world position, so it comes after the camera has been placed. It also runs
    // without a navigator, with the node where it stands.
    TrackBounds(Vector3f(user->World.GetTranslate()));
}

void QORSpatialView::MoveUserToCamera(Camera* camera) {
    Spatial* user = GetUserNode();
    if (!user) return;
    // The jump is no step of the user node's own: its scripts sit it out. A switch that the
    // user turned off stays off.
    const bool userScripts = m_userScripts;
    SetUserScriptsEnabled(false);
    // -DBL_MAX lies before every time that a tick passes, which sets the jump apart from a normal
    // step.
    PlaceUserCamera(camera, -DBL_MAX);
    SetUserScriptsEnabled(userScripts);
    // Tracked with the scripts back: a bound entered by the jump tells the user node's
    // handlers, as a step would.
    TrackBounds(Vector3f(user->World.GetTranslate()));
}

bool QORSpatialView::IsSceneEmpty(bool ignoreScene) const {
    // With ignoreScene only the children of the user node decide.
    if (!ignoreScene && HoldsChild(GetScene())) return false;
    return !HoldsChild(GetUserNode());
}

// ---- Drawing ---------------------------------------------------------------------------------

void QORSpatialView::Draw(const Rectangle& clip) {
    // A paint may draw the view once per dirty rectangle: every drawing up to the next tick
    // belongs to the frame that the last tick asked for, when it asked for one.
    if (!m_tickFramePending) NoteChange();
    m_statusClip = clip;
    if (m_hints && m_hints->IsEnabled()) FitHintsCamera();
    // Leaves the scene out of a single frame and makes it visible again right after, so the next
    // drawing is normal.
    if (m_blankNextFrame) {
        SetSceneVisible(false);
        SpatialView::Draw(clip);
        SetSceneVisible(true);
        m_blankNextFrame = false;
    } else {
        SpatialView::Draw(clip);
    }
    const QORViewerWindow* window = GetViewerWindow();
    if (m_welcomeShown && window && window->IsMainWindow()) {
        // A total of zero means that no progress is being reported. It selects the welcome display
        // and also keeps the division below from having a zero divisor.
        if (m_progressTotal == 0.0)
            DrawWelcome();
        else
            DrawProgress(m_progressDone / m_progressTotal);
    }
    // A pending start waits until one drawing has finished. The welcome display is gone from the
    // next frame on, and the clock is not reset.
    if (m_startPending) {
        m_welcomeShown = false;
        m_startPending = false;
        m_timerRunning = StartFrameTimer(false);
    }
    if (m_timerRunning) {
        const bool gallery = window && window->IsGalleryShown();
        if (m_showTime && !gallery) DrawTime(m_sceneSeconds);
        // The frame counter also goes on while the rate is not displayed.
        if (m_showFrameRate && !gallery)
            DrawFrameRate(m_sceneSeconds, m_previousSceneSeconds);
        else
            ++m_frameCounter;
        // Set by each tick and cleared here, so a second drawing before the next tick can be told
        // from the first.
        m_frameAdvanced = false;
    }
    // What the drawing itself asked of the scripts changes nothing to draw again for.
    m_scriptCallsSeen = GetScriptCallSerial();
}

}  // namespace QOR
