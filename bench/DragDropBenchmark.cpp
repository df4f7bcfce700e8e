// Drag and drop. The latency from another program's XDND drop to the view's OnDragDone
// (the drop target, the window's drag and the view, fed by the desktop drop thread), against
// SDL2's own file drop (SDL_DROPFILE) for the same drop, which runs in a second process of
// this executable with its drop events on and reports each drop through a pipe. And the
// capture of a 1920 x 1080 drag image: DragItem::CreateImage, a clear, ReleaseImage's read
// back, on Mesa (surfaceless), run on its own (--benchmark_filter=Capture). The latencies
// need an X server (xvfb-run).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OpenGLBenchSupport.h"
#include "object/Main.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleView.h"
// Includes the X headers: after ours.
#include "support/XdndPeer.h"

// Last: the X headers define macros that clash with names of ours.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const char* const PEER_FLAG = "--sdl-drop-peer";
const char* const DROPPED_LIST = "file:///tmp/bench%20drop/a.obj\r\nfile:///tmp/b.qors\r\n";

// ---- Capture -------------------------------------------------------------------------------

void BM_DragImageCapture1920x1080(benchmark::State& state) {
    QOR::Bench::OffscreenRenderers& renderers = QOR::Bench::SharedRenderers(64);
    QOR::Renderer* renderer = renderers.window.get();
    for (auto _ : state) {
        QOR::DragItem item(QOR::DragItem::KIND_LIST_ITEMS, 0, 0);
        if (!item.CreateImage(1920, 1080, renderer, false)) {
            state.SkipWithError("no frame buffer");
            return;
        }
        renderer->ClearBackBuffer();
        item.ReleaseImage();
    }
}

// ---- The drop's source ----------------------------------------------------------------------

// A source window on its own connection that offers the list and speaks the protocol: the
// tests' XDND peer, aimed at one target.
class Source {
public:
    Source() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return;
        m_peer.emplace(m_display);
        m_peer->list = DROPPED_LIST;
        XSetSelectionOwner(m_display, m_peer->selection, m_peer->Window(), CurrentTime);
        XFlush(m_display);
    }
    ~Source() {
        m_peer.reset();
        if (m_display) XCloseDisplay(m_display);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    bool Ready() const { return m_peer.has_value(); }

    // Where the messages for the target go: its proxy when it names one.
    void Aim(unsigned long target) {
        if (!Ready()) return;
        m_target = target;
        m_to = m_peer->DropWindow(target);
    }
    // Enter and two positions from the root point, as a moving pointer sends them; true
    // once the target accepted.
    bool Hover(int rootX, int rootY, const std::function<void()>& pump) {
        if (!Ready()) return false;
        m_peer->statuses.clear();
        m_peer->finishedAccepted.clear();
        m_peer->received.clear();
        m_peer->Enter(m_to, m_target);
        for (size_t moved = 0; moved < 2; ++moved) {
            m_peer->Send(m_to, m_target, m_peer->position, 0,
                         QOR::Test::XdndPeer::Packed(rootX + static_cast<int>(moved), rootY),
                         CurrentTime, static_cast<long>(m_peer->copy));
            const auto end = Clock::now() + std::chrono::seconds(3);
            while (m_peer->statuses.size() <= moved && Clock::now() < end) {
                Serve();
                pump();
            }
        }
        return m_peer->statuses.size() == 2 && m_peer->statuses.back().accepted;
    }
    void Drop() { m_peer->Send(m_to, m_target, m_peer->drop, 0, CurrentTime, 0, 0); }
    // Answers the selection requests and collects the target's messages that wait.
    void Serve() { m_peer->Handle(); }

private:
    Display* m_display = nullptr;
    std::optional<QOR::Test::XdndPeer> m_peer;
    ::Window m_target = 0, m_to = 0;
};

// ---- Our side ------------------------------------------------------------------------------

class CountingView : public QOR::SimpleView {
public:
    explicit CountingView(QOR::RenderWindow* window)
        : QOR::SimpleView(window, "drop", QOR::Rectangle(0, 0, 1, 1), QOR::ColorRGBA(0, 0, 0, 1),
                          false) {
        SetAnchorMode(AM_FIT);
    }
    void OnDragDone(QOR::DragItem*, QOR::View*) override { ++done; }
    int done = 0;
};

class BenchApplication : public QOR::Application {
public:
    BenchApplication() : QOR::Application("QORDropBench", false, false) {}
};

void Pump() {
    QOR::Platform::Message message;
    while (QOR::Platform::MessageQueue::Main().Pop(message) ||
           QOR::Platform::GetWindowSystem().GetMessage(message, 0)) {
        QOR::Application::DispatchMessage(message);
    }
}

unsigned long XWindowOf(QOR::Window* window) {
    auto* sdl = static_cast<SDL_Window*>(
        QOR::Platform::GetWindowSystem().GetNativeObject(window->GetWindowHandle()));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info)) return 0;
    return info.info.x11.window;
}

void BM_XdndDropToOnDragDone(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    // One application and window for the process (a program runs one application).
    struct Setting {
        std::unique_ptr<BenchApplication> application;
        QOR::ObjectPointer<QOR::RenderWindow> window;
        QOR::ObjectPointer<CountingView> view;
    };
    static Setting* setting = [] {
        if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
        QOR::Application::SetStartsEngineServices(false);
        auto* made = new Setting;
        made->application = std::make_unique<BenchApplication>();
        if (!made->application->Initialize(false)) return made;
        made->window =
            new QOR::RenderWindow("Drops", QOR::Rectangle(100, 100, 200, 150),
                                  QOR::ColorRGBA(0, 0, 0, 1), QOR::Window::TYPE_DOCUMENT, 0);
        made->window->SetRenderer(
            made->application->CreateMasterContext(made->window.Get(), 0, false));
        made->application->AddWindow(made->window.Get(), true);
        made->view = new CountingView(made->window.Get());
        made->window->AddChild(made->view.Get());
        made->view->Fit(QOR::Rectangle(0, 0, 200, 150));
        made->window->Invalidate(nullptr, true);
        for (const auto end = Clock::now() + std::chrono::milliseconds(500); Clock::now() < end;)
            Pump();
        return made;
    }();
    if (!setting->view) {
        state.SkipWithError("the application did not start");
        return;
    }
    CountingView* view = setting->view.Get();
    Source source;
    source.Aim(XWindowOf(setting->window.Get()));
    int step = 0;
    for (auto _ : state) {
        if (!source.Hover(150 + (step++ % 40), 160, [] { Pump(); })) {
            state.SkipWithError("the drop was not accepted");
            break;
        }
        const int before = view->done;
        const auto start = Clock::now();
        source.Drop();
        const auto end = start + std::chrono::seconds(3);
        while (view->done == before && Clock::now() < end) {
            Pump();
            source.Serve();
        }
        if (view->done == before) {
            state.SkipWithError("the view got no drop");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_XdndDropToOnDragDone)->Unit(benchmark::kMicrosecond)->UseManualTime();

// ---- SDL's side ----------------------------------------------------------------------------

// The second process: an SDL window with its drop events on; it writes its X window to
// stdout, then one byte for every SDL_DROPFILE.
int RunSdlPeer() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_Window* window = SDL_CreateWindow("SDL drops", 400, 100, 200, 150, SDL_WINDOW_SHOWN);
    if (!window) return 1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_GetWindowWMInfo(window, &info);
    std::printf("%lu\n", static_cast<unsigned long>(info.info.x11.window));
    std::fflush(stdout);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_DROPFILE) {
            SDL_free(event.drop.file);
            const char byte = 1;
            if (write(STDOUT_FILENO, &byte, 1) != 1) break;
        } else if (event.type == SDL_QUIT) {
            break;
        }
    }
    SDL_Quit();
    return 0;
}

std::string g_self;

void BM_SdlDropFileEvent(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    int pipeOut[2];
    if (pipe(pipeOut) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeOut[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeOut[0]);
    char* argv[] = {g_self.data(), const_cast<char*>(PEER_FLAG), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, g_self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeOut[1]);
    if (spawned != 0) {
        state.SkipWithError("the SDL process did not start");
        close(pipeOut[0]);
        return;
    }
    std::string line;
    char c = 0;
    while (read(pipeOut[0], &c, 1) == 1 && c != '\n') line += c;
    const unsigned long target = std::strtoul(line.c_str(), nullptr, 10);
    Source source;
    source.Aim(target);
    usleep(300000);  // the window is mapped
    int step = 0;
    for (auto _ : state) {
        if (!source.Hover(450 + (step++ % 40), 160, [] { usleep(100); })) {
            state.SkipWithError("SDL did not accept the drop");
            break;
        }
        const auto start = Clock::now();
        source.Drop();
        // SDL reports each file: wait for both.
        const auto end = start + std::chrono::seconds(3);
        int files = 0;
        while (files < 2 && Clock::now() < end) {
            source.Serve();
            pollfd fd = {pipeOut[0], POLLIN, 0};
            if (poll(&fd, 1, 0) > 0 && read(pipeOut[0], &c, 1) == 1) ++files;
        }
        if (files < 2) {
            state.SkipWithError("SDL reported no drop");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(pipeOut[0]);
}
BENCHMARK(BM_SdlDropFileEvent)->Unit(benchmark::kMicrosecond)->UseManualTime();
// Its surfaceless context and the window contexts of the drop benchmarks do not share one
// process: run it on its own (--benchmark_filter=Capture).
BENCHMARK(BM_DragImageCapture1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], PEER_FLAG) == 0) return RunSdlPeer();
    g_self = "/proc/self/exe";
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) g_self.assign(path, static_cast<size_t>(length));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
