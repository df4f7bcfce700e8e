/*
 * Keeps a slider's state as a position from 0 to 1 and derives the value and the bar's place from
 * it. Input and SetValue change the position and then call ApplyPosition, which clamps, snaps and
 * publishes it; Layout rebuilds both rectangles when the geometry may have changed. Draw converts
 * these rectangles to window coordinates and stores the visible parts, and the mouse handlers test
 * the pointer against those stored results. Hover flags set by motion decide in turn what a press
 * does.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Slider, "QOR.Slider", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Slider)
QOR_REGISTER_FACTORY(Slider)

namespace {

// The nearest integer, a value exactly halfway going to the one nearer from.
float RoundTowards(float v, float from) {
    // With v = 2.5, from = 0 gives 2 and from = 5 gives 3.
    const float down = std::floor(v);
    const float fraction = v - down;
    if (fraction < 0.5f) return down;
    if (fraction > 0.5f) return down + 1.0f;
    return from <= v ? down : down + 1.0f;
}

}  // namespace

Slider::Slider(RenderWindow* window, const std::string& title, const Rectangle& rect,
               const ColorRGBA& color, int32_t command)
    : Control(window, title, rect, color, command, true) {
    // Layout must come first: ApplyPosition moves the bar along one axis only and relies on the
    // rest of its rectangle being set.
    Layout();
    int32_t step = 0;
    ApplyPosition(step);
}

Slider::~Slider() = default;

std::unique_ptr<StringTree> Slider::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

void Slider::Setup(float valueA, float valueB, bool integer, bool vertical) {
    m_valueA = valueA;
    m_valueB = valueB;
    m_integer = integer;
    m_vertical = vertical;
    m_position = 0.0f;
    // Set by hand because ApplyPosition returns early, without touching the value, when the last
    // applied position was already 0.
    m_value = valueA;
    // The bar lies across the other axis now.
    Layout();
    int32_t step = 0;
    ApplyPosition(step);
}

void Slider::SetValue(float value) {
    if (value < std::min(m_valueA, m_valueB) || value > std::max(m_valueA, m_valueB)) return;
    const float range = std::fabs(m_valueB - m_valueA);
    // Distance from valueA, so reversed bounds work too: with bounds 10 and 0, the value 4 gives 6
    // / 10 = 0.6.
    m_position = range > 0.0f ? std::fabs(value - m_valueA) / range : 0.0f;
    int32_t step = 0;
    ApplyPosition(step);
    RequestDisplay();
}

bool Slider::GetValue(float& value) const {
    value = m_value;
    return m_integer;
}

void Slider::SetSize(int32_t part, int32_t size) {
    if (part == VP_BAR) m_barLength = size;
    if (part == VP_PLACE) m_placeThickness = size;
}

int32_t Slider::Travel() const {
    const Rectangle& r = GetRect();
    // A width of 100 with a bar of 12 leaves 88 pixels.
    return std::max((m_vertical ? r.height : r.width) - m_barLength, 0);
}

bool Slider::ApplyPosition(int32_t& step) {
    step = 0;
    // NaN is replaced before the clamp, whose comparisons would let it through.
    m_position = std::clamp(std::isnan(m_position) ? 0.0f : m_position, 0.0f, 1.0f);
    // Equal bounds leave one place for the bar: the start.
    if (m_valueA == m_valueB) m_position = 0.0f;
    // Compared after clamping, so pushing further against an end counts as no change.
    if (m_positionApplied && m_position == m_lastPosition) return false;
    const float range = m_valueB - m_valueA;
    if (m_integer) {
        // With bounds 0 and 10, position 0.27 gives 2.7, which rounds to 3 and puts the position
        // back at 0.3. An exact half goes to the side of valueA.
        const float v = (1.0f - m_position) * m_valueA + m_position * m_valueB;
        const float d = RoundTowards(v, m_valueA);
        m_position = range != 0.0f ? std::clamp((d - m_valueA) / range, 0.0f, 1.0f) : 0.0f;
        if (m_positionApplied && d == m_lastInteger) {
            // The position has been snapped back although the value stayed, so small drag
            // movements don't add up here; the caller keeps its anchor and the distance grows from
            // there.
            m_lastPosition = m_position;
            return false;
        }
        // Half a unit's length in pixels; none for a range under one unit.
        const int32_t units = int32_t(std::fabs(range));
        // A travel of 100 pixels over 10 units gives 100 / 20 = 5.
        step = units > 0 ? Travel() / (2 * units) : 0;
        m_lastInteger = d;
    }
    m_positionApplied = true;
    m_lastPosition = m_position;
    const Rectangle& r = GetRect();
    const int32_t offset = int32_t(float(Travel()) * m_position);
    if (m_vertical) {
        m_barRect.y = r.y + offset;
    } else {
        m_barRect.x = r.x + offset;
    }
    // Taken from the snapped position; 0 yields valueA and 1 yields valueB.
    m_value = (1.0f - m_position) * m_valueA + m_position * m_valueB;
    return true;
}

void Slider::Layout() {
    const Rectangle& r = GetRect();
    const int32_t b = m_barLength, t = m_placeThickness;
    // A bar longer than the slider stays at the start.
    const int32_t offset = int32_t(float(Travel()) * m_position);
    if (m_vertical) {
        // The groove follows the path of the bar's centre, so it starts half a bar in and is one
        // bar shorter than the slider.
        m_placeRect = Rectangle(r.x + r.width / 2 - t / 2, r.y + b / 2, t, r.height - b);
        m_barRect = Rectangle(r.x, r.y + offset, r.width, b);
    } else {
        m_placeRect = Rectangle(r.x + b / 2, r.y + r.height / 2 - t / 2, r.width - b, t);
        m_barRect = Rectangle(r.x + offset, r.y, b, r.height);
    }
}

void Slider::Fit(const Rectangle& parentRect) {
    View::Fit(parentRect);
    // Runs after the base has fitted the view, since it reads the resulting rectangle; the
    // position is kept, so the value survives a resize.
    Layout();
}

void Slider::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty) || !IsDirty(clip, true)) return;
    ClearWholeDirty();
    const Rectangle windowRect = GetWindowRect();
    FillRect(windowRect, GetBackgroundColor(), false);
    DrawStyle(LocalRectToWindow(GetRect(), false), windowRect, CURRENT_STATE);

    const bool enabled = IsEnabled();
    struct Part {
        const Rectangle& rect;
        // A reference to the member, so the loop below stores what the mouse handlers later test.
        // The place comes first in the array and the bar is painted over it.
        Rectangle& window;
        int32_t state;
    };
    const Part parts[] = {
        {m_placeRect, m_windowPlaceRect,
         !enabled       ? Style::VS_SLIDER_PLACE_DISABLED
         : m_hoverPlace ? Style::VS_SLIDER_PLACE_HOVER
                        : Style::VS_SLIDER_PLACE_DEFAULT},
        {m_barRect, m_windowBarRect,
         !enabled                  ? Style::VS_SLIDER_BAR_DISABLED
         : m_hoverBar && m_pressed ? Style::VS_SLIDER_BAR_DOWN
         : m_hoverBar              ? Style::VS_SLIDER_BAR_HOVER
                                   : Style::VS_SLIDER_BAR_DEFAULT},
    };
    for (const Part& part : parts) {
        // The unclipped rectangle is kept for DrawStyle, while part.window is cut down to what is
        // visible.
        const Rectangle whole = LocalRectToWindow(part.rect, false);
        part.window = whole;
        if (part.window.Intersect(windowRect)) {
            DrawStyle(whole, part.window, part.state);
        } else {
            part.window = Rectangle();
        }
    }
}

bool Slider::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    // A disabled slider and the other buttons still consume the click.
    if (!IsEnabled() || button != MOUSE_LEFT_BUTTON) return true;
    if (state == MOUSE_DOWN) {
        // The flag from the last motion decides whether the bar is grabbed, not the coordinates of
        // this press.
        if (m_hoverBar) {
            if (RenderWindow* window = GetWindow()) window->SetTrackView(this);
            WindowToLocal(x, y, true);
            // Kept in local coordinates, as OnMouseMotion measures the drag in them.
            m_dragAnchor = m_vertical ? y : x;
            m_pressed = true;
            RequestDisplay();
            return true;
        }
        const int32_t along = m_vertical ? y : x;
        const int32_t centre =
            (m_vertical ? m_windowBarRect.y : m_windowBarRect.x) + m_barLength / 2;
        // An integer press moves slightly over half a unit so that rounding reaches the neighbour:
        // with a range of 10, the move is 0.055, taking 3 to 3.55 and so to 4, or to 2.45 and so
        // to 2. Exactly half would be a tie, which falls back towards valueA. A continuous slider
        // moves a tenth of its range.
        const float range = std::fabs(m_valueB - m_valueA);
        // Equal bounds have nowhere to go.
        float move = m_integer ? (range > 0.0f ? 0.55f / range : 0.0f) : 0.1f;
        if (range == 0.0f) move = 0.0f;
        m_position += along < centre ? -move : move;
        int32_t step = 0;
        ApplyPosition(step);
        RequestDisplay();
        SendCommand(PART_SLIDER, -1);
    } else if (state == MOUSE_UP && m_pressed) {
        m_pressed = false;
        RequestDisplay();
    }
    return true;
}

bool Slider::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    const bool inside = ContainsWindowPoint(x, y);
    // During a drag, points outside the slider are still followed.
    if (!inside && !m_pressed) return false;
    RenderWindow* window = GetWindow();
    if (!IsEnabled()) {
        if (window) window->SetActiveView(this);
        return true;
    }
    if (m_pressed) {
        int32_t lx = x, ly = y;
        WindowToLocal(lx, ly, true);
        const int32_t along = m_vertical ? ly : lx;
        const int32_t delta = along - m_dragAnchor;
        // A bar that fills the slider has no travel: the drag moves nothing.
        const int32_t travel = Travel();
        if (travel > 0) m_position += float(delta) / float(travel);
        int32_t step = 0;
        if (travel > 0 && ApplyPosition(step)) {
            // The snapped bar jumps a whole unit when the pointer has gone just over half of one,
            // so the anchor is set half a unit ahead. With 10 pixels per unit and the anchor at 0,
            // the value changes at pointer 6 and the anchor becomes 11; moving back to 5 gives a
            // delta of -6, which undoes the change and returns the anchor to 0. In continuous mode
            // step is 0 and the anchor is the pointer itself.
            m_dragAnchor = delta > 0 ? along + step : along - step;
            RequestDisplay();
            SendCommand(PART_SLIDER, -1);
        }
        SetViewState(inside ? Style::VS_DOWN : Style::VS_DEFAULT);
        return true;
    }
    const bool hoverBar = m_windowBarRect.ContainsPoint(x, y);
    // The bar lies over the groove, so it wins where both contain the point.
    const bool hoverPlace = !hoverBar && m_windowPlaceRect.ContainsPoint(x, y);
    if (hoverBar != m_hoverBar || hoverPlace != m_hoverPlace) {
        m_hoverBar = hoverBar;
        m_hoverPlace = hoverPlace;
        RequestDisplay();
    }
    SetViewState(Style::VS_HOVER);
    if (window) window->SetActiveView(this);
    return true;
}

void Slider::OnDeactivate() {
    if (IsEnabled()) SetViewState(Style::VS_DEFAULT);
    // Cleared even when disabled, so no part is drawn as hovered once the view is inactive.
    m_hoverBar = false;
    m_hoverPlace = false;
    View::OnDeactivate();
}

}  // namespace QOR
