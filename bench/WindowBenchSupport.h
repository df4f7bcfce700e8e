// WindowBenchSupport: the render window the toolkit's OpenGL benchmarks draw in: a square
// window on a renderer of its own sharing the hidden master's context (surfaceless), made
// current and initialised.
#pragma once

#include "OpenGLBenchSupport.h"
#include "ui/RenderWindow.h"

namespace QOR::Bench {

inline ObjectPointer<RenderWindow> MakeOffscreenWindow(OffscreenRenderers& renderers, int size) {
    ObjectPointer<RenderWindow> window = new RenderWindow(
        "bench", Rectangle(0, 0, size, size), ColorRGBA(0, 0, 0, 1), Window::TYPE_DOCUMENT, 0);
    auto* renderer =
        new OpenGLRenderer(RendererConfig{2, 2, 1, 1, 0, size, size, renderers.master.get()},
                           OpenGLRenderer::CK_SURFACELESS);
    window->SetRenderer(renderer);
    renderer->MakeCurrent(true);
    renderer->Activate();
    renderer->EnsureResources();
    window->OnInitialize();
    return window;
}

}  // namespace QOR::Bench
