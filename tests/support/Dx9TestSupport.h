// Test support for the Direct3D 9 back end: a device owner and window renderers over a
// recording device (Dx9TraceDevice), and helpers that spell the recorded lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "object/Main.h"
#include "object/Object.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "support/Dx9TraceDevice.h"

namespace QOR::Test {

inline void EnsureDx9EngineStarted() {
    if (!Object::FindFactory("ShaderEffect")) Main::Initialize();
}

inline std::string RenderStateLine(unsigned state, unsigned value) {
    return "SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")";
}

inline std::string StageLine(unsigned stage, unsigned type, unsigned value) {
    return "SetTextureStageState(" + std::to_string(stage) + "," + std::to_string(type) + "," +
           std::to_string(value) + ")";
}

// How many recorded lines start with the call's name.
inline int CountCalls(const std::vector<std::string>& lines, const std::string& call) {
    int count = 0;
    for (const std::string& line : lines) count += line.rfind(call + "(", 0) == 0;
    return count;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

// An owner and one window renderer of 800 × 600 over a recording device.
class Dx9Fixture : public ::testing::Test {
protected:
    static constexpr int WIDTH = 800;
    static constexpr int HEIGHT = 600;

    void SetUp() override {
        EnsureDx9EngineStarted();
        m_device = std::make_shared<Dx9::Dx9TraceDevice>();
        Configure(*m_device);
        m_owner = MakeOwner(0);
        m_window = MakeWindow(WIDTH, HEIGHT);
        m_device->Take();
    }
    void TearDown() override {
        m_windows.clear();
        m_owner.reset();
    }
    // A profile change before the owner is made.
    virtual void Configure(Dx9::Dx9TraceDevice& device) { (void)device; }

    std::unique_ptr<Dx9Renderer> MakeOwner(int multisampling) {
        RendererConfig config{2, 2, 0, 1, multisampling, WIDTH, HEIGHT, nullptr, RA_D3D};
        return std::make_unique<Dx9Renderer>(nullptr, config, m_device);
    }
    Dx9Renderer* MakeWindow(int width, int height, int multisampling = 0) {
        RendererConfig config{2, 2, 0, 1, multisampling, width, height, m_owner.get(), RA_D3D};
        m_windows.push_back(std::make_unique<Dx9Renderer>(&m_windowHandle, config, nullptr));
        return m_windows.back().get();
    }
    std::vector<std::string> Take() { return m_device->Take(); }

    std::shared_ptr<Dx9::Dx9TraceDevice> m_device;
    std::unique_ptr<Dx9Renderer> m_owner;
    std::vector<std::unique_ptr<Dx9Renderer>> m_windows;
    Dx9Renderer* m_window = nullptr;
    int m_windowHandle = 0;
};

}  // namespace QOR::Test
