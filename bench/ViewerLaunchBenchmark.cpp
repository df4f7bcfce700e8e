// Launch of the viewer to its first presented frame: from starting the program until its main
// window "QORViewer" is viewable and shows a painted pixel in the middle of its client area,
// with fresh data folders (kept:0, so the first-start path runs) or with the folders an
// untimed launch before filled (kept:1). The peer is a harness over
// OpenSceneGraph that opens a window of the same size and presents one empty frame. Both
// are measured the same way on the same X server (xvfb-run), and the program is killed once
// the frame is seen.
//
// Opening a model: the same launch with a red OBJ file (a small one and a generated
// 2,000,000-triangle grid) until the middle of the window shows the model's red; the peak
// memory of the process (VmHWM) is read just before it is killed. The peers are the
// OpenSceneGraph harness loading the same file, and f3d (when installed) with --output,
// which loads the file, renders one frame into a PNG and ends by itself (its time is until
// it ends, its peak memory the maximum resident size the kernel reports). These rows too run
// with fresh data folders (kept:0) or with those of an untimed launch before (kept:1), where
// each program finds what it left there (its own caches and the driver's compiled shaders).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

int PassXError(Display*, XErrorEvent*) { return 0; }

// The viewable top-level window with that title (or that title and a file name), or 0.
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
            // The viewer names its window after the file it shows: "QORViewer: grid1.obj".
            const std::string shown(name);
            if ((shown == title || shown.rfind(std::string(title) + ": ", 0) == 0) &&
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

// Whether the pixel in the middle of the window is clearly red (the test models' colour).
bool ShowsRed(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const int red = int((pixel >> 16) & 0xFF), green = int((pixel >> 8) & 0xFF),
              blue = int(pixel & 0xFF);
    return red > 60 && red > 2 * green && red > 2 * blue;
}

// Peak resident memory of a running process in bytes (VmHWM), 0 when unknown.
double PeakMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
    return 0.0;
}

// A red OBJ model in the temporary folder: a grid of cells x cells squares (two triangles
// each) facing +z, written once.
std::string RedModel(int cells) {
    const std::string folder =
        std::filesystem::temp_directory_path().string() + "/qor-launch-models";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/grid" + std::to_string(cells) + ".obj";
    if (std::filesystem::exists(path)) return path;
    {
        std::ofstream material(folder + "/red.mtl");
        material << "newmtl red\nKa 0.2 0 0\nKd 1 0 0\nKs 0 0 0\n";
    }
    const std::string partial = path + ".part";
    FILE* out = std::fopen(partial.c_str(), "w");
    if (!out) return std::string();
    std::fprintf(out, "mtllib red.mtl\no grid\n");
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            std::fprintf(out, "v %.6f %.6f 0\n", double(x) / cells - 0.5, double(y) / cells - 0.5);
    std::fprintf(out, "vn 0 0 1\nusemtl red\n");
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const int a = y * (cells + 1) + x + 1, b = a + 1, c = a + cells + 1, d = c + 1;
            std::fprintf(out, "f %d//1 %d//1 %d//1\nf %d//1 %d//1 %d//1\n", a, b, d, a, d, c);
        }
    std::fclose(out);
    std::filesystem::rename(partial, path);
    return path;
}

enum class Until {
    PAINTED,
    RED,
    EXIT
};

// One launch of the program with its arguments in the data folders under base (the runtime
// folder, which holds the running instance's lock, is always fresh): whether the window of
// that title was painted (or showed red), or the program ended by itself with success; the
// time it took and the peak memory of the process.
struct Launch {
    bool seen = false;
    double seconds = 0.0;
    double peak = 0.0;
};

Launch LaunchOnce(Display* display, const std::string& base,
                  const std::vector<std::string>& command, const char* title, Until until) {
    std::filesystem::remove_all(base + "/runtime");
    std::filesystem::create_directories(base + "/runtime");
    Launch launch;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        setenv("HOME", base.c_str(), 1);
        std::vector<char*> arguments;
        for (const std::string& word : command)
            arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (until == Until::EXIT) {
        launch.seen =
            wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        launch.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        launch.peak = double(usage.ru_maxrss) * 1024.0;
    } else {
        while (!launch.seen && Clock::now() - start < std::chrono::seconds(120)) {
            const ::Window window = FindWindow(display, title);
            launch.seen = window != 0 && (until == Until::RED ? ShowsRed(display, window)
                                                              : Painted(display, window));
            if (!launch.seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        launch.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        launch.peak = PeakMemory(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    XSync(display, True);
    return launch;
}

// Times launches of the program until the window of that title is painted (or shows red), or
// until it ends by itself. The data folders are fresh at every launch, or kept: filled by one
// untimed launch before the measured ones, which reuse them.
void Run(benchmark::State& state, const std::vector<std::string>& command, const char* title,
         Until until, bool kept = false) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    XSetErrorHandler(&PassXError);
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/qor-launch-" + std::to_string(getpid());
    const char* failure = until == Until::EXIT      ? "the program failed"
                          : until == Until::PAINTED ? "no painted window within 120 s"
                                                    : "no frame of the model within 120 s";
    std::filesystem::remove_all(base);
    bool ready = !kept || LaunchOnce(display, base, command, title, until).seen;
    double peak = 0.0;
    for (auto _ : state) {
        if (!ready) {
            state.SkipWithError(failure);
            break;
        }
        if (!kept) std::filesystem::remove_all(base);
        const Launch launch = LaunchOnce(display, base, command, title, until);
        state.SetIterationTime(launch.seconds);
        peak = std::max(peak, launch.peak);
        ready = launch.seen;
        if (!launch.seen) {
            state.SkipWithError(failure);
            break;
        }
    }
    state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
    std::filesystem::remove_all(base);
    XCloseDisplay(display);
}

// Cells of the grid models: 1 (2 triangles) and 1000 (2,000,000 triangles).
std::string ModelOf(const benchmark::State& state) { return RedModel(int(state.range(0))); }

bool KeptOf(const benchmark::State& state) { return state.range(1) != 0; }

void BM_ViewerOpenToFirstFrame(benchmark::State& state) {
    Run(state, {QOR_PROGRAM, ModelOf(state)}, "QORViewer", Until::RED, KeptOf(state));
}
void BM_PeerOpenToFirstFrame(benchmark::State& state) {
    Run(state, {PEER_PROGRAM, ModelOf(state)}, "PeerFirstFrame", Until::RED, KeptOf(state));
}
void BM_F3dOutputFrame(benchmark::State& state) {
    const char* f3d = "/usr/bin/f3d";
    if (!std::filesystem::exists(f3d)) {
        state.SkipWithError("f3d is not installed");
        return;
    }
    const std::string output =
        std::filesystem::temp_directory_path().string() + "/qor-launch-f3d.png";
    Run(state, {f3d, "--resolution=1000,625", "--output=" + output, ModelOf(state)}, nullptr,
        Until::EXIT, KeptOf(state));
    std::filesystem::remove(output);
}

void BM_ViewerLaunchToFirstFrame(benchmark::State& state) {
    Run(state, {QOR_PROGRAM}, "QORViewer", Until::PAINTED, state.range(0) != 0);
}
void BM_PeerLaunchToFirstFrame(benchmark::State& state) {
    Run(state, {PEER_PROGRAM}, "PeerFirstFrame", Until::PAINTED);
}

BENCHMARK(BM_ViewerLaunchToFirstFrame)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerLaunchToFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ViewerOpenToFirstFrame)
    ->ArgNames({"cells", "kept"})
    ->ArgsProduct({{1, 1000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerOpenToFirstFrame)
    ->ArgNames({"cells", "kept"})
    ->ArgsProduct({{1, 1000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F3dOutputFrame)
    ->ArgNames({"cells", "kept"})
    ->ArgsProduct({{1, 1000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
