// The cost of a dialog of 200 controls (40 rows of a label, a button, a check box, a slider
// and a text box) drawn as a whole frame and after one control changed (a check box toggled,
// a slider moved or a text box typed into, in turn), against Dear ImGui drawing the same 200
// widgets with its OpenGL 3 back end on the same context, whose every frame is a whole one
// (the changing value included). Both draw offscreen on Mesa (a surfaceless context,
// 800 x 600), each iteration ending with glFinish; no display is needed.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ImGuiBenchSupport.h"
#include "OffscreenWindowSupport.h"
#include "ui/Button.h"
#include "ui/Checkbox.h"
#include "ui/Label.h"
#include "ui/SimpleView.h"
#include "ui/Slider.h"
#include "ui/Textbox.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int ROWS = 40;
constexpr int KINDS = 5;
// Both divisions are exact: rows are 15 pixels high and cells 160 wide, so the 40 x 5 grid fills
// the window.
constexpr int ROW_HEIGHT = HEIGHT / ROWS;
constexpr int CELL_WIDTH = WIDTH / KINDS;

// Leaves a margin of 2 pixels at the sides and 1 above and below: row 1, kind 2 gives x 322, y 16,
// width 156, height 13.
QOR::Rectangle Cell(int row, int kind) {
    return QOR::Rectangle(kind * CELL_WIDTH + 2, row * ROW_HEIGHT + 1, CELL_WIDTH - 4,
                          ROW_HEIGHT - 2);
}

// Holds the window and its 200 controls. The members are initialised in the order of declaration,
// so offscreen must stay first: window and renderer are read from it. The three lists keep plain
// pointers into the view tree, indexed by row, for the benchmark that changes single controls.
struct Dialog {
    QOR::Bench::OffscreenWindow offscreen{"Controls", WIDTH, HEIGHT};
    QOR::RenderWindow* window = offscreen.window.Get();
    QOR::OpenGLRenderer* renderer = offscreen.renderer;
    QOR::SimpleView* root = nullptr;
    std::vector<QOR::Checkbox*> boxes;
    std::vector<QOR::Slider*> sliders;
    std::vector<QOR::Textbox*> texts;

    Dialog() {
        // Without a window, root stays null and the lists stay empty, which is why the benchmarks
        // test the renderer before they touch any control.
        if (!window) return;
        const QOR::ColorRGBA face(0.85f, 0.86f, 0.88f, 1), field(1, 1, 1, 1);
        root = new QOR::SimpleView(window, "root", QOR::Rectangle(0, 0, WIDTH, HEIGHT),
                                   QOR::ColorRGBA(0.75f, 0.76f, 0.78f, 1), true);
        window->AddChild(root);
        char title[32];
        for (int r = 0; r < ROWS; ++r) {
            std::snprintf(title, sizeof title, "Item %02d", r);
            // A copy is taken because the next row overwrites the title buffer.
            const std::string name = title;
            root->AddChild(new QOR::Label(window, name + " label", Cell(r, 0), face, 0));
            root->AddChild(
                new QOR::Button(window, name + " button", Cell(r, 1), face, 100 + r, false, false));
            auto* box = new QOR::Checkbox(window, name + " box", Cell(r, 2), face, 200 + r);
            root->AddChild(box);
            boxes.push_back(box);
            auto* slider = new QOR::Slider(window, name + " slider", Cell(r, 3), face, 300 + r);
            // The range 0 to 100 matches the values step % 101 that BM_ControlsOneChanging sets.
            slider->Setup(0, 100, true, false);
            root->AddChild(slider);
            sliders.push_back(slider);
            auto* text =
                new QOR::Textbox(window, name + " text", Cell(r, 4), field, 400 + r, true, false);
            text->SetText("Text of " + name);
            root->AddChild(text);
            texts.push_back(text);
        }
        root->Fit(QOR::Rectangle(0, 0, WIDTH, HEIGHT));
        // Draws once during construction, so the work of a first frame falls outside the timed
        // loops.
        window->OnDisplay();
    }
};

// Built on the first call and then shared by every benchmark here, so the controls keep the
// states, values and texts an earlier run left in them.
Dialog& TheDialog() {
    static Dialog dialog;
    return dialog;
}

void BM_ControlsFullFrame(benchmark::State& state) {
    Dialog& dialog = TheDialog();
    if (!dialog.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    dialog.renderer->MakeCurrent(true);
    for (auto _ : state) {
        // Nothing changes between iterations, so the root and the window are marked for drawing
        // again before each OnDisplay.
        dialog.root->SetNeedsDisplay(true, false);
        dialog.window->Invalidate(nullptr, true);
        dialog.window->OnDisplay();
        // Waits until OpenGL has carried out the commands; without it an iteration could end with
        // drawing still queued.
        glFinish();
    }
    state.counters["controls"] = double(ROWS * KINDS);
}
// Wall-clock time is used because the wait in glFinish may cover work done outside this thread.
BENCHMARK(BM_ControlsFullFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ControlsOneChanging(benchmark::State& state) {
    Dialog& dialog = TheDialog();
    if (!dialog.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    dialog.renderer->MakeCurrent(true);
    size_t step = 0;
    for (auto _ : state) {
        // As 7 and 40 share no factor, 40 steps in a row visit each row once, and the kinds
        // alternate by step % 3. Step 0 toggles box 0, step 1 sets slider 7 to 1 and step 2 types
        // "Typed 2" into text box 14. After 120 steps every box, slider and text box has had its
        // turn.
        const size_t row = (step * 7) % ROWS;
        switch (step % 3) {
            case 0:
                dialog.boxes[row]->SetChecked(!dialog.boxes[row]->IsChecked());
                break;
            case 1:
                // A slider's turn comes back after 120 steps, when step % 101 has a different
                // value, so each return really moves it.
                dialog.sliders[row]->SetValue(float(step % 101));
                dialog.sliders[row]->RequestDisplay();
                break;
            default:
                dialog.texts[row]->SetText("Typed " + std::to_string(step));
                dialog.texts[row]->RequestDisplay();
                break;
        }
        ++step;
        dialog.window->OnDisplay();
        glFinish();
    }
}
BENCHMARK(BM_ControlsOneChanging)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Uses the dialog only for its OpenGL context. ImGui keeps no widget values of its own between
// frames, so the checks, numbers and texts live in the arrays below and are passed in again each
// frame.
void ImGuiDialog(benchmark::State& state, bool changing) {
    Dialog& dialog = TheDialog();
    if (!dialog.renderer) return state.SkipWithError("no surfaceless OpenGL context");
    dialog.renderer->MakeCurrent(true);
    QOR::Bench::ImGuiSession imgui(state, WIDTH, HEIGHT);
    if (!imgui.Started()) return;
    // The style belongs to the current ImGui context, so it is set after the session has started.
    // Without vertical padding a framed widget is only as high as its font, to suit rows 15 pixels
    // apart.
    ImGui::GetStyle().FramePadding = ImVec2(2, 0);
    // An array rather than a vector of bool, because ImGui::Checkbox needs the address of a real
    // bool.
    std::array<bool, ROWS> checked{};
    std::array<int, ROWS> values{};
    std::vector<std::array<char, 32>> texts(ROWS);
    for (int r = 0; r < ROWS; ++r)
        std::snprintf(texts[size_t(r)].data(), 32, "Text of Item %02d", r);
    size_t step = 0;
    for (auto _ : state) {
        if (changing) {
            // The same sequence of rows, kinds and values as in BM_ControlsOneChanging, so both
            // sides show the same changes.
            const size_t row = (step * 7) % ROWS;
            switch (step % 3) {
                case 0:
                    checked[row] = !checked[row];
                    break;
                case 1:
                    values[row] = int(step % 101);
                    break;
                default:
                    // The longest possible number has 20 digits, which with "Typed " makes 26
                    // characters and fits the 32-byte buffer.
                    std::snprintf(texts[row].data(), 32, "Typed %zu", step);
                    break;
            }
            ++step;
        }
        imgui.BeginFrame("dialog");
        for (int r = 0; r < ROWS; ++r) {
            // The labels repeat in every row, and ImGui identifies a widget by its label and the
            // ID stack; without the row number the rows would share their identities.
            ImGui::PushID(r);
            const float y = float(r * ROW_HEIGHT + 1);
            const float width = float(CELL_WIDTH - 4);
            ImGui::SetCursorPos(ImVec2(2, y));
            ImGui::Text("Item %02d", r);
            // The positions repeat the arithmetic of Cell, so each widget starts where its
            // counterpart does.
            ImGui::SetCursorPos(ImVec2(float(CELL_WIDTH + 2), y));
            ImGui::Button("Button", ImVec2(width, float(ROW_HEIGHT - 2)));
            ImGui::SetCursorPos(ImVec2(float(2 * CELL_WIDTH + 2), y));
            ImGui::Checkbox("Box", &checked[size_t(r)]);
            ImGui::SetCursorPos(ImVec2(float(3 * CELL_WIDTH + 2), y));
            ImGui::SetNextItemWidth(width);
            ImGui::SliderInt("##slider", &values[size_t(r)], 0, 100);
            ImGui::SetCursorPos(ImVec2(float(4 * CELL_WIDTH + 2), y));
            // The width holds for one item only, so it is set again after the slider.
            ImGui::SetNextItemWidth(width);
            ImGui::InputText("##text", texts[size_t(r)].data(), 32);
            ImGui::PopID();
        }
        imgui.EndFrame();
    }
}

void BM_ImGuiControlsFullFrame(benchmark::State& state) { ImGuiDialog(state, false); }
BENCHMARK(BM_ImGuiControlsFullFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ImGuiControlsOneChanging(benchmark::State& state) { ImGuiDialog(state, true); }
BENCHMARK(BM_ImGuiControlsOneChanging)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
