/*
 * Keeps a list of items, places them in one row and turns pointer input into a hover index, a
 * selected index and a command. Changes to items or geometry set m_relayoutPending; Draw sees it
 * and calls LayoutItems, which fills the cell and visible rectangles that drawing, invalidation
 * and hit testing share. Motion finds the item under the pointer and stores it in m_hovered, and a
 * click then acts on that index, not on its own coordinates. Both indices are -1 when there is no
 * such item.
 */
#include "ui/IconBar.h"

#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/RenderWindow.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(IconBar, "QOR.IconBar", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(IconBar)
QOR_REGISTER_FACTORY(IconBar)

namespace {

// The division rounds toward zero, so Half(51) is 25 and Half(-3) is -1.
int32_t Half(int64_t value) { return static_cast<int32_t>(value / 2); }

// Keeps the low 32 bits of a sum made in 64 bits, so 2147483648 becomes -2147483648 and no signed
// 32-bit addition can overflow on the way.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Where the row of items starts along one axis: at the start (after the border), centred,
// or at the end (before the border).
enum Edge : int8_t {
    START,
    CENTER,
    END
};
struct RowPlacement {
    Edge x, y;
};
// By placement, AM_CENTER to AM_NW (entry 0 unused).
constexpr RowPlacement ROW_PLACEMENTS[] = {
    {START, START}, {CENTER, CENTER}, {CENTER, START}, {END, START},    {END, CENTER},
    {END, END},     {CENTER, END},    {START, END},    {START, CENTER}, {START, START}};

// Gives the offset from the bar's edge. With extent 100, size 51 and borders of 2, START gives 2,
// CENTER 50 - 25 = 25 and END 100 - 51 - 2 = 47. Centring leaves the borders out, and a row longer
// than the extent gets a negative start.
int32_t RowStart(Edge edge, int32_t extent, int64_t size, int32_t startBorder, int32_t endBorder) {
    switch (edge) {
        case CENTER:
            return Wrap(int64_t(Half(extent)) - Half(size));
        case END:
            return Wrap(int64_t(extent) - size - endBorder);
        default:
            return startBorder;
    }
}

}  // namespace

IconBar::IconBar(RenderWindow* window, const std::string& title, const Rectangle& rect,
                 const ColorRGBA& color)
    : Control(window, title, rect, color, 0, true) {}

IconBar::~IconBar() = default;

// The node for this bar holds the base control's tree as its child; the title argument is not
// used.
std::unique_ptr<StringTree> IconBar::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

// ---- Items ------------------------------------------------------------------------------

bool IconBar::AddIconItem(Icon* icon, int32_t key, const std::string& hint) {
    if (!icon) return false;
    // Only the icon object is compared here; AddItem checks the key afterwards.
    for (const Item& item : m_items) {
        if (item.icon.Get() == icon) return false;
    }
    return AddItem(icon, std::string(), key, hint);
}

bool IconBar::AddTextItem(const std::string& text, int32_t key, const std::string& hint) {
    // The null icon is what makes DrawItem take its text branch.
    return AddItem(nullptr, text, key, hint);
}

bool IconBar::AddItem(Icon* icon, const std::string& text, int32_t key, const std::string& hint) {
    for (const Item& item : m_items) {
        // Negative keys must be unique too, so two items that send nothing need different keys,
        // such as -1 and -2.
        if (item.key == key) return false;
    }
    Item item;
    item.icon = icon;
    item.key = key;
    item.text = text;
    item.hint = hint;
    m_items.push_back(std::move(item));
    // A longer row can shift the cells, so the old hover index may no longer match the pointer.
    // The display request covers the bar, hence no InvalidateItem for the two dropped indices.
    m_hovered = -1;
    m_selected = -1;
    RequestDisplay();
    m_relayoutPending = true;
    return true;
}

void IconBar::SetPlacement(int32_t placement) {
    // LayoutItems uses m_placement as an index into ROW_PLACEMENTS without a check of its own, so
    // this range test must stay in step with the table.
    if (placement < AM_CENTER || placement > AM_NW) return;
    m_placement = placement;
    m_relayoutPending = true;
    RequestDisplay();
}

// Requests no redraw; DrawItem picks the new colors up the next time it runs.
void IconBar::SetColors(const ColorRGBA& normal, const ColorRGBA& hover, const ColorRGBA& selected,
                        bool disabledSet) {
    ColorRGBA* set = m_colors[disabledSet ? 1 : 0];
    set[0] = normal;
    set[1] = hover;
    set[2] = selected;
}

int32_t IconBar::GetSelectedItem(bool asKey) const {
    if (!asKey) return m_selected;
    return m_selected >= 0 ? m_items[size_t(m_selected)].key : -1;
}

void IconBar::GetClickPosition(int32_t& x, int32_t& y) const {
    x = m_clickX;
    y = m_clickY;
}

bool IconBar::SelectByKey(int32_t key) {
    // The old selection is cleared only after a match, so an unknown key leaves it as it was.
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].key != key) continue;
        if (m_selected >= 0) {
            InvalidateItem(m_selected);
            m_selected = -1;
        }
        m_selected = int32_t(i);
        InvalidateItem(m_selected);
        return true;
    }
    return false;
}

void IconBar::ClearStates(bool hover, bool selection, bool refresh) {
    if (hover && m_hovered >= 0) {
        // Must come before the index is reset, because InvalidateItem finds the rectangle through
        // it.
        if (!refresh) InvalidateItem(m_hovered);
        m_hovered = -1;
    }
    if (selection && m_selected >= 0) {
        if (!refresh) InvalidateItem(m_selected);
        m_selected = -1;
    }
    if (refresh) {
        RequestDisplay();
        m_relayoutPending = true;
    }
}

void IconBar::InvalidateItem(int32_t index) {
    // Callers rely on this test: they pass -1 for "no item" without checking first.
    if (index < 0 || size_t(index) >= m_items.size()) return;
    const Rectangle rect = m_items[size_t(index)].visible;
    Invalidate(true, &rect, true, false);
}

// ---- Layout -------------------------------------------------------------------------------

void IconBar::Fit(const Rectangle& rect) {
    m_relayoutPending = true;
    Control::Fit(rect);
}

// An unknown part returns early and leaves the layout valid. A known one only marks the layout, so
// the cells change at the next Draw.
void IconBar::SetSize(int32_t part, int32_t size) {
    switch (part) {
        case VP_SPACING_HORIZONTAL:
            m_spacingHorizontal = size;
            break;
        case VP_SPACING_VERTICAL:
            m_spacingVertical = size;
            break;
        case VP_ICON_WIDTH:
            m_iconWidth = size;
            break;
        case VP_ICON_HEIGHT:
            m_iconHeight = size;
            break;
        default:
            return;
    }
    m_relayoutPending = true;
}

void IconBar::LayoutItems() {
    const Rectangle bar = LocalRectToWindow(m_rect, false);
    // Each item brings its spacing along, the last one included: three items of width 16 and
    // spacing 1 make a row of 51. Centred in a bar of width 100 at x 0, their cells start at 25,
    // 42 and 59.
    const int64_t step = int64_t(m_iconWidth) + m_spacingHorizontal;
    const int64_t row = int64_t(m_items.size()) * step;
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    const RowPlacement& placement = ROW_PLACEMENTS[m_placement];
    const int32_t x = Wrap(int64_t(bar.x) + RowStart(placement.x, bar.width, row, left, right));
    const int32_t y =
        Wrap(int64_t(bar.y) + RowStart(placement.y, bar.height, m_iconHeight, top, bottom));
    const Rectangle windowRect = GetWindowRect();
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        item.cellX = Wrap(x + int64_t(i) * step);
        item.cellY = y;
        item.cellWidth = m_iconWidth;
        item.cellHeight = m_iconHeight;
        item.visible = Rectangle(item.cellX, item.cellY, item.cellWidth, item.cellHeight);
        // A cell wholly outside the window rectangle gets a default rectangle, not whatever
        // Intersect left behind.
        if (!item.visible.Intersect(windowRect)) item.visible = Rectangle();
    }
    m_relayoutPending = false;
}

// ---- Drawing ------------------------------------------------------------------------------

void IconBar::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty)) return;
    const Rectangle target = rectDirty ? clip : GetWindowRect();
    if (!IsDirty(clip, true)) return;
    ClearWholeDirty();
    FillRect(target, GetBackgroundColor());
    const Rectangle bar = LocalRectToWindow(m_rect, false);
    // Catches a bar whose window position changed without a call to its own Fit or SetSize.
    if (bar != m_lastBarRect) m_relayoutPending = true;
    m_lastBarRect = bar;
    DrawStyle(bar, target, GetViewState());
    // Has to run before the loop, which reads the visible rectangles.
    if (m_relayoutPending) LayoutItems();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        // A copy, since Intersect narrows it to the redrawn area while hit testing still needs the
        // full visible part.
        Rectangle r = item.visible;
        if (!r.Intersect(target) || (!item.icon && item.text.empty())) continue;
        DrawItem(item, r, int32_t(i) == m_selected, int32_t(i) == m_hovered);
    }
}

void IconBar::DrawItem(const Item& item, const Rectangle& clip, bool selected, bool hovered) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    const ColorRGBA* set = m_colors[IsEnabled() ? 0 : 1];
    // The selected color needs latching; without it a selected item looks hovered or normal. The
    // indices follow the order in which SetColors stores them.
    const ColorRGBA& color = selected && m_latching ? set[2] : hovered ? set[1] : set[0];
    const bool overlay = m_selectedHoverOverlay && selected && hovered;
    const Rectangle cell(item.cellX, item.cellY, item.cellWidth, item.cellHeight);
    if (item.icon) {
        item.icon->Draw(cell, clip, *renderer, true, color);
        // The second pass lays the normal color over the first, which sets a selected item under
        // the pointer apart from one that is only selected.
        if (overlay) item.icon->Draw(cell, clip, *renderer, true, set[0]);
        return;
    }
    Font* font = GetFont(CURRENT_STATE);
    const std::u16string text = Utf8ToWide(item.text);
    const Vector3f extent = renderer->GetTextExtentW(font, text.c_str(), nullptr);
    // Text can be wider than its cell, so the scissor cuts it off. The returns above come before
    // the push, which keeps push and pop paired.
    const float scissor[4] = {float(clip.x), float(clip.y), float(clip.width), float(clip.height)};
    renderer->PushScissor(scissor, true);
    // Centres the text by half its rounded extent: a width of 20 gives trunc(21 * 0.5 + 0.5) = 11,
    // so a cell of width 64 at x 100 puts it at 100 + 32 - 11 = 121. The vertical half is added
    // instead, which puts ty below the middle of the cell.
    const int32_t tx = Wrap(int64_t(item.cellX) + Half(item.cellWidth) -
                            int64_t(std::trunc((extent[0] + 1.0f) * 0.5f + 0.5f)));
    const int32_t ty = Wrap(int64_t(item.cellY) + Half(item.cellHeight) +
                            int64_t(std::trunc((extent[1] + 1.0f) * 0.5f + 0.5f)));
    const ColorRGBA shadow(0.0f, 0.0f, 0.0f, 0.866f);
    renderer->DrawTextW(tx + 1, ty + 1, shadow, text.c_str(), font, false);
    renderer->DrawTextW(tx, ty, color, text.c_str(), font, false);
    if (overlay) {
        renderer->DrawTextW(tx + 1, ty + 1, shadow, text.c_str(), font, false);
        renderer->DrawTextW(tx, ty, set[0], text.c_str(), font, false);
    }
    renderer->PopScissor();
}

// ---- Input --------------------------------------------------------------------------------

void IconBar::OnDeactivate() {
    Control::OnDeactivate();
    // Only the hover goes; the selection outlives deactivation.
    if (m_hovered >= 0) {
        InvalidateItem(m_hovered);
        m_hovered = -1;
    }
}

bool IconBar::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    if (!ContainsWindowPoint(x, y)) return false;
    RenderWindow* window = GetWindow();
    // Before the pending layout has run, the visible rectangles may be out of date, so no item is
    // looked up and m_hovered keeps its value. The event still counts as handled.
    if (!IsEnabled() || m_relayoutPending) {
        if (window) window->SetActiveView(this);
        return true;
    }
    int32_t under = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].visible.ContainsPoint(x, y)) {
            under = int32_t(i);
            break;
        }
    }
    // Redraws just the item entered and the one left, and nothing while the pointer stays within
    // one item.
    if (under != m_hovered) {
        InvalidateItem(under);
        InvalidateItem(m_hovered);
        m_hovered = under;
    }
    if (window) {
        window->SetActiveView(this);
        // Between the cells the bar's own hint is shown.
        window->SetHint(under >= 0 ? m_items[size_t(under)].hint : GetHint());
    }
    return true;
}

bool IconBar::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    // Clicks that select nothing are still consumed. Among them is a click on the item already
    // selected while latching; without latching it goes on and sends its key again.
    if (!IsEnabled() || button != MOUSE_LEFT_BUTTON || state != MOUSE_DOWN || m_hovered < 0 ||
        (m_hovered == m_selected && m_latching)) {
        return true;
    }
    if (m_selected >= 0) {
        InvalidateItem(m_selected);
        m_selected = -1;
    }
    // Position and selection are stored before SendCommand, so a handler that asks the bar for
    // them gets the values of this click.
    m_clickX = x;
    m_clickY = y;
    m_selected = m_hovered;
    InvalidateItem(m_selected);
    const int32_t key = m_items[size_t(m_selected)].key;
    // An item with a negative key has become selected by now, but sends nothing.
    if (key >= 0) SendCommand(PART_ICONBAR, key);
    return true;
}

}  // namespace QOR
