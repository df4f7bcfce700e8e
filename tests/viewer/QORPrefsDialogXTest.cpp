// The preferences window of the viewer application, opened beside its main window: the pages
// and what they show, controls that write their keys at once, "OK", "Cancel", Escape and the
// close box, and the cache sizes and clearing buttons over a generated cache folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/MediaManager.h"
#include "renderer/Renderer.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "ui/Button.h"
#include "ui/Checkbox.h"
#include "ui/Label.h"
#include "ui/PopupMenu.h"
#include "ui/Slider.h"
#include "ui/TabView.h"
#include "viewer/QORPrefsDialog.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerApplication.h"

#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

#include "support/ContentViewerWindow.h"
// Last: the X headers define macros that clash with names of ours.
#include "platform/KeyCodes.h"
#include "support/FocusedWindowFixture.h"

namespace QOR {

using namespace Platform;

namespace {

using Test::ContentViewerWindow;

constexpr int32_t CMD_FBX_CONVERT_UNITS = 0xAA32;
constexpr int32_t CMD_FBX_SINGLE_CHANNEL_UVS = 0xAA33;
constexpr int32_t CMD_LW_SWAP_Z = 0xAA3A;
constexpr int32_t CMD_ASSIMP_VALIDATE = 0xAA4F;
constexpr int32_t CMD_ASSIMP_HANDLE_COLLADA = 0xAA4D;
constexpr int32_t CMD_SCENE_CACHE = 0xAA25;
constexpr int32_t CMD_MOVIE_THREADED_EXPORT = 0xAA26;
constexpr int32_t CMD_LEGACY_MIPMAPS = 0xAA30;
constexpr int32_t CMD_TOP_SCENES_UNLIMITED = 0xAA2D;
constexpr int32_t CMD_QUANTITY_SMALL = 0xAA27;
constexpr int32_t CMD_QUANTITY_LARGE = 0xAA29;
constexpr int32_t CMD_RATE_LOW = 0xAA47;

class QORPrefsDialogXTest
    : public Test::FocusedWindowFixture<ViewerApplication, ContentViewerWindow> {
protected:
    void SetUp() override {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        savedCacheHome = cache ? cache : "";
        hadCacheHome = cache != nullptr;
        setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
        FocusedWindowFixture::SetUp();
    }
    void TearDown() override {
        FocusedWindowFixture::TearDown();
        if (hadCacheHome)
            setenv("XDG_CACHE_HOME", savedCacheHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    QORViewerWindow* Main() {
        return static_cast<QORViewerWindow*>(application->GetWindowByName("QORViewer"));
    }

    // Opens the dialog as the viewer's preferences command does, and lets it settle.
    ObjectPointer<QORPrefsDialog> Open(Window* owner, int32_t recentCount = 3) {
        ObjectPointer<QORPrefsDialog> dialog =
            new QORPrefsDialog("QORViewer Preferences", Rectangle(100, 100, 460, 320), owner,
                               Window::TYPE_DIALOG, recentCount);
        if (!application->AddWindow(dialog.Get(), true)) return nullptr;
        Pump(100);
        return dialog;
    }
    bool IsOpen(QORPrefsDialog* dialog) {
        return application->GetWindowByName("QORViewer Preferences") == dialog;
    }

    std::vector<std::string> TabTitles(QORPrefsDialog& dialog) {
        std::vector<std::string> titles;
        TabView* tabs = dialog.GetTabView();
        for (int32_t i = 0; tabs && i < tabs->GetTabQuantity(); ++i)
            titles.push_back(tabs->GetTab(i).view->GetName());
        return titles;
    }

    // The control that sends the command, searched depth first below the view.
    static Control* FindControl(const ViewContainer& view, int32_t command) {
        for (const auto& [title, child] : view.GetChildren()) {
            if (child->IsDerived(Control::TYPE) &&
                static_cast<Control*>(child.Get())->GetCommand() == command) {
                return static_cast<Control*>(child.Get());
            }
            if (Control* found = FindControl(*child, command)) return found;
        }
        return nullptr;
    }
    template <class T> T* Find(QORPrefsDialog& dialog, int32_t command) {
        Control* control = FindControl(dialog, command);
        return control && control->IsDerived(T::TYPE) ? static_cast<T*>(control) : nullptr;
    }
    // The popup whose menu holds the item.
    static PopupMenu* FindPopup(const ViewContainer& view, int32_t item) {
        for (const auto& [title, child] : view.GetChildren()) {
            if (child->IsDerived(PopupMenu::TYPE) &&
                static_cast<PopupMenu*>(child.Get())->GetMenu()->HasItem(item)) {
                return static_cast<PopupMenu*>(child.Get());
            }
            if (PopupMenu* found = FindPopup(*child, item)) return found;
        }
        return nullptr;
    }

    // What a click on a check box does: the box changes and its command reaches the window.
    void Click(QORPrefsDialog& dialog, int32_t command) {
        Checkbox* box = Find<Checkbox>(dialog, command);
        ASSERT_NE(box, nullptr) << std::hex << command;
        box->Activate();
        box->SendCommand(Control::PART_CHECKBOX, -1);
        Pump(50);
    }
    void Choose(QORPrefsDialog& dialog, int32_t item) {
        PopupMenu* popup = FindPopup(dialog, item);
        ASSERT_NE(popup, nullptr) << std::hex << item;
        popup->Select(item);
        Pump(50);
    }
    void Press(QORPrefsDialog& dialog, int32_t command) {
        ::QOR::Button* button = Find<::QOR::Button>(dialog, command);
        ASSERT_NE(button, nullptr) << std::hex << command;
        button->SendCommand(Control::PART_BUTTON, -1);
        Pump(50);
    }

    // Gives the dialog the keyboard focus of the X server.
    void FocusOn(Window& target) {
        auto* sdl = static_cast<SDL_Window*>(
            Platform::GetWindowSystem().GetNativeObject(target.GetWindowHandle()));
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!sdl || !SDL_GetWindowWMInfo(sdl, &info)) return;
        XSetInputFocus(display, info.info.x11.window, RevertToParent, CurrentTime);
        XSync(display, False);
        Pump(100);
    }

    // Takes the key out of the preference table.
    static void RemovePref(const char* key) {
        int top = 0;
        const int prefs = MediaManager::PushPrefs(&top);
        ASSERT_NE(prefs, 0);
        lua_State* L = MediaManager::GetApplicationMachine()->GetState();
        lua_pushnil(L);
        lua_setfield(L, prefs, key);
        lua_settop(L, top);
    }

    std::string CacheFolder() { return folder.Path() + "/cache/QORViewer/QORTopScenes/"; }
    void WriteCacheFile(const std::string& name, size_t bytes) {
        std::ofstream(CacheFolder() + name, std::ios::binary) << std::string(bytes, 'x');
    }
    bool CacheHas(const std::string& name) { return std::filesystem::exists(CacheFolder() + name); }

    std::string savedCacheHome;
    bool hadCacheHome = false;
};

TEST_F(QORPrefsDialogXTest, ViewerOwnedDialogShowsEveryPageWithTheStoredValues) {
    struct Case {
        double quantity;
        double frameRate;
        const char* startup;
        int32_t recentCount;
        // The captions the three popups show, and the "(%d total)" text or "".
        const char* quantityCaption;
        const char* rateCaption;
        const char* startupCaption;
        const char* total;
    };
    const Case cases[] = {
        {0, 8, "openurl", 0, "Small (8 items)", "Normal -> 125 FPS", "Open URL dialog",
         "(0 total)"},
        {10, 7, "", -1, PopupMenu::NO_SELECTION, PopupMenu::NO_SELECTION, PopupMenu::NO_SELECTION,
         ""},
        {12.9, 16.667, "topscenes", 25, "Medium (12 items)", "Medium -> 60 FPS", "Show Top Scenes",
         "(25 total)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startup);
        MediaManager::SetNumberPref("TOP_SCENES_QUANTITY", c.quantity);
        MediaManager::SetNumberPref("DEFAULT_FRAME_RATE", c.frameRate);
        MediaManager::SetStringPref("STARTUP_ACTION", c.startup);
        MediaManager::SetBoolPref("FBX_IMPORT_LIGHTS", true);
        MediaManager::SetBoolPref("LW_USE_ALPHATEST", false);
        ObjectPointer<QORPrefsDialog> dialog = Open(Main(), c.recentCount);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->IsViewerOwned());
        EXPECT_EQ(TabTitles(*dialog), (std::vector<std::string>{"General", "Top Scenes", "Assimp",
                                                                "Razuzoro", "LightWave/modo"}));
        EXPECT_EQ(FindPopup(*dialog, CMD_QUANTITY_SMALL)->GetCaption(), c.quantityCaption);
        EXPECT_EQ(FindPopup(*dialog, CMD_RATE_LOW)->GetCaption(), c.rateCaption);
        EXPECT_EQ(FindPopup(*dialog, 0xAA21)->GetCaption(), c.startupCaption);
        EXPECT_TRUE(Find<Checkbox>(*dialog, 0xAA38)->IsChecked());
        EXPECT_FALSE(Find<Checkbox>(*dialog, 0xAA3B)->IsChecked());
        View* total = dialog->GetChild(c.total);
        EXPECT_EQ(total != nullptr && total->IsDerived(Label::TYPE), *c.total != '\0');
        EXPECT_EQ(dialog->GetInfoLabel()->GetText(), "Preferences.");
        // Showing the stored values changed none of them.
        EXPECT_EQ(MediaManager::GetNumberPref("TOP_SCENES_QUANTITY"), c.quantity);
        EXPECT_EQ(dialog->GetChangeMask(), 0u);
        ASSERT_TRUE(application->RemoveWindow(dialog.Get()));
    }
}

// A dialog that no main viewer window opened has the three import pages only, asks for no
// cache sizes and tells nobody at "OK"; its controls still write their keys.
TEST_F(QORPrefsDialogXTest, DialogOfAnotherOwnerHasTheImportPagesOnly) {
    // The class is a window type of the viewer, entered in the factory table at start-up.
    EXPECT_TRUE(QORPrefsDialog::TYPE.IsDerived(QORBaseWindow::TYPE));
    EXPECT_NE(Object::FindFactory("QORPrefsDialog"), nullptr);
    ObjectPointer<QORPrefsDialog> dialog = Open(nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsViewerOwned());
    EXPECT_EQ(TabTitles(*dialog),
              (std::vector<std::string>{"Assimp", "Razuzoro", "LightWave/modo"}));
    EXPECT_EQ(dialog->GetDelayedCommand(), 0);
    EXPECT_EQ(dialog->GetThumbnailSizeLabel(), nullptr);
    const bool before = MediaManager::GetBoolPref("FBX_CONVERT_UNITS");
    Click(*dialog, CMD_FBX_CONVERT_UNITS);
    EXPECT_EQ(MediaManager::GetBoolPref("FBX_CONVERT_UNITS"), !before);
    EXPECT_EQ(dialog->GetChangeMask(), 0u);
    dialog->PostCommand(QORPrefsDialog::CMD_OK);
    Pump(100);
    EXPECT_FALSE(IsOpen(dialog.Get()));
    EXPECT_EQ(MediaManager::GetBoolPref("FBX_CONVERT_UNITS"), !before);
}

// Each control writes its key at once; the groups reported are those whose keys differ from
// the table saved at opening, whatever the number of changes that led there.
TEST_F(QORPrefsDialogXTest, ControlsWriteAtOnceAndTheMaskFollowsTheSavedTable) {
    MediaManager::SetNumberPref("TOP_SCENES_QUANTITY", 18);
    ObjectPointer<QORPrefsDialog> dialog = Open(Main());
    ASSERT_NE(dialog, nullptr);
    const bool units = MediaManager::GetBoolPref("FBX_CONVERT_UNITS");

    Click(*dialog, CMD_FBX_CONVERT_UNITS);
    EXPECT_EQ(MediaManager::GetBoolPref("FBX_CONVERT_UNITS"), !units);
    EXPECT_EQ(dialog->GetChangeMask(), uint32_t(QORPrefsDialog::CHANGED_FBX));
    // Ticking and unticking one box leaves its group clear.
    Click(*dialog, CMD_FBX_CONVERT_UNITS);
    EXPECT_EQ(MediaManager::GetBoolPref("FBX_CONVERT_UNITS"), units);
    EXPECT_EQ(dialog->GetChangeMask(), 0u);
    // Two different boxes of one group set it.
    Click(*dialog, CMD_FBX_CONVERT_UNITS);
    Click(*dialog, CMD_FBX_SINGLE_CHANNEL_UVS);
    EXPECT_EQ(dialog->GetChangeMask(), uint32_t(QORPrefsDialog::CHANGED_FBX));

    Click(*dialog, CMD_LW_SWAP_Z);
    Click(*dialog, CMD_ASSIMP_VALIDATE);
    EXPECT_EQ(dialog->GetChangeMask(), 7u);
    // Settings outside the groups set no bit.
    const bool collada = MediaManager::GetBoolPref("ASSIMP_HANDLE_COLLADA");
    Click(*dialog, CMD_ASSIMP_HANDLE_COLLADA);
    Click(*dialog, CMD_MOVIE_THREADED_EXPORT);
    Choose(*dialog, CMD_RATE_LOW);
    EXPECT_EQ(MediaManager::GetBoolPref("ASSIMP_HANDLE_COLLADA"), !collada);
    EXPECT_EQ(static_cast<float>(MediaManager::GetNumberPref("DEFAULT_FRAME_RATE")), 33.334f);
    EXPECT_EQ(dialog->GetChangeMask(), 7u);
    // A popup of Top Scenes: away from the stored value and back again.
    Choose(*dialog, CMD_QUANTITY_SMALL);
    EXPECT_EQ(MediaManager::GetNumberPref("TOP_SCENES_QUANTITY"), 8);
    EXPECT_EQ(dialog->GetChangeMask(), 15u);
    Choose(*dialog, CMD_QUANTITY_LARGE);
    EXPECT_EQ(dialog->GetChangeMask(), 7u);

    dialog->PostCommand(QORPrefsDialog::CMD_OK);
    Pump(100);
    EXPECT_FALSE(IsOpen(dialog.Get()));
    EXPECT_EQ(MediaManager::GetBoolPref("FBX_CONVERT_UNITS"), !units);
    EXPECT_EQ(MediaManager::GetBoolPref("ASSIMP_HANDLE_COLLADA"), !collada);
}

// "Cancel" and Escape put back the table saved at opening, keys made meanwhile included; the
// renderer's mipmap switch stays as the box set it. The close box keeps every change.
TEST_F(QORPrefsDialogXTest, CancelAndEscapeRestoreTheSavedTableTheCloseBoxKeepsIt) {
    enum Ending {
        CANCEL,
        ESCAPE,
        CLOSE_BOX
    };
    for (Ending ending : {CANCEL, ESCAPE, CLOSE_BOX}) {
        SCOPED_TRACE(ending);
        MediaManager::SetBoolPref("LEGACY_MIPMAPS", true);
        Renderer::LegacyMipmaps = true;
        RemovePref("FBX_EXTEND_TIMESPANS");
        const std::string saved = MediaManager::FormatPrefs();
        ASSERT_EQ(saved.find("FBX_EXTEND_TIMESPANS"), std::string::npos);
        ObjectPointer<QORPrefsDialog> dialog = Open(Main());
        ASSERT_NE(dialog, nullptr);
        Click(*dialog, CMD_LEGACY_MIPMAPS);
        Click(*dialog, 0xAA37);  // FBX_EXTEND_TIMESPANS, absent from the table until now
        Click(*dialog, CMD_SCENE_CACHE);
        Choose(*dialog, 0xAA1C);
        Choose(*dialog, 0xAA24);
        Slider* slider = dialog->GetScrollSlider();
        slider->SetValue(23.0f);
        slider->SendCommand(Control::PART_SLIDER, -1);
        EXPECT_EQ(MediaManager::GetNumberPref("TOP_SCENES_SCROLLING"), 23.0);
        EXPECT_FALSE(Renderer::LegacyMipmaps);
        const std::string changed = MediaManager::FormatPrefs();
        EXPECT_NE(changed, saved);

        if (ending == CANCEL) {
            dialog->PostCommand(QORPrefsDialog::CMD_CANCEL);
        } else if (ending == ESCAPE) {
            EXPECT_TRUE(dialog->OnKeyDown(KEY_ESCAPE, 0, 0));
        } else {
            ASSERT_TRUE(application->RemoveWindow(dialog.Get()));
        }
        Pump(100);
        EXPECT_FALSE(IsOpen(dialog.Get()));
        EXPECT_EQ(MediaManager::FormatPrefs(), ending == CLOSE_BOX ? changed : saved);
        EXPECT_FALSE(Renderer::LegacyMipmaps);
    }
}

// Escape pressed on the keyboard of the X server reaches the dialog as "Cancel".
TEST_F(QORPrefsDialogXTest, EscapeKeyClosesTheDialogLikeCancel) {
    const bool units = MediaManager::GetBoolPref("FBX_CONVERT_UNITS");
    ObjectPointer<QORPrefsDialog> dialog = Open(Main());
    ASSERT_NE(dialog, nullptr);
    Click(*dialog, CMD_FBX_CONVERT_UNITS);
    FocusOn(*dialog);
    ASSERT_TRUE(WaitFor([&] { return dialog->GetNativeWindow()->active; }));
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return !IsOpen(dialog.Get()); }));
    EXPECT_EQ(MediaManager::GetBoolPref("FBX_CONVERT_UNITS"), units);
}

// A click of the pointer on a check box of the X server's window writes its key at once.
TEST_F(QORPrefsDialogXTest, PointerClickOnABoxWritesItsKey) {
    const bool before = MediaManager::GetBoolPref("MOVIE_THREADED_EXPORT");
    ObjectPointer<QORPrefsDialog> dialog = Open(Main());
    ASSERT_NE(dialog, nullptr);
    FocusOn(*dialog);
    Checkbox* box = Find<Checkbox>(*dialog, CMD_MOVIE_THREADED_EXPORT);
    ASSERT_NE(box, nullptr);
    // The box takes clicks at its place in the window once the dialog has drawn it; the
    // dialog may lay itself out again once it shows, so the place is taken as it is then.
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(WaitFor([&] {
        const Rectangle rect = box->LocalRectToWindow(box->GetRect(), false);
        x = rect.x + rect.width / 2;
        y = rect.y + rect.height / 2;
        return box->ContainsWindowPoint(x, y);
    }));
    ASSERT_TRUE(dialog->WindowToScreen(x, y));
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    Pump(100);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(
        WaitFor([&] { return MediaManager::GetBoolPref("MOVIE_THREADED_EXPORT") != before; }));
    EXPECT_EQ(box->IsChecked(), !before);
    EXPECT_EQ(dialog->GetInfoLabel()->GetText(),
              "Use a separate thread to encode and export QuickTime movies.");
}

// Switches that govern other controls, the slider, and hints in the info line.
TEST_F(QORPrefsDialogXTest, SwitchesEnableTheirControlsAndHintsShowInTheInfoLine) {
    MediaManager::SetBoolPref("SCENE_CACHE", false);
    MediaManager::SetBoolPref("IMAGE_STREAM_COMPRESSION", true);
    MediaManager::SetBoolPref("TOP_SCENES_UNLIMITED", false);
    MediaManager::SetNumberPref("TOP_SCENES_SCROLLING", 10);
    ObjectPointer<QORPrefsDialog> dialog = Open(Main());
    ASSERT_NE(dialog, nullptr);
    Checkbox* compression = dialog->GetCompressionBox();
    ASSERT_NE(compression, nullptr);
    EXPECT_FALSE(compression->IsEnabled());
    EXPECT_FALSE(dialog->GetCompressionLabel()->IsEnabled());
    EXPECT_TRUE(compression->IsChecked());
    Click(*dialog, CMD_SCENE_CACHE);
    EXPECT_TRUE(compression->IsEnabled());
    EXPECT_TRUE(dialog->GetCompressionLabel()->IsEnabled());
    Click(*dialog, CMD_SCENE_CACHE);
    EXPECT_FALSE(compression->IsEnabled());

    Slider* slider = dialog->GetScrollSlider();
    ASSERT_NE(slider, nullptr);
    float value = 0.0f;
    slider->GetValue(value);
    EXPECT_EQ(value, 10.0f);
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_FALSE(dialog->GetScrollLabel()->IsEnabled());
    Click(*dialog, CMD_TOP_SCENES_UNLIMITED);
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_TRUE(dialog->GetScrollLabel()->IsEnabled());
    slider->SetValue(30.0f);
    slider->SendCommand(Control::PART_SLIDER, -1);
    EXPECT_EQ(MediaManager::GetNumberPref("TOP_SCENES_SCROLLING"), 30.0);
    // The slider set no bit; the switch did.
    EXPECT_EQ(dialog->GetChangeMask(), uint32_t(QORPrefsDialog::CHANGED_TOP_SCENES));

    Checkbox* box = Find<Checkbox>(*dialog, CMD_FBX_CONVERT_UNITS);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(dialog->SetHint(box->GetHint()));
    EXPECT_EQ(dialog->GetInfoLabel()->GetText(),
              "Convert the entire scene to meters (might be expensive).");
    dialog->ClearHint();
    EXPECT_EQ(dialog->GetInfoLabel()->GetText(), "");
}

TEST(QORPrefsDialogTest, CacheSizesReadInTheirUnitWithInclusiveBounds) {
    const std::pair<double, const char*> cases[] = {
        {0, "(empty)"},
        {1, "1 B"},
        {1024, "1024 B"},
        {1025, "1.0 KB"},
        {1048576, "1024.0 KB"},
        {1048577, "1.0 MB"},
        {1073741824, "1024.0 MB"},
        {1073741825, "1.0 GB"},
        {6.0 * 1073741824, "6.0 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(QORPrefsDialog::FormatCacheSize(bytes), text);
}

// The Top Scenes page measures the cache folder; each clearing button deletes its own kind of
// cache file, never a foreign one, disables itself and shows the sizes anew.
TEST_F(QORPrefsDialogXTest, CacheSizesAndClearingOverAGeneratedCacheFolder) {
    ASSERT_TRUE(std::filesystem::is_directory(CacheFolder()));
    ObjectPointer<QORPrefsDialog> dialog = Open(Main());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return dialog->GetThumbnailSizeLabel()->GetText() != "0.0 MB"; }));
    EXPECT_EQ(dialog->GetThumbnailSizeLabel()->GetText(), "(empty)");
    EXPECT_EQ(dialog->GetSceneSizeLabel()->GetText(), "(empty)");
    ASSERT_TRUE(application->RemoveWindow(dialog.Get()));

    WriteCacheFile("QORViewerCache_car_5F3A.qori", 1025);
    WriteCacheFile("QORViewerCache_car_5F3A.qors", 2048);
    WriteCacheFile("other.qors", 100);
    WriteCacheFile("notes.txt", 10);
    std::filesystem::create_directories(CacheFolder() + "QORViewerCache_folder");
    dialog = Open(Main());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return dialog->GetThumbnailSizeLabel()->GetText() != "0.0 MB"; }));
    EXPECT_EQ(dialog->GetThumbnailSizeLabel()->GetText(), "1.0 KB");  // 1025 + 10
    EXPECT_EQ(dialog->GetSceneSizeLabel()->GetText(), "2.1 KB");      // 2048 + 100
    EXPECT_EQ(dialog->GetSceneBytes(), 2148.0);

    Press(*dialog, QORPrefsDialog::CMD_PREFS_CLEAR_THUMBNAILS);
    EXPECT_FALSE(CacheHas("QORViewerCache_car_5F3A.qori"));
    EXPECT_TRUE(CacheHas("QORViewerCache_car_5F3A.qors"));
    EXPECT_TRUE(CacheHas("notes.txt"));
    EXPECT_FALSE(
        Find<::QOR::Button>(*dialog, QORPrefsDialog::CMD_PREFS_CLEAR_THUMBNAILS)->IsEnabled());
    EXPECT_TRUE(Find<::QOR::Button>(*dialog, QORPrefsDialog::CMD_PREFS_CLEAR_CACHE)->IsEnabled());
    EXPECT_EQ(dialog->GetThumbnailSizeLabel()->GetText(), "10 B");
    EXPECT_EQ(dialog->GetSceneSizeLabel()->GetText(), "2.1 KB");

    Press(*dialog, QORPrefsDialog::CMD_PREFS_CLEAR_CACHE);
    EXPECT_FALSE(CacheHas("QORViewerCache_car_5F3A.qors"));
    EXPECT_TRUE(CacheHas("other.qors"));
    EXPECT_TRUE(std::filesystem::is_directory(CacheFolder() + "QORViewerCache_folder"));
    EXPECT_FALSE(Find<::QOR::Button>(*dialog, QORPrefsDialog::CMD_PREFS_CLEAR_CACHE)->IsEnabled());
    EXPECT_EQ(dialog->GetSceneSizeLabel()->GetText(), "100 B");
    EXPECT_EQ(dialog->GetChangeMask(), 0u);

    // "Reset Visits" counts as a Top Scenes change and works once.
    Press(*dialog, QORPrefsDialog::CMD_PREFS_RESET_VISITS);
    EXPECT_EQ(dialog->GetChangeMask(), uint32_t(QORPrefsDialog::CHANGED_TOP_SCENES));
    EXPECT_FALSE(Find<::QOR::Button>(*dialog, QORPrefsDialog::CMD_PREFS_RESET_VISITS)->IsEnabled());
    dialog->PostCommand(QORPrefsDialog::CMD_OK);
    Pump(100);
    EXPECT_FALSE(IsOpen(dialog.Get()));
}

}  // namespace
}  // namespace QOR
