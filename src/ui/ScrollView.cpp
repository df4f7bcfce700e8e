/*
 * Shows content larger than the view through a horizontal and a vertical scroll bar.
 * UpdateScrollBars decides which bars are needed and sets each fraction, the visible share of the
 * content; positions are shares of the content too, and the two Apply methods turn them into pixel
 * offsets and thumb places. Draw records where the bar parts lie in the window, and the pointer
 * methods test against those records. Held arrows, held tracks and items dragged near an edge
 * share one repeat timer, whose state StartRepeat and StopRepeat keep.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/KeyCodes.h"
#include "platform/WindowSystem.h"
#include "ui/Application.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TimerService.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(ScrollView, "QOR.ScrollView", View)
QOR_IMPLEMENT_ABSTRACT_FACTORY(ScrollView)
QOR_REGISTER_FACTORY(ScrollView)

namespace {
constexpr int32_t MOUSE_DOUBLECLICK = 2;
constexpr int32_t MOUSE_WHEEL_FORWARD = 1;

// Drops the fraction towards zero, 3.9 to 3 and -3.9 to -3. The clamp comes before the cast
// because converting a double beyond the int32_t range is undefined.
int32_t Truncate(double value) {
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Keeps the low 32 bits of a sum made in 64 bits, so 2147483648 becomes -2147483648. Adding in
// int32_t directly would be undefined on overflow.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// The drawing states of each part: default, hovered, held (tracks have no held state).
struct PartStates {
    int32_t normal, hover, down;
};
// PartState indexes this table with the part number itself, so the rows must stay in the order of
// the SH_ constants.
constexpr PartStates PART_STATES[] = {
    {Style::VS_DEFAULT, Style::VS_DEFAULT, Style::VS_DEFAULT},  // SH_NONE
    {Style::VS_SCROLL_LARROW_DEFAULT, Style::VS_SCROLL_LARROW_HOVER, Style::VS_SCROLL_LARROW_DOWN},
    {Style::VS_SCROLL_RARROW_DEFAULT, Style::VS_SCROLL_RARROW_HOVER, Style::VS_SCROLL_RARROW_DOWN},
    {Style::VS_SCROLL_HBAR_DEFAULT, Style::VS_SCROLL_HBAR_HOVER, Style::VS_SCROLL_HBAR_DOWN},
    {Style::VS_SCROLL_HPLACE_DEFAULT, Style::VS_SCROLL_HPLACE_HOVER, Style::VS_SCROLL_HPLACE_HOVER},
    {Style::VS_SCROLL_UARROW_DEFAULT, Style::VS_SCROLL_UARROW_HOVER, Style::VS_SCROLL_UARROW_DOWN},
    {Style::VS_SCROLL_DARROW_DEFAULT, Style::VS_SCROLL_DARROW_HOVER, Style::VS_SCROLL_DARROW_DOWN},
    {Style::VS_SCROLL_VBAR_DEFAULT, Style::VS_SCROLL_VBAR_HOVER, Style::VS_SCROLL_VBAR_DOWN},
    {Style::VS_SCROLL_VPLACE_DEFAULT, Style::VS_SCROLL_VPLACE_HOVER, Style::VS_SCROLL_VPLACE_HOVER},
};

// The scroll part of each bar part (BarPart order), horizontal then vertical.
constexpr int32_t BAR_PARTS[2][4] = {
    {ScrollView::SH_HPLACE, ScrollView::SH_HBAR, ScrollView::SH_LARROW, ScrollView::SH_RARROW},
    {ScrollView::SH_VPLACE, ScrollView::SH_VBAR, ScrollView::SH_UARROW, ScrollView::SH_DARROW},
};

}  // namespace

ScrollView::ScrollView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                       const ColorRGBA& backgroundColor)
    : View(window, title, rect, backgroundColor) {}

ScrollView::~ScrollView() {
    if (RenderWindow* window = GetWindow()) {
        // OnMouseMotion registers this view as the window's wheel view; the window must not keep
        // that pointer once the view is gone. Another view registered since then is left in place.
        if (window->GetWheelView() == this) window->SetWheelView(nullptr);
    }
}

std::unique_ptr<StringTree> ScrollView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(View::SaveStrings(nullptr));
    return tree;
}

bool ScrollView::OnTerminate() {
    // The repeat timer was added for this object, so it is removed before termination goes on.
    StopRepeat();
    return EventHandler::OnTerminate();
}

void ScrollView::OnDeactivate() {
    // While an arrow is held its part must stay in m_hoveredPart: PartState draws the held look
    // from it, and the timer later uses it to redraw the right bar.
    if (m_arrowPressed) return;
    if (m_hoveredPart != SH_NONE) RedrawBar(IsVerticalPart(m_hoveredPart));
    m_hoveredPart = SH_NONE;
    View::OnDeactivate();
}

// ---- Bars ---------------------------------------------------------------------------------

void ScrollView::Fit(const Rectangle& parentRect) { Fit(parentRect, true); }

void ScrollView::Fit(const Rectangle& parentRect, bool update) {
    // A new layout moves the tracks and thumbs, so the anchor of a running thumb drag no longer
    // fits them and the drag ends here.
    m_thumbDragging = false;
    View::Fit(parentRect);
    UpdateScrollBars(update, false, false);
}

void ScrollView::FitChildren(int32_t width, int32_t height) {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    const Rectangle area(left, top, width, height);
    // A child's Fit may change the set of children and with it the validity of the iterator, so
    // the loop stops as soon as the generation differs. Children after that point are not fitted
    // in this pass.
    const uint64_t generation = GetGeneration();
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        ObjectPointer<View> child = it->second;
        child->Fit(area);
        if (GetGeneration() != generation) break;
    }
}

void ScrollView::ComputeContentBounds(bool horizontalShown, bool verticalShown) {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    // The bounds start as the visible area and grow by each child, so they are at least as large
    // as what is visible. A child at x -10 in a visible width of 200 gives x -10 and width 210;
    // the offsets later take account of that negative start.
    m_contentRect = Rectangle(
        0, 0, Wrap(int64_t(m_rect.width) - left - right - (verticalShown ? m_partSize : 0)),
        Wrap(int64_t(m_rect.height) - top - bottom - (horizontalShown ? m_partSize : 0)));
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it)
        m_contentRect.Union(it->second->GetRect());
}

void ScrollView::ResetStep() { m_step = DEFAULT_STEP; }

// Decides the bars anew and carries the old positions over. With relayout the children are fitted
// again to the space the bars leave; with recompute only the content bounds are measured again.
// keepRelative chooses between keeping the share of the scroll range and keeping the pixel offset.
void ScrollView::UpdateScrollBars(bool relayout, bool keepRelative, bool recompute) {
    const float oldHorizontal = m_horizontalFraction, oldVertical = m_verticalFraction;
    const int32_t oldHorizontalOffset = m_horizontalOffset, oldVerticalOffset = m_verticalOffset;
    m_hoveredPart = SH_NONE;
    // A negative fraction marks a bar that is not there. Fractions and offsets are reset before
    // the returns below, so leaving early means an unscrolled view without bars.
    m_horizontalFraction = m_verticalFraction = -1.0f;
    m_horizontalOffset = m_verticalOffset = 0;
    if (!recompute && relayout && GetChildQuantity() == 0) return;

    ComputeContentBounds(false, false);
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    const int32_t ps = m_partSize;
    const int32_t iw = Wrap(int64_t(m_rect.width) - left - right);
    const int32_t ih = Wrap(int64_t(m_rect.height) - top - bottom);
    bool needH = iw < m_contentRect.width;
    bool needV = ih < m_contentRect.height;
    if (!needH && !needV) return;
    // One bar takes space from the other direction and may force the second. In a 200 x 100 area
    // with bars 16 thick, content 190 wide and 300 high needs the vertical bar; 184 pixels of
    // width remain, so if the content is still 190 wide, the horizontal bar is needed too.
    if (needV && !needH) {
        if (relayout) FitChildren(iw - ps, ih);
        if (relayout || recompute) ComputeContentBounds(false, true);
        if (iw - ps < m_contentRect.width) {
            needH = true;
            if (relayout) FitChildren(iw - ps, ih - ps);
            if (relayout || recompute) ComputeContentBounds(true, true);
        }
    } else if (needH && !needV) {
        if (relayout) FitChildren(iw, ih - ps);
        if (relayout || recompute) ComputeContentBounds(true, false);
        if (ih - ps < m_contentRect.height) {
            needV = true;
            if (relayout) FitChildren(iw - ps, ih - ps);
            if (relayout || recompute) ComputeContentBounds(true, true);
        }
    }
    // The fraction is the visible size over the content size: 200 pixels less a 16-pixel bar, over
    // content 400 wide, gives 184 / 400 = 0.46.
    if (needH && m_contentRect.width > 0)
        m_horizontalFraction = float(double(iw - (needV ? ps : 0)) / m_contentRect.width);
    if (needV && m_contentRect.height > 0)
        m_verticalFraction = float(double(ih - (needH ? ps : 0)) / m_contentRect.height);
    // The parts are laid out after the fractions, which set the thumb lengths, and before the
    // positions are applied, which just shift the thumbs along their tracks.
    ComputeParts();

    if (HasHorizontalBar()) {
        // A bar that was not there before starts at 0. Keeping the share, position 0.25 at
        // fraction 0.5 is halfway through the range; at a new fraction of 0.2 it becomes 0.8 *
        // 0.25 / 0.5 = 0.4, halfway again. Otherwise the pixel offset is kept: offset -50 in
        // content 400 wide starting at 0 gives 0.125.
        if (oldHorizontal <= 0.0f)
            m_horizontalPosition = 0.0f;
        else if (keepRelative)
            m_horizontalPosition =
                (1.0f - m_horizontalFraction) * m_horizontalPosition / (1.0f - oldHorizontal);
        else
            m_horizontalPosition =
                float(-(double(m_contentRect.x) + oldHorizontalOffset) / m_contentRect.width);
    }
    if (HasVerticalBar()) {
        if (oldVertical <= 0.0f)
            m_verticalPosition = 0.0f;
        else if (keepRelative)
            m_verticalPosition =
                (1.0f - m_verticalFraction) * m_verticalPosition / (1.0f - oldVertical);
        else
            m_verticalPosition =
                float((double(oldVerticalOffset) - m_contentRect.y) / m_contentRect.height);
    }
    // Quiet calls skip the test for an unchanged position, so offsets and thumbs are worked out
    // again even when the position is the same but the content or the view has another size.
    ApplyHorizontalPosition(true);
    ApplyVerticalPosition(true);
    ResetStep();
}

int32_t ScrollView::HorizontalTravel() const {
    // The length the thumb's size and place are scaled to: the track less one square for each
    // arrow. A view 200 wide with bars 16 thick gives 168; with a vertical bar as well the track
    // is 184 and the travel 153, as the arrow then sits one pixel further along.
    return m_horizontalParts[BP_TRACK].width - 2 * m_partSize + (HasVerticalBar() ? 1 : 0);
}

int32_t ScrollView::VerticalTravel() const {
    return m_verticalParts[BP_TRACK].height - 2 * m_partSize + (HasHorizontalBar() ? 1 : 0);
}

void ScrollView::ComputeParts() {
    const int32_t x = m_rect.x, y = m_rect.y, w = m_rect.width, h = m_rect.height;
    const int32_t ps = m_partSize;
    const bool hb = HasHorizontalBar(), vb = HasVerticalBar();
    // All parts are in the coordinates of m_rect and do not yet include the window position. When
    // both bars are shown each track stops short of the corner, and its second arrow moves back by
    // one pixel less than the bar's thickness.
    if (hb) {
        Rectangle* p = m_horizontalParts;
        p[BP_TRACK] = Rectangle(x, y + h - ps, w - (vb ? ps : 0), ps);
        p[BP_FIRST_ARROW] = Rectangle(x + 1, y + h - ps + 1, ps - 2, ps - 2);
        p[BP_SECOND_ARROW] =
            Rectangle(x + w - ps + 1 - (vb ? ps - 1 : 0), y + h - ps + 1, ps - 2, ps - 2);
        // The thumb starts where the first arrow ends, and its length is the visible share of the
        // travel plus 3 pixels, so it can still be grabbed when the content is huge: travel 168 at
        // fraction 0.5 gives 87.
        p[BP_THUMB] =
            Rectangle(x + ps - 1, y + h - ps + 1,
                      Truncate(double(HorizontalTravel()) * m_horizontalFraction) + 3, ps - 2);
    }
    if (vb) {
        Rectangle* p = m_verticalParts;
        p[BP_TRACK] = Rectangle(x + w - ps, y, ps, h - (hb ? ps : 0));
        p[BP_FIRST_ARROW] = Rectangle(x + w - ps + 1, y + 1, ps - 2, ps - 2);
        p[BP_SECOND_ARROW] =
            Rectangle(x + w - ps + 1, y + h - ps + 1 - (hb ? ps - 1 : 0), ps - 2, ps - 2);
        p[BP_THUMB] = Rectangle(x + w - ps + 1, y + ps - 1, ps - 2,
                                Truncate(double(VerticalTravel()) * m_verticalFraction) + 3);
    }
}

bool ScrollView::IsInsideScrollBars(const Rectangle& rect) {
    // True only when the rectangle lies wholly inside one bar as last drawn. Draw relies on this
    // to leave the content alone.
    if (HasHorizontalBar() && m_horizontalWindowParts[BP_TRACK].Contains(rect)) return true;
    return HasVerticalBar() && m_verticalWindowParts[BP_TRACK].Contains(rect);
}

void ScrollView::RedrawBar(bool vertical) {
    Rectangle bar = vertical ? m_verticalWindowParts[BP_TRACK] : m_horizontalWindowParts[BP_TRACK];
    // A bar outside the visible part of the view needs no drawing, and a redraw already requested
    // makes another request needless.
    if (!bar.Intersect(GetWindowRect())) return;
    if (!RedrawRequested()) Invalidate(true, &bar, false, false);
}

// ---- Positions ------------------------------------------------------------------------------

bool ScrollView::ApplyHorizontalPosition(bool quiet) {
    if (!HasHorizontalBar()) {
        m_horizontalOffset = 0;
        return false;
    }
    // The last useful position is the one that shows the end of the content: at fraction 0.25 it
    // is 0.75. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    m_horizontalPosition =
        std::clamp(m_horizontalPosition, 0.0f, std::max(0.0f, 1.0f - m_horizontalFraction));
    // The comparison follows the clamp, so pushing past an end counts as no movement. A held arrow
    // is still redrawn, because its look changes even when the content cannot move.
    if (!quiet && m_horizontalPosition == m_lastHorizontalPosition) {
        if (m_arrowPressed) RedrawBar(false);
        return false;
    }
    m_lastHorizontalPosition = m_horizontalPosition;
    // The horizontal offset is negated and the vertical one is not; GetLocalRect adds the first
    // and subtracts the second. Content 400 wide from x 0 at position 0.3 gives 120.5, cut to 120,
    // so the offset is -120.
    m_horizontalOffset =
        Wrap(-(int64_t(m_contentRect.x) +
               Truncate(double(m_contentRect.width) * m_horizontalPosition + 0.5)));
    m_horizontalParts[BP_THUMB].x =
        m_rect.x + m_partSize - 1 + Truncate(double(HorizontalTravel()) * m_horizontalPosition);
    if (!quiet) {
        SetNeedsDisplay(false, false);
        Rectangle area = LocalRectToWindow(m_rect, false);
        // The vertical bar does not change when scrolling sideways, so its strip is left out. The
        // horizontal bar stays in the area because its thumb has moved.
        if (HasVerticalBar()) area.width -= m_partSize;
        if (area.Intersect(GetWindowRect())) Invalidate(true, &area, true, false);
    }
    return true;
}

bool ScrollView::ApplyVerticalPosition(bool quiet) {
    if (!HasVerticalBar()) {
        m_verticalOffset = 0;
        return false;
    }
    m_verticalPosition =
        std::clamp(m_verticalPosition, 0.0f, std::max(0.0f, 1.0f - m_verticalFraction));
    if (!quiet && m_verticalPosition == m_lastVerticalPosition) {
        if (m_arrowPressed) RedrawBar(true);
        return false;
    }
    m_lastVerticalPosition = m_verticalPosition;
    // Content 300 high starting at y -20 has offset -20 at position 0, which brings its topmost
    // child to the top edge; at position 0.5 the offset is -20 + 150 = 130.
    m_verticalOffset = Wrap(int64_t(m_contentRect.y) +
                            Truncate(double(m_contentRect.height) * m_verticalPosition + 0.5));
    m_verticalParts[BP_THUMB].y =
        m_rect.y + m_partSize - 1 + Truncate(double(VerticalTravel()) * m_verticalPosition);
    if (!quiet) {
        SetNeedsDisplay(false, false);
        Rectangle area = LocalRectToWindow(m_rect, false);
        if (HasHorizontalBar()) area.height -= m_partSize;
        if (area.Intersect(GetWindowRect())) Invalidate(true, &area, true, false);
    }
    return true;
}

bool ScrollView::SetScrollPosition(float value, bool vertical, bool quiet) {
    // An infinite or NaN value is refused before it is stored: NaN would pass through the clamp
    // and stay in the position. Finite values out of range are fine, as the Apply methods clamp
    // them.
    if (!std::isfinite(value)) return false;
    if (vertical) {
        m_verticalPosition = value;
        return ApplyVerticalPosition(quiet);
    }
    m_horizontalPosition = value;
    return ApplyHorizontalPosition(quiet);
}

// The delta is a share of the content, not pixels. The result tells whether the position changed
// after clamping.
bool ScrollView::MovePosition(bool vertical, float delta) {
    return vertical ? SetScrollPosition(m_verticalPosition + delta, true, false)
                    : SetScrollPosition(m_horizontalPosition + delta, false, false);
}

bool ScrollView::ScrollToView(View* child) {
    if (m_horizontalFraction < 0.0f && m_verticalFraction < 0.0f) return false;
    if (!child || !HasChild(child) || child->IsHidden()) return false;
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    const Rectangle c = child->GetRect();
    // The visible area in the children's coordinates. The horizontal offset is subtracted because
    // it is stored negated.
    const Rectangle visible(left - m_horizontalOffset, top + m_verticalOffset,
                            m_rect.width - right - left - (HasVerticalBar() ? m_partSize : 0),
                            m_rect.height - bottom - top - (HasHorizontalBar() ? m_partSize : 0));
    if (visible.Contains(c)) return false;
    bool changed = false;
    if (HasVerticalBar() && m_contentRect.height > 0) {
        const float before = m_verticalPosition;
        // The child's middle goes to the middle of the visible area: a child at 300, 20 high, with
        // 100 visible in content 400 high from 0, gives (300 + 10 - 50) / 400 = 0.65.
        m_verticalPosition =
            float(double(c.y + c.height / 2 - visible.height / 2) / m_contentRect.height);
        // A quiet Apply returns true even when nothing moved, so the change is found by comparing
        // positions. Nothing is redrawn here either; the returned value lets the caller do that.
        ApplyVerticalPosition(true);
        changed = m_verticalPosition != before;
    }
    if (HasHorizontalBar() && m_contentRect.width > 0) {
        const float before = m_horizontalPosition;
        // Across, it is the child's left edge that goes to the middle: at x 300 with 100 visible
        // the target is 250 pixels into the content.
        m_horizontalPosition = float(double(c.x - visible.width / 2) / m_contentRect.width);
        ApplyHorizontalPosition(true);
        changed = changed || m_horizontalPosition != before;
    }
    return changed;
}

Rectangle ScrollView::GetLocalRect(const View*) const {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    // The origin the children are placed from: the inside of the borders, shifted by the scroll
    // offsets. Scrolling therefore moves all children without touching their own rectangles.
    return Rectangle(Wrap(int64_t(m_rect.x) + left + m_horizontalOffset),
                     Wrap(int64_t(m_rect.y) + top - m_verticalOffset), m_rect.width, m_rect.height);
}

int32_t ScrollView::GetCursorType() const {
    return m_hoveredPart != SH_NONE ? CT_DEFAULT : View::GetCursorType();
}

void ScrollView::SetSize(int32_t part, int32_t size) {
    // Sizes for other parts are ignored. Rectangles already laid out keep their old thickness
    // until ComputeParts runs again.
    if (part == VP_BAR) m_partSize = size;
}

// ---- Drawing --------------------------------------------------------------------------------

int32_t ScrollView::PartState(int32_t part) const {
    const PartStates& states = PART_STATES[part];
    const bool thumb = part == SH_HBAR || part == SH_VBAR;
    const bool track = part == SH_HPLACE || part == SH_VPLACE;
    // One flag serves both thumbs, so the direction of the hovered part tells which of them is
    // being dragged.
    if (thumb && m_thumbDragging && IsVerticalPart(part) == IsVerticalPart(m_hoveredPart))
        return states.down;
    if (!thumb && !track && m_arrowPressed && part == m_hoveredPart) return states.down;
    return part == m_hoveredPart ? states.hover : states.normal;
}

void ScrollView::DrawBar(bool vertical, const Rectangle& drawClip, bool barsOnly) {
    const Rectangle* parts = vertical ? m_verticalParts : m_horizontalParts;
    Rectangle* windowParts = vertical ? m_verticalWindowParts : m_horizontalWindowParts;
    bool* visible = vertical ? m_verticalVisible : m_horizontalVisible;
    for (int32_t i = 0; i < 4; ++i) {
        Rectangle whole, clipped;
        // A full pass maps the parts to the window and records them, cut to the clip, for the
        // pointer methods. When only a bar is redrawn the recorded rectangles are used but not
        // replaced: cutting them to a small clip would shrink the areas that react to the pointer.
        if (!barsOnly) {
            whole = LocalRectToWindow(parts[i], false);
            clipped = whole;
            visible[i] = clipped.Intersect(drawClip);
            windowParts[i] = clipped;
        } else {
            whole = windowParts[i];
            clipped = whole;
            visible[i] = clipped.Intersect(drawClip);
        }
        if (visible[i]) DrawStyle(whole, clipped, PartState(BAR_PARTS[vertical ? 1 : 0][i]));
    }
}

void ScrollView::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty)) return;
    Rectangle content = LocalRectToWindow(m_rect, false);
    if (HasVerticalBar()) content.width -= m_partSize;
    if (HasHorizontalBar()) content.height -= m_partSize;
    const Rectangle windowRect = GetWindowRect();
    // A partial redraw is limited to the clip, any other covers the whole visible rectangle of the
    // view.
    const Rectangle drawClip = rectDirty ? clip : windowRect;
    // This tests against the bar rectangles of the previous drawing, so it must come before
    // DrawBar records new ones.
    const bool barsOnly = IsInsideScrollBars(clip);
    if (IsDirty(clip, true)) {
        ClearWholeDirty();
        FillRect(drawClip, GetBackgroundColor());
        DrawStyle(content, drawClip, CURRENT_STATE);
        // A partial redraw that lies in the content and does not ask for the whole view leaves the
        // bars as they are.
        if (!rectDirty || wholeRequested || barsOnly) {
            for (bool vertical : {false, true}) {
                if (vertical ? !HasVerticalBar() : !HasHorizontalBar()) continue;
                const Rectangle& bar =
                    vertical ? m_verticalWindowParts[BP_TRACK] : m_horizontalWindowParts[BP_TRACK];
                // In a partial redraw of a wholly requested view, a bar that the clip does not
                // touch is skipped.
                if (rectDirty && wholeRequested && drawClip != windowRect &&
                    !bar.Intersects(drawClip))
                    continue;
                DrawBar(vertical, drawClip, barsOnly);
            }
        }
    }
    // The clip lies inside a bar, so no child can need drawing.
    if (barsOnly) return;
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    Rectangle area(content.x + left, content.y + top, content.width - left - right,
                   content.height - top - bottom);
    const bool inside = area.Intersect(drawClip);
    // The clip is remembered just for drawings of the whole view; a partial one would leave a
    // piece of the content area here. An empty rectangle records that no content was visible.
    if (!rectDirty || wholeRequested) m_lastContentClip = inside ? area : Rectangle();
    if (inside) View::Draw(area);
}

// ---- Pointer --------------------------------------------------------------------------------

bool ScrollView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    // A dragged thumb goes on following the pointer outside the view.
    if (!ContainsWindowPoint(x, y) && !m_thumbDragging) return false;
    m_pageClickPending = false;
    RenderWindow* window = GetWindow();
    // The hovered part is frozen while an arrow is held, so moving off the arrow neither changes
    // its look nor picks another part.
    if (m_arrowPressed) {
        if (window) window->SetActiveView(this);
        return true;
    }
    if (m_thumbDragging) {
        int32_t px = x, py = y;
        WindowToLocal(px, py, false);
        if (m_hoveredPart == SH_VBAR) {
            const int32_t travel = VerticalTravel();
            if (travel > 0) {
                // Pointer pixels become a share of the travel: 42 pixels on a travel of 168 move
                // the position by 0.25. The anchor follows only when the position changed, so
                // after running past an end the thumb waits until the pointer has come back to the
                // anchor.
                m_verticalPosition += float(py - m_dragAnchor) / float(travel);
                if (ApplyVerticalPosition(false)) m_dragAnchor = py;
            }
        } else {
            const int32_t travel = HorizontalTravel();
            if (travel > 0) {
                m_horizontalPosition += float(px - m_dragAnchor) / float(travel);
                if (ApplyHorizontalPosition(false)) m_dragAnchor = px;
            }
        }
        if (window) window->SetActiveView(this);
        return true;
    }
    const int32_t oldPart = m_hoveredPart;
    m_hoveredPart = SH_NONE;
    if (window) window->SetWheelView(this);
    bool handled = false;
    for (bool vertical : {false, true}) {
        if (vertical ? !HasVerticalBar() : !HasHorizontalBar()) continue;
        const Rectangle* windowParts = vertical ? m_verticalWindowParts : m_horizontalWindowParts;
        const bool* visible = vertical ? m_verticalVisible : m_horizontalVisible;
        // Hit tests use the rectangles of the last drawing, so a bar not drawn yet does not react.
        if (!visible[BP_TRACK] || !windowParts[BP_TRACK].ContainsPoint(x, y)) continue;
        if (window) window->SetActiveView(this);
        handled = true;
        Rectangle inner = LocalRectToWindow(GetPartRect(vertical, BP_TRACK), false);
        // The outermost pixel of the track still counts as the bar and takes the event, but hovers
        // no part.
        inner.Inset(1, 1);
        if (inner.ContainsPoint(x, y)) {
            const int32_t* parts = BAR_PARTS[vertical ? 1 : 0];
            // Arrows and thumb are tested before the track, which lies under all of them and takes
            // what is left.
            if (visible[BP_FIRST_ARROW] && windowParts[BP_FIRST_ARROW].ContainsPoint(x, y)) {
                m_hoveredPart = parts[BP_FIRST_ARROW];
            } else if (visible[BP_SECOND_ARROW] &&
                       windowParts[BP_SECOND_ARROW].ContainsPoint(x, y)) {
                m_hoveredPart = parts[BP_SECOND_ARROW];
            } else if (visible[BP_THUMB] && windowParts[BP_THUMB].ContainsPoint(x, y)) {
                m_hoveredPart = parts[BP_THUMB];
            } else {
                m_hoveredPart = parts[BP_TRACK];
                const Rectangle thumb = LocalRectToWindow(GetPartRect(vertical, BP_THUMB), false);
                // Remembers on which side of the thumb the pointer is, so that a press on the
                // track knows which way to page.
                m_pageBeforeThumb = vertical ? y < thumb.y : x < thumb.x;
            }
        }
        break;
    }
    // Moving from one bar to the other changes the look of both, so the old part's bar is redrawn
    // as well as the new one's.
    if (m_hoveredPart != oldPart) {
        if (m_hoveredPart != SH_NONE) RedrawBar(IsVerticalPart(m_hoveredPart));
        if (oldPart != SH_NONE) RedrawBar(IsVerticalPart(oldPart));
    }
    if (handled) return true;
    if (View::OnMouseMotion(button, x, y, modifiers)) return true;
    if (window) window->SetActiveView(this);
    return ConsumesContentEvents();
}

bool ScrollView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                              int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    // The last press on the track moved the thumb, perhaps under a pointer that has not moved
    // since. The hit test is repeated first, so this click acts on the part that is there now.
    if (m_pageClickPending) {
        OnMouseMotion(button, x, y, modifiers);
        m_pageClickPending = false;
    }
    if (button == MOUSE_LEFT_BUTTON) {
        if (state == MOUSE_UP) {
            StopRepeat();
            if (m_thumbDragging) {
                m_thumbDragging = false;
                RedrawBar(IsVerticalPart(m_hoveredPart));
                return true;
            }
            return ConsumesContentEvents();
        }
        if (state == MOUSE_DOWN || state == MOUSE_DOUBLECLICK) {
            const bool vertical = IsVerticalPart(m_hoveredPart);
            switch (m_hoveredPart) {
                case SH_LARROW:
                case SH_RARROW:
                case SH_UARROW:
                case SH_DARROW:
                    m_repeatStep = (m_hoveredPart == SH_LARROW || m_hoveredPart == SH_UARROW)
                                       ? -m_step
                                       : m_step;
                    // Set before the move, so that the arrow is drawn held even when the position
                    // is already at its end. The first step happens at once, and the timer adds
                    // more after its delay.
                    m_arrowPressed = true;
                    MovePosition(vertical, m_repeatStep);
                    StartRepeat(false);
                    return true;
                case SH_HPLACE:
                case SH_VPLACE: {
                    // A page is the visible share of the content: at fraction 0.25 one press moves
                    // by a quarter of the content, which is just what was visible.
                    const float page = vertical ? m_verticalFraction : m_horizontalFraction;
                    m_repeatStep = m_pageBeforeThumb ? -page : page;
                    MovePosition(vertical, m_repeatStep);
                    StartRepeat(false);
                    m_pageClickPending = true;
                    return true;
                }
                case SH_HBAR:
                case SH_VBAR: {
                    if (RenderWindow* window = GetWindow()) window->SetTrackView(this);
                    int32_t px = x, py = y;
                    WindowToLocal(px, py, false);
                    // The anchor lies along the bar's own direction and in local coordinates, the
                    // same ones OnMouseMotion compares it with.
                    m_dragAnchor = vertical ? py : px;
                    m_thumbDragging = true;
                    RedrawBar(vertical);
                    return true;
                }
                default:
                    break;
            }
        }
    }
    // Presses on arrows, tracks and thumbs have returned by now; what is left goes to the base
    // class unless a drag or tracking is under way.
    if (!m_thumbDragging && !KeepsTracking() && View::OnMouseClick(button, state, x, y, modifiers))
        return true;
    return ConsumesContentEvents();
}

bool ScrollView::OnMouseWheel(int32_t direction, int32_t amount, int32_t, int32_t, int32_t) {
    float delta = m_step * float(amount);
    // Turning the wheel forward goes towards the start. The vertical bar has precedence, and the
    // horizontal one moves only when there is no vertical bar. The event counts as handled even
    // without bars.
    if (direction == MOUSE_WHEEL_FORWARD) delta = -delta;
    if (HasVerticalBar())
        MovePosition(true, delta);
    else if (HasHorizontalBar())
        MovePosition(false, delta);
    return true;
}

bool ScrollView::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    if (IsHidden()) return false;
    // Only special keys scroll: a typed character with the same code ('£' is End's 163)
    // goes on to the children.
    const RenderWindow* window = GetWindow();
    const bool typed = window && window->IsTypedKey();
    // A scrolling key is taken even when the position is already at its end, so it does not go on
    // from there. Without a vertical bar, the paging, Home and End keys are passed on.
    if (!typed && HasVerticalBar()) {
        switch (key) {
            case KEY_UP_ARROW:
                MovePosition(true, -m_step);
                return true;
            case KEY_DOWN_ARROW:
                MovePosition(true, m_step);
                return true;
            case KEY_PAGE_UP:
                MovePosition(true, -m_verticalFraction);
                return true;
            case KEY_PAGE_DOWN:
                MovePosition(true, m_verticalFraction);
                return true;
            case KEY_HOME:
                SetScrollPosition(0.0f, true, false);
                return true;
            case KEY_END:
                // Position 1 would lie past the content; the end is where the last visible share
                // begins.
                SetScrollPosition(1.0f - m_verticalFraction, true, false);
                return true;
            default:
                break;
        }
    }
    if (!typed && HasHorizontalBar()) {
        if (key == KEY_LEFT_ARROW) {
            MovePosition(false, -m_step);
            return true;
        }
        if (key == KEY_RIGHT_ARROW) {
            MovePosition(false, m_step);
            return true;
        }
    }
    return EventHandler::OnKeyDown(key, x, y);
}

// ---- Repeat ---------------------------------------------------------------------------------

void ScrollView::StartRepeat(bool immediate) {
    // A running repeat keeps its part and timer, so a caller that wants another part has to call
    // StopRepeat first.
    if (m_repeatActive) return;
    m_repeatActive = true;
    m_repeatPart = m_hoveredPart;
    // An immediate repeat starts with the delay already counted and scrolls on the first tick.
    // Otherwise the ticks before REPEAT_DELAY_TICKS pass without scrolling, so a short press gives
    // a single step.
    m_repeatTicks = immediate ? REPEAT_DELAY_TICKS : 0;
    m_repeatTimer = TimerService::AddTimer(this, REPEAT_INTERVAL);
}

void ScrollView::StopRepeat() {
    if (!m_repeatActive) return;
    m_repeatActive = false;
    TimerService::KillTimer(this, m_repeatTimer);
    m_repeatTimer = 0;
    // The step is cleared as well, so a caller that restarts the repeat must set m_repeatStep
    // after stopping.
    m_repeatStep = 0.0f;
    m_repeatPart = SH_NONE;
}

void ScrollView::OnTimerEvent(double, uint32_t) {
    // The button is asked for on each tick, so the repeat ends even when this view is not told of
    // the release.
    if (IsLeftButtonHeld()) {
        if (++m_repeatTicks < REPEAT_DELAY_TICKS) return;
        // The part stored at the start decides the direction, since the hovered part may have
        // changed under the pointer. A track goes on paging by the step set at the press.
        switch (m_repeatPart) {
            case SH_LARROW:
            case SH_RARROW:
            case SH_HPLACE:
                MovePosition(false, m_repeatStep);
                break;
            case SH_UARROW:
            case SH_DARROW:
            case SH_VPLACE:
                MovePosition(true, m_repeatStep);
                break;
            default:
                break;
        }
        return;
    }
    // The button is up: the timer goes first, then the held arrow returns to its normal or hovered
    // look.
    StopRepeat();
    if (m_arrowPressed) {
        m_arrowPressed = false;
        if (!RedrawRequested()) RedrawBar(IsVerticalPart(m_hoveredPart));
    }
}

// ---- Dragged items --------------------------------------------------------------------------

bool ScrollView::OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    if (!ContainsWindowPoint(x, y)) return false;
    // OnDragMove clears this flag unless the pointer is in a scrolling edge zone. While it stays
    // set the item is not offered to the base handler, so scrolling wins over dropping near an
    // edge.
    m_dragScrolling = true;
    OnDragMove(item, x, y, modifiers);
    if (!m_dragScrolling && EventHandler::OnDragOver(item, x, y, modifiers)) return true;
    RenderWindow* window = GetWindow();
    if (window && window->GetDropTargetView() != this) window->SetDropTargetView(this);
    return true;
}

bool ScrollView::OnDragMove(DragItem*, int32_t x, int32_t y, int32_t) {
    if (!HasHorizontalBar() && !HasVerticalBar()) {
        m_dragScrolling = false;
        return true;
    }
    int32_t px = x, py = y;
    WindowToLocal(px, py, true);
    const int32_t ps = m_partSize, w = m_rect.width, h = m_rect.height;
    const auto scrollTowards = [&](int32_t part, float step) {
        // Further movement within the same zone must leave the timer running; restarting it each
        // time would keep putting off the next tick.
        if (m_repeatActive && m_repeatPart == part) return;
        StopRepeat();
        // The order matters: StopRepeat clears the step, and StartRepeat copies the hovered part,
        // so both are set between the two calls.
        m_hoveredPart = part;
        m_repeatStep = step;
        StartRepeat(true);
    };
    // The zones are one bar thickness deep and lie inside the bars: in a view 200 high with bars
    // 16 thick and a horizontal bar, positions below 16 scroll up and those from 169 to 183 scroll
    // down. The vertical zones are tested first and so win in the corners.
    if (HasVerticalBar()) {
        const int32_t hs = HasHorizontalBar() ? ps : 0;
        if (py < ps) {
            scrollTowards(SH_UARROW, -m_step);
            return true;
        }
        if (h - hs - ps < py && py < h - hs) {
            scrollTowards(SH_DARROW, m_step);
            return true;
        }
    }
    if (HasHorizontalBar()) {
        const int32_t vs = HasVerticalBar() ? ps : 0;
        if (px < ps) {
            scrollTowards(SH_LARROW, -m_step);
            return true;
        }
        if (w - vs - ps < px && px < w - vs) {
            scrollTowards(SH_RARROW, m_step);
            return true;
        }
    }
    // Between the zones nothing scrolls, so a repeat started in one of them ends here.
    m_dragScrolling = false;
    StopRepeat();
    return true;
}

void ScrollView::OnDragLeave(DragItem*) { StopRepeat(); }

void ScrollView::OnDragDone(DragItem*, View*) { StopRepeat(); }

// The answer the mouse handlers give for events that neither a bar nor the base class took: they
// stop at this view.
bool ScrollView::ConsumesContentEvents() { return true; }

// The application's own record of the button comes first; the window system is asked only when no
// application object exists. HeldModifiers chooses its source the same way.
bool ScrollView::IsLeftButtonHeld() {
    if (const Application* application = Application::Get())
        return application->GetMouseButton() == MOUSE_LEFT_BUTTON;
    return (Platform::GetWindowSystem().GetMouseButtons() & Platform::BB_LEFT) != 0;
}

int32_t ScrollView::HeldModifiers() {
    if (const Application* application = Application::Get()) return application->GetKeyModifiers();
    return Platform::GetWindowSystem().GetKeyModifiers();
}

}  // namespace QOR
