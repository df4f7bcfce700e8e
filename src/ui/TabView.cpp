/*
 * Shows one of several child views at a time below a bar with one tab for each. Adding and
 * removing children keeps the tab list in step with the container, and m_selected is the index of
 * the shown child, -1 when there is none. Drawing computes the tab rectangles in window
 * coordinates and stores them; mouse and drag hit tests read these stored rectangles, so they
 * follow the last draw that computed them. A click selects a tab at once, while a drag has to stay
 * on it until a timer fires. Layout and selection fit the shown child into m_content.
 */
#include "ui/TabView.h"

#include <algorithm>
#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Icon.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TimerService.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TabView, "QOR.TabView", View)
QOR_IMPLEMENT_ABSTRACT_FACTORY(TabView)
QOR_REGISTER_FACTORY(TabView)

namespace {

// Rounds towards zero and limits the value before the cast, since casting a double outside the
// int32_t range is undefined. -2.7 gives -2 and 3e9 gives 2147483647.
int32_t Truncate(double value) {
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Reduces a 64-bit sum to 32 bits by wrapping round, so 2147483647 + 1 becomes -2147483648.
// Callers add in int64_t first, because overflow in a signed 32-bit sum would be undefined.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

const ColorRGBA WHITE(1, 1, 1, 1);

}  // namespace

TabView::TabView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                 const ColorRGBA& backgroundColor)
    : View(window, title, rect, backgroundColor) {}

TabView::~TabView() = default;

std::unique_ptr<StringTree> TabView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(View::SaveStrings(nullptr));
    return tree;
}

// ---- Tabs ---------------------------------------------------------------------------------

bool TabView::AddChild(View* child) {
    // The base class decides first; a child it refuses gets no tab, which keeps tabs and children
    // matched.
    if (!View::AddChild(child)) return false;
    Tab tab;
    tab.view = child;
    m_tabs.push_back(std::move(tab));
    if (m_selected < 0) {
        m_selected = 0;
        // The content area below the bar, now that there is a child.
        m_content = Rectangle(m_rect.x, Wrap(int64_t(m_rect.y) + m_barHeight), m_rect.width,
                              Wrap(int64_t(m_rect.height) - m_barHeight));
        View* view = m_tabs[0].view;
        view->Fit(GetPropagateRect(m_content));
        view->Show();
    } else {
        // Only the selected child may be visible, as all children share the same content area.
        child->Hide();
    }
    RequestDisplay();
    return true;
}

bool TabView::RemoveChild(View* child, bool terminate) {
    // The base class removes the child first and may terminate it, so the code below only compares
    // the pointer and does not follow it.
    if (!ViewContainer::RemoveChild(child, terminate)) return false;
    const auto found = std::find_if(m_tabs.begin(), m_tabs.end(),
                                    [child](const Tab& tab) { return tab.view == child; });
    if (found != m_tabs.end()) {
        const auto index = static_cast<int32_t>(found - m_tabs.begin());
        // Has to be taken before the erase, which changes the number of tabs.
        const bool wasLast = index == GetTabQuantity() - 1;
        m_tabs.erase(found);
        if (m_tabs.empty()) {
            m_selected = -1;
        } else if (index < m_selected) {
            // The tabs behind the removed one move down by one. With C selected at index 2 of A,
            // B, C, D, removing A leaves C selected at index 1.
            --m_selected;
        } else if (index == m_selected) {
            // When the selected tab goes, its right neighbour slides into the same index and is
            // shown. The last tab has no such neighbour, so the one before it takes over: index 2
            // of three tabs becomes 1.
            if (wasLast) m_selected = index - 1;
            m_tabs[static_cast<size_t>(m_selected)].view->Show();
        }
        // The old index may now mean another tab or none.
        m_hovered = -1;
    }
    RequestDisplay();
    return true;
}

bool TabView::RemoveAllChildren(bool terminate) {
    const bool removed = ViewContainer::RemoveAllChildren(terminate);
    if (removed) {
        m_tabs.clear();
        m_selected = -1;
    } else {
        // Some children went before one refused: their tabs go too, and the selection stays
        // on a tab that is left.
        std::erase_if(m_tabs,
                      [this](const Tab& tab) { return !ViewContainer::HasChild(tab.view); });
        // The quantity is read after the erase: index 3 with two tabs left becomes 1.
        m_selected = m_tabs.empty() ? -1 : std::min(m_selected, GetTabQuantity() - 1);
        if (m_selected >= 0) m_tabs[static_cast<size_t>(m_selected)].view->Show();
    }
    m_hovered = -1;
    return removed;
}

void TabView::SelectTab(int32_t index) {
    // Selecting the current tab again does nothing, so there is no needless hide, show and redraw.
    if (!IsValidIndex(index) || index == m_selected) return;
    if (m_selected >= 0) m_tabs[static_cast<size_t>(m_selected)].view->Hide();
    m_selected = index;
    View* view = m_tabs[static_cast<size_t>(index)].view;
    view->Show();
    // Layout fits only the selected child, so this one may still have the size of an earlier
    // layout and must be fitted now.
    view->Fit(GetPropagateRect(m_content));
    // The whole view is redrawn and not just the content, because the old and the new tab change
    // their look as well.
    const Rectangle whole = GetWindowRect();
    Invalidate(true, &whole, true, false);
}

void TabView::SetTabIcon(int32_t index, Icon* icon) {
    if (!IsValidIndex(index)) return;
    Tab& tab = m_tabs[static_cast<size_t>(index)];
    if (tab.icon.Get() != icon) tab.icon = icon;
}

Icon* TabView::GetTabIcon(int32_t index) const {
    return IsValidIndex(index) ? m_tabs[static_cast<size_t>(index)].icon.Get() : nullptr;
}

// Both spacing parts set the same value, and parts not listed are ignored. A new bar height is
// only stored here; m_content takes it up when it is next computed.
void TabView::SetSize(int32_t part, int32_t size) {
    switch (part) {
        case VP_PLACE:
            m_barHeight = size;
            break;
        case VP_SPACING_HORIZONTAL:
        case VP_SPACING_VERTICAL:
            m_iconSpacing = size;
            break;
        case VP_ICON_WIDTH:
            m_iconWidth = size;
            break;
        case VP_ICON_HEIGHT:
            m_iconHeight = size;
            break;
        default:
            break;
    }
}

// ---- Layout -------------------------------------------------------------------------------

void TabView::LayoutChildren() {
    // With a rectangle at y 100 and height 300 and a bar of 24, the content starts at 124 and is
    // 276 high. Without children there is no bar to leave room for, so the content is the whole
    // rectangle.
    m_content = GetChildQuantity() > 0
                    ? Rectangle(m_rect.x, Wrap(int64_t(m_rect.y) + m_barHeight), m_rect.width,
                                Wrap(int64_t(m_rect.height) - m_barHeight))
                    : m_rect;
    if (m_selected >= 0)
        m_tabs[static_cast<size_t>(m_selected)].view->Fit(GetPropagateRect(m_content));
}

// The answer does not depend on the child asked for, since they all occupy the same place in turn.
Rectangle TabView::GetLocalRect(const View*) const { return m_content; }

// Only the selected child is told, as the others are hidden. The keepDirty flag applies to this
// view alone; the child receives false.
void TabView::SetNeedsDisplay(bool all, bool keepDirty) {
    MarkNeedsDisplay(all, keepDirty);
    if (m_selected >= 0) m_tabs[static_cast<size_t>(m_selected)].view->SetNeedsDisplay(all, false);
}

// Divides the bar width into tabs without gaps: each tab ends where the next begins, and the
// rounding is spread over them. Width 100 with three tabs gives the edges 0, 33, 66 and 100, so
// widths of 33, 33 and 34. There must be at least one tab, or the division is by zero.
Rectangle TabView::ComputeTabRect(int32_t index) const {
    const int64_t n = GetTabQuantity();
    const int32_t from = int32_t(int64_t(index) * m_rect.width / n);
    const int32_t to = int32_t((int64_t(index) + 1) * m_rect.width / n);
    Rectangle rect(Wrap(int64_t(m_rect.x) + from), m_rect.y, to - from, m_barHeight);
    LocalToWindow(rect.x, rect.y, false);
    return rect;
}

int32_t TabView::TabAt(int32_t x, int32_t y) const {
    for (int32_t i = 0; i < GetTabQuantity(); ++i) {
        if (m_tabs[static_cast<size_t>(i)].rect.ContainsPoint(x, y)) return i;
    }
    return -1;
}

// ---- Drawing ------------------------------------------------------------------------------

std::u16string TabView::CutTitle(const std::u16string& title, int32_t cutIndex, int32_t iconWidth,
                                 float fontHeight) {
    // A negative index means the title fits and stays whole.
    if (cutIndex < 0) return title;
    // Two characters make room for the dots. The icon costs some more, counting a character as
    // half as wide as the font is high: with cut index 12, an icon 16 wide and font height 16, 12
    // - 2 - 2 leaves 8 characters.
    int64_t keep = int64_t(cutIndex) - 2;
    if (fontHeight > 0.0f) keep -= Truncate(2.0 * iconWidth / fontHeight);
    // Keeps the reads of the title below within its length, as the cut index also counts the
    // icon's entry that DrawTab puts in front of the characters.
    keep = std::min<int64_t>(keep, int64_t(title.size()));
    // Whole characters only: a high surrogate whose partner was cut goes as well.
    if (keep > 0 && title[size_t(keep - 1)] >= 0xD800 && title[size_t(keep - 1)] < 0xDC00) --keep;
    // An empty result makes DrawTab show the icon alone instead of bare dots.
    if (keep <= 0) return std::u16string();
    return title.substr(0, size_t(keep)) + u"...";
}

// The parameter whole is the rectangle the style is laid out for, while tab.rect may already be
// cut to the drawn area.
void TabView::DrawTab(Tab& tab, const Rectangle& whole, int32_t index) {
    Renderer* renderer = GetRenderer();
    // The selected look wins when the selected tab is also hovered.
    const int32_t state = index == m_selected  ? Style::VS_DOWN
                          : index == m_hovered ? Style::VS_HOVER
                                               : Style::VS_DEFAULT;
    DrawStyle(whole, tab.rect, state);
    const bool hasIcon = tab.icon.Get() != nullptr;
    // Without an icon its sizes and spacing are 0, so the same arithmetic serves tabs with and
    // without one.
    const int32_t iconWidth = hasIcon ? m_iconWidth : 0, iconHeight = hasIcon ? m_iconHeight : 0;
    const int32_t spacing = hasIcon ? m_iconSpacing : 0;
    int32_t borders[4];
    GetBorders(borders[0], borders[1], borders[2], borders[3]);
    const Rectangle& stored = tab.rect;
    const Rectangle text(stored.x + borders[0], stored.y + borders[1],
                         stored.width - borders[0] - borders[2],
                         stored.height - borders[1] - borders[3]);
    std::u16string shown;
    int32_t x = 0, y = 0;
    Font* font = GetFont(CURRENT_STATE);
    if (renderer && !tab.view->GetName().empty()) {
        const std::u16string title = Utf8ToWide(tab.view->GetName());
        Vector3f extent = renderer->GetTextExtentW(font, title.c_str(), &m_advances);
        // The icon enters the advances as if it were the first character, and the extent grows to
        // match. PlaceText then aligns and cuts icon and title as one run, and x is the start of
        // the icon, not of the text.
        m_advances.insert(m_advances.begin(), {float(iconWidth), float(spacing)});
        extent.x += float(iconWidth + spacing);
        const Style* style = GetStyle();
        const int32_t align = style ? style->GetTextAlign(state) : AM_CENTER;
        int32_t cut = -1;
        Style::PlaceText(extent, stored, align, x, y, borders, false, &cut, &m_advances);
        shown = CutTitle(title, cut, iconWidth, renderer->GetFontHeight(font).x);
    }
    // Reached without a name, without a renderer or when the cut left nothing. The icon is then
    // centred: 16 wide in a tab of 100, it starts at 42, the truncated value of 42.5.
    if (shown.empty()) {
        if (!hasIcon || !renderer) return;
        const Rectangle centred(stored.x + Truncate((stored.width - iconWidth) * 0.5 + 0.5),
                                stored.y + Truncate((stored.height - iconHeight) * 0.5 + 0.5),
                                iconWidth, iconHeight);
        if (centred.Intersects(stored)) tab.icon->Draw(centred, stored, *renderer, true, WHITE);
        return;
    }
    // Limits the text to the area inside the borders. The scissor is popped again before the icon
    // is drawn, which gets the same area as its clip argument instead.
    const float scissor[4] = {float(text.x), float(text.y), float(text.width), float(text.height)};
    renderer->PushScissor(scissor, true);
    const Style* style = GetStyle();
    const ColorRGBA color = style ? style->GetFontColor(state) : ColorRGBA(0, 0, 0, 1);
    renderer->DrawTextW(x + iconWidth + spacing, y, color, shown.c_str(), font, false);
    renderer->PopScissor();
    if (hasIcon) {
        const Rectangle place(x, stored.y + Truncate((m_barHeight - iconHeight) * 0.5 + 0.5),
                              iconWidth, iconHeight);
        if (place.Intersects(text)) tab.icon->Draw(place, text, *renderer, true, WHITE);
    }
}

void TabView::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty)) return;
    const Rectangle target = rectDirty ? clip : GetWindowRect();
    // True when the clip lies inside the bar as last stored, for example after a hover change. The
    // stored rectangles are then reused and the content is left alone.
    const bool barOnly = m_barRect.Contains(clip);
    if (IsDirty(clip, true)) {
        ClearWholeDirty();
        FillRect(target, GetBackgroundColor());
        // A partial redraw that is not confined to the bar skips the tabs, unless a whole redraw
        // was requested.
        if (!rectDirty || wholeRequested || barOnly) {
            // The bar is rebuilt below as the union of the visible tabs, so the old area must not
            // remain in it.
            if (!barOnly) m_barRect = Rectangle();
            bool first = true;
            for (int32_t i = 0; i < GetTabQuantity(); ++i) {
                Tab& tab = m_tabs[static_cast<size_t>(i)];
                Rectangle whole;
                if (!barOnly) {
                    whole = ComputeTabRect(i);
                    tab.rect = whole;
                    // Cuts the stored rectangle to the clip, so hit tests later see only the part
                    // that was drawn; the uncut copy in whole is kept for the style.
                    tab.visible = tab.rect.Intersect(clip);
                    if (tab.visible) {
                        if (first)
                            m_barRect = tab.rect;
                        else
                            m_barRect.Union(tab.rect);
                        first = false;
                    }
                } else {
                    whole = tab.rect;
                    // Only tests for overlap. Cutting here would shrink the stored rectangles to
                    // the small clip, and later hit tests with them.
                    tab.visible = tab.rect.Intersects(clip);
                }
                if (tab.visible) DrawTab(tab, whole, i);
            }
        }
    }
    if (barOnly || m_selected < 0) return;
    View* view = m_tabs[static_cast<size_t>(m_selected)].view;
    if (view->IsHidden()) return;
    if (rectDirty) {
        view->Draw(clip);
        return;
    }
    // For a full draw the child gets the content area in window coordinates, cut to the clip, and
    // is skipped when nothing of it is left.
    m_contentWindow = LocalRectToWindow(m_content, false);
    if (m_contentWindow.Intersect(clip)) view->Draw(m_contentWindow);
}

// ---- Input --------------------------------------------------------------------------------

bool TabView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_DOWN) {
        const int32_t tab = TabAt(x, y);
        if (tab >= 0) {
            // The press is consumed even on the selected tab, where SelectTab changes nothing.
            SelectTab(tab);
            return true;
        }
    }
    // A right press on the bar ends here and is not passed on to the base class.
    if (button == MOUSE_RIGHT_BUTTON && state == MOUSE_DOWN && m_barRect.ContainsPoint(x, y))
        return true;
    if (!KeepsTracking()) View::OnMouseClick(button, state, x, y, modifiers);
    return true;
}

bool TabView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    if (!ContainsWindowPoint(x, y)) return false;
    RenderWindow* window = GetWindow();
    const int32_t old = m_hovered;
    // Hovering is tracked only while this is the window's active view; otherwise the last line of
    // this method may make it so, and a later motion sets the hover.
    if (window && window->GetActiveView() == this) {
        const int32_t tab = TabAt(x, y);
        if (tab >= 0 && tab != m_hovered) {
            const View* view = m_tabs[static_cast<size_t>(tab)].view;
            std::string hint = "LeftClick: Select tab ";
            // The child's own hint comes before its name. With neither, the tab is named by its
            // number counted from 1, so index 2 gives "Select tab 3.".
            const std::string& named = !view->GetHint().empty() ? view->GetHint() : view->GetName();
            if (!named.empty())
                hint.append(1, '"').append(named).append("\".");
            else
                hint.append(std::to_string(tab + 1)).append(1, '.');
            window->SetHint(hint);
        }
        m_hovered = tab;
    }
    // Redraws the bar alone, and only when the hover changed and no redraw is waiting already.
    if (m_hovered != old && !RedrawRequested()) {
        const Rectangle bar = m_barRect;
        Invalidate(true, &bar, false, false);
    }
    if (!View::OnMouseMotion(button, x, y, modifiers) && window) window->SetActiveView(this);
    return true;
}

void TabView::OnDeactivate() {
    if (m_hovered < 0) return;
    m_hovered = -1;
    if (!RedrawRequested()) {
        const Rectangle bar = m_barRect;
        Invalidate(true, &bar, false, false);
    }
}

// ---- Switching tabs while dragging ----------------------------------------------------------

void TabView::KillSwitch() {
    // May be called with no switch pending. It leaves m_pendingTab as it is, which OnTimerEvent
    // relies on.
    if (m_switchTimer) TimerService::KillTimer(this, m_switchTimer);
    m_switchTimer = 0;
    m_switchPending = false;
}

bool TabView::OnDragMove(DragItem*, int32_t x, int32_t y, int32_t) {
    const int32_t tab = TabAt(x, y);
    // Leaving the tabs or reaching the selected one cancels a pending switch.
    if (tab < 0 || tab == m_selected) {
        KillSwitch();
    } else if (m_switchPending) {
        // Moving within the same tab lets the timer run on. Another tab starts it afresh, so each
        // tab needs the full delay.
        if (tab != m_pendingTab) {
            KillSwitch();
            m_pendingTab = tab;
            m_switchPending = true;
            m_switchTimer = TimerService::AddTimer(this, SWITCH_DELAY);
        }
    } else {
        m_pendingTab = tab;
        m_switchPending = true;
        if (!m_switchTimer) m_switchTimer = TimerService::AddTimer(this, SWITCH_DELAY);
    }
    return true;
}

void TabView::OnTimerEvent(double, uint32_t) {
    // Ignores an event that arrives after the switch was cancelled.
    if (!m_switchPending) return;
    // Stops the timer before selecting, so it causes one switch only. If tabs were removed
    // meanwhile, SelectTab ignores an index that is no longer valid.
    KillSwitch();
    SelectTab(m_pendingTab);
}

void TabView::OnDragLeave(DragItem*) { KillSwitch(); }

void TabView::OnDragDone(DragItem*, View*) { KillSwitch(); }

bool TabView::OnTerminate() {
    // The timer was registered with this view as its target, so it is stopped before termination
    // goes on.
    KillSwitch();
    return EventHandler::OnTerminate();
}

}  // namespace QOR
