// The text model against Dear ImGui's multi-line text input, both holding the same text of
// 10,000 lines (about 560 KB):
//   - setting the text: ours cuts it into lines and measures every character with the
//     renderer's font (DejaVu Sans 11 through FreeType, on an offscreen OpenGL context);
//     ImGui's widget takes a new buffer: the frames in which it is activated on it (it copies
//     the text into its own wide-character buffer and lays it out), until it holds the text;
//   - one keystroke in the middle of the text: ours inserts the character and re-measures its
//     line; ImGui's active widget takes the character in one frame (input, layout and the
//     widget's draw lists, not rasterised). Keystrokes alternate between a character and
//     Backspace so that the text keeps its size.
// Run the Release build: bench_text_layout.
#include <benchmark/benchmark.h>

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>
#include <imgui/imgui_stdlib.h>

#include <cstdio>
#include <string>

#include "OpenGLBenchSupport.h"
#include "ui/TextLayout.h"

namespace {

constexpr int LINES = 10000;

// Two texts of the same size that differ in one character, so that every set changes it.
const std::string& Text(int which) {
    static const std::string first = [] {
        std::string text;
        for (int i = 0; i < LINES; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%05d", i);
            text +=
                std::string("Line ") + number + ": the quick brown fox jumps over the lazy dog\n";
        }
        return text;
    }();
    static const std::string second = [] {
        std::string text = first;
        text[0] = 'l';
        return text;
    }();
    return which == 0 ? first : second;
}

QOR::Renderer& Renderer() { return *QOR::Bench::SharedRenderers(256).window; }

void BM_TextLayoutSetText(benchmark::State& state) {
    QOR::Renderer& renderer = Renderer();
    QOR::TextLayout layout(&renderer, renderer.GetFont(0));
    int which = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(layout.SetText(Text(which)));
        which ^= 1;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text(0).size()));
}
BENCHMARK(BM_TextLayoutSetText)->Unit(benchmark::kMillisecond);

void BM_TextLayoutKeystroke(benchmark::State& state) {
    QOR::Renderer& renderer = Renderer();
    QOR::TextLayout layout(&renderer, renderer.GetFont(0));
    layout.SetText(Text(0));
    layout.SetCaretAt(LINES / 2, 20);
    bool insert = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(insert ? layout.InsertChar('x') : layout.DeleteBackward());
        insert = !insert;
    }
}
BENCHMARK(BM_TextLayoutKeystroke)->Unit(benchmark::kMicrosecond);

// ---- Dear ImGui ----------------------------------------------------------------------------

constexpr int BACKSPACE = 8;  // the index of Backspace in ImGui's key array

class ImGuiText {
public:
    ImGuiText() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1024, 768);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.KeyMap[ImGuiKey_Backspace] = BACKSPACE;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        Frame(false);
    }
    ~ImGuiText() { ImGui::DestroyContext(); }

    // One frame with the text input; focus asks for its activation.
    void Frame(bool focus) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1024, 768));
        ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration);
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputTextMultiline("##text", &buffer, ImVec2(1000, 740));
        id = ImGui::GetItemID();
        ImGui::End();
        ImGui::Render();
    }
    // The widget holds the buffer's text.
    bool Holds() const {
        const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
        return state && ImGui::GetActiveID() == id && state->CurLenA == int(buffer.size()) &&
               !buffer.empty() && state->TextA.Size > 0 && state->TextA[0] == buffer[0];
    }

    std::string buffer;
    ImGuiID id = 0;
};

void BM_ImGuiSetText(benchmark::State& state) {
    ImGuiText widget;
    int which = 0, frames = 0;
    for (auto _ : state) {
        ImGui::ClearActiveID();
        widget.buffer = Text(which);
        which ^= 1;
        for (int i = 0; i < 5 && !widget.Holds(); ++i) {
            widget.Frame(i == 0);
            ++frames;
        }
    }
    if (!widget.Holds()) state.SkipWithError("the widget did not take the text");
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text(0).size()));
}
BENCHMARK(BM_ImGuiSetText)->Unit(benchmark::kMillisecond);

void BM_ImGuiKeystroke(benchmark::State& state) {
    ImGuiText widget;
    widget.buffer = Text(0);
    for (int i = 0; i < 5 && !widget.Holds(); ++i) widget.Frame(i == 0);
    if (!widget.Holds()) {
        state.SkipWithError("the widget did not take the text");
        return;
    }
    // The cursor in the middle of the text, as ours.
    ImGuiInputTextState* text = ImGui::GetInputTextState(widget.id);
    text->Stb.cursor = text->Stb.select_start = text->Stb.select_end =
        (LINES / 2) * int(Text(0).find('\n') + 1) + 20;
    ImGuiIO& io = ImGui::GetIO();
    bool insert = true;
    for (auto _ : state) {
        if (insert) {
            io.AddInputCharacter('x');
        } else {
            io.KeysDown[BACKSPACE] = true;
        }
        widget.Frame(false);
        if (!insert) {
            io.KeysDown[BACKSPACE] = false;
            state.PauseTiming();
            widget.Frame(false);
            state.ResumeTiming();
        }
        insert = !insert;
    }
}
BENCHMARK(BM_ImGuiKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
