// OffscreenWindowSupport: what the benchmarks of views and controls draw with without a
// display: a window system that makes no windows, and a render window over a window renderer
// that shares a hidden master context, both surfaceless on Mesa.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object/Main.h"
#include "object/ObjectPointer.h"
#include "platform/WindowSystem.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "ui/RenderWindow.h"

namespace QOR::Bench {

// A window system that makes no windows: handles are numbers, and nothing happens.
class NoWindows : public QOR::Platform::WindowSystem {
public:
    NoWindows(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    using Handle = QOR::Platform::WindowHandle;
    Handle CreateWindow(const QOR::Platform::NativeWindowOptions&) override {
        return reinterpret_cast<Handle>(++m_next);
    }
    void DestroyWindow(Handle) override {}
    void* GetNativeObject(Handle) override { return nullptr; }
    void Show(Handle) override {}
    void Hide(Handle) override {}
    bool IsVisible(Handle) override { return true; }
    void Raise(Handle, bool) override {}
    void Maximize(Handle) override {}
    void Restore(Handle) override {}
    void SetTitle(Handle, const std::string&) override {}
    void SetResizable(Handle, bool) override {}
    void Move(Handle, int32_t, int32_t) override {}
    void Resize(Handle, int32_t, int32_t) override {}
    bool GetClientRect(Handle, int32_t& x, int32_t& y, int32_t& width, int32_t& height) override {
        x = y = 0;
        width = m_width;
        height = m_height;
        return true;
    }
    bool GetDisplaySize(int32_t& width, int32_t& height) override {
        width = m_width;
        height = m_height;
        return true;
    }
    void Invalidate(Handle) override {}
    bool HasInvalidArea(Handle) override { return false; }
    bool ValidateWindow(Handle) override { return true; }
    Handle GetFocusWindow() override { return nullptr; }
    bool GetCursorPosition(int32_t&, int32_t&) override { return false; }
    uint32_t GetMouseButtons() override { return 0; }
    void WarpCursor(int32_t, int32_t) override {}
    void ShowCursor(bool) override {}
    void SetCursorShape(int32_t) override {}
    Handle GetWindowAt(int32_t, int32_t) override { return nullptr; }
    int32_t GetKeyModifiers() override { return 0; }
    bool IsKeyHeld(int32_t) override { return false; }
    void Capture(Handle) override {}
    void ReleaseCapture() override {}
    Handle GetCapture() override { return nullptr; }
    void ClipCursor(int32_t, int32_t, int32_t, int32_t) override {}
    bool GetMessage(QOR::Platform::Message&, int) override { return false; }
    void Wake() override {}

private:
    int32_t m_width, m_height;
    uintptr_t m_next = 0;
};

// The master context and a render window of the size over a window renderer sharing it;
// window is null when no surfaceless context could be made.
struct OffscreenWindow {
    NoWindows windowSystem;
    std::unique_ptr<QOR::OpenGLRenderer> master;
    QOR::ObjectPointer<QOR::RenderWindow> window;
    QOR::OpenGLRenderer* renderer = nullptr;  // the window's

    OffscreenWindow(const char* title, int32_t width, int32_t height)
        : windowSystem(width, height) {
        QOR::Platform::SetWindowSystem(&windowSystem);
        if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
        master = std::make_unique<QOR::OpenGLRenderer>(QOR::RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                       QOR::OpenGLRenderer::CK_SURFACELESS);
        if (!master->IsContextCreated()) return;
        master->EnsureResources();
        renderer =
            new QOR::OpenGLRenderer(QOR::RendererConfig{2, 2, 1, 1, 0, width, height, master.get()},
                                    QOR::OpenGLRenderer::CK_SURFACELESS);
        renderer->MakeCurrent(true);
        renderer->Activate();
        renderer->EnsureResources();
        window = new QOR::RenderWindow(title, QOR::Rectangle(0, 0, width, height),
                                       QOR::ColorRGBA(0, 0, 0, 1), QOR::Window::TYPE_DOCUMENT, 0);
        window->SetRenderer(renderer);
        window->OnInitialize();
    }
};

}  // namespace QOR::Bench
