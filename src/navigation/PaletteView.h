// PaletteView: a scroll view showing a row, a column or a grid of equal cells, each of which may
// hold a palette item (a private copy of an engine object with its rendered icon). Users fill a
// palette by dropping objects and files on it, reorder it by dragging cells inside it, empty or
// remove cells with Alt-clicks and drag objects out of it to other views. A palette is an
// engine object: it is saved to a native object file with its cells and items, and, when it has
// a file name, saves itself there when it closes.
//
// Record after the scroll view's (the Object record): pixelItems, vertical, fixed (1 byte
// each), arrange, sizeH, sizeV, spacing, iconW, iconH (4 bytes each), cellDefaultBG (4 floats),
// the cell count N and per cell the link IDs of the item, the style and the corner icon and the
// background and frame colours (44 bytes). Every count and link read back is checked.
//
// The pointer and drag handling lives in PaletteViewInput.cpp. Script class QOR.PaletteView
// (PaletteViewScript.cpp) exists but the application does not register it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "object/ObjectPointer.h"
#include "ui/ScrollView.h"

namespace QOR {

class FrameBuffer;
class Icon;
class PaletteItem;
class Renderer;
class Style;
class Texture;

struct PaletteCell {
    ObjectPointer<PaletteItem> item;
    ObjectPointer<Style> style;
    ColorRGBA background;
    ColorRGBA frameColor{1.0f, 0.0f, 0.0f, 0.0f};
    ObjectPointer<Icon> cornerIcon;
    Rectangle iconRect;
    Rectangle hitRect;
};

class PaletteView : public ScrollView {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(PaletteView)

public:
    enum Arrangement : int32_t {
        ARRANGE_STRIP = 0,
        ARRANGE_FIT_STRIP = 1,
        ARRANGE_GRID = 2
    };

    static constexpr const char* TEMP_IMAGE_NAME = "PaletteViewTempImage";
    static constexpr const char* ADD_REFUSED_HINT =
        "Cannot add unsupported object to this palette!";
    static constexpr const char* REPLACE_REFUSED_HINT =
        "Cannot replace unsupported object in this palette!";

    // For the stream factory: the loaded record replaces the fields.
    PaletteView();
    PaletteView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                const ColorRGBA& color, bool vertical, bool fixed, int32_t arrange,
                bool pixelItems);
    ~PaletteView() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES

    // ---- Handler, view and scroll view operations -------------------------------------------

    // Builds every item's icon (texture mode) and keeps the view's hint.
    bool OnInitialize() override;
    // Saves the palette to its file (see SetFileName), then the scroll view's termination.
    bool OnTerminate() override;
    void OnDeactivate() override;
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    void OnDragLeave(DragItem* item) override;
    void OnDragDone(DragItem* item, View* source) override;
    // A fixed palette: nothing. Else internal drags, desktop drops with dropped files, and
    // drags carrying an object.
    bool AcceptsDrag(DragItem* item) override;
    // Fills the item from the pressed cell (its object) and gives it its image.
    void DrawDragImage(DragItem* item) override;
    void EndDropFeedback() override;
    void Draw(const Rectangle& clip) override;
    // VP_BAR, VP_SPACING_HORIZONTAL/VERTICAL (spacing), VP_WIDTH, VP_HEIGHT, VP_ICON_WIDTH,
    // VP_ICON_HEIGHT.
    void SetSize(int32_t part, int32_t size) override;
    void UpdateScrollBars(bool relayout, bool keepRelative, bool recompute) override;
    void ComputeContentBounds(bool horizontalShown, bool verticalShown) override;
    void ResetStep() override;

    // ---- The palette's own operations, in their order -----------------------------------------

    virtual bool AcceptsCellHook() { return true; }
    // Called while drawing, between the scene restart and the cells.
    virtual void OnDrawHook() {}
    // New cells are empty; surplus cells at the end go.
    virtual void SetCellCount(int32_t count);
    virtual int32_t GetCellCount() const { return int32_t(m_cells.size()); }
    // At 0 ... count; false for a null item or another index.
    virtual bool InsertItem(PaletteItem* item, int32_t index);
    virtual bool SetItem(PaletteItem* item, int32_t index);
    // Moves the pressed cell before the cell now at index.
    virtual void MoveCell(int32_t index);
    // Exchanges the pressed cell and the cell at index.
    virtual void SwapCells(int32_t index);
    virtual PaletteItem* GetItem(int32_t index) const;
    // A 3 sizeH x 3 sizeV render target on the renderer (the view's when null); false when
    // one exists or it cannot be made.
    virtual bool CreateTempFrameBuffer(Renderer* renderer);
    virtual bool DestroyTempFrameBuffer();
    virtual Renderer* GetTempRenderer() const { return m_tempRenderer; }
    // Builds again the icon of the first item offering the object.
    virtual bool RefreshItem(Object* object);
    // -1 removes every cell.
    virtual bool RemoveCell(int32_t index);
    virtual void RemoveAllCells(bool redraw);
    // Empties the cell, which stays.
    virtual bool DiscardItem(int32_t index);
    // Posts the command id for the cell's object.
    virtual void ActivateCell(int32_t index);
    virtual void SetFileName(const std::string& name, bool alwaysSave);
    // A negative index: every cell.
    virtual void SetCellStyle(Style* style, int32_t index);
    // A negative index: the default and every cell.
    virtual void SetCellColor(const ColorRGBA& color, int32_t index);
    virtual void LayoutCells();
    virtual void RedrawCell(int32_t index);
    virtual Renderer* GetViewRenderer() const { return View::GetRenderer(); }

    // ---- Fields ------------------------------------------------------------------------------

    const PaletteCell* GetCell(int32_t index) const;
    void SetCellFrameColor(const ColorRGBA& color, int32_t index);
    void SetCellCornerIcon(Icon* icon, int32_t index);
    bool GetPixelItems() const { return m_pixelItems; }
    bool IsVertical() const { return m_vertical; }
    bool IsFixed() const { return m_fixed; }
    int32_t GetArrange() const { return m_arrange; }
    int32_t GetCellWidth() const { return m_sizeH; }
    int32_t GetCellHeight() const { return m_sizeV; }
    int32_t GetSpacing() const { return m_spacing; }
    int32_t GetIconWidth() const { return m_iconW; }
    int32_t GetIconHeight() const { return m_iconH; }
    const ColorRGBA& GetCellDefaultColor() const { return m_cellDefaultBG; }
    int32_t GetRows() const { return m_rows; }
    int32_t GetColumns() const { return m_columns; }
    int32_t GetFirstVisible() const { return m_firstVisible; }
    int32_t GetLastVisible() const { return m_lastVisible; }
    bool IsLayoutValid() const { return m_layoutValid; }
    int32_t GetPressedCell() const { return m_pressedCell; }
    void SetPressedCell(int32_t index) { m_pressedCell = index; }
    int32_t GetHintedCell() const { return m_hintedCell; }
    int32_t GetDropIndex() const { return m_dropIndex; }
    int32_t GetDragCell() const { return m_dragCell; }
    const std::string& GetFileName() const { return m_fileName; }
    bool IsModified() const { return m_modified; }
    int32_t GetCommandId() const { return m_commandId; }
    void SetCommandId(int32_t id) { m_commandId = id; }
    Object* GetPostedObject() const { return m_postedObject.Get(); }
    FrameBuffer* GetTempFrameBuffer() const { return m_tempFrameBuffer; }
    Texture* GetTempTexture() const { return m_tempTexture.Get(); }
    // The drop index that a point in content coordinates asks for (the drag handling).
    int32_t ComputeDropIndex(int32_t x, int32_t y);
    // The cell whose hit rectangle holds a content point, within the visible range; -1.
    int32_t CellAtContentPoint(int32_t x, int32_t y) const;
    // The window point in content coordinates.
    void WindowToContent(int32_t& x, int32_t& y) const;

private:
    void ReleaseCell(PaletteCell& cell);
    bool IsCellIndex(int32_t index) const { return index >= 0 && index < GetCellCount(); }
    void ShowWindowHint(const std::string& text);
    // Builds a new item's icon as a drop does.
    void BuildDroppedIcon(PaletteItem* item);
    void DropFromElsewhere(DragItem* item, int32_t index, bool replace);
    void DrawCells(const Rectangle& area, int32_t originX, int32_t originY);
    void DrawDropMarker(const Rectangle& area, int32_t originX, int32_t originY);
    void SavePalette();

    bool m_pixelItems = false;
    bool m_vertical = false;
    bool m_fixed = false;
    int32_t m_arrange = ARRANGE_STRIP;
    int32_t m_sizeH = 32;
    int32_t m_sizeV = 32;
    int32_t m_spacing = 1;
    int32_t m_iconW = 0;
    int32_t m_iconH = 0;
    ColorRGBA m_cellDefaultBG{0.0f, 0.0f, 0.0f, 0.25f};
    std::deque<PaletteCell> m_cells;
    int32_t m_rows = -1;
    int32_t m_columns = -1;
    int32_t m_firstVisible = -1;
    int32_t m_lastVisible = -1;
    bool m_layoutValid = false;
    int32_t m_pressedCell = -1;
    int32_t m_hintedCell = -1;
    int32_t m_dropIndex = -1;
    int32_t m_dragCell = -1;
    int32_t m_frameWidth = 2;
    std::string m_fileName;
    bool m_alwaysSave = false;
    bool m_modified = false;
    int32_t m_commandId = -1;
    ObjectPointer<Object> m_postedObject;
    FrameBuffer* m_tempFrameBuffer = nullptr;
    ObjectPointer<Texture> m_tempTexture;
    Renderer* m_tempRenderer = nullptr;
    std::string m_savedHint;
    bool m_restoreHint = true;
};

}  // namespace QOR
