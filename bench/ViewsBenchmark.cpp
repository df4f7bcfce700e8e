// The cost of drawing views: a render window of 1,000 panels (25 rows of 40, each row a panel
// of its own inside one root panel), drawn as a whole frame and after one panel asked to be
// redrawn, against Dear ImGui drawing 1,000 child windows with its OpenGL 3 back end on the
// same context. Both draw offscreen on Mesa (a surfaceless context, 800 x 600), each
// iteration ending with glFinish; the render window's native side is a stand-in that makes
// no window, so no display is needed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ImGuiBenchSupport.h"
#include "OffscreenWindowSupport.h"
#include "ui/SimpleView.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int ROWS = 25;
constexpr int COLUMNS = 40;

// The master context, the render window over a window renderer that shares it, and its
// panels; made once.
struct Scene {
    QOR::Bench::OffscreenWindow offscreen{"Views", WIDTH, HEIGHT};
    QOR::RenderWindow* window = offscreen.window.Get();
    QOR::OpenGLRenderer* renderer = offscreen.renderer;
    QOR::SimpleView* root = nullptr;
    std::vector<QOR::SimpleView*> panels;

    Scene() {
        if (!window) return;
        root = new QOR::SimpleView(window, "root", QOR::Rectangle(0, 0, WIDTH, HEIGHT),
                                   QOR::ColorRGBA(0.2f, 0.2f, 0.2f, 1), true);
        window->AddChild(root);
        const int rowHeight = HEIGHT / ROWS, cellWidth = WIDTH / COLUMNS;
        char title[32];
        for (int r = 0; r < ROWS; ++r) {
            std::snprintf(title, sizeof title, "row%03d", r);
            auto* row = new QOR::SimpleView(window, title,
                                            QOR::Rectangle(0, r * rowHeight, WIDTH, rowHeight),
                                            QOR::ColorRGBA(0.3f, 0.3f, 0.3f, 1), true);
            root->AddChild(row);
            for (int c = 0; c < COLUMNS; ++c) {
                std::snprintf(title, sizeof title, "cell%03d", c);
                auto* cell = new QOR::SimpleView(
                    window, title,
                    QOR::Rectangle(c * cellWidth + 1, 1, cellWidth - 2, rowHeight - 2),
                    QOR::ColorRGBA(float(c) / COLUMNS, float(r) / ROWS, 0.5f, 1), true);
                row->AddChild(cell);
                panels.push_back(cell);
            }
        }
        root->Fit(QOR::Rectangle(0, 0, WIDTH, HEIGHT));
        window->OnDisplay();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_ViewsFullFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    scene.renderer->MakeCurrent(true);
    for (auto _ : state) {
        scene.root->RequestDisplay();
        scene.window->OnDisplay();
        glFinish();
    }
    state.counters["fills"] = double(scene.panels.size() + ROWS + 1);
}
BENCHMARK(BM_ViewsFullFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ViewsOnePanel(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    scene.renderer->MakeCurrent(true);
    size_t next = 0;
    for (auto _ : state) {
        scene.panels[next]->RequestDisplay();
        next = (next + 37) % scene.panels.size();
        scene.window->OnDisplay();
        glFinish();
    }
}
BENCHMARK(BM_ViewsOnePanel)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ImGuiChildWindows(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    scene.renderer->MakeCurrent(true);
    QOR::Bench::ImGuiSession imgui(state, WIDTH, HEIGHT);
    if (!imgui.Started()) return;
    const float rowHeight = float(HEIGHT / ROWS), cellWidth = float(WIDTH / COLUMNS);
    for (auto _ : state) {
        imgui.BeginFrame("root");
        for (int i = 0; i < ROWS * COLUMNS; ++i) {
            if (i % COLUMNS != 0) ImGui::SameLine(0, 2);
            ImGui::PushID(i);
            ImGui::BeginChild("panel", ImVec2(cellWidth - 2, rowHeight - 2), true);
            ImGui::EndChild();
            ImGui::PopID();
        }
        imgui.EndFrame();
    }
}
BENCHMARK(BM_ImGuiChildWindows)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
