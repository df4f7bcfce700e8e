// The OpenGL back end in the renderer factory: a renderer on the window's SDL window, or a
// surfaceless one when the request names no window.
#include "renderer/RendererFactory.h"
#include "renderer/opengl/OpenGLRenderer.h"

namespace QOR {

namespace {

Renderer* CreateOpenGLRenderer(const RendererRequest& request) {
    auto* window = static_cast<SDL_Window*>(request.nativeWindow);
    auto* renderer = new OpenGLRenderer(
        request.config, window ? OpenGLRenderer::CK_WINDOW : OpenGLRenderer::CK_SURFACELESS,
        window);
    renderer->SetWindowHandle(request.window);
    if (renderer->IsContextCreated()) return renderer;
    delete renderer;
    return nullptr;
}

bool ShareOpenGLLists(Renderer* renderer, Renderer* other) {
    auto* own = dynamic_cast<OpenGLRenderer*>(renderer);
    auto* peer = dynamic_cast<OpenGLRenderer*>(other);
    return own && peer && own->ShareLists(peer);
}

[[maybe_unused]] const bool g_registered =
    RendererFactory::Register(RA_OPENGL, "OpenGL", &CreateOpenGLRenderer,
                              &OpenGLRenderer::RegisterClass) &&
    RendererFactory::SetShareLists(RA_OPENGL, &ShareOpenGLLists);

}  // namespace

}  // namespace QOR
