/*
 * Keeps an ordered list of items, the list of selected ones and, once measured, one row record per
 * item in the same order, and derives the content size and scroll step from them. The first Fit
 * measures the rows; from then on adding or removing an item updates the rows and then the scroll
 * bars. Row height depends on the font's line height, so font metrics are read before row metrics
 * are derived. Rows hold plain pointers, so an item has to outlive its row.
 */
#include "ui/ListView.h"

#include <algorithm>

#include "object/Main.h"
#include "object/StringTree.h"
#include "ui/ItemRows.h"
#include "ui/RenderWindow.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ListView, "QOR.ListView", ScrollView)
// Views are made by code, never read from object files: the factory creates nothing.
QOR_IMPLEMENT_ABSTRACT_FACTORY(ListView)
QOR_REGISTER_FACTORY(ListView)

namespace {

ListItemList::iterator FindIn(ListItemList& list, const ListItem* item) {
    return std::find_if(list.begin(), list.end(),
                        [item](const ListItemHandle& entry) { return entry.Get() == item; });
}

}  // namespace

ListView::ListView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                   const ColorRGBA& backgroundColor)
    : ItemScrollView(window, title, rect, backgroundColor) {
    UpdateFontMetrics();
    UpdateRowMetrics();
}

ListView::~ListView() {
    // Other handles may keep an item alive after the view is gone, so its owner is cleared before
    // the lists go.
    for (ListItemHandle& item : m_items) item->ClearOwner();
    m_items.clear();
    m_rows.clear();
    m_selection.clear();
}

std::unique_ptr<StringTree> ListView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ScrollView::SaveStrings(nullptr));
    return tree;
}

// ---- Metrics ------------------------------------------------------------------------------

void ListView::UpdateFontMetrics() { ItemRows::ReadFontMetrics(*this, m_lineHeight, m_descender); }

// A row is as tall as the largest of spacing, line height and, when icons are allowed, icon
// height. Spacing 32, line height 18 and icon height 48 give 48 with icons and 32 without.
void ListView::UpdateRowMetrics() {
    m_iconColumnWidth = m_horizontalSpacing;
    m_rowHeight = std::max(m_verticalSpacing, m_lineHeight);
    if (m_iconsAllowed) {
        m_iconColumnWidth = std::max(m_iconColumnWidth, m_iconWidth);
        m_rowHeight = std::max(m_rowHeight, m_iconHeight);
    }
}

void ListView::MeasureRows(ListItem* item) {
    // Null restarts the whole measurement and recurses once per item. This ends because AddItem
    // refuses null, so no entry leads back into this branch.
    if (!item) {
        m_widestText = 0;
        m_rows.clear();
        m_rows.reserve(m_items.size());
        for (const ListItemHandle& entry : m_items) MeasureRows(entry.Get());
        return;
    }
    const int32_t width = ItemRows::MeasureItem(*this, *item);
    m_rows.push_back(Row{item, width});
    m_widestText = std::max(m_widestText, width);
}

void ListView::ComputeContentBounds(bool, bool) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    // The product is taken in 64 bits and capped, so a huge list cannot wrap to a negative height.
    // With 100 rows of 32 and borders of 2 and 2 it is 3204.
    const int64_t height = int64_t(m_items.size()) * m_rowHeight + top + bottom;
    SetContentRect(Rectangle(0, 0, m_iconColumnWidth + m_widestText + left + right,
                             int32_t(std::min<int64_t>(height, INT32_MAX))));
    ResetStep();
}

void ListView::ResetStep() {
    const int32_t height = GetContentRect().height;
    SetStep(height > 0 ? float(m_rowHeight) / float(height) : 0.0f);
}

void ListView::UpdateScrollBars(bool, bool keepRelative, bool) {
    ScrollView::UpdateScrollBars(false, keepRelative, false);
}

void ListView::Fit(const Rectangle& parentRect) {
    if (!m_measured) {
        MeasureRows(nullptr);
        m_measured = true;
    }
    ScrollView::Fit(parentRect, false);
}

void ListView::SetStyle(Style* style) {
    View::SetStyle(style);
    UpdateFontMetrics();
    UpdateRowMetrics();
}

void ListView::SetSize(int32_t part, int32_t size) {
    ScrollView::SetSize(part, size);
    int32_t* const fields[] = {nullptr, nullptr, &m_horizontalSpacing, &m_verticalSpacing,
                               nullptr, nullptr, &m_iconWidth,         &m_iconHeight};
    if (part < 0 || part >= int32_t(std::size(fields)) || !fields[part]) return;
    *fields[part] = size;
    UpdateRowMetrics();
}

// ---- Item model ---------------------------------------------------------------------------

bool ListView::AddItem(ListItem* item) {
    // An item has one owner at a time. This also refuses an item already listed here, so the list
    // holds no duplicates.
    if (!item || item->GetOwner()) return false;
    m_items.emplace_back(item);
    item->SetOwner(this);
    if (m_measured) {
        MeasureRows(item);
        UpdateScrollBars(false, false, false);
    }
    return true;
}

ListItemHandle ListView::RemoveItem(ListItem* item) {
    const auto entry = FindIn(m_items, item);
    if (!item || entry == m_items.end()) return {};
    // Holds the item through the erase below, so ClearOwner and the caller still have it if the
    // list's handle was the last.
    ListItemHandle handle(item);
    ClearSelection(item);
    m_items.erase(FindIn(m_items, item));
    item->ClearOwner();
    if (m_measured) {
        // All rows are measured again because the widest text may have been the removed one, and a
        // maximum cannot be lowered from a single row.
        MeasureRows(nullptr);
        UpdateScrollBars(false, false, false);
    }
    if (m_cursorRow >= GetItemQuantity()) m_cursorRow = -1;
    return handle;
}

// As RemoveItem on each item in turn, with the rows measured once at the end (all are gone).
bool ListView::RemoveItems() {
    if (m_items.empty()) return false;
    EmptySelection();
    const ListItemList removed = std::move(m_items);
    // A moved-from list is only guaranteed to be valid, so it is emptied explicitly. The local
    // list keeps the items alive until their rows are gone.
    m_items.clear();
    for (const ListItemHandle& item : removed) item->ClearOwner();
    m_cursorRow = -1;
    if (m_measured) {
        MeasureRows(nullptr);
        UpdateScrollBars(false, false, false);
    }
    return true;
}

bool ListView::HasItem(const ListItem* item, int32_t* position) const {
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index].Get() != item) continue;
        if (position) *position = int32_t(index);
        return true;
    }
    return false;
}

ListItem* ListView::FindItem(const void* key) const {
    for (const ListItemHandle& item : m_items) {
        if (item->Matches(key)) return item.Get();
    }
    return nullptr;
}

int32_t ListView::CollectItems(const void* key, ListItemList& out) const {
    out.clear();
    for (const ListItemHandle& item : m_items) {
        if (item->Matches(key)) out.push_back(item);
    }
    return int32_t(out.size());
}

void ListView::SetSelection(ListItem* item, bool add) {
    if (!item && m_selection.empty()) return;
    const ListItemHandle keep(item);
    if (!add) {
        // The item leaves the list first, so EmptySelection does not deselect it just before it
        // would be selected again. With A and B selected, replacing by A deselects only B; adding
        // A instead toggles A off and leaves B.
        if (item) {
            const auto entry = FindIn(m_selection, item);
            if (entry != m_selection.end()) m_selection.erase(entry);
        }
        EmptySelection();
        if (!item) return;
    }
    bool toggledOff = false;
    if (add && item->IsSelected()) {
        item->Deselect();
        toggledOff = true;
    } else if (!item->IsSelected()) {
        item->Select();
    }
    const auto entry = FindIn(m_selection, item);
    if (entry != m_selection.end() && toggledOff) {
        m_selection.erase(entry);
    } else if (entry == m_selection.end() && !toggledOff) {
        m_selection.emplace_back(item);
    }
}

void ListView::ClearSelection(ListItem* item) {
    if (!item) {
        EmptySelection();
        return;
    }
    const auto entry = FindIn(m_selection, item);
    if (entry == m_selection.end()) return;
    if (item->IsSelected()) item->Deselect();
    m_selection.erase(entry);
}

void ListView::EmptySelection() {
    for (ListItemHandle& entry : m_selection) {
        if (entry->IsSelected()) entry->Deselect();
    }
    m_selection.clear();
}

void ListView::ForEachItem(ItemFunction function, void* data) {
    if (!function) return;
    // A true result restarts at the first item, so the function may remove items as it goes. The
    // walk ends only after a pass in which every call returns false.
    for (size_t index = 0; index < m_items.size();) {
        const ListItemHandle keep = m_items[index];
        index = function(keep.Get(), data) ? 0 : index + 1;
    }
}

bool ListView::UpdateItem(ListItem* item) {
    const bool updated = item && item->Update();
    if (updated) RequestDisplay();
    return updated;
}

bool ListView::ShowItem(ListItem* item, bool) {
    int32_t row = 0;
    if (!HasItem(item, &row)) return false;
    const int32_t height = GetContentRect().height;
    if (height <= 0) return false;
    const float step = float(m_rowHeight) / float(height);
    const float ratio = GetVerticalFraction();
    float position = float(row) * step;
    // A row out of view is centred, the last visible row is aligned with the bottom edge and the
    // first with the top edge. With step 0.01 and a visible fraction of 0.1, row 50 of 100 gives
    // 0.5 - 0.045 = 0.455 centred and 1 - 0.1 - 0.49 = 0.41 at the bottom.
    if (row < m_firstVisibleRow || row > m_lastVisibleRow) {
        position -= (ratio - step) * 0.5f;
    } else if (ratio <= 0.0f) {
        return false;
    } else if (row == m_lastVisibleRow && row != m_firstVisibleRow) {
        position = 1.0f - ratio - float(GetItemQuantity() - row - 1) * step;
    } else if (row != m_firstVisibleRow) {
        return false;
    }
    SetScrollPosition(position, true, false);
    return true;
}

}  // namespace QOR
