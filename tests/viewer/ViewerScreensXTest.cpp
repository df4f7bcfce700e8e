// The viewer's screens as a user sees them, read back from the X server: the welcome screen, a
// model, every menu of the bar with the check marks of its items, the navigation hints and the
// About window. Each is also written as a PNG into the screenshot folder of the build
// (QOR_SCREENSHOTS overrides it) for a look by eye.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "animation/Controller.h"
#include "graphics/CullState.h"
#include "navigation/Overlay.h"
#include "platform/Media.h"
#include "scene/Light.h"
#include "support/AnimationTestSupport.h"
#include "support/FocusedWindowFixture.h"
#include "support/ViewerViewFixture.h"
#include "ui/Menu.h"
#include "ui/MenuPopup.h"
#include "ui/TextView.h"
#include "viewer/QORAboutWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {
namespace {

// What the X server shows of a window, rows top first.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    int Brightness(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return int(rgba[i]) + int(rgba[i + 1]) + int(rgba[i + 2]);
    }
    bool Uniform() const {
        for (size_t i = 4; i + 3 < rgba.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (rgba[i + c] != rgba[c]) return false;
        return true;
    }
};

Shot Grab(Display* display, ::Window window) {
    Shot shot;
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(display, window, &attributes)) return shot;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgba.resize(size_t(shot.width) * size_t(shot.height) * 4);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = image->f.get_pixel(image, x, y);
            uint8_t* p = &shot.rgba[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
            p[0] = uint8_t(pixel >> 16);
            p[1] = uint8_t(pixel >> 8);
            p[2] = uint8_t(pixel);
            p[3] = 255;
        }
    image->f.destroy_image(image);
    return shot;
}

std::string ShotFolder() {
    const char* given = std::getenv("QOR_SCREENSHOTS");
    const std::string folder = given && *given ? given : QOR_SCREENSHOT_DIR;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

void Save(const Shot& shot, const std::string& name) {
    if (shot.rgba.empty()) return;
    if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
        exporter->Export(shot.rgba.data(), shot.width, shot.height, Platform::PixelLayout::RGBA8,
                         (ShotFolder() + "/" + name + ".png").c_str());
}

void Tap(Display* display, KeySym key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    XSync(display, False);
}

// Waits (polling the server) until the condition holds; false after ten seconds.
bool Poll(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class ViewerScreensXTest : public Test::ViewerViewFixture {
protected:
    // The menu of the bar at that index opens here (its loop runs in this thread) while another
    // thread, at each level, waits for the level's window to be drawn, grabs it and then, for
    // each number of `downs`, presses Down that often and Right to open the submenu of that
    // row. Escape closes every level at the end. The grabs, outermost first.
    std::vector<Shot> OpenMenu(int32_t index, const std::vector<int>& downs = {}) {
        std::vector<Shot> shots;
        std::thread helper([&] {
            Display* other = XOpenDisplay(nullptr);
            if (!other) return;
            for (size_t level = 0; level <= downs.size(); ++level) {
                ::Window popup = 0;
                Shot shot;
                const bool drawn = Poll([&] {
                    const std::vector<::Window> menus =
                        QOR::Test::ViewableWindowsNamed(other, "Menu");
                    if (menus.size() != level + 1) return false;
                    popup = menus.back();
                    shot = Grab(other, popup);
                    // Drawn: the menu's own background in its four corners (a window not yet
                    // drawn shows what lies below it, which may match along one edge).
                    const int background = 3 * int(MenuColors::BACKGROUND.r * 255.0f + 0.5f);
                    if (shot.rgba.empty()) return false;
                    for (const int x : {1, shot.width - 2})
                        for (const int y : {1, shot.height - 2})
                            if (std::abs(shot.Brightness(x, y) - background) >= 6) return false;
                    return true;
                });
                if (!drawn) break;
                shots.push_back(shot);
                if (level == downs.size()) break;
                for (int i = 0; i < downs[level]; ++i) Tap(other, XK_Down);
                Tap(other, XK_Right);
            }
            for (size_t level = 0; level <= downs.size(); ++level) Tap(other, XK_Escape);
            XCloseDisplay(other);
        });
        Watched([&] { return viewer->TrackMenus(index); });
        helper.join();
        Pump(100);
        return shots;
    }

    // Whether each item row of the menu, as drawn in the shot, carries a check mark: the mark's
    // square stands out from the row's left margin.
    static std::map<std::string, bool> Marks(const Shot& shot, const Menu& menu,
                                             Renderer* renderer) {
        std::map<std::string, bool> marks;
        const MenuLayout layout = MenuLayout::Measure(menu, renderer);
        for (const MenuLayout::Row& row : layout.rows) {
            if (row.separator || row.submenu) continue;
            const int y = row.top + row.height / 2;
            const int margin = shot.Brightness(3, y);
            const int mark = shot.Brightness(10, y);
            marks[row.label] = margin >= 0 && mark >= 0 && std::abs(margin - mark) > 90;
        }
        return marks;
    }

    // The number of the selectable rows above the submenu titled so (the Down presses that
    // highlight it from a menu that opened with nothing highlighted).
    static int DownsTo(const Menu& menu, const std::string& title, Renderer* renderer) {
        int downs = 0;
        for (const MenuLayout::Row& row : MenuLayout::Measure(menu, renderer).rows) {
            if (row.separator || !row.enabled) continue;
            ++downs;
            if (row.submenu && row.label == title) return downs;
        }
        return -1;
    }

    Menu* BarMenu(const std::string& title, int32_t& index) {
        const std::vector<Menu*>& menus = viewer->GetBarMenus();
        for (index = 0; index < int32_t(menus.size()); ++index)
            if (menus[size_t(index)]->GetName() == title) return menus[size_t(index)];
        return nullptr;
    }
    static Menu* Submenu(Menu& menu, const std::string& title) {
        for (Menu* submenu : menu.GetSubMenus())
            if (submenu->GetName() == title) return submenu;
        return nullptr;
    }

    // The main window as the X server shows it.
    Shot Screen() {
        Paint();
        return Grab(display, XWindow());
    }

    // A scene of a cube whose node carries controllers of two names, both playing.
    void ShowAnimatedCube() {
        OpenCubeFile();
        auto* root = static_cast<Spatial*>(viewer->GetRoot());
        for (const char* name : {"spin", "bounce"}) {
            ObjectPointer<::QOR::Test::PlainController> controller =
                new ::QOR::Test::PlainController;
            controller->SetName(name);
            controller->Active = true;
            root->AttachController(controller.Get());
        }
        ASSERT_EQ(viewer->BuildAnimationMenu(), 2);
    }
    void OpenCubeFile() {
        const std::string path = folder / "cube.obj";
        std::ofstream(path) << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                               "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                               "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";
        ASSERT_TRUE(viewer->OpenFile(path, true));
        ASSERT_TRUE(WaitFor([&] { return view->IsFrameTimerRunning(); }));
    }
};

// The welcome screen before any file, then a model: the cube covers the middle of the view.
TEST_F(ViewerScreensXTest, WelcomeScreenThenAModel) {
    ASSERT_TRUE(view->IsWelcomeShown());
    const Shot welcome = Screen();
    Save(welcome, "welcome");
    ASSERT_FALSE(welcome.Uniform());
    OpenCubeFile();
    Pump(300);
    const Shot model = Screen();
    Save(model, "model");
    int32_t x = 0, y = 0;
    Centre(x, y);
    EXPECT_GT(std::abs(model.Brightness(x, y) - welcome.Brightness(x, y)), 30)
        << "the cube's faces cover the middle of the view";
}

// Every toggle of the View menu, the light switches, the frame rates, the animation rates and
// entries show their state by their marks, before and after they change.
TEST_F(ViewerScreensXTest, MenusShowTheCheckMarksOfTheirItems) {
    ShowAnimatedCube();
    Renderer* renderer = window->GetRenderer();
    int32_t fileIndex = 0, viewIndex = 0, sizeIndex = 0, animIndex = 0, helpIndex = 0;
    Menu* file = BarMenu("File", fileIndex);
    Menu* viewMenu = BarMenu("View", viewIndex);
    Menu* size = BarMenu("Size", sizeIndex);
    Menu* anim = BarMenu("Anim", animIndex);
    Menu* help = BarMenu("Help", helpIndex);
    ASSERT_TRUE(file && viewMenu && size && anim && help);

    // Axes and Time on, Performance off, the fill light off, 60 frames a second.
    if (!view->GetShowAxes()) ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_AXES));
    if (!view->GetShowTime()) ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_TIME));
    if (view->GetShowFrameRate()) ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_FPS));
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_FILL_LIGHT));
    ASSERT_TRUE(viewer->OnCommand(CMD_RATE_MEDIUM));
    ASSERT_TRUE(view->GetShowAxes());

    std::vector<Shot> shots = OpenMenu(viewIndex);
    ASSERT_EQ(shots.size(), 1u);
    Save(shots[0], "menu_view");
    std::map<std::string, bool> marks = Marks(shots[0], *viewMenu, renderer);
    EXPECT_TRUE(marks["Axes"]);
    EXPECT_TRUE(marks["Time"]);
    EXPECT_FALSE(marks["Performance"]);
    EXPECT_EQ(marks["Grids"], view->GetGridsShown());
    EXPECT_TRUE(marks["Culling"]);
    EXPECT_FALSE(marks["Wireframe"]);

    // Toggled back, the marks follow.
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_AXES));
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_FPS));
    marks = Marks(OpenMenu(viewIndex).at(0), *viewMenu, renderer);
    EXPECT_FALSE(marks["Axes"]);
    EXPECT_TRUE(marks["Performance"]);

    for (const auto& [title, name] :
         std::map<std::string, std::string>{{"Lights", "menu_view_lights"},
                                            {"Frame Rate", "menu_view_frame_rate"},
                                            {"Antialias", "menu_view_antialias"}}) {
        const int downs = DownsTo(*viewMenu, title, renderer);
        ASSERT_GT(downs, 0) << title;
        shots = OpenMenu(viewIndex, {downs});
        ASSERT_EQ(shots.size(), 2u) << title;
        Save(shots[1], name);
        // A submenu's items were brought up to date as it opened.
        const Menu& submenu = *Submenu(*viewMenu, title);
        if (title == "Lights") {
            EXPECT_TRUE(submenu.IsItemMarked(CMD_VIEW_KEY_LIGHT));
            EXPECT_FALSE(submenu.IsItemMarked(CMD_VIEW_FILL_LIGHT));
            EXPECT_TRUE(submenu.IsItemMarked(CMD_VIEW_BACK_LIGHT));
            EXPECT_TRUE(submenu.IsItemMarked(CMD_VIEW_AMBIENT_LIGHT));
        } else if (title == "Frame Rate") {
            EXPECT_TRUE(submenu.IsItemMarked(CMD_RATE_MEDIUM));
            EXPECT_FALSE(submenu.IsItemMarked(CMD_RATE_NORMAL));
            EXPECT_FALSE(submenu.IsItemMarked(CMD_RATE_LOW));
        }
    }

    // Anim: both entries play, so All is marked and None is not, until None stops them; the
    // rate marks follow the rate.
    shots = OpenMenu(animIndex);
    ASSERT_EQ(shots.size(), 1u);
    Save(shots[0], "menu_anim");
    marks = Marks(shots[0], *anim, renderer);
    EXPECT_TRUE(marks["All"]);
    EXPECT_FALSE(marks["None"]);
    EXPECT_TRUE(marks["spin"]);
    EXPECT_TRUE(anim->IsItemEnabled(CMD_ANIM_NONE)) << "a playing animation can be stopped";
    ASSERT_TRUE(viewer->OnCommand(CMD_ANIM_NONE));
    marks = Marks(OpenMenu(animIndex).at(0), *anim, renderer);
    EXPECT_FALSE(marks["All"]);
    EXPECT_TRUE(marks["None"]);
    EXPECT_FALSE(marks["spin"]);
    ASSERT_TRUE(viewer->OnCommand(CMD_ANIM_TWICE));
    shots = OpenMenu(animIndex, {DownsTo(*anim, "Rate", renderer)});
    ASSERT_EQ(shots.size(), 2u);
    Save(shots[1], "menu_anim_rate");
    EXPECT_TRUE(Submenu(*anim, "Rate")->IsItemMarked(CMD_ANIM_TWICE));
    EXPECT_FALSE(Submenu(*anim, "Rate")->IsItemMarked(CMD_ANIM_NORMAL));

    // The other menus of the bar, for the eye; Size marks the window's size when it is one of
    // its items, and never the greyed current size.
    for (const auto& [index, name] : std::map<int32_t, std::string>{
             {fileIndex, "menu_file"}, {sizeIndex, "menu_size"}, {helpIndex, "menu_help"}}) {
        shots = OpenMenu(index);
        ASSERT_EQ(shots.size(), 1u) << name;
        Save(shots[0], name);
    }
    marks = Marks(OpenMenu(sizeIndex).at(0), *size, renderer);
    EXPECT_TRUE(marks["640 x 480"]);
    EXPECT_FALSE(marks["800 x 600"]);
}

// F1 shows the hints: a dark panel with light text in the middle of the view, over the scene;
// F1 again hides them.
TEST_F(ViewerScreensXTest, HintsShowHowToMoveAroundOverTheScene) {
    OpenCubeFile();
    Overlay* hints = view->GetHints();
    ASSERT_NE(hints, nullptr);
    ASSERT_GT(hints->GetRoot()->GetQuantity(), 0) << "the hints scene has content";
    const Shot before = Screen();
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_HINTS));
    ASSERT_TRUE(hints->IsEnabled());
    Pump(200);
    const Shot shown = Screen();
    Save(shown, "hints");
    // Across the middle row of the view: the panel darkens what it covers and its text is
    // brighter than the panel.
    int32_t x = 0, y = 0;
    Centre(x, y);
    int bright = 0, dark = 0;
    const Rectangle content = view->GetContentRect();
    for (int32_t row = y - 60; row <= y + 60; ++row)
        for (int32_t column = content.x; column < content.x + content.width; ++column) {
            const int value = shown.Brightness(column, row);
            if (value > 600) ++bright;
            const int under = before.Brightness(column, row);
            if (value >= 0 && under > 150 && value < under * 6 / 10) ++dark;
        }
    EXPECT_GT(bright, 300) << "text of the hints";
    EXPECT_GT(dark, 3000) << "the panel behind the text";
    ASSERT_TRUE(viewer->OnCommand(CMD_VIEW_HINTS));
    EXPECT_FALSE(hints->IsEnabled());
}

// Help > About opens the About window; its text keeps a margin from the window's left edge.
TEST_F(ViewerScreensXTest, AboutWindow) {
    ASSERT_TRUE(viewer->OnCommand(CMD_ABOUT));
    const std::string title = "About " + application->GetName();
    ::Window about = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<::Window> found = QOR::Test::ViewableWindowsNamed(display, title);
        about = found.empty() ? 0 : found.back();
        return about != 0;
    }));
    Shot shot;
    ASSERT_TRUE(WaitFor([&] {
        shot = Grab(display, about);
        return !shot.rgba.empty() && !shot.Uniform();
    }));
    // Painted in full before the look.
    Window* window = application->GetWindowByName(title);
    ASSERT_NE(window, nullptr);
    window->Invalidate(nullptr, true);
    window->PerformDisplay();
    Pump(300);
    shot = Grab(display, about);
    Save(shot, "about");
    // Its text keeps a margin from the window's edges.
    auto* aboutWindow = dynamic_cast<QORAboutWindow*>(window);
    ASSERT_NE(aboutWindow, nullptr);
    TextView* text = aboutWindow->GetTextView();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->GetLastText().find("reported what\nwent wrong"), std::string::npos)
        << "lines broken to the width";
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    text->GetBorders(left, top, right, bottom);
    EXPECT_GE(left, 8);
    EXPECT_GE(top, 8);
}

}  // namespace
}  // namespace QOR
