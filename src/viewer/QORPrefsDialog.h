// QORPrefsDialog: the viewer's preferences window. Tabbed pages of controls edit the shared
// preference table live: every control writes its key the moment it is used. The window keeps
// a copy of the whole table taken when it opened; "OK" keeps the current values and tells every
// main viewer window which groups of settings differ from that copy, "Cancel" (or Escape) puts
// the copy back, and the close box keeps the values without telling anybody. A window opened by
// a main viewer window also has the General and Top Scenes pages; the latter shows the size of
// the thumbnail and scene caches and clears them.
//
// Pages and their controls: QORPrefsDialogPages.cpp; the cache maintenance:
// QORPrefsDialogCache.cpp. The class has no script class and no script machine of its own.
#pragma once

#include <cstdint>
#include <string>

#include "system/System.h"
#include "viewer/QORBaseWindow.h"

namespace QOR {

class Button;
class Checkbox;
class Label;
class PopupMenu;
class QORViewerWindow;
class SimpleView;
class Slider;
class SplitView;
class TabView;
class View;

class QORPrefsDialog : public QORBaseWindow {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // The dialog's own commands (its meanings of part of the viewer's range).
    enum PrefsCommand : int32_t {
        CMD_OK = 1,
        CMD_CANCEL = 2,
        CMD_PREFS_UPDATE_CACHE_SIZES = 0xAA20,
        CMD_PREFS_CLEAR_THUMBNAILS = 0xAA2A,
        CMD_PREFS_CLEAR_CACHE = 0xAA2B,
        CMD_PREFS_RESET_VISITS = 0xAA2C,
        CMD_PREFS_SCROLL_SPEED = 0xAA2E,
    };
    // The groups of settings that "OK" reports.
    enum ChangeGroup : uint32_t {
        CHANGED_ASSIMP = 1,
        CHANGED_FBX = 2,
        CHANGED_LIGHTWAVE = 4,
        CHANGED_TOP_SCENES = 8,
    };
    // The cache files of the viewer carry this in their names; native scenes end in ".qors".
    static constexpr const char* CACHE_MARK = "QORViewerCache";
    static constexpr const char* SCENE_EXTENSION = ".qors";

    // owner: the window that opens the dialog (not held); recentCount: its number of Open
    // Recent entries, negative when it has none to tell.
    QORPrefsDialog(const std::string& title, const Rectangle& rect, Window* owner, int32_t type,
                   int32_t recentCount);
    ~QORPrefsDialog() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // The interface background, the base window's start, the copy of the preference table,
    // the layout and, when viewer-owned, the first cache-size request. False without the
    // application's script machine or when a view cannot be made.
    bool OnInitialize() override;
    // Drops the saved copy, then the base window's stop (which writes the geometry script).
    bool OnTerminate() override;
    // Escape posts CMD_CANCEL; any other key goes to the window.
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    // The scroll-speed slider writes its value at once; every other control's command is
    // posted to the window.
    void OnControlCommand(View* control, int32_t kind, int32_t commandId) override;
    // The hint also shows in the info line under the pages.
    bool SetHint(const std::string& text) override;
    bool OnCommand(int32_t commandId) override;

    // The view tree: tabs over an info line and the Cancel and OK buttons.
    bool BuildLayout();
    // Fill one page each; false as soon as a control cannot be made or added.
    bool BuildGeneralPage(SimpleView* page);
    bool BuildTopScenesPage(SimpleView* page);
    bool BuildRazuzoroPage(SimpleView* page);
    bool BuildLightWavePage(SimpleView* page);
    bool BuildAssimpPage(SimpleView* page);

    // Sets the group's bit when one of its settings differs from the copy taken at opening
    // (the Top Scenes group also after "Reset Visits"), else clears it. Only a viewer-owned
    // dialog keeps bits.
    void UpdateChangeMask(uint32_t group);
    uint32_t GetChangeMask() const { return m_changeMask; }
    bool IsViewerOwned() const { return m_viewerOwned; }
    Window* GetOwner() const { return m_owner; }
    // The owner while it is a registered viewer window, else null.
    QORViewerWindow* GetViewerOwner() const;

    // The text of a cache size: "(empty)", then bytes, KB, MB or GB with inclusive bounds.
    static std::string FormatCacheSize(double bytes);
    void ShowCacheSize(double bytes, Label* label);
    // The cache folder with a trailing '/', or empty.
    static std::string GetCacheFolder();
    double GetThumbnailBytes() const { return m_thumbnailBytes; }
    double GetSceneBytes() const { return m_sceneBytes; }

    TabView* GetTabView() const { return m_tabView; }
    Label* GetInfoLabel() const { return m_infoLabel; }
    Label* GetThumbnailSizeLabel() const { return m_thumbnailSizeLabel; }
    Label* GetSceneSizeLabel() const { return m_sceneSizeLabel; }
    Slider* GetScrollSlider() const { return m_scrollSlider; }
    Label* GetScrollLabel() const { return m_scrollLabel; }
    Checkbox* GetCompressionBox() const { return m_compressionBox; }
    Label* GetCompressionLabel() const { return m_compressionLabel; }

private:
    // One row of a page: a label and a popup, a check box and its label, a label and a slider,
    // or a button; null when a control cannot be added.
    PopupMenu* AddPopupRow(const Rectangle& rect, const std::string& text, const std::string& hint,
                           SimpleView* page);
    Checkbox* AddCheckboxRow(const Rectangle& rect, const std::string& text,
                             const std::string& hint, int32_t command, SimpleView* page,
                             Label** label = nullptr);
    Slider* AddSliderRow(const Rectangle& rect, const std::string& text, const std::string& hint,
                         int32_t command, float minimum, float maximum, SimpleView* page,
                         Label** label);
    Button* AddButton(const Rectangle& rect, const std::string& text, const std::string& hint,
                      int32_t command, SimpleView* page);
    // Adds a control with its hint, no anchor and the window's style of the kind.
    bool AddControl(View* control, const std::string& hint, uint32_t styleKind, SimpleView* page);
    // The check box rows of the page whose table is given.
    bool AddCheckboxRows(int page, SimpleView* view);
    // The popup rows of the page.
    bool AddPopupRows(int page, SimpleView* view);

    // The page commands: popups, check boxes; false for any other id.
    bool OnPageCommand(int32_t commandId);
    // The cache commands; false for any other id.
    bool OnCacheCommand(int32_t commandId);
    // Lists the cache folder when no listing is kept and totals both caches.
    void ScanCache();
    // Deletes the listed cache files of one kind and disables the button of that title.
    void ClearCacheFiles(bool scenes, const char* buttonTitle);
    void DisableButton(const char* title);

    // Whether a setting of the group differs from the copy taken at opening.
    bool GroupDiffers(uint32_t group) const;
    // Whether a key holds another value than in the copy taken at opening.
    bool DiffersFromSaved(const char* key) const;
    // Puts the copy back into the preference table (keys made since opening are removed).
    void RestoreSaved();
    void DropSaved();

    Window* m_owner = nullptr;  // not held
    int32_t m_recentCount = -1;
    bool m_viewerOwned = false;
    bool m_building = false;
    bool m_visitsReset = false;
    uint32_t m_changeMask = 0;

    SplitView* m_mainSplit = nullptr;
    SplitView* m_infoSplit = nullptr;
    SplitView* m_buttonSplit = nullptr;
    TabView* m_tabView = nullptr;
    Label* m_infoLabel = nullptr;
    Button* m_okButton = nullptr;
    Button* m_cancelButton = nullptr;
    Label* m_scrollLabel = nullptr;
    Slider* m_scrollSlider = nullptr;
    Label* m_thumbnailSizeLabel = nullptr;
    Label* m_sceneSizeLabel = nullptr;
    Label* m_compressionLabel = nullptr;
    Checkbox* m_compressionBox = nullptr;

    // The copy of the preference table: a reference in the registry of the application's
    // machine, which is checked before every use.
    VirtualMachine* m_savedMachine = nullptr;
    int m_savedReference = -2;  // LUA_NOREF

    System::TokenList m_cacheFiles;
    int32_t m_cacheFileCount = 0;
    double m_thumbnailBytes = 0.0;
    double m_sceneBytes = 0.0;
};

}  // namespace QOR
