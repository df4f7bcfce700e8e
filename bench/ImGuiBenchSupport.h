// ImGuiBenchSupport: Dear ImGui with its OpenGL 3 back end on the current context, for the
// benchmarks that draw the same widgets as a render window: a session that starts and ends
// it, and the frame of one full-size window without decorations.
#pragma once

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <imgui/backends/imgui_impl_opengl3.h>
#include <imgui/imgui.h>

namespace QOR::Bench {

class ImGuiSession {
public:
    // Skips the benchmark when the back end does not start (Started is false then).
    ImGuiSession(benchmark::State& state, int width, int height)
        : m_width(width), m_height(height) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(float(width), float(height));
        io.IniFilename = nullptr;
        m_started = ImGui_ImplOpenGL3_Init("#version 130");
        if (!m_started) state.SkipWithError("the ImGui OpenGL 3 back end did not start");
    }
    ~ImGuiSession() {
        if (m_started) ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;
    bool Started() const { return m_started; }

    // A new frame with one window over the whole display.
    void BeginFrame(const char* name) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    }
    // Ends the window, draws the frame and waits for it.
    void EndFrame() {
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, m_width, m_height);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
    }

private:
    int m_width, m_height;
    bool m_started = false;
};

}  // namespace QOR::Bench
