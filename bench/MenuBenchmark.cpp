// The cost of menus: five menus of 40 items each (labels and shortcuts), against Dear
// ImGui's menu bar with the same items (its OpenGL 2 back end). Two measures each:
//   - opening a menu: ours lays the menu out, shows it in the popup window of its level
//     (made with a renderer sharing the master context when a menu of that size first
//     opened there, and kept hidden between menus), draws the first frame and closes it;
//     the Bar variants also draw the window's menu bar anew and
//     present the window; ImGui's frame in which a click on the bar's first title opens the
//     menu, drawn and swapped (the frame that closes it again is not timed);
//   - a frame with the menu open: ours draws the open menu's window and presents it (the
//     Bar variants also the window with its bar); ImGui draws the bar with the open menu
//     and swaps.
// Both on Mesa under an X server (xvfb-run), without vertical synchronisation.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <imgui/backends/imgui_impl_opengl2.h>
#include <imgui/imgui.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "object/Main.h"
#include "platform/WindowSystem.h"
#include "renderer/RendererFactory.h"
#include "ui/Menu.h"
#include "ui/MenuPopup.h"
#include "ui/RenderWindow.h"

namespace {

constexpr int MENUS = 5;
constexpr int ITEMS = 40;
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

struct MenuTexts {
    std::vector<std::string> titles;
    std::vector<std::string> labels;
    std::vector<std::string> shortcuts;
    MenuTexts() {
        for (int m = 0; m < MENUS; ++m) titles.push_back("Menu " + std::to_string(m + 1));
        for (int i = 0; i < ITEMS; ++i) {
            labels.push_back("Command number " + std::to_string(i + 1));
            shortcuts.push_back(std::string("Ctrl+") + static_cast<char>('A' + i % 26));
        }
    }
};

const MenuTexts& Texts() {
    static const MenuTexts texts;
    return texts;
}

bool HasDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY")) return true;
    state.SkipWithError("no X display: run under xvfb-run");
    return false;
}

// The master context and the renderers of our windows.
struct OurWindows {
    QOR::ObjectPointer<QOR::RenderWindow> master;
    QOR::Renderer* masterRenderer = nullptr;
    std::vector<std::unique_ptr<QOR::Menu>> menus;
    // A window of the same size as ImGui's with the five menus in its bar.
    QOR::ObjectPointer<QOR::RenderWindow> barWindow;

    OurWindows() {
        QOR::Main::Initialize();
        master = new QOR::RenderWindow("HiddenMasterContext", QOR::Rectangle(0, 0, 16, 16),
                                       QOR::ColorRGBA(0, 0, 0, 1), QOR::Window::TYPE_DOCUMENT, 0);
        QOR::RendererRequest request;
        request.config = {2, 2, 0, 0, 0, 16, 16, nullptr, QOR::RA_UNKNOWN};
        request.nativeWindow =
            QOR::Platform::GetWindowSystem().GetNativeObject(master->GetWindowHandle());
        request.probe = true;
        masterRenderer = QOR::RendererFactory::CreateRenderer(QOR::RA_OPENGL, request);
        if (!masterRenderer) return;
        masterRenderer->Activate();
        master->SetRenderer(masterRenderer);
        barWindow = new QOR::RenderWindow("Bar", QOR::Rectangle(50, 50, WIDTH, HEIGHT),
                                          QOR::ColorRGBA(0.2f, 0.2f, 0.3f, 1),
                                          QOR::Window::TYPE_DOCUMENT, 0);
        for (int m = 0; m < MENUS; ++m) {
            menus.push_back(MakeMenu(m));
            barWindow->AddMenu(MakeMenu(m));
        }
        request.config = {2, 2, 0, 1, 0, WIDTH, HEIGHT, masterRenderer, QOR::RA_UNKNOWN};
        request.nativeWindow =
            QOR::Platform::GetWindowSystem().GetNativeObject(barWindow->GetWindowHandle());
        request.probe = false;
        barWindow->SetRenderer(QOR::RendererFactory::CreateRenderer(QOR::RA_OPENGL, request));
        barWindow->OnInitialize();
        barWindow->Show();
        barWindow->OnDisplay();
        barWindow->PaintMenuBar();
    }
    ~OurWindows() {
        if (barWindow) barWindow->OnTerminate();
        barWindow = nullptr;
        menus.clear();
        master = nullptr;
        QOR::Main::Terminate();
    }

    static std::unique_ptr<QOR::Menu> MakeMenu(int m) {
        auto menu = std::make_unique<QOR::Menu>(Texts().titles[size_t(m)]);
        for (int i = 0; i < ITEMS; ++i) {
            menu->AddItem(Texts().labels[size_t(i)], 1000 + i, 'A' + i % 26, 0);
        }
        return menu;
    }

    // The bar with the title of menu `open` highlighted (-1: none), drawn and shown.
    void DrawBar(int32_t open) {
        barWindow->SetOpenBarMenu(open);
        barWindow->PaintMenuBar();
    }

    // A popup window of the laid-out menu with its renderer.
    QOR::ObjectPointer<QOR::MenuPopup> Open(const QOR::MenuLayout& layout) {
        QOR::ObjectPointer<QOR::MenuPopup> popup = new QOR::MenuPopup(layout, 60, 60);
        QOR::RendererRequest request;
        request.config = {
            2, 2, 0, 1, 0, layout.width, layout.height, masterRenderer, QOR::RA_UNKNOWN};
        request.nativeWindow =
            QOR::Platform::GetWindowSystem().GetNativeObject(popup->GetWindowHandle());
        popup->SetRenderer(QOR::RendererFactory::CreateRenderer(QOR::RA_OPENGL, request));
        popup->OnInitialize();
        return popup;
    }
};

// Takes the messages waiting for the program's windows, without handling them, up to the first
// paint request: those come only when nothing else waits, and again until the window is drawn.
void DrainMessages() {
    QOR::Platform::Message message;
    for (int taken = 0; taken < 10000; ++taken) {
        if (!QOR::Platform::GetWindowSystem().GetMessage(message, 0)) break;
        if (message.message == QOR::Platform::NM_PAINT) break;
    }
}

// withBar: the menu is opened from the window's bar: its title is highlighted before the menu
// is shown. Its highlight is taken off again after the menu is hidden, untimed, as the peer's
// close is.
void MenuOpen(benchmark::State& state, bool withBar) {
    if (!HasDisplay(state)) return;
    OurWindows ours;
    if (!ours.masterRenderer || !ours.barWindow->GetRenderer()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The level's window, as the first menu opened at that level left it: shown, drawn and
    // hidden again.
    QOR::ObjectPointer<QOR::MenuPopup> popup =
        ours.Open(QOR::MenuLayout::Measure(*ours.menus[1], ours.masterRenderer));
    popup->Show();
    popup->OnDisplay();
    popup->Hide();
    for (auto _ : state) {
        if (withBar) ours.DrawBar(0);
        const QOR::MenuLayout layout =
            QOR::MenuLayout::Measure(*ours.menus[0], ours.masterRenderer);
        if (!popup->Reopen(layout, 60, 60)) {
            state.SkipWithError("the level's window does not fit the menu");
            break;
        }
        popup->Show();
        popup->OnDisplay();
        glFinish();
        popup->Hide();
        // Untimed, as the peer's close is: the highlight taken off the bar, and the notices the
        // show and hide left waiting taken as a program's event loop takes them, so that they
        // do not pile up over the iterations for the next show to look through.
        state.PauseTiming();
        if (withBar) ours.DrawBar(-1);
        DrainMessages();
        state.ResumeTiming();
    }
    popup->OnTerminate();
}
void BM_MenuOpen(benchmark::State& state) { MenuOpen(state, false); }
void BM_MenuBarOpen(benchmark::State& state) { MenuOpen(state, true); }
BENCHMARK(BM_MenuOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MenuBarOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// withBar: the window with its bar is drawn and presented too.
void MenuFrameOpen(benchmark::State& state, bool withBar) {
    if (!HasDisplay(state)) return;
    OurWindows ours;
    if (!ours.masterRenderer || !ours.barWindow->GetRenderer()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const QOR::MenuLayout layout = QOR::MenuLayout::Measure(*ours.menus[0], ours.masterRenderer);
    QOR::ObjectPointer<QOR::MenuPopup> popup = ours.Open(layout);
    popup->Show();
    int highlight = 0;
    for (auto _ : state) {
        if (withBar) ours.barWindow->OnDisplay();
        popup->SetHighlight(highlight);
        highlight = (highlight + 1) % ITEMS;
        popup->OnDisplay();
    }
    glFinish();
    popup->OnTerminate();
}
void BM_MenuFrameOpen(benchmark::State& state) { MenuFrameOpen(state, false); }
void BM_MenuBarFrameOpen(benchmark::State& state) { MenuFrameOpen(state, true); }
BENCHMARK(BM_MenuFrameOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MenuBarFrameOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Dear ImGui ---------------------------------------------------------------------------

struct ImGuiWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool menuOpen = false;

    ImGuiWindow() {
        setenv("SDL_VIDEODRIVER", "x11", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow("ImGui", 50, 50, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) return;
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(WIDTH, HEIGHT);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL2_Init();
    }
    ~ImGuiWindow() {
        if (!context) return;
        ImGui_ImplOpenGL2_Shutdown();
        ImGui::DestroyContext();
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
    }

    // One frame of the bar; the mouse at (x, y), the left button as given.
    void Frame(float x, float y, bool pressed) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = pressed;
        ImGui_ImplOpenGL2_NewFrame();
        ImGui::NewFrame();
        menuOpen = false;
        if (ImGui::BeginMainMenuBar()) {
            for (int m = 0; m < MENUS; ++m) {
                if (!ImGui::BeginMenu(Texts().titles[size_t(m)].c_str())) continue;
                menuOpen = menuOpen || m == 0;
                for (int i = 0; i < ITEMS; ++i) {
                    ImGui::MenuItem(Texts().labels[size_t(i)].c_str(),
                                    Texts().shortcuts[size_t(i)].c_str());
                }
                ImGui::EndMenu();
            }
            ImGui::EndMainMenuBar();
        }
        ImGui::Render();
        glViewport(0, 0, WIDTH, HEIGHT);
        glClearColor(0.2f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
    }
};

// The first title of ImGui's bar, and a point of the window away from the bar.
constexpr float TITLE_X = 20.0f, TITLE_Y = 8.0f;
constexpr float AWAY_X = 600.0f, AWAY_Y = 460.0f;

void BM_ImGuiMenuOpen(benchmark::State& state) {
    if (!HasDisplay(state)) return;
    ImGuiWindow imgui;
    if (!imgui.context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (int i = 0; i < 3; ++i) imgui.Frame(AWAY_X, AWAY_Y, false);
    for (auto _ : state) {
        imgui.Frame(TITLE_X, TITLE_Y, true);
        state.PauseTiming();
        const bool opened = imgui.menuOpen;
        imgui.Frame(TITLE_X, TITLE_Y, false);
        imgui.Frame(AWAY_X, AWAY_Y, true);
        imgui.Frame(AWAY_X, AWAY_Y, false);
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the menu did not open");
            break;
        }
    }
    glFinish();
}
BENCHMARK(BM_ImGuiMenuOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ImGuiMenuFrameOpen(benchmark::State& state) {
    if (!HasDisplay(state)) return;
    ImGuiWindow imgui;
    if (!imgui.context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    imgui.Frame(AWAY_X, AWAY_Y, false);
    imgui.Frame(TITLE_X, TITLE_Y, true);
    imgui.Frame(TITLE_X, TITLE_Y, false);
    int item = 0;
    for (auto _ : state) {
        // Hover over the items in turn, as our frames move the highlight.
        imgui.Frame(TITLE_X + 10.0f, 30.0f + 17.0f * static_cast<float>(item), false);
        item = (item + 1) % 20;
        if (!imgui.menuOpen) {
            state.SkipWithError("the menu is not open");
            break;
        }
    }
    glFinish();
}
BENCHMARK(BM_ImGuiMenuFrameOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
