// RenderWindow: the concrete window of the toolkit, a Window whose views are drawn by a
// renderer of its own. It clears and presents only what changed (the dirty rectangles), lets
// the renderer draw a whole frame straight into the window's buffer when it can, and
// changes its anti-aliasing by giving its renderer a multisampled offscreen buffer, never by
// re-creating the native window. Every window of the program, the application's hidden
// master context included, is a render window or derives from one.
//
// The renderer is made by the window that owns it (a derived window's OnInitialize asks the
// application, Application::CreateMasterContext) and given with SetRenderer; a render window
// without a renderer does not display. The stream factory "RenderWindow" creates nothing.
// Script class QOR.RenderWindow: RenderWindowScript.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/Window.h"

namespace QOR {

class RenderWindow : public Window {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(RenderWindow)

public:
    RenderWindow(const std::string& title, const Rectangle& rect, const ColorRGBA& backgroundColor,
                 int32_t type, int32_t attributes);
    ~RenderWindow() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool OnInitialize() override;
    bool OnTerminate() override;
    void OnActivate() override;
    void OnDisplay() override;
    void OnResize(int32_t width, int32_t height) override;
    bool OnModifiers(int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void Invalidate(const Rectangle* rect, bool redrawAll) override;
    bool CreateDragImage() override;
    bool RestoreDragBackground(bool release) override;
    Renderer* GetRenderer() const override { return m_renderer.get(); }

    // Takes the renderer over (null removes it).
    void SetRenderer(Renderer* renderer);
    // Hands the renderer back without destroying it.
    Renderer* ReleaseRenderer();
    // Level n asks for 2n samples (0 off, up to 4: eight). False, nothing changed, for a
    // level outside 0 to 4, without a renderer, or when the renderer cannot draw with that
    // many samples; the native window stays as it is.
    bool SetAntialiasing(int32_t level);

    bool IsResizePending() const { return m_resizePending; }
    // The frames drawn and shown on screen since the window was made.
    uint64_t GetPresentedFrames() const { return m_presentedFrames; }

private:
    // Draws what is pending (all of it after a resize), and shows it when `present` and the
    // renderer shows frames.
    void DrawFrame(bool present);
    // Shows the picture again when nothing in the window asks to be drawn; false when a
    // frame must be drawn.
    bool ShowUnchangedPicture();
    // The renderer's picture redraw: the whole window drawn into its kept picture, not shown.
    void RedrawPicture();

    std::unique_ptr<Renderer> m_renderer;
    bool m_resizePending = true;
    bool m_inDisplay = false;
    bool m_capturing = false;
    uint64_t m_presentedFrames = 0;
};

}  // namespace QOR
