// Mean frame time of the viewer's 3D view: a main viewer window under the X server (run under
// xvfb-run) opens a model through its open-file road, centres and zooms its perspective
// navigator onto it ('c'), draws 10 frames to warm up, then each iteration times N frames, a
// frame tick and a paint (scene, overlays, status texts and the swap) each; the view asks for
// each frame as a moving scene does, since a still scene's ticks draw nothing while the peer's
// viewer draws every frame. The peer is a
// harness over OpenSceneGraph (PeerFrames.cpp) that loads the same file with its own readers
// and times N frames of its viewer in a window of the same size on the same server.
//
// Models: the largest OBJ of the assimp test models and a generated 2,000,000-triangle OBJ
// (a 1000 x 1000 quad height field with vertex normals).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "object/Main.h"
#include "object/Object.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "system/System.h"
#include "ui/Application.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

namespace {

using namespace QOR;

constexpr int FRAMES = 100;
constexpr const char* ASSIMP_MODEL = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";
// The size of the viewer's drawing surface, which the peer's window takes.
int g_width = 800, g_height = 600;

class BenchApplication : public Application {
public:
    BenchApplication() : Application("QORFrameBench", false, true) {}
    bool OpenFile(const std::string&) override { return false; }
    bool InitializeDataFolders() override {
        System::InsertDirectory(QOR_DATA_DIR);
        return true;
    }
};

class BenchWindow : public QORViewerWindow {
public:
    BenchWindow()
        : QORViewerWindow("QORViewer", Rectangle(50, 50, 800, 600), new Node, new CameraNode) {}
};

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

void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Platform::Message message;
    while (std::chrono::steady_clock::now() < end) {
        if (Platform::MessageQueue::Main().Pop(message) ||
            Platform::GetWindowSystem().GetMessage(message, 10))
            Application::DispatchMessage(message);
    }
}

// The viewer's own frames, in process.
void ViewerFrames(benchmark::State& state, const std::string& model) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    if (model.empty() || !std::filesystem::exists(model)) {
        state.SkipWithError("model missing");
        return;
    }
    if (!Object::FindFactory("ViewContainer")) Main::Initialize();
    setenv("XDG_RUNTIME_DIR", Folder().c_str(), 1);
    setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    Application::SetStartsEngineServices(false);
    auto application = std::make_unique<BenchApplication>();
    if (!application->Initialize(false)) {
        state.SkipWithError("the application does not start");
        return;
    }
    ObjectPointer<QORViewerWindow> window = new BenchWindow;
    window->SetRenderer(application->CreateMasterContext(window.Get(), 0, false));
    if (!window->GetRenderer() || !application->AddWindow(window.Get(), true)) {
        state.SkipWithError("no window");
        application->Terminate(false);
        return;
    }
    Pump(300);
    QORSpatialView* view = window->GetView();
    if (!view || !window->OpenFile(model, true) || !view->GetScene()) {
        state.SkipWithError("the model does not open");
        application->Terminate(false);
        return;
    }
    Pump(300);
    view->StopFrameTimer();
    view->OnKeyDown('c', 0, 0);
    const auto frame = [&] {
        view->RequestRender(true);
        view->OnTimer(view->GetFrameInterval());
        window->PerformDisplay();
    };
    for (int i = 0; i < 10; ++i) frame();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i) frame();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            FRAMES);
    }
    g_width = window->GetRenderer()->GetWidth();
    g_height = window->GetRenderer()->GetHeight();
    window = nullptr;
    application->Terminate(false);
    application.reset();
    Application::SetStartsEngineServices(true);
}

// The peer's frames, in its own process, at the size of the viewer's client area.
void PeerFrames(benchmark::State& state, const std::string& model) {
    if (model.empty() || !std::filesystem::exists(model)) {
        state.SkipWithError("model missing");
        return;
    }
    const std::string command = std::string(PEER_PROGRAM) + " '" + model + "' " +
                                std::to_string(FRAMES) + " " + std::to_string(g_width) + " " +
                                std::to_string(g_height);
    for (auto _ : state) {
        double seconds = -1.0;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
            pclose(pipe);
        }
        if (seconds < 0.0) {
            state.SkipWithError("the peer failed");
            break;
        }
        state.SetIterationTime(seconds / FRAMES);
    }
}

void BM_ViewerFrameAssimpModel(benchmark::State& state) { ViewerFrames(state, ASSIMP_MODEL); }
void BM_PeerFrameAssimpModel(benchmark::State& state) { PeerFrames(state, ASSIMP_MODEL); }
void BM_ViewerFrame2MTriangles(benchmark::State& state) { ViewerFrames(state, GeneratedModel()); }
void BM_PeerFrame2MTriangles(benchmark::State& state) { PeerFrames(state, GeneratedModel()); }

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
