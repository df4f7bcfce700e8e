/*
 * Draws a horizontal scale that slides under a fixed central needle, and lets the user move it,
 * zoom it and drag coloured marks along it by mouse, wheel, keys and typed numbers. m_position
 * counts units of m_scale, so the value shown is their product, which NormalizeZoom preserves when
 * it changes the scale. Marks are stored under keys, which a linear mapping turns into values.
 * Draw records where the marks landed and OnMouseMotion looks them up there, so hovering follows
 * the last drawing. A drag changes only a mark's value; CommitDraggedMark then moves it to its new
 * key.
 */
#include "navigation/Compass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/KeyCodes.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/StyleFace.h"
#include "ui/TimerService.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(Compass, "QOR.Compass", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Compass)
QOR_REGISTER_FACTORY(Compass)

namespace {
constexpr int32_t MOUSE_WHEEL_FORWARD = 1;
constexpr int32_t MOUSE_WHEEL_BACKWARD = -1;
constexpr int32_t MOUSE_DOUBLECLICK = 2;

float RoundHalfAway(float v) { return std::round(v); }

// Sizes exist for kind 0, the height of the graduations, 4 and 5, the needle's width and height,
// and 6 and 7, those of a mark. Any other kind gives -1, which SetSize ignores.
int32_t MetricIndex(int32_t kind) { return kind == 0 || (kind >= 4 && kind <= 7) ? kind : -1; }

ColorRGBA SumWithAlpha(const ColorRGBA& a, const ColorRGBA& b) {
    return ColorRGBA(a.r + b.r, a.g + b.g, a.b + b.b, a.a);
}

}  // namespace

Compass::Compass(RenderWindow* window, const std::string& title, const Rectangle& rect,
                 const ColorRGBA& color, int32_t command)
    : Control(window, title, rect, color, command, true) {}

// The window and the timer service refer to this object, so both must let go of it first.
Compass::~Compass() {
    if (RenderWindow* window = GetWindow()) {
        if (window->GetWheelView() == this) window->SetWheelView(nullptr);
    }
    TimerService::KillTimer(this, m_scrollTimer);
    TimerService::KillTimer(this, m_zoomTimer);
    TimerService::KillTimer(this, m_editTimer);
}

std::unique_ptr<StringTree> Compass::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

void Compass::SetSize(int32_t kind, int32_t value) {
    const int32_t index = MetricIndex(kind);
    if (index >= 0) m_metrics[index] = value;
}

// Sets key = (value - valueOffset) * factor + keyOffset. With factor 2, keyOffset 10 and
// valueOffset 1, value 3 has key 14, and KeyToValue(14) gives 3 back. Marks already stored keep
// their keys and so change their values.
void Compass::SetKeyMapping(float factor, float keyOffset, float valueOffset) {
    // A zero factor would make every value the same key.
    m_keyFactor = factor != 0.0f && std::isfinite(factor) ? factor : 1.0f;
    m_keyOffset = keyOffset;
    m_valueOffset = valueOffset;
}

// The ends are keys, not values, as are those of SetMarkSpan. Control with Home or End goes to
// them, and Draw shows a band between them.
void Compass::SetRange(float low, float high) {
    m_rangeLow = low;
    m_rangeHigh = high;
}

void Compass::SetMarkSpan(float low, float high) {
    m_spanLow = low;
    m_spanHigh = high;
}

float Compass::KeyToValue(float key) const {
    return (key - m_keyOffset) / m_keyFactor + m_valueOffset;
}

float Compass::ValueToKey(float value) const {
    return (value - m_valueOffset) * m_keyFactor + m_keyOffset;
}

// Ten units of m_scale take m_spacing pixels: at spacing 100 and scale 1, a value 5 above the
// needle's lies 50 pixels right of the centre. The clamp precedes the cast because converting a
// double outside the int32_t range is undefined.
int32_t Compass::ValueToColumn(float value) const {
    const Rectangle area = GetWindowRect();
    const double column = double(value - GetValue()) * m_spacing / (double(m_scale) * 10.0) + 0.5 +
                          area.x + 0.5 * area.width;
    return int32_t(std::clamp(column, -1e9, 1e9));
}

// Changes the power of two until the spacing fits. Each step doubles m_scale and halves
// m_position, or the reverse, so the value under the needle stays. From 60 below MIN_SPACING it
// takes two steps of 50: position 8 at scale 1 becomes 2 at scale 4. Returns whether the exponent
// changed.
bool Compass::NormalizeZoom(int32_t spacing) {
    const int32_t exponent = m_exponent;
    // Bounded: far out spacings come from the wheel and drags, a few hundred steps at most.
    spacing = std::clamp(spacing, -1000000, 1000000);
    if (spacing < MIN_SPACING) {
        while (spacing < MIN_SPACING) {
            spacing += 50;
            ++m_exponent;
            m_position *= 0.5f;
        }
    } else {
        while (spacing > MAX_SPACING) {
            spacing -= 100;
            --m_exponent;
            m_position *= 2.0f;
        }
    }
    m_scale = std::pow(2.0f, float(m_exponent - 1));
    m_spacing = spacing;
    RequestDisplay();
    return exponent != m_exponent;
}

void Compass::OnValueChanged(bool) {
    SendCommand(PART_COMPASS, -1);
    RequestDisplay();
}

void Compass::OnMarkDragging() {}

void Compass::OnMarkMoved(float, const CompassMark& mark) { m_marks[mark.value] = mark; }

// The dropped mark replaces the one that had its key and keeps its own colour; the summed colour
// is only for the preview.
void Compass::OnMarkReplaced(float, const CompassMark& existing, const CompassMark& mark) {
    m_marks.erase(existing.value);
    m_marks[mark.value] = mark;
}

CompassMark* Compass::HoveredMark() {
    if (!m_hovered) return nullptr;
    auto it = m_marks.find(m_hoveredKey);
    return it == m_marks.end() ? nullptr : &it->second;
}

// The mark stays in the map under m_hoveredKey, so its value and its map key may differ until
// CommitDraggedMark runs. Finding itself under the new key is no merge.
void Compass::SetDraggedMarkValue(float value) {
    CompassMark* mark = HoveredMark();
    if (!mark) return;
    mark->value = ValueToKey(value);
    auto other = m_marks.find(mark->value);
    m_mergePreview = other != m_marks.end() && &other->second != mark;
    if (m_mergePreview) m_mergeColor = SumWithAlpha(mark->color, other->second.color);
}

// Works on copies, since the entries are erased on the way. Erasing the old key first means that a
// mark dropped where it was counts as moved. From key 3 to 5, it goes to OnMarkMoved if 5 is free
// and to OnMarkReplaced otherwise.
void Compass::CommitDraggedMark() {
    CompassMark* mark = HoveredMark();
    if (!mark) return;
    const float oldKey = m_hoveredKey;
    const CompassMark copy = *mark;
    m_marks.erase(oldKey);
    auto existing = m_marks.find(copy.value);
    if (existing == m_marks.end()) {
        OnMarkMoved(oldKey, copy);
    } else {
        const CompassMark other = existing->second;
        OnMarkReplaced(oldKey, other, copy);
    }
    m_mergePreview = false;
    m_hovered = m_marks.count(copy.value) != 0;
    m_hoveredKey = copy.value;
}

// Timeout, another key and deactivation all end here, and so all keep the new value. The hover is
// cleared last because CommitDraggedMark finds the mark through it.
void Compass::EndMarkEdit() {
    if (!m_markEdit) return;
    TimerService::KillTimer(this, m_editTimer);
    m_markEdit = false;
    m_typing = false;
    CommitDraggedMark();
    m_hovered = false;
    RequestDisplay();
}

void Compass::EndTyping() {
    m_typing = false;
    m_hasDecimal = false;
    m_typed.clear();
}

void Compass::OnDeactivate() {
    EndTyping();
    EndMarkEdit();
    View::OnDeactivate();
}

bool Compass::ModifierHeld(int32_t bit) const {
    if (const Application* application = Application::Get()) {
        return (application->GetKeyModifiers() & bit) != 0;
    }
    return (Platform::GetWindowSystem().GetKeyModifiers() & bit) != 0;
}

// The kind reported by the window decides; only without one does the range of codes.
bool Compass::IsSpecial(int32_t key) const {
    RenderWindow* window = GetWindow();
    const Window::KeyKind kind = window ? window->GetKeyKind() : Window::KK_NONE;
    if (kind == Window::KK_TYPED) return false;
    if (kind == Window::KK_SPECIAL) return true;
    return key >= KEY_PAGE_UP && key <= KEY_DOWN_ARROW;
}

// In a mark edit the number moves the hovered mark and then the compass as well, which brings the
// needle to that value. Restarting the timer ends the edit MARK_EDIT_MS after the last number;
// before the first one no timer runs.
void Compass::ApplyTyped(float value) {
    if (m_markEdit) {
        SetDraggedMarkValue(value);
        TimerService::KillTimer(this, m_editTimer);
        m_editTimer = TimerService::AddTimer(this, MARK_EDIT_MS);
    }
    m_position = value / m_scale;
    OnValueChanged(false);
    OnValueChanged(true);
}

void Compass::MoveToKey(float key) {
    m_position = KeyToValue(key) / m_scale;
    OnValueChanged(false);
}

// Goes to the next mark, towards lower keys when up is true, and wraps at the ends. With marks at
// 2, 5 and 9, up leads from 5 to 2, from 2 to 9 and from 6 to 5, and down from 9 or 12 to 2.
// Without marks the target is key 0.
void Compass::PageTo(bool up) {
    if (m_marks.empty()) return MoveToKey(0.0f);
    if (m_marks.size() == 1) return MoveToKey(m_marks.begin()->first);
    const float k = ValueToKey(GetValue());
    const float first = m_marks.begin()->first, last = m_marks.rbegin()->first;
    auto exact = m_marks.find(k);
    if (exact != m_marks.end()) {
        if (up) {
            if (exact == m_marks.begin()) return MoveToKey(last);
            return MoveToKey(std::prev(exact)->first);
        }
        auto next = std::next(exact);
        return MoveToKey(next == m_marks.end() ? first : next->first);
    }
    if (k < first || k > last) return MoveToKey(up ? last : first);
    auto upper = m_marks.upper_bound(k);
    return MoveToKey(up ? std::prev(upper)->first : upper->first);
}

// The order of the tests matters: digits and the point build a number, a minus right after one
// negates it, any other key ends the typing and a running mark edit, and only then do the commands
// apply.
bool Compass::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    RenderWindow* window = GetWindow();
    if (!IsEnabled() || !window || window->GetActiveView() != this || m_tracking) {
        return Control::OnKeyDown(key, x, y);
    }
    const bool special = IsSpecial(key);
    const double now = System::GetTime();
    const bool recent = m_typing && now - m_lastKeyTime < TYPING_SECONDS;
    if (!special && ((key >= '0' && key <= '9') || key == '.')) {
        // The number so far is applied at each key: 1, 2, the point and 5 give 1, 12, 12 and 12.5.
        // After a pause of TYPING_SECONDS a key starts a new number.
        if (recent) {
            if (key != '.' || !m_hasDecimal) m_typed.push_back(char(key));
        } else {
            m_typed = key == '.' ? "0." : std::string(1, char(key));
        }
        if (key == '.') m_hasDecimal = true;
        m_typing = true;
        m_lastKeyTime = now;
        float value = -1.0f;
        if (std::sscanf(m_typed.c_str(), "%f", &value) != 1) value = -1.0f;
        ApplyTyped(value);
        return true;
    }
    // The sign comes last: 12 and then a minus gives -12 and ends the entry.
    if (!special && key == '-' && recent) {
        float value = -1.0f;
        if (std::sscanf(m_typed.c_str(), "%f", &value) != 1) value = -1.0f;
        ApplyTyped(-value);
        EndTyping();
        EndMarkEdit();
        return true;
    }
    EndTyping();
    // The key that ends a mark edit is used up and does nothing else.
    if (m_markEdit) {
        EndMarkEdit();
        return true;
    }
    const bool control = ModifierHeld(MB_CONTROL);
    const bool shift = ModifierHeld(MB_SHIFT);
    if (!special) {
        switch (key) {
            case 'g':
                m_snapping = !m_snapping;
                RequestDisplay();
                return true;
            case 'z':
            case 'Z':
                // Z resets the zoom too. Exponent and scale change as a pair, since m_scale must
                // be 2 to the power of m_exponent - 1, here 1; spacing 100 then gives 10 pixels to
                // a unit.
                if (key == 'Z') {
                    m_exponent = 1;
                    m_scale = 1.0f;
                    m_spacing = 100;
                }
                m_position = 0.0f;
                OnValueChanged(false);
                RequestDisplay();
                SendCommand(PART_COMPASS, -1);
                return true;
            case '+':
                return OnMouseWheel(MOUSE_WHEEL_FORWARD, 3, x, y, 0);
            case '-':
                return OnMouseWheel(MOUSE_WHEEL_BACKWARD, 3, x, y, 0);
            default:
                return Control::OnKeyDown(key, x, y);
        }
    }
    switch (key) {
        case KEY_UP_ARROW:
            return OnMouseWheel(MOUSE_WHEEL_FORWARD, 3, x, y, 0);
        case KEY_DOWN_ARROW:
            return OnMouseWheel(MOUSE_WHEEL_BACKWARD, 3, x, y, 0);
        case KEY_LEFT_ARROW:
        case KEY_RIGHT_ARROW: {
            const bool left = key == KEY_LEFT_ARROW;
            if (control) {
                PageTo(left);
                return true;
            }
            if (m_snapping) {
                const float whole = std::trunc(m_position);
                // From between two whole positions the first press only reaches the nearest one in
                // that direction, so 3.4 becomes 3 or 4; from a whole one it takes a full step.
                if (std::fabs(m_position - whole) < 1e-6f) {
                    const float step = shift ? 10.0f : 1.0f;
                    m_position = whole + (left ? -step : step);
                } else {
                    m_position = left ? std::floor(m_position) : std::ceil(m_position);
                }
            } else {
                // At spacing 100 this is 0.125 units of m_scale, or 1 with shift.
                const float step = float(m_spacing) * 0.1f * (shift ? 0.1f : 0.0125f);
                m_position += left ? -step : step;
            }
            SendCommand(PART_COMPASS, -1);
            RequestDisplay();
            return true;
        }
        case KEY_HOME:
        case KEY_END: {
            const bool home = key == KEY_HOME;
            if (control) {
                MoveToKey(home ? m_rangeLow : m_rangeHigh);
            } else if (m_marks.size() >= 2) {
                MoveToKey(home ? m_marks.begin()->first : m_marks.rbegin()->first);
            } else {
                PageTo(home);
            }
            return true;
        }
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN:
            PageTo(key == KEY_PAGE_UP);
            return true;
        default:
            return Control::OnKeyDown(key, x, y);
    }
}

// A notch is 5 pixels of spacing, so the 3 notches of the zoom keys make 15. The clamp keeps the
// product far from overflow.
bool Compass::OnMouseWheel(int32_t direction, int32_t amount, int32_t, int32_t, int32_t) {
    EndTyping();
    const int32_t notches = std::clamp(amount, -1000, 1000);
    NormalizeZoom(m_spacing + (direction == MOUSE_WHEEL_BACKWARD ? -5 : 5) * notches);
    return true;
}

void Compass::StartTracking() {
    if (RenderWindow* window = GetWindow()) window->SetTrackView(this, m_warp && !m_hovered);
}

// A press only records where the drag starts; whether it moves a mark or the compass depends on
// m_hovered, which OnMouseMotion set before. While the compass is disabled or a mark edit runs, a
// click is used up without effect.
bool Compass::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    if (!IsEnabled() || m_markEdit) return true;
    EndTyping();
    RenderWindow* window = GetWindow();
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_DOWN) {
        m_basePosition = m_position;
        m_baseSpacing = m_spacing;
        // Read at the press, so letting go of Control later does not turn a zoom into a move.
        m_zoomDrag = (modifiers & MB_CONTROL) != 0 || ModifierHeld(MB_CONTROL);
        StartTracking();
        m_pressX = m_refX = x;
        m_pressY = m_refY = y;
        m_tracking = true;
    } else if (button == MOUSE_LEFT_BUTTON && state == MOUSE_UP && m_tracking) {
        m_tracking = false;
        if (m_hovered) {
            SetAutoScroll(m_scrollSpeed, m_scrollTimer, 0);
            SetAutoScroll(m_zoomSpeed, m_zoomTimer, 0);
            CommitDraggedMark();
            OnValueChanged(false);
        } else if (m_warp && window) {
            window->SetCursorPosition(m_pressX, m_pressY);
        }
    } else if (button == MOUSE_LEFT_BUTTON && state == MOUSE_DOUBLECLICK && m_hovered) {
        if (const CompassMark* mark = HoveredMark()) {
            m_position = KeyToValue(mark->value) / m_scale;
            RequestDisplay();
            OnValueChanged(true);
        }
        m_hovered = false;
    } else if (button == MOUSE_RIGHT_BUTTON && state == MOUSE_DOWN && m_hovered) {
        m_markEdit = true;
        RequestDisplay();
    }
    return true;
}

// A new speed is only stored while the timer runs, so mouse motion does not restart the interval
// and the ticks keep coming.
void Compass::SetAutoScroll(int32_t& speed, uint32_t& timer, int32_t newSpeed) {
    speed = newSpeed;
    if (newSpeed != 0) {
        if (timer == 0) timer = TimerService::AddTimer(this, AUTO_SCROLL_MS);
    } else if (timer != 0) {
        TimerService::KillTimer(this, timer);
    }
}

// Handles three cases in turn: a dragged mark follows the cursor, a dragged compass moves or
// zooms, and without a drag the mark under the cursor is sought. A drag goes on outside the
// compass; other motion there is refused.
bool Compass::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    const bool inside = ContainsWindowPoint(x, y);
    if (!inside && !m_tracking) return false;
    RenderWindow* window = GetWindow();
    if (inside && !m_tracking) {
        m_hovered = false;
        SetCursorType(0);
    }
    if (!IsEnabled()) {
        if (window) window->SetActiveView(this);
        return true;
    }
    const Rectangle& r = GetRect();
    if (m_tracking && m_hovered) {
        CompassMark* mark = HoveredMark();
        if (!mark) return true;
        int32_t lx = x, ly = y;
        WindowToLocal(lx, ly, true);
        SetAutoScroll(m_scrollSpeed, m_scrollTimer,
                      lx < 0 ? lx : (lx > r.width ? lx - r.width : 0));
        SetAutoScroll(m_zoomSpeed, m_zoomTimer, ly < 0 ? -ly : (ly > r.height ? r.height - ly : 0));
        m_mergePreview = false;
        bool merged = false;
        // Draw keys this map by the left edges of the marks, so a cursor at 201 meets the mark
        // whose edge is at 200. The dragged mark then takes exactly that mark's key.
        auto column = m_visibleMarks.find(x - 1);
        if (column != m_visibleMarks.end() && column->second != m_hoveredKey) {
            auto other = m_marks.find(column->second);
            if (other != m_marks.end()) {
                mark->value = other->first;
                m_mergePreview = true;
                m_mergeColor = SumWithAlpha(mark->color, other->second.color);
                merged = true;
            }
        }
        if (!merged) {
            const Rectangle visible = GetWindowRect();
            int32_t cx = std::clamp(x, visible.x, visible.x + std::max(visible.width - 1, 0));
            int32_t cy = y;
            WindowToLocal(cx, cy, true);
            // The reverse of ValueToColumn: 25 pixels right of the centre at spacing 100 and scale
            // 2 are 5 above the needle. With the needle at 0, snapping rounds 5 / 2 to 3 and gives
            // 6.
            float value =
                float(cx - r.width / 2) * m_scale / (float(m_spacing) * 0.1f) + GetValue();
            if (m_snapping) value = RoundHalfAway(value / m_scale) * m_scale;
            mark->value = ValueToKey(value);
            if (m_snapping) {
                auto other = m_marks.find(mark->value);
                if (other != m_marks.end() && &other->second != mark) {
                    m_mergePreview = true;
                    m_mergeColor = SumWithAlpha(mark->color, other->second.color);
                }
            }
        }
        OnMarkDragging();
        if (inside) RequestDisplay();
        return true;
    }
    if (m_tracking) {
        const int32_t d = m_refX - x;
        // Putting the cursor back in warp mode can cause a motion to m_refX itself, which must not
        // count.
        if (d == 0) return true;
        if (m_zoomDrag) {
            const bool changed = NormalizeZoom(m_baseSpacing + d);
            if (changed || m_warp) {
                // After a change of exponent the old base no longer fits the distance from the
                // press, so counting restarts here. In warp mode the cursor returns each time, so
                // the base must take in each step.
                m_baseSpacing = m_spacing;
                if (!m_warp) m_refX = x;
            }
        } else {
            const float position = float(d) / (float(m_spacing) * 0.1f) + m_basePosition;
            // The base adds up unrounded, so snapping does not swallow small steps: from 0, two
            // moves of 4 pixels to the left at spacing 100 give 0.4, stored as 0, then 0.8, stored
            // as 1.
            if (m_warp) m_basePosition = position;
            const float stored = m_snapping ? RoundHalfAway(position) : position;
            if (stored != m_position) {
                m_position = stored;
                OnValueChanged(false);
            }
        }
        if (m_warp && window) window->SetCursorPosition(m_refX, m_refY);
        return true;
    }
    if (!m_markEdit) {
        for (const auto& [left, key] : m_visibleMarks) {
            const auto it = m_marks.find(key);
            if (it == m_marks.end()) continue;
            const Rectangle& rect = it->second.rect;
            const Rectangle widened(rect.x - 1, rect.y, rect.width + 2, rect.height);
            if (widened.ContainsPoint(x, y)) {
                m_hovered = true;
                m_hoveredKey = key;
                SetCursorType(2);
                break;
            }
        }
    }
    // The compass becomes the active view, which takes the keys, and the view under the
    // mouse, which takes the wheel.
    if (window) {
        window->SetActiveView(this);
        window->SetWheelView(this);
    }
    return true;
}

// Id 0 means no timer, so it must not match a member that is 0.
void Compass::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    if (timerId != 0 && timerId == m_scrollTimer) {
        // Integer division ignores the first two pixels past the edge; 30 pixels at spacing 100
        // move 10 / 10 = 1 unit of m_scale a tick.
        m_position += float(m_scrollSpeed / 3) / (float(m_spacing) * 0.1f);
        if (m_notifyOnAutoScroll) {
            OnValueChanged(false);
        } else {
            RequestDisplay();
        }
    } else if (timerId != 0 && timerId == m_zoomTimer) {
        NormalizeZoom(m_spacing + m_zoomSpeed / 10);
    } else if (timerId != 0 && timerId == m_editTimer) {
        EndMarkEdit();
    } else {
        Control::OnTimerEvent(elapsedMilliseconds, timerId);
    }
}

// Finer scales need more digits: scale 2 and above has none, 1 and 0.5 have one, and 0.0625, whose
// logarithm of about -1.2 is cut to -1, has two.
int32_t Compass::LabelDecimals() const {
    return m_exponent >= 2 ? 0 : 1 - int32_t(std::log10(m_scale));
}

// The limit of 30 decimals bounds the text as well: the largest float has 39 digits before the
// point, so it fits in 96 characters.
std::string Compass::Format(float value, int32_t extra) const {
    char format[16];
    std::snprintf(format, sizeof(format), "%%.%df", std::clamp(LabelDecimals() + extra, 0, 30));
    char text[96];
    std::snprintf(text, sizeof(text), format, double(value));
    return text;
}

// Paints from back to front, so the order of the parts decides what covers what. It also refreshes
// the marks' rectangles and m_visibleMarks, on which the mouse handling relies.
void Compass::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty) || !IsDirty(clip, true)) return;
    ClearWholeDirty();
    const Rectangle visible = GetWindowRect();
    const Rectangle area = LocalRectToWindow(GetRect(), false);
    Renderer* renderer = GetRenderer();
    Style* style = GetStyle();
    const bool identity = m_keyFactor == 1.0f && m_keyOffset == 0.0f && m_valueOffset == 0.0f;
    FillRect(visible, m_markEdit  ? ColorRGBA(1, 1, 0, 0.166f)
                      : !identity ? ColorRGBA(1, 0.25f, 0.125f, 0.166f)
                                  : GetBackgroundColor());
    const int32_t W = area.width, S = std::max(m_spacing, 1);
    const int32_t P = int32_t(std::clamp(double(m_position) * 0.1 * S + 0.5, -1e9, 1e9));

    // Graduations.
    if (style) {
        if (StyleFace* face = style->GetFace(VS_SEGMENT)) {
            face->SetColorElement(StyleFace::FC_N,
                                  m_snapping ? ColorRGBA(1, 1, 1, 1) : ColorRGBA(1, 1, 1, 0.366f));
        }
    }
    // The graduation of 0 lies at W / 2 - P, the others multiples of S away. The double remainder
    // keeps l between -S and -1 even for a negative start. With W 300, S 100 and P 120, start is
    // -170 and l is -70, so graduations stand at -70, 30, 130, 230 and 330.
    const int32_t start = int32_t(W / 2 - (int64_t(W / 2 / S) + 1) * S - P);
    const int32_t l = ((start % S) + S) % S - S;
    const int32_t segments = W / S + 2;
    int32_t needleSegment = segments;
    for (int32_t i = 0; i < segments; ++i) {
        const int32_t left = l + i * S;
        if (needleSegment == segments && left >= W / 2) needleSegment = i;
        const Rectangle segment(area.x + left, area.y, S, m_metrics[0]);
        Rectangle shown = segment;
        if (shown.Intersect(visible)) DrawStyle(segment, shown, VS_SEGMENT);
    }
    // Needle.
    const Rectangle needle(area.x + (area.width - m_metrics[4]) / 2, area.y, m_metrics[4],
                           m_metrics[5]);
    Rectangle needleShown = needle;
    if (needleShown.Intersect(visible)) DrawStyle(needle, needleShown, VS_NEEDLE);

    Font* font = GetFont(VS_FONT);
    const float scissor[4] = {float(visible.x), float(visible.y), float(visible.width),
                              float(visible.height)};
    const int32_t bottom = area.y + area.height;
    if (renderer) {
        renderer->PushScissor(scissor, true);
        const ColorRGBA labelColor(m_labelColor.r, m_labelColor.g, m_labelColor.b,
                                   m_labelColor.a * 0.5f);
        // The number of the first graduation at or right of the centre. In the example above that
        // is segment 3 at 230: ceil(1.2) = 2, so at scale 1 it reads 20, and the one at 130 reads
        // 10.
        const int32_t first = int32_t(std::ceil(double(P) / S));
        for (int32_t i = 0; i < segments; ++i) {
            const int32_t n = i - needleSegment + first;
            std::string text;
            if (m_exponent >= 2) {
                text = std::to_string(int64_t(m_scale) * n * 10);
            } else {
                text = Format(float(n) * 10.0f * m_scale, 0);
            }
            const std::u16string wide = Utf8ToWide(text);
            const Vector3f extent = renderer->GetTextExtentW(font, wide.c_str(), nullptr);
            const int32_t x = area.x + l + i * S - int32_t(extent.x / 2 + 0.5f);
            renderer->DrawTextW(x, bottom, labelColor, wide.c_str(), font, false);
        }
        renderer->PopScissor();
    }

    // Marks.
    m_visibleMarks.clear();
    const float needleValue = GetValue();
    // Half the width in value units: 300 pixels at spacing 100 and scale 1 reach 15 to each side.
    const float reach = 5.0f * m_scale * float(W) / float(S);
    const CompassMark* dragged = m_tracking ? HoveredMark() : nullptr;
    const CompassMark* lowest = nullptr;
    const CompassMark* highest = nullptr;
    for (auto& [key, mark] : m_marks) {
        mark.visible = false;
        const float value = KeyToValue(mark.value);
        if (std::fabs(value - needleValue) > reach) continue;
        const int32_t column = ValueToColumn(value);
        mark.rect = Rectangle(column - m_metrics[6] / 2, area.y, m_metrics[6], m_metrics[7]);
        Rectangle shown = mark.rect;
        mark.visible = shown.Intersect(visible);
        if (!mark.visible) continue;
        // Of marks with the same left column only the last in key order stays in the map.
        m_visibleMarks[mark.rect.x] = key;
        if (style) {
            if (StyleFace* face = style->GetFace(VS_MARK)) {
                face->SetColorElement(StyleFace::FC_CENTER, mark.color);
            }
        }
        DrawStyle(mark.rect, shown, VS_MARK);
    }
    // Compares values instead of taking the ends of the map, because a dragged mark may have
    // passed others while still stored under its old key.
    for (const auto& [key, mark] : m_marks) {
        if (!lowest || mark.value < lowest->value) lowest = &mark;
        if (!highest || mark.value > highest->value) highest = &mark;
    }
    if (dragged) {
        Rectangle shown = dragged->rect;
        if (shown.Intersect(visible)) {
            if (style) {
                if (StyleFace* face = style->GetFace(VS_MARK)) {
                    face->SetColorElement(StyleFace::FC_CENTER,
                                          m_mergePreview ? m_mergeColor : dragged->color);
                }
            }
            DrawStyle(dragged->rect, shown, VS_MARK);
        }
    }
    // Shading outside the marks.
    const ColorRGBA shade(0, 0, 0, 0.2f);
    if (lowest && highest) {
        const bool lowVisible = lowest->visible, highVisible = highest->visible;
        if (lowVisible) {
            const int32_t column = ValueToColumn(KeyToValue(lowest->value));
            Rectangle left(area.x, area.y, column - area.x, area.height);
            if (left.Intersect(visible)) FillRect(left, shade);
        }
        if (highVisible) {
            const int32_t column = ValueToColumn(KeyToValue(highest->value));
            Rectangle right(column, area.y, area.x + area.width - column, area.height);
            if (right.Intersect(visible)) FillRect(right, shade);
        }
        // With neither end mark in view, the needle's value decides for the whole compass.
        if (!lowVisible && !highVisible &&
            (needleValue < KeyToValue(m_spanLow) || needleValue > KeyToValue(m_spanHigh))) {
            FillRect(visible, shade);
        }
    }
    // Range band.
    if (m_rangeLow != m_rangeHigh &&
        (m_marks.empty() || m_rangeLow != m_spanLow || m_rangeHigh != m_spanHigh)) {
        // A negative key factor swaps the two ends, hence the minimum and the absolute width.
        const int32_t a = ValueToColumn(KeyToValue(m_rangeLow));
        const int32_t b = ValueToColumn(KeyToValue(m_rangeHigh));
        Rectangle band(std::min(a, b), area.y, std::abs(b - a), area.height);
        if (band.Intersect(visible)) FillRect(band, ColorRGBA(0.125f, 1, 0.25f, 0.166f));
    }
    // Value box.
    if (renderer) {
        renderer->PushScissor(scissor, true);
        // Shows one decimal more than the labels. The box leaves 8 pixels beside the text and 6
        // above and below it.
        const std::u16string wide = Utf8ToWide(Format(needleValue, 1));
        const Vector3f extent = renderer->GetTextExtentW(font, wide.c_str(), nullptr);
        const int32_t tw = int32_t(extent.x + 0.5f), th = int32_t(extent.z + 0.5f);
        const int32_t centre = area.x + area.width / 2;
        const int32_t half = int32_t(extent.x / 2 + 0.5f);
        const Rectangle box(centre - half - 8, bottom - th - 6, tw + 16, th + 12);
        Rectangle shown = box;
        if (shown.Intersect(visible)) DrawStyle(box, shown, VS_VALUE_BOX);
        renderer->DrawTextW(centre - half, bottom, m_labelColor, wide.c_str(), font, false);
        renderer->PopScissor();
    }
}

}  // namespace QOR
