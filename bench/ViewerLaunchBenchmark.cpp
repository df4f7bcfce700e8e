// Launch of the viewer to its first presented frame: from starting the program (fresh data
// folders, so the first-start path runs) until its main window "QORViewer" is viewable and
// shows a painted pixel in the middle of its client area. The peer is a harness over
// OpenSceneGraph that opens a window of the same size and presents one empty frame. Both
// are measured the same way on the same X server (xvfb-run), and the program is killed once
// the frame is seen.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

int PassXError(Display*, XErrorEvent*) { return 0; }

// The viewable top-level window with that title, or 0.
::Window FindWindow(Display* display, const char* title) {
    ::Window root = 0, parent = 0, found = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            XWindowAttributes attributes{};
            if (std::string(name) == title &&
                XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// Whether the pixel in the middle of the window is painted (not the black of a new window).
bool Painted(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return false;
    const bool painted = (XGetPixel(image, 0, 0) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return painted;
}

void Launch(benchmark::State& state, const char* program, const char* title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    XSetErrorHandler(&PassXError);
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/qor-launch-" + std::to_string(getpid());
    for (auto _ : state) {
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base + "/runtime");
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
            setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
            setenv("HOME", base.c_str(), 1);
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        bool seen = false;
        while (!seen && Clock::now() - start < std::chrono::seconds(60)) {
            const ::Window window = FindWindow(display, title);
            seen = window != 0 && Painted(display, window);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        XSync(display, True);
        if (!seen) {
            state.SkipWithError("no painted window within 60 s");
            break;
        }
    }
    std::filesystem::remove_all(base);
    XCloseDisplay(display);
}

void BM_ViewerLaunchToFirstFrame(benchmark::State& state) {
    Launch(state, QOR_PROGRAM, "QORViewer");
}
void BM_PeerLaunchToFirstFrame(benchmark::State& state) {
    Launch(state, PEER_PROGRAM, "PeerFirstFrame");
}

BENCHMARK(BM_ViewerLaunchToFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerLaunchToFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
