/*
 * Shows a scrolling palette of equally sized cells, laid out as a strip or a grid, and saves and
 * restores it through a stream. The cells live in one vector and are addressed by index, so
 * inserting, removing or moving one shifts its neighbours. Edits that change the arrangement clear
 * m_layoutValid; the next draw then updates the scroll bars before it uses any rectangle.
 * ComputeContentBounds picks rows and columns and sets the content size, and LayoutCells turns
 * these into rectangles in content coordinates. Drawing shifts those rectangles by the scroll
 * position, which WindowToContent supplies.
 */
#include "navigation/PaletteView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "navigation/PaletteItem.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scene/Spatial.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"
#include "ui/Icon.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PaletteView, "QOR.PaletteView", ScrollView)
QOR_IMPLEMENT_FACTORY(PaletteView)
QOR_REGISTER_FACTORY(PaletteView)

namespace {

// Three links of 4 bytes and two colours of 16 bytes: 12 + 32 = 44. Must change together with the
// cell loops in Load and Save.
constexpr uint64_t CELL_RECORD_SIZE = 44;
// Three one-byte flags, six 4-byte integers, one 16-byte colour and the 4-byte cell count: 3 + 24
// + 16 + 4 = 47.
constexpr uint64_t FIELDS_RECORD_SIZE = 47;
// Bounds that keep every position and content size within 32 bits.
constexpr int32_t MAX_SIZE = 4096;
// The longest strip has 100000 cells of 4096 with a spacing of 4096, so 100000 * 8192 + 4096 =
// 819204096, which still fits in int32_t.
constexpr int32_t MAX_CELLS = 100000;

// Integer division rounded up, for positive divisors.
int32_t CeilDivide(int32_t a, int32_t b) { return (a + b - 1) / b; }

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t Round(double value) { return int32_t(std::lround(value)); }

}  // namespace

PaletteView::PaletteView() : ScrollView(nullptr, std::string(), Rectangle(), ColorRGBA()) {}

PaletteView::PaletteView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                         const ColorRGBA& color, bool vertical, bool fixed, int32_t arrange,
                         bool pixelItems)
    : ScrollView(window, title, rect, color),
      m_pixelItems(pixelItems),
      m_vertical(vertical),
      m_fixed(fixed),
      m_arrange(arrange) {}

PaletteView::~PaletteView() {
    // Passing false skips the scroll bar update and the display request, which have no use while
    // the view is being destroyed. Saving to the palette file happens in OnTerminate, not here.
    RemoveAllCells(false);
    DestroyTempFrameBuffer();
}

// ---- Searches ----------------------------------------------------------------------------------

Object* PaletteView::GetObjectByName(const std::string& name) {
    // The base class is searched first, then the cells in index order, each by item, style and
    // corner icon. The first match wins, so an earlier cell hides a later one with the same name.
    if (Object* found = ScrollView::GetObjectByName(name)) return found;
    for (PaletteCell& cell : m_cells) {
        for (Object* part :
             {static_cast<Object*>(cell.item.Get()), static_cast<Object*>(cell.style.Get()),
              static_cast<Object*>(cell.cornerIcon.Get())}) {
            if (Object* found = part ? part->GetObjectByName(name) : nullptr) return found;
        }
    }
    return nullptr;
}

// Appends to the vector without clearing it. An object shared by several cells is visited once for
// each cell that holds it.
void PaletteView::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    ScrollView::GetAllObjectsByName(name, objects);
    for (PaletteCell& cell : m_cells) {
        if (cell.item) cell.item->GetAllObjectsByName(name, objects);
        if (cell.style) cell.style->GetAllObjectsByName(name, objects);
        if (cell.cornerIcon) cell.cornerIcon->GetAllObjectsByName(name, objects);
    }
}

// Same search order as GetObjectByName; empty parts of a cell are skipped.
Object* PaletteView::GetObjectByID(uint32_t id) {
    if (Object* found = ScrollView::GetObjectByID(id)) return found;
    for (PaletteCell& cell : m_cells) {
        for (Object* part :
             {static_cast<Object*>(cell.item.Get()), static_cast<Object*>(cell.style.Get()),
              static_cast<Object*>(cell.cornerIcon.Get())}) {
            if (Object* found = part ? part->GetObjectByID(id) : nullptr) return found;
        }
    }
    return nullptr;
}

// ---- Stream ------------------------------------------------------------------------------------

void PaletteView::Load(Stream& stream, StreamLink* link) {
    ScrollView::Load(stream, link);
    int32_t sizes[6] = {};
    // The order of these reads has to mirror the writes in Save, because the record carries no
    // field names.
    if (!stream.ReadBool(m_pixelItems) || !stream.ReadBool(m_vertical) ||
        !stream.ReadBool(m_fixed) || !stream.ReadInts(6, sizes) ||
        !stream.ReadColorRGBA(m_cellDefaultBG)) {
        stream.Fail("PaletteView record runs short");
        return;
    }
    m_arrange = sizes[0];
    m_sizeH = sizes[1];
    m_sizeV = sizes[2];
    m_spacing = sizes[3];
    m_iconW = sizes[4];
    m_iconH = sizes[5];
    const auto outside = [](int32_t value, int32_t low) { return value < low || value > MAX_SIZE; };
    // Cell width and height start at 1 and spacing at 0, so a step (spacing plus size) is at least
    // 1 and can serve as a divisor in the grid layout. An icon size of 0 is allowed and means that
    // no corner icons are drawn.
    if (m_arrange < ARRANGE_STRIP || m_arrange > ARRANGE_GRID || outside(m_sizeH, 1) ||
        outside(m_sizeV, 1) || outside(m_spacing, 0) || outside(m_iconW, 0) ||
        outside(m_iconH, 0)) {
        System::LogFunction("Stream::Load: PaletteView %s has an unusable arrangement or size\n",
                            GetName().c_str());
        stream.Fail("PaletteView record has an unusable arrangement or size");
        return;
    }
    int32_t count = 0;
    // The count is checked against the record size per cell and MAX_CELLS before SetCellCount
    // allocates anything for it.
    if (!stream.ReadCount(count, CELL_RECORD_SIZE, "PaletteView cell count exceeds the record",
                          MAX_CELLS))
        return;
    // This also gives each cell the default background, which the loop below replaces with the
    // stored colour.
    SetCellCount(count);
    for (PaletteCell& cell : m_cells) {
        // Links are only read here; the cell pointers stay empty until Link resolves them.
        if (!stream.ReadLinks(3, link) || !stream.ReadColorRGBA(cell.background) ||
            !stream.ReadColorRGBA(cell.frameColor)) {
            stream.Fail("PaletteView cell record runs short");
            return;
        }
    }
}

void PaletteView::Link(Stream& stream, StreamLink* link) {
    ScrollView::Link(stream, link);
    // Each cell takes three links, and they must be resolved in the order Save wrote them: item,
    // style, corner icon.
    const auto resolve = [&](const char* what) {
        return PaletteItem::ResolveLink(stream, link, *this, what);
    };
    // Links naming objects of another kind are dropped, leaving that part of the cell empty.
    for (PaletteCell& cell : m_cells) {
        cell.item = DynamicCast<PaletteItem>(resolve("item"));
        cell.style = DynamicCast<Style>(resolve("style"));
        cell.cornerIcon = DynamicCast<Icon>(resolve("corner icon"));
    }
}

// If the base class returns false, the cells' parts are not registered either. Otherwise the
// objects that Save refers to by link are offered to the stream as well.
bool PaletteView::Register(Stream& stream) const {
    if (!ScrollView::Register(stream)) return false;
    for (const PaletteCell& cell : m_cells) {
        if (cell.item) cell.item->Register(stream);
        if (cell.style) cell.style->Register(stream);
        if (cell.cornerIcon) cell.cornerIcon->Register(stream);
    }
    return true;
}

// Any change to the fields or their order must be repeated in Load and in the two record size
// constants. The palette's file name and its always-save flag are not written here.
void PaletteView::Save(Stream& stream) const {
    ScrollView::Save(stream);
    stream.WriteBool(m_pixelItems);
    stream.WriteBool(m_vertical);
    stream.WriteBool(m_fixed);
    for (int32_t value : {m_arrange, m_sizeH, m_sizeV, m_spacing, m_iconW, m_iconH})
        stream.WriteValue(value);
    stream.WriteColorRGBA(m_cellDefaultBG);
    stream.WriteValue(int32_t(m_cells.size()));
    for (const PaletteCell& cell : m_cells) {
        stream.WriteLinkID(cell.item.Get());
        stream.WriteLinkID(cell.style.Get());
        stream.WriteLinkID(cell.cornerIcon.Get());
        stream.WriteColorRGBA(cell.background);
        stream.WriteColorRGBA(cell.frameColor);
    }
}

// Has to agree with what Save writes: ten cells add 47 + 440 = 487 bytes to the base class's size.
uint64_t PaletteView::GetDiskUsed(const StreamVersion& version) const {
    return ScrollView::GetDiskUsed(version) + FIELDS_RECORD_SIZE +
           CELL_RECORD_SIZE * uint64_t(m_cells.size());
}

std::unique_ptr<StringTree> PaletteView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ScrollView::SaveStrings(nullptr));
    tree->Append(StringTree::FormatBool("pixelItems =", m_pixelItems));
    tree->Append(StringTree::FormatBool("vertical =", m_vertical));
    tree->Append(StringTree::FormatBool("fixed =", m_fixed));
    tree->Append(StringTree::FormatInt("arrange =", m_arrange));
    tree->Append(StringTree::FormatInt("sizeH =", m_sizeH));
    tree->Append(StringTree::FormatInt("sizeV =", m_sizeV));
    tree->Append(StringTree::FormatInt("spacing =", m_spacing));
    tree->Append(StringTree::FormatInt("iconW =", m_iconW));
    tree->Append(StringTree::FormatInt("iconH =", m_iconH));
    tree->Append(StringTree::FormatColorRGBA("cellDefaultBG =", m_cellDefaultBG));
    if (!m_cells.empty()) {
        auto cells = std::make_unique<StringTree>();
        cells->Append(StringTree::FormatTitle("cells"));
        for (const PaletteCell& cell : m_cells) {
            // Empty cells get a placeholder, so the position in the listing still matches the cell
            // index.
            if (cell.item) {
                cells->AppendChild(cell.item->SaveStrings(nullptr));
            } else {
                cells->Append("(empty)");
            }
        }
        tree->AppendChild(std::move(cells));
    }
    return tree;
}

// ---- Cells -------------------------------------------------------------------------------------

const PaletteCell* PaletteView::GetCell(int32_t index) const {
    // The pointer refers into the vector, so inserting, removing or resizing cells can invalidate
    // it.
    return IsCellIndex(index) ? &m_cells[size_t(index)] : nullptr;
}

// Drops the cell's three references but leaves its colours and rectangles alone.
void PaletteView::ReleaseCell(PaletteCell& cell) {
    cell.item = nullptr;
    cell.style = nullptr;
    cell.cornerIcon = nullptr;
}

// Clamps the count, then drops cells from the end or appends empty ones. Surviving cells keep
// their items, styles and icons.
void PaletteView::SetCellCount(int32_t count) {
    count = std::clamp(count, 0, MAX_CELLS);
    while (int32_t(m_cells.size()) > count) {
        ReleaseCell(m_cells.back());
        m_cells.pop_back();
    }
    m_cells.resize(size_t(count));
    m_layoutValid = false;
    // Index -1 recolours the surviving cells too, so backgrounds set one by one are lost.
    SetCellColor(m_cellDefaultBG, -1);
}

bool PaletteView::InsertItem(PaletteItem* item, int32_t index) {
    // An index equal to the cell count is valid and appends.
    if (!item || index < 0 || index > GetCellCount() || GetCellCount() >= MAX_CELLS) return false;
    PaletteCell cell;
    cell.item = item;
    cell.background = m_cellDefaultBG;
    m_cells.insert(m_cells.begin() + index, std::move(cell));
    m_layoutValid = false;
    UpdateScrollBars(true, false, true);
    RequestDisplay();
    // Cells from this index on have moved up by one, so a remembered hint index could now name a
    // different cell.
    m_hintedCell = -1;
    m_modified = true;
    return true;
}

// Replaces only the item; the cell's style, colours and corner icon stay, and no redraw is
// requested here.
bool PaletteView::SetItem(PaletteItem* item, int32_t index) {
    if (!item || !IsCellIndex(index)) return false;
    m_cells[size_t(index)].item = item;
    m_modified = true;
    return true;
}

// Moves the pressed cell to the gap before the given index, where the cell count means the end.
// With cells A B C D, pressed cell 1 and index 3, the result is A C B D.
void PaletteView::MoveCell(int32_t index) {
    if (!IsCellIndex(m_pressedCell) || index < 0 || index > GetCellCount()) return;
    // Erasing the pressed cell shifts later positions down by one, so a target behind it must
    // shift as well; in the example 3 becomes 2.
    if (index > m_pressedCell) --index;
    PaletteCell moved = std::move(m_cells[size_t(m_pressedCell)]);
    m_cells.erase(m_cells.begin() + m_pressedCell);
    m_cells.insert(m_cells.begin() + index, std::move(moved));
    // The moved cell still carries the rectangles of its old place, so the layout has to be
    // computed again.
    m_layoutValid = false;
    RequestDisplay();
    m_modified = true;
}

// Exchanges whole cells, including style, colours and rectangles, which is why the layout becomes
// invalid although no cell changes size.
void PaletteView::SwapCells(int32_t index) {
    if (!IsCellIndex(m_pressedCell) || !IsCellIndex(index)) return;
    std::swap(m_cells[size_t(m_pressedCell)], m_cells[size_t(index)]);
    m_layoutValid = false;
    RequestDisplay();
    m_modified = true;
}

PaletteItem* PaletteView::GetItem(int32_t index) const {
    return IsCellIndex(index) ? m_cells[size_t(index)].item.Get() : nullptr;
}

// Takes the cell itself out, so later cells close the gap. Index -1 empties the palette and
// succeeds even if it has no cells.
bool PaletteView::RemoveCell(int32_t index) {
    if (index < -1 || index >= GetCellCount()) return false;
    if (index == -1) {
        for (PaletteCell& cell : m_cells) ReleaseCell(cell);
        m_cells.clear();
    } else {
        ReleaseCell(m_cells[size_t(index)]);
        m_cells.erase(m_cells.begin() + index);
    }
    m_layoutValid = false;
    char hint[64];
    std::snprintf(hint, sizeof hint, "Palette cell %d removed.", index + 1);
    ShowWindowHint(hint);
    UpdateScrollBars(true, false, true);
    RequestDisplay();
    m_modified = true;
    return true;
}

// With redraw false only the data changes, which suits a view that is going away; the palette
// still counts as modified.
void PaletteView::RemoveAllCells(bool redraw) {
    for (PaletteCell& cell : m_cells) ReleaseCell(cell);
    m_cells.clear();
    m_layoutValid = false;
    if (redraw) {
        UpdateScrollBars(true, false, true);
        RequestDisplay();
    }
    m_modified = true;
}

// Empties the cell of its item but keeps the cell, so the other indices stay valid, unlike
// RemoveCell.
bool PaletteView::DiscardItem(int32_t index) {
    if (!IsCellIndex(index)) return false;
    char hint[64];
    std::snprintf(hint, sizeof hint, "Palette item %d discarded.", index + 1);
    ShowWindowHint(hint);
    m_cells[size_t(index)].item = nullptr;
    RequestDisplay();
    m_hintedCell = -1;
    m_modified = true;
    return true;
}

void PaletteView::ActivateCell(int32_t index) {
    if (!IsCellIndex(index)) return;
    // Cleared before the checks, so an activation that posts nothing does not leave the previous
    // object behind.
    m_postedObject = nullptr;
    RenderWindow* window = GetWindow();
    PaletteItem* item = m_cells[size_t(index)].item.Get();
    if (window && m_commandId >= 0 && item && item->GetObject()) {
        // Set before the command is posted, so that it is already in place when the command gets
        // handled.
        m_postedObject = item->GetObject();
        window->PostCommand(m_commandId);
    }
}

// An empty name turns off saving in OnTerminate; alwaysSave makes it save even when nothing was
// modified.
void PaletteView::SetFileName(const std::string& name, bool alwaysSave) {
    m_fileName = name;
    m_alwaysSave = alwaysSave;
}

// A negative index applies the style to the present cells only. No default is remembered, so cells
// added later do not receive it.
void PaletteView::SetCellStyle(Style* style, int32_t index) {
    if (index < 0) {
        for (PaletteCell& cell : m_cells) cell.style = style;
    } else if (IsCellIndex(index)) {
        m_cells[size_t(index)].style = style;
    }
}

// A negative index also changes the default background, which InsertItem and SetCellCount give to
// new cells.
void PaletteView::SetCellColor(const ColorRGBA& color, int32_t index) {
    if (index < 0) {
        m_cellDefaultBG = color;
        for (PaletteCell& cell : m_cells) cell.background = color;
    } else if (IsCellIndex(index)) {
        m_cells[size_t(index)].background = color;
    }
}

// Unlike the style and background setters, a negative index is ignored here. A frame colour with
// zero alpha draws no frame.
void PaletteView::SetCellFrameColor(const ColorRGBA& color, int32_t index) {
    if (IsCellIndex(index)) m_cells[size_t(index)].frameColor = color;
}

void PaletteView::SetCellCornerIcon(Icon* icon, int32_t index) {
    if (IsCellIndex(index)) m_cells[size_t(index)].cornerIcon = icon;
}

void PaletteView::ShowWindowHint(const std::string& text) {
    if (RenderWindow* window = GetWindow()) window->SetHint(text);
}

// ---- Temporary render target and icons ---------------------------------------------------------

bool PaletteView::CreateTempFrameBuffer(Renderer* renderer) {
    // False means that no new target was made, either because one is already open or because a
    // step failed.
    if (m_tempFrameBuffer) return false;
    if (!renderer) renderer = GetViewRenderer();
    TextureCatalog* catalog = TextureCatalog::GetActive();
    if (!renderer || !catalog) return false;
    const int32_t width = 3 * m_sizeH, height = 3 * m_sizeV;
    if (Image::CountPixels(width, height, 1) < 0) return false;
    renderer->MakeCurrent(true);
    // The trailing parentheses zero the buffer, so it starts fully transparent. A cell of 50 by 50
    // needs 150 * 150 * 4 = 90000 bytes.
    auto* pixels = new (std::nothrow) unsigned char[size_t(width) * size_t(height) * 4]();
    if (!pixels) return false;
    ObjectPointer<Image> image(new Image(Image::IT_RGBA8888, width, height, pixels, TEMP_IMAGE_NAME,
                                         true, !Renderer::SupportsRectTextures()));
    // The texture is found through the image's name, so the image has to exist before this lookup.
    ObjectPointer<Texture> texture(catalog->Find(TEMP_IMAGE_NAME));
    if (!texture) return false;
    texture->SetOffscreen(true);
    texture->SetFilterType(Texture::NEAREST);
    renderer->LoadTexture(texture.Get());
    FrameBuffer* target =
        FrameBuffer::Create(FrameBuffer::FORMAT_RGBA, 2, 0, 0, 0, renderer, texture.Get());
    if (!target) return false;
    // The target stays enabled on success, and later drawing goes to it until
    // DestroyTempFrameBuffer disables it.
    target->Enable(false);
    // The members are set only after each step has succeeded, so a failed attempt leaves
    // m_tempFrameBuffer null.
    m_tempFrameBuffer = target;
    m_tempTexture = texture;
    m_tempRenderer = renderer;
    return true;
}

bool PaletteView::DestroyTempFrameBuffer() {
    if (!m_tempFrameBuffer) return false;
    // The target must be disabled before it is destroyed, and its texture is let go only
    // afterwards.
    m_tempFrameBuffer->Disable(false);
    FrameBuffer::Destroy(m_tempFrameBuffer);
    m_tempFrameBuffer = nullptr;
    m_tempTexture = nullptr;
    m_tempRenderer = nullptr;
    return true;
}

// Rebuilds the icons of the first cell whose item holds this object; further cells with the same
// object are left as they are. The result is true even if nothing was found.
bool PaletteView::RefreshItem(Object* object) {
    if (!object) return true;
    const auto found = std::find_if(m_cells.begin(), m_cells.end(), [&](const PaletteCell& cell) {
        return cell.item && cell.item->GetObject() == object;
    });
    if (found == m_cells.end()) return true;
    PaletteItem* item = found->item.Get();
    // Both old icons are dropped first, so neither can go on showing the object's former look.
    item->SetIcon(nullptr);
    item->SetPixelIcon(nullptr);
    // An open offscreen target belongs to m_tempRenderer, so the icon has to be built with that
    // renderer.
    if (m_tempFrameBuffer) {
        item->BuildIcon(m_tempRenderer, false, false);
    } else {
        item->BuildIcon(GetViewRenderer(), false, true);
    }
    m_modified = true;
    if (!IsHidden(true)) RedrawCell(int32_t(found - m_cells.begin()));
    return true;
}

void PaletteView::BuildDroppedIcon(PaletteItem* item) {
    // Pixel items are drawn into the temporary target, so it is opened just for this build and
    // closed right after.
    if (m_pixelItems) {
        CreateTempFrameBuffer(nullptr);
        item->BuildIcon(GetViewRenderer(), false, false);
        DestroyTempFrameBuffer();
    } else {
        item->BuildIcon(GetViewRenderer(), false, true);
    }
}

// ---- Life cycle --------------------------------------------------------------------------------

bool PaletteView::OnInitialize() {
    if (!ScrollView::OnInitialize()) return false;
    for (PaletteCell& cell : m_cells) {
        if (cell.item) cell.item->BuildIcon(GetViewRenderer(), false, true);
    }
    m_savedHint = GetHint();
    return true;
}

bool PaletteView::OnTerminate() {
    // Saving comes before the base class terminates, while the view and its cells are still
    // intact.
    if (!m_fileName.empty() && (m_modified || m_alwaysSave)) {
        m_modified = false;
        SavePalette();
    }
    return ScrollView::OnTerminate();
}

void PaletteView::SavePalette() {
    // Every item's object carries its images into the file while it is saved.
    const auto mark = [this](bool on) {
        for (PaletteCell& cell : m_cells) {
            Object* object = cell.item ? cell.item->GetObject() : nullptr;
            // A spatial is marked with its whole subtree and a shading atom by itself; objects of
            // other kinds are left unmarked.
            if (auto* spatial = DynamicCast<Spatial>(object)) {
                spatial->SetFlagInSubtree(on);
            } else if (auto* atom = DynamicCast<ShadingAtom>(object)) {
                atom->SetSaveImages(on);
            }
        }
    };
    Stream stream(true);
    stream.Insert(this);
    mark(true);
    if (!stream.SaveFile(m_fileName)) {
        System::LogFunction("PaletteView: cannot save %s\n", m_fileName.c_str());
    }
    // The marks are cleared even if saving failed, so later saves of these objects are not
    // affected.
    mark(false);
}

// ---- Layout ------------------------------------------------------------------------------------

void PaletteView::SetSize(int32_t part, int32_t size) {
    switch (part) {
        case VP_BAR:
            // The bar thickness belongs to the base class, and the cell layout is not invalidated
            // here.
            ScrollView::SetSize(part, size);
            return;
        case VP_SPACING_HORIZONTAL:
        // Both directions share one spacing, so the last call for either part wins.
        case VP_SPACING_VERTICAL:
            m_spacing = std::clamp(size, 0, MAX_SIZE);
            break;
        case VP_WIDTH:
            // Width and height stay at 1 or more because the grid divides by steps built from
            // them.
            m_sizeH = std::clamp(size, 1, MAX_SIZE);
            break;
        case VP_HEIGHT:
            m_sizeV = std::clamp(size, 1, MAX_SIZE);
            break;
        case VP_ICON_WIDTH:
            m_iconW = std::clamp(size, 0, MAX_SIZE);
            break;
        case VP_ICON_HEIGHT:
            m_iconH = std::clamp(size, 0, MAX_SIZE);
            break;
        default:
            return;
    }
    m_layoutValid = false;
}

void PaletteView::UpdateScrollBars(bool relayout, bool keepRelative, bool recompute) {
    // The cells are no children, so the content is always measured (a grid's rows and
    // columns also depend on the bars).
    (void)recompute;
    ScrollView::UpdateScrollBars(relayout, keepRelative, true);
}

void PaletteView::ComputeContentBounds(bool horizontalShown, bool verticalShown) {
    if (!GetWindow() || m_rect.width < 1 || m_rect.height < 1) return;
    // Strips leave these at -1, which tells LayoutCells and DrawDropMarker that there is no grid
    // to use.
    m_rows = m_columns = -1;
    const int32_t count = GetCellCount();
    const int32_t s = m_spacing, stepH = s + m_sizeH, stepV = s + m_sizeV;
    if (m_arrange == ARRANGE_GRID && count > 0) {
        int32_t left, top, right, bottom;
        GetBorders(left, top, right, bottom);
        // The leading spacing is taken off once, and each cell then needs its size plus one
        // spacing. A width of 210 without borders or bar, spacing 5 and cells of 50 leaves 205,
        // and 205 / 55 gives 3 columns; ten cells then need 4 rows.
        const int32_t roomW = m_rect.width - left - right - s - (verticalShown ? GetPartSize() : 0);
        const int32_t roomH =
            m_rect.height - top - bottom - s - (horizontalShown ? GetPartSize() : 0);
        // A room smaller than one cell still holds one row or column (no division by zero).
        if (m_vertical) {
            m_rows = std::max(roomH / stepV, 1);
            m_columns = CeilDivide(count, m_rows);
        } else {
            m_columns = std::max(roomW / stepH, 1);
            m_rows = CeilDivide(count, m_columns);
        }
        // For 3 columns and 4 rows with spacing 5 and cells of 50, the content is 5 + 3 * 55 = 170
        // wide and 5 + 4 * 55 = 225 high.
        SetContentRect(Rectangle(0, 0, s + m_columns * stepH, s + m_rows * stepV));
        LayoutCells();
        return;
    }
    // An empty grid or a fixed strip takes the view's own size as its content size, however many
    // cells there are.
    if (m_arrange == ARRANGE_GRID || m_fixed) {
        SetContentRect(Rectangle(0, 0, m_rect.width, m_rect.height));
    } else if (m_vertical) {
        // A strip has one more spacing than cells: three cells of 50 with spacing 5 need 150 + 20
        // = 170. ResetStep reads this rectangle, so it must run afterwards.
        SetContentRect(Rectangle(0, 0, m_sizeH + 2 * s, count * m_sizeV + (count + 1) * s));
        ResetStep();
    } else {
        SetContentRect(Rectangle(0, 0, count * m_sizeH + (count + 1) * s, m_sizeV + 2 * s));
        ResetStep();
    }
    LayoutCells();
    // A fitted strip without a parent adjusts its window across the strip to one cell plus
    // spacing, with room for a scroll bar if the cells overflow lengthwise.
    if (m_arrange == ARRANGE_FIT_STRIP && !GetParent()) {
        RenderWindow* window = GetWindow();
        const Rectangle& content = GetContentRect();
        Rectangle frame = window->GetRect();
        if (m_vertical) {
            frame.width = m_sizeH + 2 * s + (content.height > m_rect.height ? GetPartSize() : 0);
        } else {
            frame.height = m_sizeV + 2 * s + (content.width > m_rect.width ? GetPartSize() : 0);
        }
        // The window is touched only when its size really changes.
        if (frame != window->GetRect()) window->SetRect(frame);
    }
}

// Makes one scroll step equal to one cell, expressed as a fraction of the content. For a strip 170
// long with a step of 55 that is about 0.32.
void PaletteView::ResetStep() {
    const Rectangle& content = GetContentRect();
    const int32_t s = m_spacing;
    const bool grid = m_arrange == ARRANGE_GRID;
    // A vertical grid fills each column downwards and grows to the right, so it scrolls along its
    // width, while a vertical strip scrolls along its height.
    const bool alongWidth = grid ? m_vertical : !m_vertical;
    const int32_t extent = alongWidth ? content.width : content.height;
    const int32_t step = alongWidth ? s + m_sizeH : s + m_sizeV;
    if (extent > 0) {
        SetStep(float(step) / float(extent));
    } else {
        ScrollView::ResetStep();
    }
}

void PaletteView::LayoutCells() {
    const int32_t s = m_spacing, stepH = s + m_sizeH, stepV = s + m_sizeV;
    // Rounds up for odd spacing: 5 gives 3.
    const int32_t half = Round(s / 2.0);
    const int32_t count = GetCellCount();
    const bool grid = m_arrange == ARRANGE_GRID && m_rows > 0 && m_columns > 0;
    for (int32_t k = 0; k < count; ++k) {
        int32_t column = 0, row = 0;
        if (grid) {
            // With three cells per line, k = 7 lands in column 1, row 2 of a horizontal grid, but
            // in column 2, row 1 of a vertical one.
            column = m_vertical ? k / m_rows : k % m_columns;
            row = m_vertical ? k % m_rows : k / m_columns;
        } else if (m_vertical) {
            row = k;
        } else {
            column = k;
        }
        PaletteCell& cell = m_cells[size_t(k)];
        cell.iconRect = Rectangle(s + column * stepH, s + row * stepV, m_sizeH, m_sizeV);
        // The hit area includes the spacing, so neighbours meet without a gap. With spacing 5 and
        // cells of 50, the first spans 2 to 57 and the next starts at 57.
        cell.hitRect = Rectangle(cell.iconRect.x - half, cell.iconRect.y - half, stepH, stepV);
    }
}

void PaletteView::RedrawCell(int32_t index) {
    if (!IsCellIndex(index) || !GetWindow()) return;
    int32_t ox = 0, oy = 0;
    // Converting the point (0, 0) gives the window origin in content coordinates; subtracting it
    // moves the cell's rectangle into the window.
    WindowToContent(ox, oy);
    Rectangle rect = m_cells[size_t(index)].iconRect;
    rect.x -= ox;
    rect.y -= oy;
    if (rect.Intersect(GetWindowRect())) Invalidate(true, &rect, false, false);
}

void PaletteView::WindowToContent(int32_t& x, int32_t& y) const {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    WindowToLocal(x, y, true);
    // The two offsets count in opposite directions: a horizontal offset of -20 and a vertical one
    // of 20 both move the point 20 further into the content.
    x += -left - GetHorizontalOffset();
    y += -top + GetVerticalOffset();
}

// ---- Drawing -----------------------------------------------------------------------------------

void PaletteView::Draw(const Rectangle& clip) {
    // The base class draws first, and the content clip is read only after that.
    ScrollView::Draw(clip);
    Renderer* renderer = GetViewRenderer();
    const Rectangle& area = GetLastContentClip();
    if (!renderer || area.width < 1 || area.height < 1) return;
    Rectangle drawn = area;
    if (!drawn.Intersect(clip)) return;
    // Must come before the origin is taken, since new content bounds can change the scroll
    // offsets.
    if (!m_layoutValid) UpdateScrollBars(true, true, true);
    int32_t ox = 0, oy = 0;
    WindowToContent(ox, oy);  // the window position of the content origin, negated
    const int32_t originX = -ox, originY = -oy;
    // Only a draw that covers the whole content clip can tell which cells are visible. A partial
    // one keeps the earlier range and leaves m_layoutValid as it was.
    const bool full = drawn == area;
    if (full) {
        // Both stay -1 if no cell is visible. In a grid, cells between the first and the last may
        // still lie outside the view.
        m_firstVisible = m_lastVisible = -1;
        for (int32_t k = 0; k < GetCellCount(); ++k) {
            Rectangle rect = m_cells[size_t(k)].iconRect;
            rect.x += originX;
            rect.y += originY;
            if (!rect.Intersects(drawn)) continue;
            if (m_firstVisible < 0) m_firstVisible = k;
            m_lastVisible = k;
        }
        m_layoutValid = true;
    }
    renderer->Begin2D();
    OnDrawHook();
    // The drop marker comes after the cells so that it lies on top of them.
    DrawCells(drawn, originX, originY);
    DrawDropMarker(drawn, originX, originY);
    renderer->End2D();
}

// Works in passes over the cells: contents, then frames, then corner icons, so that later layers
// are not covered by a neighbour's contents.
void PaletteView::DrawCells(const Rectangle& area, int32_t originX, int32_t originY) {
    Renderer& renderer = *GetViewRenderer();
    const auto placed = [&](const PaletteCell& cell) {
        Rectangle rect = cell.iconRect;
        rect.x += originX;
        rect.y += originY;
        return rect;
    };
    const float scissor[4] = {float(area.x), float(area.y), float(area.width), float(area.height)};
    // DrawImage is given no clip rectangle, so the scissor has to keep pixel icons inside the
    // area.
    if (m_pixelItems) renderer.PushScissor(scissor, true);
    for (const PaletteCell& cell : m_cells) {
        const Rectangle rect = placed(cell);
        Rectangle visible = rect;
        if (!visible.Intersect(area)) continue;
        // Only the visible part is filled, while the style gets the full rectangle plus the clip,
        // so its look does not depend on how much is showing.
        FillRect(visible, cell.background);
        if (cell.style) cell.style->Draw(rect, area, renderer, 0);
        PaletteItem* item = cell.item.Get();
        Icon* icon = item ? item->GetIcon() : nullptr;
        // The pixel icon is preferred, with the normal icon as the fallback.
        if (m_pixelItems && item && item->GetPixelIcon()) icon = item->GetPixelIcon();
        if (!icon) continue;
        Rectangle target = rect;
        int32_t w = 0, h = 0;
        // An icon with its own size is centred: 32 wide in a cell of 50 starts 9 pixels in.
        // Otherwise it is given the whole cell.
        if (icon->GetExplicitBounds(w, h)) {
            target = Rectangle(rect.x + Round((rect.width - w) / 2.0),
                               rect.y + Round((rect.height - h) / 2.0), w, h);
        }
        if (m_pixelItems) {
            icon->DrawImage(target, renderer);
        } else {
            icon->Draw(target, area, renderer, true, ColorRGBA(1, 1, 1, 1));
        }
    }
    if (m_frameWidth > 0) {
        for (const PaletteCell& cell : m_cells) {
            if (cell.frameColor.a <= 0.0f) continue;
            Rectangle rect = placed(cell);
            if (!rect.Intersects(area)) continue;
            // Draws nested outlines, each one pixel further in, and stops once the cell is used
            // up: a width of 5 allows outlines of 5, 3 and 1.
            for (int32_t i = 0; i < m_frameWidth && rect.width > 0 && rect.height > 0; ++i) {
                renderer.DrawRectangle(rect, cell.frameColor, false, false, false, false, 1.0f,
                                       false, false, 1.0f, false, 1.0f);
                rect = Rectangle(rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2);
            }
        }
    }
    // Popped before the corner icons, which receive the area as their clip; the condition must
    // match the one at the push.
    if (m_pixelItems) renderer.PopScissor();
    if (m_iconW > 0 && m_iconH > 0) {
        const ColorRGBA tint(1, 1, 1, 0.5f);
        for (const PaletteCell& cell : m_cells) {
            const Rectangle rect = placed(cell);
            if (!rect.Intersects(area)) continue;
            // Both small icons sit on the cell's lower edge at half opacity, the corner icon on
            // the left and the item's companion on the right.
            const int32_t bottom = rect.y + rect.height - m_iconH;
            if (cell.cornerIcon) {
                cell.cornerIcon->Draw(Rectangle(rect.x, bottom, m_iconW, m_iconH), area, renderer,
                                      true, tint);
            }
            Icon* companion = cell.item ? cell.item->GetCompanion() : nullptr;
            if (companion) {
                companion->Draw(Rectangle(rect.x + rect.width - m_iconW, bottom, m_iconW, m_iconH),
                                area, renderer, true, tint);
            }
        }
    }
}

void PaletteView::DrawDropMarker(const Rectangle& area, int32_t originX, int32_t originY) {
    if (m_dropIndex < 0) return;
    // An odd drop index 2k + 1 means onto cell k, an even one 2k means the gap before cell k, and
    // a negative one means no marker. So 7 highlights cell 3, while 6 draws a bar in front of it.
    const int32_t k = m_dropIndex / 2;
    if (m_dropIndex % 2 == 1) {
        if (!IsCellIndex(k)) return;
        Rectangle rect = m_cells[size_t(k)].iconRect;
        rect.x += originX;
        rect.y += originY;
        if (rect.Intersect(area)) FillRect(rect, ColorRGBA(1, 1, 1, 0.5f));
        return;
    }
    const int32_t s = m_spacing, stepH = s + m_sizeH, stepV = s + m_sizeV;
    const int32_t half = s / 2;
    int32_t column = m_vertical ? 0 : k, row = m_vertical ? k : 0;
    if (m_arrange == ARRANGE_GRID && m_rows > 0 && m_columns > 0) {
        if (m_vertical) {
            column = k / m_rows;
            row = k % m_rows;
            if (IsCellIndex(m_dragCell) && m_dragCell / m_rows != column && column > 0) {
                column -= 1;
                row = m_rows;
            }
        } else {
            row = k / m_columns;
            column = k % m_columns;
            if (IsCellIndex(m_dragCell) && m_dragCell / m_columns != row && row > 0) {
                row -= 1;
                column = m_columns;
            }
        }
    }
    // The bar is two pixels thick and lies across the direction in which cells follow one another,
    // reaching over the spacing on both sides. With spacing 5, half is 2 and the bar starts 1
    // pixel into the gap.
    Rectangle bar = m_vertical
                        ? Rectangle(column * stepH, row * stepV + half - 1, m_sizeH + 2 * s, 2)
                        : Rectangle(column * stepH + half - 1, row * stepV, 2, m_sizeV + 2 * s);
    bar.x += originX;
    bar.y += originY;
    if (bar.Intersect(area)) FillRect(bar, ColorRGBA(1, 1, 1, 0.66f));
}

}  // namespace QOR
