// OpenGLBenchSupport: the renderers the OpenGL benchmarks draw with: a hidden master and a
// window renderer sharing its context, drawing offscreen (surfaceless) into a square of the
// given side. Made once per process, on first use.
#pragma once

#include <memory>

#include "object/Main.h"
#include "object/Object.h"
#include "renderer/opengl/OpenGLRenderer.h"

namespace QOR::Bench {

struct OffscreenRenderers {
    std::unique_ptr<OpenGLRenderer> master;
    std::unique_ptr<OpenGLRenderer> window;
    explicit OffscreenRenderers(int size) {
        if (!Object::FindFactory("Node")) Main::Initialize();
        master = std::make_unique<OpenGLRenderer>(RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                  OpenGLRenderer::CK_SURFACELESS);
        master->EnsureResources();
        window = std::make_unique<OpenGLRenderer>(
            RendererConfig{2, 2, 1, 1, 0, size, size, master.get()},
            OpenGLRenderer::CK_SURFACELESS);
        window->MakeCurrent(true);
        window->Activate();
        window->EnsureResources();
    }
};

inline OffscreenRenderers& SharedRenderers(int size) {
    static OffscreenRenderers renderers(size);
    return renderers;
}

}  // namespace QOR::Bench
