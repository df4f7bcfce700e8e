// The palette under the pointer: cell hints, Alt-clicks that empty and remove cells, double
// clicks that activate them, drags of a cell's object out of the palette, and drops that bring
// objects and files in or reorder the cells, with an insertion or replacement marker.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/Texture.h"
#include "navigation/PaletteItem.h"
#include "navigation/PaletteView.h"
#include "object/QualifiedName.h"
#include "platform/KeyCodes.h"
#include "renderer/Renderer.h"
#include "scene/Spatial.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/Icon.h"
#include "ui/RenderWindow.h"

namespace QOR {

using namespace Platform;

namespace {
constexpr int32_t MOUSE_DOUBLECLICK = 2;
constexpr int32_t LONGEST_DRAG_IMAGE = 192;

}  // namespace

// Tests only the visible cells, in order, and returns the first whose hit rectangle holds the
// point, or -1. The rectangles are half-open, so a point on an edge shared by two cells belongs to
// the one right of or below it.
int32_t PaletteView::CellAtContentPoint(int32_t x, int32_t y) const {
    if (m_firstVisible < 0) return -1;
    // The clamp keeps the scan within the current cells even if m_lastVisible still counts cells
    // that have since been removed.
    const int32_t last = std::min(m_lastVisible, GetCellCount() - 1);
    for (int32_t k = m_firstVisible; k <= last; ++k) {
        const Rectangle& hit = m_cells[size_t(k)].hitRect;
        if (x >= hit.x && x < hit.x + hit.width && y >= hit.y && y < hit.y + hit.height) return k;
    }
    return -1;
}

// ---- Pointer -----------------------------------------------------------------------------------

bool PaletteView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    // A scroll part under the pointer consumes the motion, so cells beneath it do not change the
    // hint.
    if (ScrollView::OnMouseMotion(button, x, y, modifiers) && GetHoveredPart() != SH_NONE)
        return true;
    if (!ContainsWindowPoint(x, y)) return false;
    RenderWindow* window = GetWindow();
    if (m_layoutValid) {
        int32_t cx = x, cy = y;
        WindowToContent(cx, cy);
        const int32_t cell = CellAtContentPoint(cx, cy);
        if (cell >= 0) {
            PaletteItem* item = m_cells[size_t(cell)].item.Get();
            // m_hintedCell remembers whose status was last shown, so moving about inside one cell
            // sets the window's hint only once.
            if (item && cell != m_hintedCell) {
                if (window) window->SetHint(item->GetStatus());
                m_hintedCell = cell;
            }
            return true;
        }
        // Forgetting the cell here lets its hint appear again when the pointer leaves it for empty
        // space and comes back.
        m_hintedCell = -1;
    }
    if (window) window->SetHint(GetHint());
    // DropFromElsewhere may have put a refusal text into the view's own hint. The window still
    // gets that text once above, and the saved hint then takes over for later motions.
    if (GetHint() != m_savedHint) SetHint(m_savedHint);
    return true;
}

bool PaletteView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                               int32_t modifiers) {
    const bool handled = ScrollView::OnMouseClick(button, state, x, y, modifiers);
    // Clicks on a scroll part, and those made while the thumb is being dragged, belong to the
    // scroll view and must not reach the cells.
    if (GetHoveredPart() != SH_NONE || IsThumbDragging()) return handled;
    if (button != MOUSE_LEFT_BUTTON || !ContainsWindowPoint(x, y)) return handled;
    // Releasing the button before the drag timer fires turns the press into a plain click.
    if (state == MOUSE_UP) {
        DisarmDrag();
        return true;
    }
    if (state != MOUSE_DOWN && state != MOUSE_DOUBLECLICK) return handled;
    int32_t cx = x, cy = y;
    WindowToContent(cx, cy);
    const int32_t cell = m_layoutValid ? CellAtContentPoint(cx, cy) : -1;
    // With Alt held, a press only empties the cell, while a double click removes the cell itself.
    // A fixed palette skips this branch and treats the click as an ordinary one.
    if (!m_fixed && (modifiers & MB_ALT)) {
        if (cell >= 0) {
            if (state == MOUSE_DOUBLECLICK) {
                RemoveCell(cell);
            } else {
                DiscardItem(cell);
            }
        }
        return true;
    }
    if (state == MOUSE_DOUBLECLICK) {
        ActivateCell(cell);
    } else if (cell >= 0 && m_cells[size_t(cell)].item) {
        // m_pressedCell must be set before the drag is armed, because DrawDragImage later looks up
        // the dragged item through it.
        m_pressedCell = cell;
        if (IsLeftButtonHeld()) ArmDrag(x, y);
    }
    return true;
}

void PaletteView::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    // A timer id of 0 is passed on as well, so it can never match a drag timer that is itself 0.
    if (timerId == 0 || timerId != GetDragTimer()) {
        ScrollView::OnTimerEvent(elapsedMilliseconds, timerId);
        return;
    }
    // Disarming first makes the timer one-shot, whichever of the checks below ends the attempt.
    DisarmDrag();
    RenderWindow* window = GetWindow();
    if (!IsLeftButtonHeld() || !window) return;
    const bool tracking = window->GetTrackView() == this;
    // The drag starts only if this view still holds the tracking or is the active view, as another
    // view may have taken over since the press.
    if (!tracking && window->GetActiveView() != this) return;
    if (tracking) window->SetTrackView(nullptr);
    DragFromPress(DragItem::KIND_PALETTE_ITEMS);
}

void PaletteView::OnDeactivate() {
    ScrollView::OnDeactivate();
    EndDropFeedback();
}

// ---- As a drag source ----------------------------------------------------------------------------

void PaletteView::DrawDragImage(DragItem* item) {
    View::DrawDragImage(item);
    PaletteItem* pressed = GetItem(m_pressedCell);
    if (!item || !pressed) return;
    Object* object = pressed->GetObject();
    if (auto* spatial = DynamicCast<Spatial>(object)) spatial->UpdateGS(-DBL_MAX, true);
    item->SetObject(object);
    Icon* icon =
        m_pixelItems && pressed->GetPixelIcon() ? pressed->GetPixelIcon() : pressed->GetIcon();
    Renderer* renderer = GetViewRenderer();
    if (!object) {
        ImageCatalog* catalog = ImageCatalog::GetActive();
        item->SetImageFrom(catalog ? catalog->Find(std::string()) : nullptr);
    } else if (icon && icon->GetStyle()) {
        if (renderer && item->CreateImage(m_sizeH, m_sizeV, renderer, false)) {
            // The clear needs a fully transparent background so that only the icon shows in the
            // image. The renderer's own colour is put back at once, since other drawing shares it.
            const ColorRGBA saved = renderer->GetBackgroundColor();
            renderer->SetBackgroundColor(ColorRGBA(0, 0, 0, 0));
            renderer->ClearBackBuffer();
            renderer->SetBackgroundColor(saved);
            renderer->Begin2D();
            const Rectangle rect(0, 0, m_sizeH, m_sizeV);
            icon->Draw(rect, rect, *renderer, true, ColorRGBA(1, 1, 1, 1));
            renderer->End2D();
            item->ReleaseImage();
        }
        // The styled icon is drawn at cell size, so its centre is the hot spot and the size limit
        // further down is skipped.
        item->SetHotSpot(m_sizeH / 2, m_sizeV / 2);
        return;
    } else if (icon && icon->GetTexture()) {
        item->SetTexture(icon->GetTexture());
        if (renderer) item->SetFlipped(renderer->GetType() == RT_D3D9);
    }
    int32_t width = 0, height = 0;
    item->GetImageSize(width, height);
    const int32_t longest = std::max(width, height);
    if (longest > LONGEST_DRAG_IMAGE) {
        const double scale = double(LONGEST_DRAG_IMAGE) / longest;
        width = width >= height ? LONGEST_DRAG_IMAGE : int32_t(std::lround(width * scale));
        height = height > width ? LONGEST_DRAG_IMAGE : int32_t(std::lround(height * scale));
        item->SetImageSize(width, height);
    }
    item->SetHotSpot(width / 2, height / 2);
}

// ---- As a drop target ----------------------------------------------------------------------------

bool PaletteView::AcceptsDrag(DragItem* item) {
    // A fixed palette refuses every drop. Otherwise palette items are always welcome, files need a
    // non-empty list in the application, and other kinds must carry an object.
    if (m_fixed || !item) return false;
    if (item->GetKind() == DragItem::KIND_PALETTE_ITEMS) return true;
    if (item->GetKind() == DragItem::KIND_FILES) {
        const Application* application = Application::Get();
        return application && !application->GetDroppedFiles().empty();
    }
    return item->GetObject() != nullptr;
}

// Encodes the target in one number: 2 * k is the gap before cell k and 2 * k + 1 is cell k itself.
// Over cell 3, the first fifth gives 6, the last fifth gives 8 (the gap before cell 4) and the
// middle gives 7, which means replacement.
int32_t PaletteView::ComputeDropIndex(int32_t x, int32_t y) {
    const int32_t count = GetCellCount();
    const int32_t s = m_spacing;
    const int32_t cell = CellAtContentPoint(x, y);
    if (cell >= 0) {
        const Rectangle& hit = m_cells[size_t(cell)].hitRect;
        const double f = m_vertical ? double(y - hit.y) / m_sizeV : double(x - hit.x) / m_sizeH;
        m_dragCell = cell;
        if (f <= 0.2) return 2 * cell;
        if (f >= 0.8) return 2 * cell + 2;
        return 2 * cell + 1;
    }
    // Requiring positive rows and columns keeps the upper bound of the line clamp below from
    // falling under its lower bound.
    const bool grid = m_arrange == ARRANGE_GRID && m_rows > 0 && m_columns > 0;
    const int32_t along = m_vertical ? y : x, across = m_vertical ? x : y;
    const int32_t stepAlong = s + (m_vertical ? m_sizeV : m_sizeH);
    const int32_t stepAcross = s + (m_vertical ? m_sizeH : m_sizeV);
    // Outside the cells of a strip only the two ends are possible: 0 before the first cell, or 2 *
    // count after the last. With 4 cells, a step of 40 and a spacing of 8, the end begins at 164.
    if (!grid) return 2 * count * (double(along) >= count * double(stepAlong) + s / 2.0 ? 1 : 0);
    // Lines are columns of a vertical grid and rows of a horizontal one.
    const int32_t lines = m_vertical ? m_columns : m_rows;
    const int32_t perLine = m_vertical ? m_rows : m_columns;
    const int32_t line = std::clamp((across - s) / stepAcross, 0, lines - 1);
    // The last line may be partly filled. With 7 cells in columns of 5, column 1 holds 2, so a
    // point far below them gives position 2 and the result 2 * (5 + 2) = 14, the gap after the
    // last cell.
    const int32_t inLine = std::min(perLine, count - line * perLine);
    const int32_t position = std::clamp((along - s / 2) / stepAlong, 0, std::max(inLine, 0));
    return 2 * std::clamp(line * perLine + position, 0, count);
}

bool PaletteView::OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    if (!ScrollView::OnDragMove(item, x, y, modifiers)) return false;
    // A drag that cannot be dropped here is still reported as handled, but it gets no marker.
    if (!AcceptsDrag(item)) return true;
    int32_t cx = x, cy = y;
    WindowToContent(cx, cy);
    const int32_t drop = ComputeDropIndex(cx, cy);
    // The view is redrawn only when the marker moves to another target, not on every motion.
    if (drop != m_dropIndex) {
        m_dropIndex = drop;
        Invalidate(true, nullptr, true, false);
    }
    return true;
}

void PaletteView::OnDragLeave(DragItem* item) {
    ScrollView::OnDragLeave(item);
    EndDropFeedback();
}

void PaletteView::EndDropFeedback() {
    View::EndDropFeedback();
    m_dropIndex = -1;
    RequestDisplay();
}

void PaletteView::DropFromElsewhere(DragItem* item, int32_t index, bool replace) {
    RenderWindow* window = GetWindow();
    ObjectPointer<PaletteItem> made(new PaletteItem(m_sizeH, m_sizeV));
    if (!made->SetFromDragItem(item)) {
        // Treating the target as already hinted keeps OnMouseMotion from replacing the refusal
        // with the cell's status while the pointer rests there.
        m_hintedCell = index;
        const char* refusal = replace ? REPLACE_REFUSED_HINT : ADD_REFUSED_HINT;
        if (window) window->SetHint(refusal);
        SetHint(refusal);
        EndDropFeedback();
        return;
    }
    BuildDroppedIcon(made.Get());
    // A replacement names the dragged object; an insertion the item's own copy.
    Object* named = replace && item->GetObject() ? item->GetObject() : made->GetObject();
    made->SetStatus("LeftClick+Drag: Create instance of " +
                    (named ? named->GetQualifiedName(QN_TYPE | QN_NAME) : std::string()) + ".");
    if (window) window->SetHint(made->GetStatus());
    if (replace) {
        SetItem(made.Get(), index);
    } else {
        InsertItem(made.Get(), index);
    }
}

void PaletteView::OnDragDone(DragItem* item, View* source) {
    ScrollView::OnDragDone(item, source);
    const int32_t drop = m_dropIndex;
    if (drop >= 0 && item && AcceptsDrag(item)) {
        // Reverses the coding of ComputeDropIndex: 7 replaces cell 3 and 6 inserts before cell 3.
        // The check for drop >= 0 has already excluded -1, which stands for no target.
        const bool replace = drop % 2 == 1;
        const int32_t index = replace ? (drop - 1) / 2 : drop / 2;
        // A drag that began in this palette rearranges its existing cells, so no new item is made
        // for it.
        if (source == this) {
            if (replace) {
                SwapCells(index);
            } else {
                MoveCell(index);
            }
        } else {
            DropFromElsewhere(item, index, replace);
        }
    }
    m_dropIndex = -1;
    EndDropFeedback();
}

}  // namespace QOR
