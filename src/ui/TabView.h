// TabView: a view that shows one of its children at a time under a bar of tabs along its top
// edge. Every child added becomes a tab, in the order of adding, showing the child's title and
// optionally an icon; clicking a tab selects it (the old tab's view is hidden, the new one
// shown and fitted into the content area below the bar). The tabs share the width equally and
// are drawn with the view's style: VS_DOWN for the selected tab, VS_HOVER under the pointer,
// VS_DEFAULT otherwise. While something is dragged over the view, resting on a tab for a
// second selects it.
//
// A title too wide for its tab is cut at a character boundary and ends in "..."; in a tab too
// narrow for any of it only the icon shows.
//
// Stream factory "TabView" creates nothing. Script class QOR.TabView: TabViewScript.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "object/ObjectPointer.h"
#include "ui/View.h"

namespace QOR {

class Icon;

class TabView : public View {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(TabView)

public:
    struct Tab {
        Rectangle rect;  // window coordinates, clipped at the last draw
        bool visible = false;
        View* view = nullptr;  // the container holds the reference
        ObjectPointer<Icon> icon;
    };

    static constexpr float SWITCH_DELAY = 1000.0f;  // milliseconds
    static constexpr int32_t DEFAULT_BAR_HEIGHT = 24;

    TabView(RenderWindow* window, const std::string& title, const Rectangle& rect,
            const ColorRGBA& backgroundColor);
    ~TabView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // The view's AddChild, then a tab for the child.
    bool AddChild(View* child) override;
    // The container's removal, then the child's tab.
    bool RemoveChild(View* child, bool terminate) override;
    using ViewContainer::RemoveChild;
    bool RemoveAllChildren(bool terminate) override;
    bool OnTerminate() override;
    // Forgets the hovered tab; the window's hint stays.
    void OnDeactivate() override;
    // The drag switch.
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    void OnDragLeave(DragItem* item) override;
    void OnDragDone(DragItem* item, View* source) override;
    // The content rectangle, for every child.
    Rectangle GetLocalRect(const View* child) const override;
    void Draw(const Rectangle& clip) override;
    // As the view's, recursing only into the selected tab's view.
    void SetNeedsDisplay(bool all, bool keepDirty) override;
    // VP_PLACE: the bar's height; VP_SPACING_*: the icon spacing; VP_ICON_*: the icon size.
    void SetSize(int32_t part, int32_t size) override;
    void LayoutChildren() override;

    // ---- The tab view's operations, in their order -------------------------------------------

    // Nothing for an index out of range or the selected one.
    virtual void SelectTab(int32_t index);
    virtual int32_t GetSelectedTab() const { return m_selected; }
    // Nothing for an index out of range; null removes the icon. Nothing is redrawn.
    virtual void SetTabIcon(int32_t index, Icon* icon);
    virtual Icon* GetTabIcon(int32_t index) const;

    int32_t GetTabQuantity() const { return static_cast<int32_t>(m_tabs.size()); }
    const Tab& GetTab(int32_t index) const { return m_tabs[static_cast<size_t>(index)]; }
    int32_t GetHoveredTab() const { return m_hovered; }
    int32_t GetBarHeight() const { return m_barHeight; }
    const Rectangle& GetContentRect() const { return m_content; }
    bool IsSwitchPending() const { return m_switchPending; }
    int32_t GetPendingTab() const { return m_pendingTab; }
    uint32_t GetSwitchTimer() const { return m_switchTimer; }
    // The tab's rectangle by the geometry (unclipped, window coordinates).
    Rectangle ComputeTabRect(int32_t index) const;
    // The shown title for a cut index over its advances (two icon entries first): the whole
    // title for -1, else its first characters and "...", or nothing when none fit.
    static std::u16string CutTitle(const std::u16string& title, int32_t cutIndex, int32_t iconWidth,
                                   float fontHeight);

private:
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < GetTabQuantity(); }
    int32_t TabAt(int32_t x, int32_t y) const;
    void KillSwitch();
    void DrawTab(Tab& tab, const Rectangle& whole, int32_t index);

    std::vector<Tab> m_tabs;
    int32_t m_selected = -1;
    int32_t m_barHeight = DEFAULT_BAR_HEIGHT;
    Rectangle m_content;
    Rectangle m_contentWindow;
    Rectangle m_barRect;
    int32_t m_iconWidth = 16;
    int32_t m_iconHeight = 16;
    int32_t m_iconSpacing = 2;
    bool m_switchPending = false;
    int32_t m_pendingTab = -1;
    uint32_t m_switchTimer = 0;
    std::vector<float> m_advances;
    int32_t m_hovered = -1;
};

}  // namespace QOR
