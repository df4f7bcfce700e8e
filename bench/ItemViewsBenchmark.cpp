// Tree and list views of 100,000 items: one frame after a scroll of a list view and of an
// opened tree view (1,000 top-level items with 99 children each), against Dear ImGui drawing
// the same counts as a clipped list of selectables and as clipped tree nodes, both with its
// OpenGL 3 back end on the same context. Dear ImGui keeps no item model, so filling the views
// with their 100,000 items and opening the whole tree are timed alone. Everything draws
// offscreen on Mesa (a surfaceless context, 800 x 600), each frame ending with glFinish.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImGuiBenchSupport.h"
#include "OffscreenWindowSupport.h"
#include "ui/ListItem.h"
#include "ui/ListView.h"
#include "ui/TreeItem.h"
#include "ui/TreeView.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int ITEMS = 100000;
constexpr int PARENTS = 1000;
constexpr int CHILDREN = ITEMS / PARENTS - 1;  // each parent and its children: 100 rows

std::vector<std::string> Labels() {
    std::vector<std::string> labels(ITEMS);
    char text[32];
    for (int i = 0; i < ITEMS; ++i) {
        std::snprintf(text, sizeof text, "Item %06d", i);
        labels[size_t(i)] = text;
    }
    return labels;
}

// The scroll positions the frames visit: spread over the whole list.
float Position(size_t frame) { return float((frame * 7919) % 1000) / 1000.0f; }

// The software rasteriser allocates large blocks for each glyph list it runs. The C library
// maps blocks above its threshold afresh (page faults on every frame) until a freed mapping
// raises the threshold, which made the first benchmark in a run several times slower than
// the same one run later; one block freed at the start sets the same threshold for all.
bool RaiseMappingThreshold() {
    void* block = std::malloc(8u << 20);
    benchmark::DoNotOptimize(block);
    std::free(block);
    return true;
}

struct Scene {
    bool threshold = RaiseMappingThreshold();
    QOR::Bench::OffscreenWindow offscreen{"Items", WIDTH, HEIGHT};
    QOR::RenderWindow* window = offscreen.window.Get();
    QOR::OpenGLRenderer* renderer = offscreen.renderer;
    std::vector<std::string> labels = Labels();
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// A tree of PARENTS top-level items with CHILDREN children each, in rows of 100.
std::vector<QOR::TreeItemHandle> MakeForest(const std::vector<std::string>& labels) {
    std::vector<QOR::TreeItemHandle> parents;
    for (int p = 0; p < PARENTS; ++p) {
        QOR::TreeItemHandle parent(new QOR::TreeItem);
        parent->SetText(labels[size_t(p * (CHILDREN + 1))]);
        for (int c = 1; c <= CHILDREN; ++c) {
            auto* child = new QOR::TreeItem;
            child->SetText(labels[size_t(p * (CHILDREN + 1) + c)]);
            parent->AddChild(child);
        }
        parents.push_back(parent);
    }
    return parents;
}

template <class V> V* PlacedView(Scene& scene, const char* title) {
    auto* view =
        new V(scene.window, title, QOR::Rectangle(0, 0, WIDTH, HEIGHT), QOR::ColorRGBA(1, 1, 1, 1));
    scene.window->AddChild(view);
    view->Fit(QOR::Rectangle(0, 0, WIDTH, HEIGHT));
    return view;
}

// One frame after a scroll of the view.
template <class V> void ScrolledFrames(benchmark::State& state, Scene& scene, V* view) {
    scene.renderer->MakeCurrent(true);
    scene.window->OnDisplay();
    size_t frame = 0;
    for (auto _ : state) {
        view->SetScrollPosition(Position(frame++), true, false);
        scene.window->OnDisplay();
        glFinish();
    }
    state.counters["rows"] = double(view->GetRows().size());
    state.counters["drawn"] = double(view->GetLastVisibleRow() - view->GetFirstVisibleRow() + 1);
}

void BM_ListViewScrolledFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    std::vector<QOR::ListItemHandle> items;
    auto* list = PlacedView<QOR::ListView>(scene, "list");
    for (const std::string& label : scene.labels) {
        items.emplace_back(new QOR::ListItem(label, 0.0f, 0));
        list->AddItem(items.back().Get());
    }
    ScrolledFrames(state, scene, list);
    scene.window->RemoveChild(list, true);
}
BENCHMARK(BM_ListViewScrolledFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TreeViewOpenedFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    const std::vector<QOR::TreeItemHandle> parents = MakeForest(scene.labels);
    auto* tree = PlacedView<QOR::TreeView>(scene, "tree");
    for (const QOR::TreeItemHandle& parent : parents) {
        parent->Open();
        tree->AddItem(parent.Get(), nullptr, true);
    }
    ScrolledFrames(state, scene, tree);
    scene.window->RemoveChild(tree, true);
}
BENCHMARK(BM_TreeViewOpenedFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Dear ImGui's clipped rows: only the rows in sight are submitted, at the scroll offset.
template <class Row> void ImGuiClippedFrames(benchmark::State& state, const char* name, Row row) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    scene.renderer->MakeCurrent(true);
    QOR::Bench::ImGuiSession imgui(state, WIDTH, HEIGHT);
    if (!imgui.Started()) return;
    size_t frame = 0;
    for (auto _ : state) {
        imgui.BeginFrame(name);
        const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
        ImGui::SetScrollY(Position(frame++) * (rowHeight * ITEMS - HEIGHT));
        ImGuiListClipper clipper;
        clipper.Begin(ITEMS, rowHeight);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) row(i);
        }
        imgui.EndFrame();
    }
}

void BM_ImGuiClippedList(benchmark::State& state) {
    const std::vector<std::string>& labels = TheScene().labels;
    ImGuiClippedFrames(state, "list",
                       [&](int i) { ImGui::Selectable(labels[size_t(i)].c_str(), i % 7 == 0); });
}
BENCHMARK(BM_ImGuiClippedList)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ImGuiClippedTreeNodes(benchmark::State& state) {
    const std::vector<std::string>& labels = TheScene().labels;
    ImGuiClippedFrames(state, "tree", [&](int i) {
        const bool parent = i % (CHILDREN + 1) == 0;
        if (!parent) ImGui::Indent();
        ImGui::SetNextItemOpen(true);
        ImGui::TreeNodeEx(labels[size_t(i)].c_str(), ImGuiTreeNodeFlags_NoTreePushOnOpen |
                                                         (parent ? 0 : ImGuiTreeNodeFlags_Leaf));
        if (!parent) ImGui::Unindent();
    });
}
BENCHMARK(BM_ImGuiClippedTreeNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Filling a placed view with 100,000 items, each added as a script adds it (the view keeps
// its rows and scroll bars up to date after each).
void BM_ListViewAddItems(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    scene.renderer->MakeCurrent(true);
    std::vector<QOR::ListItemHandle> items;
    for (const std::string& label : scene.labels)
        items.emplace_back(new QOR::ListItem(label, 0, 0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* list = PlacedView<QOR::ListView>(scene, "list");
        state.ResumeTiming();
        for (const QOR::ListItemHandle& item : items) list->AddItem(item.Get());
        state.PauseTiming();
        scene.window->RemoveChild(list, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListViewAddItems)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TreeViewAddItems(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    scene.renderer->MakeCurrent(true);
    std::vector<QOR::TreeItemHandle> items;
    for (const std::string& label : scene.labels) {
        items.emplace_back(new QOR::TreeItem);
        items.back()->SetText(label);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* tree = PlacedView<QOR::TreeView>(scene, "tree");
        state.ResumeTiming();
        for (const QOR::TreeItemHandle& item : items) tree->AddItem(item.Get(), nullptr, true);
        state.PauseTiming();
        scene.window->RemoveChild(tree, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeViewAddItems)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a closed tree of 100,000 items at once (one item above the 1,000 parents).
void BM_TreeViewOpenWholeTree(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    scene.renderer->MakeCurrent(true);
    const std::vector<QOR::TreeItemHandle> parents = MakeForest(scene.labels);
    QOR::TreeItemHandle root(new QOR::TreeItem);
    root->SetText("root");
    for (const QOR::TreeItemHandle& parent : parents) root->AddChild(parent.Get());
    auto* tree = PlacedView<QOR::TreeView>(scene, "tree");
    tree->AddItem(root.Get(), nullptr, true);
    for (auto _ : state) {
        state.PauseTiming();
        tree->CloseItem(root.Get(), true);
        state.ResumeTiming();
        tree->OpenItem(root.Get(), true);
    }
    state.counters["rows"] = double(tree->GetRows().size());
    scene.window->RemoveChild(tree, true);
}
BENCHMARK(BM_TreeViewOpenWholeTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
