// QORSpatialView's script events: picking under the pointer (below the user node and in the
// scene), the order in which the user node, the user-side objects, the scene objects and the
// navigation get each input event, the enter and exit tracking of Bound objects, and the
// "Warp", "Resize" and "Quit" events. A failing handler is logged in its event's format and
// counts as not handled; input always goes on.
#include <cfloat>
#include <cstring>

#include "graphics/AlphaState.h"
#include "graphics/GlobalState.h"
#include "math/script/Vector2Script.h"
#include "math/script/Vector3Script.h"
#include "navigation/Overlay.h"
#include "object/QualifiedName.h"
#include "renderer/Renderer.h"
#include "scene/Bound.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Picker.h"
#include "scripting/Script.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// First hit per object, back faces skipped, culled-always subtrees skipped.
constexpr uint32_t PICK_OPTIONS =
    Picker::PICK_FIRST_HIT | Picker::PICK_CULL_BACK | Picker::PICK_SKIP_CULLED;

// Gives "nil" for no object, so the error reports can name a target that was never set.
std::string NameOf(const Spatial* spatial) {
    return spatial ? spatial->GetQualifiedName(QN_LOG) : std::string("nil");
}

// Integer pixels become one float vector, so a handler gets the position as a single argument.
void PushPosition(lua_State* L, int32_t x, int32_t y) {
    ScriptValue<Vector2f>::PushToLua(L, Vector2f(float(x), float(y)));
}

void PushPoint(lua_State* L, const Vector3f& point) { ScriptValue<Vector3f>::PushToLua(L, point); }

// Pushes the object's box into the machine (nil when it cannot be made).
void PushSpatial(lua_State* L, VirtualMachine* machine, Spatial* spatial) {
    // Exactly one value is pushed on both paths. The argument counts returned by the push
    // callbacks rely on that; a missing nil would shift the later arguments.
    if (!spatial || spatial->PushToLua(machine, false) == 0) lua_pushnil(L);
}

// Stands in for the hit point where no pick was made: events sent straight to the user node, and
// "MouseOut".
const Vector3f ZERO_POINT(0.0f, 0.0f, 0.0f);
// ClickSide treats this state as a press, just like MOUSE_DOWN.
constexpr int32_t MOUSE_DOUBLECLICK = 2;

}  // namespace

// Null unless there is a viewer window whose script machine is valid and has a Lua state. It is
// asked anew for each call, so no machine pointer is kept between events.
VirtualMachine* QORSpatialView::GetEventMachine() const {
    const QORViewerWindow* window = GetViewerWindow();
    VirtualMachine* machine = window ? window->GetScriptMachine() : nullptr;
    return VirtualMachine::IsValid(machine) && machine->GetState() ? machine : nullptr;
}

// Finds the handler, calls it with the holder's box plus whatever push adds, and sorts the result
// into four outcomes. HANDLER_NONE means that nothing was called, HANDLER_UNHANDLED that a handler
// ran without returning true; FireBoundEvent, FireWarp and FireResize depend on that difference.
// push must return the exact number of values it pushed.
QORSpatialView::HandlerOutcome QORSpatialView::CallHandler(
    Spatial* object, const char* event, bool searchParents,
    const std::function<int(lua_State*)>& push,
    const std::function<void(const std::string&, const char*)>& report) {
    VirtualMachine* machine = GetEventMachine();
    if (!machine || !object) return HANDLER_NONE;
    lua_State* L = machine->GetState();
    // The stack height on entry is restored on each path after this, so lookups, results and error
    // values do not pile up from event to event.
    const int top = lua_gettop(L);
    // The parent walk is done here (not by the object) so that the holder is known for the
    // error line; a handler is looked up only where the box lives in the view's machine.
    Spatial* holder = nullptr;
    int function = 0;
    // Climbs from the object towards the root until a holder is found. Without searchParents only
    // the object itself is tried. A parent with ScriptsEnabled off ends the climb, so handlers
    // above it are not reached either; the flag of the starting object is not tested here.
    for (Spatial* s = object; s;) {
        if (s->Binding().Machine == machine) function = s->FindScriptHandler(event, false);
        if (function) {
            holder = s;
            break;
        }
        Spatial* parent = searchParents ? s->GetParent() : nullptr;
        if (!parent || !parent->ScriptsEnabled) break;
        s = parent;
    }
    if (!function) {
        lua_settop(L, top);
        return HANDLER_NONE;
    }
    // Stack: function, holder's box; then the arguments.
    const int arguments = 1 + (push ? push(L) : 0);
    HandlerOutcome outcome = HANDLER_UNHANDLED;
    // lua_pcall removes the function and its arguments and leaves one value, the result or the
    // error. Only a real boolean true counts as handled: a handler returning 1 or "yes" ends as
    // HANDLER_UNHANDLED.
    if (lua_pcall(L, arguments, 1, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        // Must run before the stack is reset, because the error text belongs to the Lua value
        // still lying there.
        report(NameOf(holder), error ? error : "(error object is not a string)");
        outcome = HANDLER_FAILED;
    } else if (lua_isboolean(L, -1) && lua_toboolean(L, -1)) {
        outcome = HANDLER_HANDLED;
    }
    lua_settop(L, top);
    return outcome;
}

// ---- Handler calls ---------------------------------------------------------------------------

bool QORSpatialView::FirePointerHandler(const char* event, const char* label, Spatial* target,
                                        std::initializer_list<int32_t> values, int32_t x, int32_t y,
                                        const Vector3f& point) {
    // Shared by all mouse and key events. The handler receives the holder, the target, the
    // integers in values, the position and the point. For a click with button, state and modifiers
    // that makes 1 + 1 + 3 + 1 + 1 = 7 arguments, of which the callback counts 6. Holder and
    // target differ when a parent's handler answers for a child.
    VirtualMachine* machine = GetEventMachine();
    const std::string targetName = NameOf(target);
    return CallHandler(
               target, event, true,
               [&](lua_State* L) {
                   PushSpatial(L, machine, target);
                   for (const int32_t value : values) lua_pushinteger(L, value);
                   PushPosition(L, x, y);
                   PushPoint(L, point);
                   // Target, position and point are the fixed 3; the holder is added by
                   // CallHandler and must not be counted here.
                   return 3 + int(values.size());
               },
               [&](const std::string& holder, const char* error) {
                   VirtualMachine::Print("%s:%s(%s,...): %s", holder.c_str(), label,
                                         targetName.c_str(), error);
               }) == HANDLER_HANDLED;
}

// The event is looked up as "MouseClick" but logged as "Click", hence the separate label.
bool QORSpatialView::FireMouseClick(Spatial* target, int32_t button, int32_t state,
                                    int32_t modifiers, int32_t x, int32_t y,
                                    const Vector3f& point) {
    return FirePointerHandler("MouseClick", "Click", target, {button, state, modifiers}, x, y,
                              point);
}

// Serves "MouseMove", "MouseIn" and "MouseOut", whose integers are the held buttons and the
// modifiers.
bool QORSpatialView::FireMouseEvent(const char* event, Spatial* target, int32_t button,
                                    int32_t modifiers, int32_t x, int32_t y,
                                    const Vector3f& point) {
    return FirePointerHandler(event, event, target, {button, modifiers}, x, y, point);
}

bool QORSpatialView::FireMouseWheel(Spatial* target, int32_t direction, int32_t notches,
                                    int32_t modifiers, int32_t x, int32_t y,
                                    const Vector3f& point) {
    return FirePointerHandler("MouseWheel", "MouseWheel", target, {direction, notches, modifiers},
                              x, y, point);
}

// The key code is the only integer, so a key handler gets 5 arguments with the holder.
bool QORSpatialView::FireKeyHandler(const char* event, Spatial* target, int32_t key, int32_t x,
                                    int32_t y, const Vector3f& point) {
    return FirePointerHandler(event, event, target, {key}, x, y, point);
}

// Asks the bound and its parents first, then the user node and its parents. The box passed is that
// of the bound in both cases, so a handler on the user node can tell which bound it was.
void QORSpatialView::FireBoundEvent(const char* event, Spatial* bound, const Vector3f& position) {
    VirtualMachine* machine = GetEventMachine();
    const std::string boundName = NameOf(bound);
    const auto push = [&](lua_State* L) {
        PushSpatial(L, machine, bound);
        PushPoint(L, position);
        return 2;
    };
    const auto report = [&](const std::string& holder, const char* error) {
        VirtualMachine::Print("%s:%s(%s,...): %s", holder.c_str(), event, boundName.c_str(), error);
    };
    // Only a missing handler leads on to the user node. One that fails or returns false has still
    // had the event, and the user node is not asked as well.
    if (CallHandler(bound, event, true, push, report) == HANDLER_NONE)
        CallHandler(GetUserNode(), event, true, push, report);
}

// ---- Picking ---------------------------------------------------------------------------------

bool QORSpatialView::IsPickable(Spatial* spatial) {
    if (!spatial) return true;
    const GlobalState* state = spatial->GetGlobalState(GlobalState::ALPHA);
    if (!state || !state->IsDerived(AlphaState::TYPE)) return true;
    const auto* alpha = static_cast<const AlphaState*>(state);
    return !(alpha->BlendEnabled && alpha->SrcBlend == AlphaState::SBF_ZERO &&
             alpha->DstBlend == AlphaState::DBF_ONE_MINUS_SRC_ALPHA);
}

// Tests the point against the window's rectangle less its borders, as far as it lies on the
// renderer's surface. Right and bottom edges are exclusive: a content area at x = 104 with width
// 632 accepts 104 to 735 and refuses 736.
bool QORSpatialView::ContainsContentPoint(int32_t x, int32_t y) const {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    const Rectangle window = GetWindowRect();
    Rectangle content(window.x + left, window.y + top, window.width - left - right,
                      window.height - top - bottom);
    // Borders can use up a small window completely; then no point is inside.
    if (content.width < 1 || content.height < 1) return false;
    // What the window shows of the view.
    const Renderer* renderer = GetRenderer();
    if (renderer &&
        !content.Intersect(Rectangle(0, 0, renderer->GetWidth(), renderer->GetHeight())))
        return false;
    return x >= content.x && x < content.x + content.width && y >= content.y &&
           y < content.y + content.height;
}

// Casts a ray through the pixel and returns the closest hit below the user node or in the scene. x
// and y are also outputs, since a hidden cursor moves them to the centre. On an early failure the
// other outputs keep their old values, so callers must initialise whatever they read after a miss.
bool QORSpatialView::PickAt(int32_t& x, int32_t& y, PickRecord& record, Vector3f& origin,
                            Vector3f& direction, bool userSide) {
    Spatial* user = GetUserNode();
    if (userSide && !user) return false;
    Navigator* navigator = GetNavigator();
    if (!navigator || !GetScene() || !ContainsContentPoint(x, y)) return false;
    const Application* application = Application::Get();
    // With the cursor hidden the pick goes through the middle of the content area, whatever the
    // pointer's position: with no borders, a 640 by 480 window at 0, 0 gives 320, 240. The
    // containment test above still used the real pointer.
    if (application && !application->IsCursorShown()) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        GetBorders(left, top, right, bottom);
        const Rectangle window = GetWindowRect();
        const int32_t width = window.width - left - right, height = window.height - top - bottom;
        x = window.x + left + width / 2;
        y = window.y + top + height / 2;
    }
    Spatial* root = userSide ? user : GetScene();
    Camera* camera = nullptr;
    // User-side objects are picked through the user node's own camera if it is a camera node that
    // has one; otherwise the navigator's camera serves both sides.
    if (userSide && user->IsDerived(CameraNode::TYPE))
        camera = static_cast<CameraNode*>(user)->GetCamera();
    if (!camera) camera = navigator->GetCamera();
    Renderer* renderer = GetRenderer();
    if (!camera || !renderer) return false;
    float far = 0.0f;
    Vector3f rayOrigin, rayDirection;
    if (!camera->GetPickRay(x, y, renderer->GetWidth(), renderer->GetHeight(), rayOrigin,
                            rayDirection, false, &far))
        return false;
    m_picker->SetCamera(camera);
    // The ray is limited to the range from 0 to far, as given by the camera for this pixel.
    m_picker->Execute(root, rayOrigin, rayDirection, 0.0f, far, PICK_OPTIONS);
    // Stored before the hit test because ClickSide needs the ray's origin for a release that hits
    // nothing.
    origin = rayOrigin;
    direction = rayDirection;
    if (m_picker->Records.empty()) return false;
    record = m_picker->GetClosestNonnegative();
    return record.Intersected.Get() != nullptr;
}

// ---- Input -----------------------------------------------------------------------------------

void QORSpatialView::ClearSideTargets(bool userSide) {
    if (userSide) {
        m_userPress = m_userHandled = m_userHover = nullptr;
    } else {
        m_scenePress = m_sceneHandled = m_sceneHover = nullptr;
    }
}

// Press and release are paired per side. press is the object last pressed, taken the same object
// if its handler returned true. For example, a press handled by A and released over B sends the
// release to A, while the point comes from the current pick and so lies on B.
bool QORSpatialView::ClickSide(bool userSide, int32_t button, int32_t state, int32_t x, int32_t y,
                               int32_t modifiers) {
    // References to the members, so the assignments below change the state of the chosen side.
    ObjectPointer<Spatial>& press = userSide ? m_userPress : m_scenePress;
    ObjectPointer<Spatial>& taken = userSide ? m_userHandled : m_sceneHandled;
    PickRecord record;
    Vector3f origin(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
    int32_t px = x, py = y;
    const bool hit = PickAt(px, py, record, origin, direction, userSide);
    // A release over nothing reaches the pressed object at the ray's origin (t = 0).
    const Vector3f point = hit ? origin + direction * record.T : origin;
    bool handled = false;
    if ((state == MOUSE_DOWN || state == MOUSE_DOUBLECLICK) && hit) {
        press = record.Intersected;
        handled = FireMouseClick(press.Get(), button, state, modifiers, px, py, point);
        // Remembering only a handled press gives that object first claim on the release.
        taken = handled ? press : nullptr;
        return handled;
    }
    // Reached by a press over nothing and by states other than press and release; both forget the
    // old object, so that a following release cannot go to it.
    if (state != MOUSE_UP) press = nullptr;
    ObjectPointer<Spatial> receiver;
    // Order of claim for a release: the object that handled the press, the object pressed, then
    // whatever is under the pointer now. The last is null after a miss, and then nobody is called.
    if (state == MOUSE_UP) receiver = taken ? taken : press ? press : record.Intersected;
    if (receiver) {
        handled = FireMouseClick(receiver.Get(), button, state, modifiers, px, py, point);
        if (!hit) press = nullptr;
    } else {
        press = nullptr;
    }
    // One release ends the claim, handled or not.
    taken = nullptr;
    return handled;
}

// With a scene, a release is accepted even if its press was not tracked; ClickSide can then give
// it to the object under the pointer.
bool QORSpatialView::AcceptsUntrackedRelease() const {
    return SpatialView::AcceptsUntrackedRelease() || GetScene() != nullptr;
}

// Navigation goes first and ends the click only if it both returns true and marks the event as
// handled. After that the first script returning true stops the chain. The return value is
// navigation's alone: a script's answer does not reach the caller.
bool QORSpatialView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                                  int32_t modifiers) {
    NoteChange();
    // The software cursor is red from a press until the release turns it white again; DrawScene
    // draws it with this tint.
    if (m_showCursor && m_cursor)
        m_cursorTint = state == MOUSE_UP ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)
                                         : ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    const bool navigation = SpatialView::OnMouseClick(button, state, x, y, modifiers);
    if (navigation && WasLastEventHandled()) return true;
    // The user node is called without a pick, so it gets the raw pointer position and the zero
    // point. If it handles the click, neither side's press memory is touched.
    bool handled = FireMouseClick(GetUserNode(), button, state, modifiers, x, y, ZERO_POINT);
    if (m_userScripts && !handled) handled = ClickSide(true, button, state, x, y, modifiers);
    if (m_sceneScripts && !handled) ClickSide(false, button, state, x, y, modifiers);
    return navigation;
}

// Turns pointer positions into enter, move and leave events by comparing the pick with the last
// hovered object. Going from A to B sends "MouseOut" to A and then "MouseIn" to B; "MouseMove"
// follows only when a later motion finds B again.
bool QORSpatialView::MotionSide(bool userSide, int32_t buttons, int32_t x, int32_t y,
                                int32_t modifiers) {
    ObjectPointer<Spatial>& hover = userSide ? m_userHover : m_sceneHover;
    PickRecord record;
    Vector3f origin, direction;
    int32_t px = x, py = y;
    // Nothing hit: the hovered object is left once and then forgotten, so further motion over
    // nothing stays silent.
    if (!PickAt(px, py, record, origin, direction, userSide)) {
        bool handled = false;
        if (hover)
            handled =
                FireMouseEvent("MouseOut", hover.Get(), buttons, modifiers, px, py, ZERO_POINT);
        hover = nullptr;
        return handled;
    }
    const Vector3f point = origin + direction * record.T;
    if (record.Intersected == hover)
        return FireMouseEvent("MouseMove", hover.Get(), buttons, modifiers, px, py, point);
    bool handled = false;
    if (hover)
        handled = FireMouseEvent("MouseOut", hover.Get(), buttons, modifiers, px, py, ZERO_POINT);
    // Set between the two calls, so B is already the hovered object while its "MouseIn" handler
    // runs.
    hover = record.Intersected;
    // Either handler can take the motion: a true from "MouseOut" is not lost when "MouseIn"
    // returns false.
    if (FireMouseEvent("MouseIn", hover.Get(), buttons, modifiers, px, py, point)) handled = true;
    return handled;
}

bool QORSpatialView::OnMouseMotion(int32_t buttons, int32_t x, int32_t y, int32_t modifiers) {
    // A bare move shows only through what it makes others do (a hover, a script).
    if (buttons || m_showCursor) NoteChange();
    if (m_showCursor && m_cursor) {
        m_cursorX = x;
        m_cursorY = y;
        if (!buttons) m_cursorTint = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Same order as for clicks. When the user side takes the motion, the scene side is not run and
    // its hovered object stays as it was.
    const bool navigation = SpatialView::OnMouseMotion(buttons, x, y, modifiers);
    if (navigation && WasLastEventHandled()) return true;
    bool handled = FireMouseEvent("MouseMove", GetUserNode(), buttons, modifiers, x, y, ZERO_POINT);
    if (m_userScripts && !handled) handled = MotionSide(true, buttons, x, y, modifiers);
    if (m_sceneScripts && !handled) MotionSide(false, buttons, x, y, modifiers);
    return navigation;
}

// Here scripts come before navigation, unlike clicks and motion. The user node is not called
// directly; it gets the wheel only through the parent search from a picked object below it.
bool QORSpatialView::OnMouseWheel(int32_t direction, int32_t notches, int32_t x, int32_t y,
                                  int32_t modifiers) {
    NoteChange();
    bool handled = false;
    PickRecord record;
    Vector3f origin, ray;
    int32_t px = x, py = y;
    // The user side takes the wheel whatever the user scripts switch says.
    if (GetUserNode() && PickAt(px, py, record, origin, ray, true))
        handled = FireMouseWheel(record.Intersected.Get(), direction, notches, modifiers, px, py,
                                 origin + ray * record.T);
    // The first pick may have moved px and py to the centre, so the scene pick starts again from
    // the real pointer.
    px = x, py = y;
    if (m_sceneScripts && !handled && PickAt(px, py, record, origin, ray, false))
        handled = FireMouseWheel(record.Intersected.Get(), direction, notches, modifiers, px, py,
                                 origin + ray * record.T);
    if (handled) return true;
    return SpatialView::OnMouseWheel(direction, notches, x, y, modifiers);
}

// Offers the key to the user node, the picked user-side object and the picked scene object,
// stopping at the first that returns true. Picks are made only when needed, so a key taken by the
// user node costs none.
bool QORSpatialView::FireKeyEvent(const char* eventName, int32_t key, int32_t x, int32_t y) {
    if (!eventName) return false;
    if (FireKeyHandler(eventName, GetUserNode(), key, x, y, ZERO_POINT)) return true;
    PickRecord record;
    Vector3f origin, ray;
    int32_t px = x, py = y;
    if (m_userScripts && PickAt(px, py, record, origin, ray, true) &&
        FireKeyHandler(eventName, record.Intersected.Get(), key, px, py, origin + ray * record.T))
        return true;
    px = x, py = y;
    return m_sceneScripts && PickAt(px, py, record, origin, ray, false) &&
           FireKeyHandler(eventName, record.Intersected.Get(), key, px, py,
                          origin + ray * record.T);
}

// Scripts can keep a key release from the navigation by returning true.
bool QORSpatialView::OnKeyUp(int32_t key, int32_t x, int32_t y) {
    NoteChange();
    if (FireKeyEvent("KeyUp", key, x, y)) return true;
    return SpatialView::OnKeyUp(key, x, y);
}

// ---- Bounds, warp, resize, quit ----------------------------------------------------------------

void QORSpatialView::TrackBounds(const Vector3f& position) {
    // A bitwise comparison, so a position holding NaN also equals itself and is not tracked again
    // on each call. Bounds are tested only when the position changes.
    if (std::memcmp(&position, &m_lastTracked, sizeof position) == 0) return;
    // Checked before the position is stored; otherwise a position seen without a machine would be
    // skipped once a machine is there.
    if (!GetEventMachine()) return;
    m_lastTracked = position;
    // A set, so an object listed twice gets one event. It is ordered by address, which also fixes
    // the order of events when several bounds are entered at once.
    std::set<Spatial*> inside;
    for (const ObjectPointer<Spatial>& object : m_boundObjects)
        if (object->IsDerived(Bound::TYPE) &&
            static_cast<const Bound*>(object.Get())->HasWorldPoint(position))
            inside.insert(object.Get());
    // Copies: a handler may change the scene (and so the lists) under the walk.
    const std::vector<Spatial*> entering(inside.begin(), inside.end());
    // All entries come before all exits. Moving from inside A and B to inside B and C fires
    // "EnterBound" for C, then "ExitBound" for A, and nothing for B.
    for (Spatial* object : entering) {
        if (m_enteredBounds.count(object)) continue;
        // Marked before the call, so tracking started again by the handler does not report the
        // same entry twice.
        m_enteredBounds.insert(object);
        // Holds a reference for the length of the call, in case the handler drops the last other
        // one.
        ObjectPointer<Spatial> keep(object);
        FireBoundEvent("EnterBound", object, position);
    }
    std::vector<Spatial*> leaving;
    for (Spatial* object : m_enteredBounds)
        if (!inside.count(object)) leaving.push_back(object);
    for (Spatial* object : leaving) {
        ObjectPointer<Spatial> keep(object);
        FireBoundEvent("ExitBound", object, position);
    }
    // Objects are taken out only after all exit handlers have run; until then they still count as
    // entered.
    for (Spatial* object : leaving) m_enteredBounds.erase(object);
}

// Passes the navigator's camera, or nil, to the user node or its parents. True means that a
// handler ran without error, whatever it returned; a missing or failing one gives false.
bool QORSpatialView::FireWarp() {
    Spatial* user = GetUserNode();
    VirtualMachine* machine = GetEventMachine();
    Navigator* navigator = GetNavigator();
    Camera* camera = navigator ? navigator->GetCamera() : nullptr;
    const std::string userName = NameOf(user);
    const HandlerOutcome outcome = CallHandler(
        user, "Warp", true,
        [&](lua_State* L) {
            if (!camera || camera->PushToLua(machine, false) == 0) lua_pushnil(L);
            return 1;
        },
        [&](const std::string& holder, const char* error) {
            VirtualMachine::Print("%s:Warp(%s,...): %s", holder.c_str(), userName.c_str(), error);
        });
    return outcome == HANDLER_UNHANDLED || outcome == HANDLER_HANDLED;
}

// Tells each overlay's root the new size. The first overlay without a working handler ends the
// walk with false, and those after it are not told. No overlays at all gives true.
bool QORSpatialView::FireResize(int32_t width, int32_t height) {
    std::vector<ObjectPointer<Overlay>> overlays;
    // Counted references are collected first, so a handler that changes the overlays does not
    // disturb the walk.
    for (int i = 0; i < GetOverlayQuantity(); ++i) overlays.emplace_back(GetOverlayAt(i));
    // The hints are told only when the view has no other overlay.
    if (overlays.empty() && m_hints) overlays.emplace_back(m_hints);
    for (const ObjectPointer<Overlay>& overlay : overlays) {
        Spatial* node = overlay->GetRoot();
        const std::string nodeName = NameOf(node);
        const HandlerOutcome outcome = CallHandler(
            node, "Resize", true,
            [&](lua_State* L) {
                lua_pushinteger(L, width);
                lua_pushinteger(L, height);
                return 2;
            },
            [&](const std::string&, const char* error) {
                VirtualMachine::Print("%s:Resize(...): %s", nodeName.c_str(), error);
            });
        if (outcome == HANDLER_NONE || outcome == HANDLER_FAILED) return false;
    }
    return true;
}

void QORSpatialView::Fit(const Rectangle& parentRect) {
    NoteChange();
    SpatialView::Fit(parentRect);
    // Comes after the base call and passes the view's own size from m_rect, not that of the
    // parent. The result is not needed: resizing goes on without handlers.
    FireResize(m_rect.width, m_rect.height);
}

// Handlers run only if the given machine is the one the view uses now, but the list of started
// scripts is emptied in either case.
void QORSpatialView::SendQuitEvents(VirtualMachine* machine) {
    if (VirtualMachine::IsValid(machine) && machine == GetEventMachine()) {
        // Last started first; a handler may start or stop scripts meanwhile.
        const std::deque<ObjectPointer<Script>> started = m_startedScripts;
        for (auto it = started.rbegin(); it != started.rend(); ++it) {
            Object* owner = (*it)->GetOwner();
            if (!owner || !owner->IsDerived(Spatial::TYPE)) continue;
            auto* spatial = static_cast<Spatial*>(owner);
            ObjectPointer<Spatial> keep(spatial);
            // No parent search and no extra arguments: "Quit" concerns the script's owner alone,
            // and its handler gets just the owner's box.
            CallHandler(spatial, "Quit", false, nullptr,
                        [](const std::string& holder, const char* error) {
                            VirtualMachine::Print("%s:Quit(): %s", holder.c_str(), error);
                        });
        }
    }
    m_startedScripts.clear();
}

}  // namespace QOR
