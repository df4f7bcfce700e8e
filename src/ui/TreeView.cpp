/*
 * Shows a tree of items as a scrolling list of equal-height rows, with signs for opening nodes,
 * and handles selection and arrow keys. The items form the model; RebuildRows flattens their open
 * parts into m_rows, which drawing, scrolling and keys then work from. Rows hold plain pointers
 * and a fixed order, so a change to the tree or to an open state must be followed by
 * UpdateContents before the rows are used again. Until the first Fit no rows exist, and edits
 * touch the model alone. Selection lives both in m_selection and in each item's own flag, and the
 * two are changed together.
 */
#include "ui/TreeView.h"

#include <algorithm>
#include <cmath>

#include "object/Main.h"
#include "object/StringTree.h"
#include "platform/KeyCodes.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Icon.h"
#include "ui/ItemRows.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/StyleDrawing.h"
#include "ui/TimerService.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(TreeView, "QOR.TreeView", ScrollView)
// Views are made by code, never read from object files: the factory creates nothing.
QOR_IMPLEMENT_ABSTRACT_FACTORY(TreeView)
QOR_REGISTER_FACTORY(TreeView)

namespace {

// Compares addresses, so two items with equal text stay distinct.
bool IsListed(const TreeItemList& list, const TreeItem* item) {
    return std::any_of(list.begin(), list.end(),
                       [item](const TreeItemHandle& entry) { return entry.Get() == item; });
}

// Removes the first entry for the item and does nothing when there is none, so callers need not
// look first.
void EraseEntry(TreeItemList& list, const TreeItem* item) {
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [item](const TreeItemHandle& e) { return e.Get() == item; });
    if (entry != list.end()) list.erase(entry);
}

}  // namespace

// The font must be measured first, because the row height is derived from the line height.
TreeView::TreeView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                   const ColorRGBA& backgroundColor)
    : ItemScrollView(window, title, rect, backgroundColor) {
    UpdateFontMetrics();
    RecomputeMetrics();
}

// Items can outlive the view through handles held elsewhere, so each top-level item is told to
// forget its owner before the list lets go of it. The pending hover timer is killed first, as it
// is registered for this object.
TreeView::~TreeView() {
    SetBeingDestroyed();
    if (m_hoverOpenPending) TimerService::KillTimer(this, m_hoverTimer);
    for (TreeItemHandle& item : m_topLevel) item->ClearOwner();
    m_topLevel.clear();
    m_rows.clear();
    m_focusItem = nullptr;
    m_selection.clear();
}

// Writes the view's name and the ScrollView part only; the items are not added to the result.
std::unique_ptr<StringTree> TreeView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ScrollView::SaveStrings(nullptr));
    return tree;
}

// ---- Metrics and rows -------------------------------------------------------------------

void TreeView::UpdateFontMetrics() { ItemRows::ReadFontMetrics(*this, m_lineHeight, m_descender); }

// A cell must hold the largest thing drawn in it. With horizontal spacing 16, node width 9 and
// icon width 20 a column is 20 wide, or 16 when icons are not allowed. Must run again after a
// change to any of these inputs.
void TreeView::RecomputeMetrics() {
    m_columnWidth = std::max(m_horizontalSpacing, m_nodeWidth);
    m_rowHeight = std::max({m_verticalSpacing, m_lineHeight, m_nodeHeight});
    if (m_iconsAllowed) {
        m_columnWidth = std::max(m_columnWidth, m_iconWidth);
        m_rowHeight = std::max(m_rowHeight, m_iconHeight);
    }
}

// Called with null it starts afresh and walks all top-level items; called with an item it appends
// that item's rows to the end. An item comes first, then its attributes if expanded, then its
// children if open, each one level deeper.
void TreeView::RebuildRows(TreeItem* item, int32_t depth) {
    if (!item) {
        m_focusRow = -1;
        m_widestExtent = 0;
        m_rows.clear();
        for (const TreeItemHandle& top : m_topLevel) RebuildRows(top.Get(), 0);
        return;
    }
    const int32_t width = ItemRows::MeasureItem(*this, *item);
    // The rebuild cleared the focus row, so it is found again through the selected flag. With
    // several selected rows the last one wins.
    if (item->IsSelected()) m_focusRow = int32_t(m_rows.size());
    m_rows.push_back(Row{item, depth, width});
    // The two extra columns are for the child sign and the attribute sign. With columns 16 wide, a
    // text of 50 at depth 1 reaches 50 + 3 * 16 = 98.
    m_widestExtent = std::max(m_widestExtent, width + (depth + 2) * m_columnWidth);
    if (item->IsExpanded()) {
        for (const TreeItemHandle& attribute : item->GetAttributes()) {
            RebuildRows(attribute.Get(), depth + 1);
        }
    }
    if (item->IsOpen()) {
        for (const TreeItemHandle& child : item->GetChildren()) RebuildRows(child.Get(), depth + 1);
    }
}

// The icon column is left out of m_widestExtent and added here: an extent of 98 with columns of 16
// gives 114 when icons are allowed. The result is only as current as the last RebuildRows.
void TreeView::ComputeContentBounds(bool, bool) {
    const int32_t width = m_widestExtent + (m_iconsAllowed ? m_columnWidth : 0);
    SetContentRect(Rectangle(0, 0, width, int32_t(m_rows.size()) * m_rowHeight));
    ResetStep();
}

// One step is a row's share of the content height: 50 rows of 20 make 1000, so the step is 0.02.
// An empty tree has height 0 and gets step 0 instead of a division by zero.
void TreeView::ResetStep() {
    const int32_t height = GetContentRect().height;
    SetStep(height > 0 ? float(m_rowHeight) / float(height) : 0.0f);
}

// Moves the given window origin to where row 0 starts after scrolling, then works out the range of
// rows meeting the last content clip. Callers pass the inner corner in window coordinates and go
// on using the changed origin.
void TreeView::ComputeVisibleRows(int32_t& originX, int32_t& originY) {
    const Rectangle& clip = GetLastContentClip();
    originX += GetHorizontalOffset();
    originY -= GetVerticalOffset();
    ItemRows::VisibleRows(originY, clip.y, clip.height, m_rowHeight, int32_t(m_rows.size()),
                          m_firstVisibleRow, m_lastVisibleRow);
}

// The band is the text colour at half strength and half opacity, so both read as the same orange.
void TreeView::GetAttributeColors(ColorRGBA& text, ColorRGBA& band) const {
    text = ColorRGBA(1.0f, 0.75f, 0.5f, 1.0f);
    band = ColorRGBA(0.5f, 0.375f, 0.25f, 0.5f);
}

// The rows come first because the content size is computed from their number and widest extent.
// Passing display as false suits callers that still have to scroll, such as ShowItem.
void TreeView::UpdateContents(bool display) {
    RebuildRows(nullptr, 0);
    UpdateScrollBars(false, false, false);
    if (display) RequestDisplay();
}

// Only keepRelative reaches the base class; the other two arguments are replaced by false.
void TreeView::UpdateScrollBars(bool, bool keepRelative, bool) {
    ScrollView::UpdateScrollBars(false, keepRelative, false);
}

// The first layout builds the rows for everything added so far. From then on m_laidOut lets the
// edit methods refresh the rows themselves.
void TreeView::Fit(const Rectangle& parentRect) {
    if (!m_laidOut) {
        RebuildRows(nullptr, 0);
        m_laidOut = true;
    }
    ScrollView::Fit(parentRect, false);
}

// A style can bring another font, so the line height is read again, and only then the row height
// that depends on it.
void TreeView::SetStyle(Style* style) {
    View::SetStyle(style);
    UpdateFontMetrics();
    RecomputeMetrics();
}

// The base class sees each part first; the six sizes below are also kept here because they shape
// the row grid. Other parts return early and leave the metrics alone.
void TreeView::SetSize(int32_t part, int32_t size) {
    ScrollView::SetSize(part, size);
    int32_t* field = nullptr;
    switch (part) {
        case VP_SPACING_HORIZONTAL:
            field = &m_horizontalSpacing;
            break;
        case VP_SPACING_VERTICAL:
            field = &m_verticalSpacing;
            break;
        case VP_ICON_WIDTH:
            field = &m_iconWidth;
            break;
        case VP_ICON_HEIGHT:
            field = &m_iconHeight;
            break;
        case VP_NODE_WIDTH:
            field = &m_nodeWidth;
            break;
        case VP_NODE_HEIGHT:
            field = &m_nodeHeight;
            break;
        default:
            return;
    }
    *field = size;
    RecomputeMetrics();
}

// Paints in layers: selection bands, text, icons, drop line, then node signs. From the left a row
// holds the child sign in column depth, the attribute sign in depth + 1, the icon in depth + 2 if
// icons are allowed, and then the text.
void TreeView::Draw(const Rectangle& clip) {
    // Asked before the base class draws, so that its drawing cannot change the answer.
    const bool paint = !IsInsideScrollBars(clip) && IsDirty(clip, false);
    ScrollView::Draw(clip);
    if (!paint) return;
    const Rectangle content = GetLastContentClip();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    int32_t originX = GetRect().x + left, originY = GetRect().y + top;
    LocalToWindow(originX, originY, false);
    ComputeVisibleRows(originX, originY);
    const Style* style = GetStyle();
    const ColorRGBA textColor =
        style ? style->GetFontColor(Style::VS_DEFAULT) : ColorRGBA(0, 0, 0, 1);
    ColorRGBA attributeText, attributeBand;
    GetAttributeColors(attributeText, attributeBand);
    const ColorRGBA selection =
        style ? style->GetSelectionColor(GetViewStateValue()) : GetSelectionColor();
    // The range may start below zero, and rows are used as indexes from here on.
    const int32_t first = std::max(m_firstVisibleRow, 0);
    // Bands: runs of selected rows, normal rows first, then attribute rows.
    for (const bool attributes : {false, true}) {
        const auto selected = [&](int32_t row) {
            const TreeItem& item = *m_rows[size_t(row)].item;
            return item.IsSelected() && item.IsAttribute() == attributes;
        };
        // Neighbouring selected rows share one rectangle: rows 3 to 5 at height 20 become a single
        // band 60 high starting at 60. Translucent bands therefore do not overlap at the seams.
        ItemRows::ForEachRun(first, m_lastVisibleRow, selected, [&](int32_t start, int32_t count) {
            Rectangle band(content.x, originY + start * m_rowHeight, content.width,
                           count * m_rowHeight);
            if (band.Intersect(content)) FillRect(band, attributes ? attributeBand : selection);
        });
    }
    const int32_t textColumns = 2 + (m_iconsAllowed ? 1 : 0);
    if (Renderer* renderer = GetRenderer()) {
        const float scissor[4] = {float(content.x), float(content.y), float(content.width),
                                  float(content.height)};
        // Text has no clip argument of its own, so the scissor cuts it at the content edge. Icons
        // and signs are handed the content rectangle instead and are drawn after the scissor is
        // popped.
        renderer->PushScissor(scissor, true);
        Font* font = GetFont(CURRENT_STATE);
        for (int32_t row = first; row <= m_lastVisibleRow; ++row) {
            const Row& r = m_rows[size_t(row)];
            if (r.item->GetText().empty()) continue;
            const int32_t x = originX + (textColumns + r.depth) * m_columnWidth;
            // Centres the line in the row, then steps down to the baseline. With row height 20,
            // line height 14 and descender -3 the baseline lies 3 + 14 - 3 = 14 below the row's
            // top, and the box below starts at 3.
            const int32_t baseline = originY + row * m_rowHeight +
                                     (m_rowHeight - m_lineHeight) / 2 + m_lineHeight + m_descender;
            const Rectangle box(x, baseline - m_lineHeight - m_descender, r.textWidth,
                                m_lineHeight);
            if (!box.Intersects(content)) continue;
            // A selected attribute already stands on the orange band, so its text and icon go back
            // to the normal colour.
            const bool orange = r.item->IsAttribute() && !r.item->IsSelected();
            const std::u16string wide = Utf8ToWide(r.item->GetText());
            renderer->DrawTextW(x, baseline, orange ? attributeText : textColor, wide.c_str(), font,
                                false);
        }
        renderer->PopScissor();
        if (m_iconsAllowed && m_iconWidth > 0 && m_iconHeight > 0) {
            for (int32_t row = first; row <= m_lastVisibleRow; ++row) {
                const Row& r = m_rows[size_t(row)];
                Icon* icon = r.item->GetIcon();
                if (!icon) continue;
                const Rectangle place(
                    originX + (2 + r.depth) * m_columnWidth + (m_columnWidth - m_iconWidth) / 2,
                    originY + row * m_rowHeight + (m_rowHeight - m_iconHeight) / 2, m_iconWidth,
                    m_iconHeight);
                Rectangle visible = place;
                if (!visible.Intersect(content)) continue;
                const bool orange = r.item->IsAttribute() && !r.item->IsSelected();
                icon->Draw(place, content, *renderer, false, orange ? attributeText : textColor);
            }
            StyleDrawing::ResetTextureMatrices(*renderer);
        }
    }
    // The line straddles the border above row GetDropGap(): gap 3 with rows of 20 covers 59 to 61.
    // A gap equal to the row count marks the place after the last row, and a negative one means
    // there is no line.
    if (GetDropGap() >= 0) {
        Rectangle line(originX + 4, originY + GetDropGap() * m_rowHeight - 1,
                       GetContentRect().width - left - right - 8, 2);
        ColorRGBA color = textColor;
        color.a *= 0.5f;
        if (line.Intersect(content)) FillRect(line, color);
    }
    // Without a node size there are no signs, and nothing else is left to draw.
    if (m_nodeWidth <= 0 || m_nodeHeight <= 0) return;
    const bool enabled = NodesEnabled();
    // An item with both children and attributes gets two signs side by side, one from each pass.
    for (const bool attributes : {false, true}) {
        for (int32_t row = first; row <= m_lastVisibleRow; ++row) {
            const Row& r = m_rows[size_t(row)];
            const TreeItem& item = *r.item;
            if ((attributes ? item.GetAttributeQuantity() : item.GetChildQuantity()) == 0) continue;
            Rectangle sign(originX + (r.depth + (attributes ? 1 : 0)) * m_columnWidth +
                               (m_columnWidth - m_nodeWidth) / 2,
                           originY + row * m_rowHeight + (m_rowHeight - m_nodeHeight) / 2,
                           m_nodeWidth, m_nodeHeight);
            if (!sign.Intersect(content)) continue;
            const bool on = attributes ? item.IsExpanded() : item.IsOpen();
            int32_t state = attributes
                                ? (on ? Style::VS_TREE_NODE_MINIMIZE : Style::VS_TREE_NODE_EXPAND)
                                : (on ? Style::VS_TREE_NODE_OPEN : Style::VS_TREE_NODE_CLOSED);
            if (!enabled) state += 4;  // the disabled states follow the enabled ones
            DrawStyle(sign, content, state);
        }
    }
}

// Gives -1 for an item that has no row, for instance one below a closed parent. The search is
// linear in the number of rows.
int32_t TreeView::RowOf(const TreeItem* item) const {
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].item == item) return int32_t(row);
    }
    return -1;
}

// ---- Keys -------------------------------------------------------------------------------

void TreeView::SelectFocusRow() {
    m_focusItem = m_rows[size_t(m_focusRow)].item;
    m_userSelection = true;
    SetSelection(m_focusItem, false);
    ShowItem(m_focusItem, false, true);
    RequestDisplay();
}

// Right opens and Left closes. Children have priority; attributes are reached with Control held,
// or without it when the item has no children. An item with children that is already in the wanted
// state is left alone, attributes included. The key counts as handled either way.
bool TreeView::ToggleFocusRow(bool open) {
    if (m_focusRow < 0 || m_focusRow >= int32_t(m_rows.size())) {
        m_focusItem = nullptr;
        return true;
    }
    TreeItem* item = m_focusItem = m_rows[size_t(m_focusRow)].item;
    const bool control = (HeldModifiers() & MB_CONTROL) != 0;
    const bool hasChildren = item->GetChildQuantity() > 0;
    const bool hasAttributes = item->GetAttributeQuantity() > 0;
    bool changed = false;
    if (!control && hasChildren) {
        if (item->IsOpen() != open) {
            open ? item->Open() : item->Close();
            changed = true;
        }
    } else if (hasAttributes && item->IsExpanded() != open) {
        open ? item->Expand() : item->Minimize();
        changed = true;
    }
    if (changed) UpdateContents(true);
    return true;
}

bool TreeView::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    if (IsHidden()) return false;
    const RenderWindow* window = GetWindow();
    // Only special keys walk the rows: a typed character with the same code goes on.
    if (window && window->IsTypedKey()) return ScrollView::OnKeyDown(key, x, y);
    const int32_t count = int32_t(m_rows.size());
    switch (key) {
        // Without a valid focus row, Down starts at the first row and Up at the last. At the end
        // of the list the key is swallowed and the selection stays.
        case KEY_DOWN_ARROW:
            if (m_focusRow < 0 || m_focusRow >= count) {
                m_focusRow = 0;
                m_focusItem = nullptr;
                if (count == 0) return true;
            } else if (m_focusRow == count - 1) {
                return true;
            } else {
                // Only the row being left is deselected here, without its subtree; SelectFocusRow
                // then selects the new one.
                ClearSelection(m_rows[size_t(m_focusRow)].item, false);
                ++m_focusRow;
            }
            SelectFocusRow();
            return true;
        case KEY_UP_ARROW:
            if (m_focusRow < 0 || m_focusRow >= count) {
                m_focusRow = count - 1;
                if (count == 0) {
                    m_focusItem = nullptr;
                    return true;
                }
            } else if (m_focusRow > 0) {
                ClearSelection(m_rows[size_t(m_focusRow)].item, false);
                --m_focusRow;
            } else {
                m_focusItem = nullptr;
                return true;
            }
            SelectFocusRow();
            return true;
        case KEY_RIGHT_ARROW:
        case KEY_LEFT_ARROW:
            // When nodes are disabled the arrows fall through to the base class.
            if (NodesEnabled()) return ToggleFocusRow(key == KEY_RIGHT_ARROW);
            break;
        default:
            break;
    }
    return ScrollView::OnKeyDown(key, x, y);
}

// ---- Item model -------------------------------------------------------------------------

bool TreeView::AddItem(TreeItem* item, TreeItem* parent, bool display) {
    if (!item || item->GetOwner()) return false;
    if (parent) {
        if (parent->IsAttribute()) return false;
        parent->AddChild(item);
    } else {
        ++m_topLevelCount;
        m_topLevel.emplace_back(item);
        item->SetOwner(this, nullptr, false);
        // This shortcut counts on the existing rows being current; a new child can land in the
        // middle and needs the full rebuild below.
        if (m_laidOut && display) {
            // A new last top-level item only adds rows at the end: the others stay as built.
            RebuildRows(item, 0);
            UpdateScrollBars(false, false, false);
            RequestDisplay();
            return true;
        }
    }
    if (m_laidOut && display) UpdateContents(true);
    return true;
}

// An empty handle means refusal. On success the returned handle holds the item after the tree has
// let go of it, so the caller can insert it elsewhere. With display false the rows still point at
// the old tree, and the caller has to refresh them.
TreeItemHandle TreeView::RemoveItem(TreeItem* item, bool display) {
    if (!item || item->GetOwner() != this) return {};
    TreeItemHandle handle(item);
    if (TreeItem* parent = item->GetParent()) {
        parent->RemoveChild(item);
    } else {
        if (!IsListed(m_topLevel, item)) return {};
        // The view drops its selection entry while it still owns the item, so m_selection keeps no
        // item taken from the top level.
        if (IsListed(m_selection, item)) {
            if (item->IsSelected()) item->Deselect();
            EraseEntry(m_selection, item);
        }
        item->ClearOwner();
        EraseEntry(m_topLevel, item);
        --m_topLevelCount;
    }
    if (m_laidOut && display) UpdateContents(true);
    return handle;
}

// The owner test is quick and rules out most strangers; the item must also lie within one of the
// top-level trees.
bool TreeView::HasItem(const TreeItem* item) const {
    return item && item->GetOwner() == this &&
           std::any_of(m_topLevel.begin(), m_topLevel.end(),
                       [item](const TreeItemHandle& top) { return item->IsWithin(top.Get()); });
}

// Strict: an item is not its own descendant, and null on either side gives false.
bool TreeView::IsDescendantOf(const TreeItem* item, const TreeItem* ancestor) const {
    if (!item || !ancestor || item == ancestor) return false;
    for (const TreeItem* up = item->GetParent(); up; up = up->GetParent()) {
        if (up == ancestor) return true;
    }
    return false;
}

// All tests come before the removal, so a refused move leaves the item in place. A null parent is
// refused, so this cannot move an item to the top level. Attributes stay attributes and children
// stay children.
bool TreeView::MoveItem(TreeItem* item, TreeItem* parent, bool display) {
    if (!item || !parent || parent == item->GetParent() || parent->IsAttribute()) return false;
    // A move beneath the item's own subtree would make it its own ancestor.
    if (parent->IsWithin(item)) return false;
    if (item->IsAttribute()) {
        const TreeItemHandle handle = RemoveAttribute(item, false);
        return handle && AddAttribute(item, parent, display);
    }
    // Removal runs without display because the insertion refreshes the rows once for both steps.
    // The handle holds the item while it belongs to no tree.
    const TreeItemHandle handle = RemoveItem(item, false);
    return handle && AddItem(item, parent, display);
}

namespace {

// Pre-order below an item: each attribute, then each child, tested then searched below.
bool CollectBelow(const TreeItem* item, const void* key, TreeItemList* out, TreeItem** found) {
    for (const TreeItemList* list : {&item->GetAttributes(), &item->GetChildren()}) {
        for (const TreeItemHandle& entry : *list) {
            if (entry->Matches(key)) {
                if (!out) {
                    *found = entry.Get();
                    return true;
                }
                out->push_back(entry);
            }
            if (CollectBelow(entry.Get(), key, out, found)) return true;
        }
    }
    return false;
}

}  // namespace

// With a start item only what lies below it is searched. Without one, all top-level items are
// tested before anything deeper, so a match in the third top-level item beats a match under the
// first.
TreeItem* TreeView::FindItem(const void* key, TreeItem* start) const {
    TreeItem* found = nullptr;
    if (start) {
        CollectBelow(start, key, nullptr, &found);
        return found;
    }
    for (const TreeItemHandle& top : m_topLevel) {
        if (top->Matches(key)) return top.Get();
    }
    for (const TreeItemHandle& top : m_topLevel) {
        if (CollectBelow(top.Get(), key, nullptr, &found)) return found;
    }
    return nullptr;
}

// With a start item matches are appended to out; without one out is cleared first. The answer is
// the size of the whole list: two entries already there and three matches below start give 5.
int32_t TreeView::CollectItems(const void* key, TreeItemList& out, TreeItem* start) const {
    TreeItem* found = nullptr;
    if (start) {
        CollectBelow(start, key, &out, &found);
    } else {
        out.clear();
        for (const TreeItemHandle& top : m_topLevel) {
            if (top->Matches(key)) out.push_back(top);
            CollectBelow(top.Get(), key, &out, &found);
        }
    }
    return int32_t(out.size());
}

// Appends, so out may already hold entries and the answer counts those too. A null item adds
// nothing.
int32_t TreeView::GetChildren(const TreeItem* item, TreeItemList& out) const {
    if (item) out.insert(out.end(), item->GetChildren().begin(), item->GetChildren().end());
    return int32_t(out.size());
}

int32_t TreeView::GetAttributes(const TreeItem* item, TreeItemList& out) const {
    if (item) out.insert(out.end(), item->GetAttributes().begin(), item->GetAttributes().end());
    return int32_t(out.size());
}

// Lists the direct children first and then goes below each: if A holds B and C, and B holds D, the
// order is B, C, D. Attributes are not included.
int32_t TreeView::GetDescendants(const TreeItem* item, TreeItemList& out) const {
    if (!item) return int32_t(out.size());
    GetChildren(item, out);
    for (const TreeItemHandle& child : item->GetChildren()) GetDescendants(child.Get(), out);
    return int32_t(out.size());
}

// Without add the item becomes the only selection, and a null item just empties it. With add the
// item is toggled, so a second call deselects it.
void TreeView::SetSelection(TreeItem* item, bool add) {
    if (!item && m_selection.empty()) {
        SelectionChanged(nullptr, add);
        return;
    }
    if (!add) {
        // The selection's entry is dropped two lines on and may be the last handle besides this
        // one. Erasing it before EmptySelection also spares the item being deselected and selected
        // again.
        const TreeItemHandle keep(item);
        if (item) EraseEntry(m_selection, item);
        EmptySelection();
        if (!item) {
            SelectionChanged(nullptr, add);
            return;
        }
        item->Select();
        m_selection.emplace_back(item);
    } else if (!item->IsSelected()) {
        item->Select();
        m_selection.emplace_back(item);
    } else {
        item->Deselect();
        EraseEntry(m_selection, item);
    }
    SelectionChanged(item, add);
}

// Null clears everything. Otherwise the item is dropped, and with hierarchical also everything
// below it, closed branches included. SelectionChanged is not called, so the focus stays with the
// caller.
void TreeView::ClearSelection(TreeItem* item, bool hierarchical) {
    if (!item) {
        EmptySelection();
        return;
    }
    if (IsListed(m_selection, item)) {
        if (item->IsSelected()) item->Deselect();
        EraseEntry(m_selection, item);
    }
    if (!hierarchical) return;
    for (const TreeItemList* list : {&item->GetChildren(), &item->GetAttributes()}) {
        for (const TreeItemHandle& entry : *list) ClearSelection(entry.Get(), true);
    }
}

void TreeView::EmptySelection() {
    for (TreeItemHandle& entry : m_selection) {
        if (entry->IsSelected()) entry->Deselect();
    }
    m_selection.clear();
    // While the keyboard moves the selection, the new focus row has been set already and must
    // survive this.
    if (!m_userSelection) {
        m_focusRow = -1;
        m_focusItem = nullptr;
    }
}

// Lets the focus follow a selection made by code. It lands on the item's row only if the item is
// selected and has a row; after a toggle that deselected it, or inside a closed branch, the focus
// is dropped.
void TreeView::SelectionChanged(TreeItem* item, bool) {
    if (!m_userSelection) {
        bool reached = false;
        if (!m_selection.empty() && item) {
            for (size_t row = 0; row < m_rows.size(); ++row) {
                if (!m_rows[row].item->IsSelected()) continue;
                m_focusRow = int32_t(row);
                m_focusItem = m_rows[row].item;
                if (m_rows[row].item == item) {
                    reached = true;
                    break;
                }
            }
        }
        if (!reached) {
            m_focusRow = -1;
            m_focusItem = nullptr;
        }
    }
    m_userSelection = false;
}

namespace {

bool VisitList(const TreeItemList& list, TreeItemModel::ItemFunction function, void* data);

// The function answers true when it changed the tree, and then the item is not touched again, as
// it may be gone. After false a handle holds it while its lists are walked. Children are visited
// even if the attribute walk reported a change.
bool Visit(TreeItem* item, TreeItemModel::ItemFunction function, void* data) {
    if (function(item, data)) return true;
    const TreeItemHandle keep(item);
    const bool below = VisitList(item->GetAttributes(), function, data);
    return VisitList(item->GetChildren(), function, data) || below;
}

// After a visit that answered true (the tree changed), the list is walked again from its start.
bool VisitList(const TreeItemList& list, TreeItemModel::ItemFunction function, void* data) {
    bool any = false;
    for (size_t index = 0; index < list.size();) {
        if (Visit(list[index].Get(), function, data)) {
            any = true;
            index = 0;
        } else {
            ++index;
        }
    }
    return any;
}

}  // namespace

bool TreeView::ForEachItem(ItemFunction function, void* data) {
    return function && VisitList(m_topLevel, function, data);
}

bool TreeView::UpdateItem(TreeItem* item) {
    const bool updated = item && item->Update();
    if (updated) RequestDisplay();
    return updated;
}

// Opens what hides the item, then scrolls its row into view. True means that the rows were rebuilt
// or the view scrolled. With display false the branches are opened, but the rows are left to the
// caller and the answer is false.
bool TreeView::ShowItem(TreeItem* item, bool check, bool display) {
    if (!item || (check && !HasItem(item))) return false;
    bool changed = false;
    if (item->IsAttribute()) {
        // Expands upwards through nested attributes and stops after the first parent that is not
        // an attribute; from there on only open states matter.
        for (TreeItem* up = item->GetParent(); up; up = up->GetParent()) {
            if (!up->IsExpanded() && up->GetAttributeQuantity() > 0) {
                up->Expand();
                changed = true;
            }
            if (!up->IsAttribute()) break;
        }
    }
    for (TreeItem* up = item->GetParent(); up; up = up->GetParent()) {
        if (!up->IsOpen() && up->GetChildQuantity() > 0) {
            up->Open();
            changed = true;
        }
    }
    if (!display) return false;
    bool answer = false;
    if (changed) {
        // The row is looked up below, so the rows must first include the newly opened branches.
        UpdateContents(false);
        answer = true;
    }
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    int32_t originX = GetRect().x + left, originY = GetRect().y + top;
    LocalToWindow(originX, originY, false);
    ComputeVisibleRows(originX, originY);
    const int32_t row = RowOf(item);
    const int32_t height = GetContentRect().height;
    if (row < 0 || height <= 0) return answer;
    // Positions are fractions of the content height: step is one row, and ratio is used as the
    // part visible at once.
    const float step = float(m_rowHeight) / float(height);
    const float ratio = GetVerticalFraction();
    float position;
    if (row < m_firstVisibleRow || row > m_lastVisibleRow) {
        // A row out of view is centred. With 100 rows, step 0.01 and ratio 0.2, row 50 gives 0.5 -
        // 0.095 = 0.405, so the view spans 0.405 to 0.605 around the row's middle at 0.505.
        position = float(row) * step - (ratio - step) * 0.5f;
    } else if (ratio <= 0.0f) {
        if (answer) RequestDisplay();
        return answer;
    } else if (row == m_firstVisibleRow) {
        position = float(row) * step;
    } else if (row == m_lastVisibleRow) {
        // Aligns the row's lower edge with the bottom: in the same example row 50 gives 1 - 0.2 -
        // 0.49 = 0.31, and the view ends at 0.51, where the row ends.
        position = 1.0f - ratio - float(int32_t(m_rows.size()) - row - 1) * step;
    } else {
        if (answer) RequestDisplay();
        return answer;
    }
    SetScrollPosition(position, true, true);
    RequestDisplay();
    return true;
}

namespace {

// Sets a flag on the item and, when recursive, on every item of the chosen lists below it.
bool SetFlag(TreeItem* item, bool recursive, bool attributes, bool (TreeItem::*get)() const,
             void (TreeItem::*set)(), bool value) {
    bool changed = false;
    if ((item->*get)() != value) {
        (item->*set)();
        changed = true;
    }
    if (recursive) {
        for (const TreeItemHandle& entry :
             attributes ? item->GetAttributes() : item->GetChildren()) {
            // The call stands before the || so that it runs for each entry, even after a change
            // was found.
            changed = SetFlag(entry.Get(), true, attributes, get, set, value) || changed;
        }
    }
    return changed;
}

}  // namespace

// The recursion follows children only, so items inside attribute lists keep their state;
// ExpandItem follows attributes only.
void TreeView::OpenItem(TreeItem* item, bool recursive) {
    if (item && SetFlag(item, recursive, false, &TreeItem::IsOpen, &TreeItem::Open, true)) {
        UpdateContents(true);
    }
}

void TreeView::CloseItem(TreeItem* item, bool recursive) {
    if (item && SetFlag(item, recursive, false, &TreeItem::IsOpen, &TreeItem::Close, false)) {
        UpdateContents(true);
    }
}

void TreeView::ExpandItem(TreeItem* item, bool all) {
    if (item && SetFlag(item, all, true, &TreeItem::IsExpanded, &TreeItem::Expand, true)) {
        UpdateContents(true);
    }
}

void TreeView::MinimizeItem(TreeItem* item) {
    if (item && item->IsExpanded()) {
        item->Minimize();
        UpdateContents(true);
    }
}

// Unlike AddItem this accepts an attribute as parent, so attributes can nest, but it always needs
// a parent.
bool TreeView::AddAttribute(TreeItem* item, TreeItem* parent, bool display) {
    if (!item || !parent || item->GetOwner()) return false;
    parent->AddAttribute(item);
    if (m_laidOut && display) UpdateContents(true);
    return true;
}

// Needs an item of this view that has a parent. As in RemoveItem, the handle is taken before the
// unlinking so the item can be returned.
TreeItemHandle TreeView::RemoveAttribute(TreeItem* item, bool display) {
    if (!item || item->GetOwner() != this || !item->GetParent()) return {};
    TreeItemHandle handle(item);
    item->GetParent()->RemoveAttribute(item);
    if (m_laidOut && display) UpdateContents(true);
    return handle;
}

}  // namespace QOR
