// Mean frame time of the viewer's 3D view: the viewer program's own application starts as the
// program does (its data folders with the interface look and its native images, the interface
// colours, the preferences and the main window "QORViewer" with its menus, navigators, icons
// and texts) under the X server (run under xvfb-run), with a configuration that gives the main
// window a client area of 800 x 600 and anti-aliasing off (the peer draws single-sampled). It
// opens a model as a file named at start is opened, centres and zooms its perspective
// navigator onto it ('c'), draws 10 frames to warm up, then each iteration times N frames, a
// frame tick of the frame interval and a paint (scene, overlays, the scene time and frame-rate
// texts, and the swap) each; the view asks for
// each frame as a moving scene does, since a still scene's ticks draw nothing while the peer's
// viewer draws every frame. The peer is a
// harness over OpenSceneGraph (PeerFrames.cpp) that loads the same file with its own readers
// and times N frames of its viewer in a window of the same size on the same server.
//
// Each row also counts "cpu_ms": the processor time per frame of the whole process, its own
// thread with the driver's rasterising threads, which a loaded machine swings less than the
// frame's wall time.
//
// QOR_FRAME_DUMP=<prefix> writes the last frame of each viewer row, read back, as
// <prefix><row>.ppm, to compare pictures between builds, and a frame of the peer's as
// <prefix>Peer<row>.ppm, to compare what the two draw; QOR_FRAME_MODEL=<file> puts another
// model (a textured one, say) in the place of the assimp model.
//
// Models: the largest OBJ of the assimp test models and a generated 2,000,000-triangle OBJ
// (a 1000 x 1000 quad height field with vertex normals).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "object/Main.h"
#include "object/Object.h"
#include "platform/Dialogs.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "renderer/text/Font.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "system/System.h"
#include "ui/Application.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerApplication.h"
#include "viewer/ViewerConfigurationScript.h"

namespace {

using namespace QOR;

constexpr int FRAMES = 100;
constexpr const char* ASSIMP_MODEL = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";
// The size of the viewer's drawing surface, which the peer's window takes.
int g_width = 800, g_height = 600;

std::string Folder() {
    static const std::string folder = [] {
        const std::string path = std::filesystem::temp_directory_path().string() +
                                 "/qor-frame-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(path + "/data");
        return path;
    }();
    return folder;
}

// A 1000 x 1000 quad height field, two triangles per quad, with analytic vertex normals.
std::string GeneratedModel() {
    static const std::string path = [] {
        const std::string file = Folder() + "/field2m.obj";
        std::FILE* out = std::fopen(file.c_str(), "w");
        if (!out) return std::string();
        constexpr int N = 1000;
        const auto height = [](float x, float z) {
            return 0.05f * std::sin(x * 12.0f) * std::cos(z * 9.0f);
        };
        for (int j = 0; j <= N; ++j)
            for (int i = 0; i <= N; ++i) {
                const float x = float(i) / N - 0.5f, z = float(j) / N - 0.5f;
                std::fprintf(out, "v %.5f %.5f %.5f\n", x, height(x, z), z);
            }
        for (int j = 0; j <= N; ++j)
            for (int i = 0; i <= N; ++i) {
                const float x = float(i) / N - 0.5f, z = float(j) / N - 0.5f;
                const float dx = 0.6f * std::cos(x * 12.0f) * std::cos(z * 9.0f);
                const float dz = -0.45f * std::sin(x * 12.0f) * std::sin(z * 9.0f);
                const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
                std::fprintf(out, "vn %.5f %.5f %.5f\n", -dx / length, 1.0f / length, -dz / length);
            }
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                const int a = j * (N + 1) + i + 1, b = a + 1, c = a + N + 1, d = c + 1;
                std::fprintf(out, "f %d//%d %d//%d %d//%d\nf %d//%d %d//%d %d//%d\n", a, a, c, c, b,
                             b, b, b, c, c, d, d);
            }
        std::fclose(out);
        return file;
    }();
    return path;
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Platform::Message message;
    while (std::chrono::steady_clock::now() < end) {
        if (Platform::MessageQueue::Main().Pop(message) ||
            Platform::GetWindowSystem().GetMessage(message, 10))
            Application::DispatchMessage(message);
    }
}

// The viewer's configuration: the main window's client area at the benchmark's size and the
// anti-aliasing preference off; nothing else differs from a first start.
void WriteConfiguration(const std::string& userFolder) {
    std::filesystem::create_directories(userFolder);
    std::ofstream(userFolder + "QORViewerWindow.lua") << ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", {}, "\tDEFAULT_ANTIALIAS = 0", ColorRGBA(-1, -1, -1, -1),
        Rectangle(50, 50, g_width, g_height), false);
}

// Where a row's picture goes (empty: nowhere).
std::string DumpPath(const std::string& row) {
    const char* prefix = std::getenv("QOR_FRAME_DUMP");
    return prefix && *prefix ? prefix + row + ".ppm" : std::string();
}

// The frame read back, as a binary PPM.
void DumpFrame(Renderer* renderer, const std::string& row) {
    const std::string path = DumpPath(row);
    if (path.empty() || !renderer) return;
    const int width = renderer->GetWidth(), height = renderer->GetHeight();
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    renderer->ReadBackBuffer(bgra.data());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    // Rows bottom-up in the read-back; each pixel a 32-bit word of B, G, R, A from the top byte.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4], 4);
            const char rgb[3] = {char(word >> 8), char(word >> 16), char(word >> 24)};
            out.write(rgb, 3);
        }
}

// A frame as the program makes it: a frame tick, then the paint.
void ShowFrame(QORViewerWindow& window, QORSpatialView& view) {
    view.RequestRender(true);
    view.OnTimer(view.GetFrameInterval());
    window.PerformDisplay();
}

struct FrameTimes {
    double seconds = 0.0;         // wall time per frame
    double processSeconds = 0.0;  // processor time per frame, all threads
};

// The timed frames. Not inlined, so that a profiler can be told to count these alone
// (callgrind --toggle-collect='*ShowTimedFrames*').
[[gnu::noinline]] FrameTimes ShowTimedFrames(QORViewerWindow& window, QORSpatialView& view) {
    const auto start = std::chrono::steady_clock::now();
    const double startProcess = ProcessSeconds();
    for (int i = 0; i < FRAMES; ++i) ShowFrame(window, view);
    FrameTimes times;
    times.processSeconds = (ProcessSeconds() - startProcess) / FRAMES;
    times.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / FRAMES;
    return times;
}

// The processor time per frame in milliseconds, averaged over the row's iterations.
void CountProcessTime(benchmark::State& state, double secondsSum) {
    state.counters["cpu_ms"] =
        benchmark::Counter(secondsSum * 1e3, benchmark::Counter::kAvgIterations);
}

// The viewer's own frames, in process.
void ViewerFrames(benchmark::State& state, const std::string& model, const char* row) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    if (model.empty() || !std::filesystem::exists(model)) {
        state.SkipWithError("model missing");
        return;
    }
    // The engine's services start once for both rows.
    if (!Object::FindFactory("ViewContainer")) {
        Main::Initialize();
        Font::InitializeFreeType();
    }
    setenv("XDG_RUNTIME_DIR", Folder().c_str(), 1);
    setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Folder() + "/cache").c_str(), 1);
    setenv("QOR_NONINTERACTIVE", "1", 1);
    Platform::SetInteractive(false);
    Application::SetStartsEngineServices(false);
    auto application = std::make_unique<ViewerApplication>();
    WriteConfiguration(application->GetDataPath(true));
    const auto stop = [&](const char* error) {
        if (error) state.SkipWithError(error);
        application->Terminate(false);
        application.reset();
        Application::SetStartsEngineServices(true);
    };
    if (!application->Initialize(false)) return stop("the viewer does not start");
    auto* window =
        static_cast<QORViewerWindow*>(application->GetWindowByName(ViewerApplication::NAME));
    QORSpatialView* view = window ? window->GetView() : nullptr;
    if (!view || !window->GetRenderer()) return stop("no viewer window");
    Pump(300);
    if (!application->OpenFile(model)) return stop("the model does not open");
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!view->GetScene() && std::chrono::steady_clock::now() < shown) Pump(10);
    if (!view->GetScene()) return stop("the model does not show");
    Pump(300);
    // The frame timer keeps running, as in the program (the time and frame-rate texts show
    // while it does); its one waiting tick stays in the queue while the frames are timed.
    view->OnKeyDown('c', 0, 0);
    // From here the scene clock moves by the frame interval at each frame only, so that the
    // last frame's texts are the same in every run.
    view->ResetClock();
    for (int i = 0; i < 10; ++i) ShowFrame(*window, *view);
    double processSum = 0.0;
    for (auto _ : state) {
        const FrameTimes times = ShowTimedFrames(*window, *view);
        state.SetIterationTime(times.seconds);
        processSum += times.processSeconds;
    }
    CountProcessTime(state, processSum);
    DumpFrame(window->GetRenderer(), row);
    g_width = window->GetRenderer()->GetWidth();
    g_height = window->GetRenderer()->GetHeight();
    stop(nullptr);
}

// The peer's frames, in its own process, at the size of the viewer's client area.
void PeerFrames(benchmark::State& state, const std::string& model, const char* row) {
    if (model.empty() || !std::filesystem::exists(model)) {
        state.SkipWithError("model missing");
        return;
    }
    const std::string picture = DumpPath(std::string("Peer") + row);
    const std::string command = std::string(PEER_PROGRAM) + " '" + model + "' " +
                                std::to_string(FRAMES) + " " + std::to_string(g_width) + " " +
                                std::to_string(g_height) +
                                (picture.empty() ? std::string() : " '" + picture + "'");
    double processSum = 0.0;
    for (auto _ : state) {
        double seconds = -1.0, processSeconds = 0.0;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf %lf", &seconds, &processSeconds) != 2) seconds = -1.0;
            pclose(pipe);
        }
        if (seconds < 0.0) {
            state.SkipWithError("the peer failed");
            break;
        }
        state.SetIterationTime(seconds / FRAMES);
        processSum += processSeconds / FRAMES;
    }
    CountProcessTime(state, processSum);
}

std::string AssimpModel() {
    const char* other = std::getenv("QOR_FRAME_MODEL");
    return other && *other ? other : ASSIMP_MODEL;
}

void BM_ViewerFrameAssimpModel(benchmark::State& state) {
    ViewerFrames(state, AssimpModel(), "AssimpModel");
}
void BM_PeerFrameAssimpModel(benchmark::State& state) {
    PeerFrames(state, AssimpModel(), "AssimpModel");
}
void BM_ViewerFrame2MTriangles(benchmark::State& state) {
    ViewerFrames(state, GeneratedModel(), "2MTriangles");
}
void BM_PeerFrame2MTriangles(benchmark::State& state) {
    PeerFrames(state, GeneratedModel(), "2MTriangles");
}

BENCHMARK(BM_ViewerFrameAssimpModel)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFrameAssimpModel)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerFrame2MTriangles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFrame2MTriangles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
