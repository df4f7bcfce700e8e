// The Direct3D 9 back end in the renderer factory: the hidden master becomes the device owner
// on the device layer; every window's renderer joins the owner it is given.
#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "system/System.h"

namespace QOR {

namespace {

Renderer* CreateDx9Renderer(const RendererRequest& request) {
    // The application's choice of back end: a device owner cannot be made on a thread that
    // already draws through the window system's OpenGL (the candidate made before this one).
    if (request.probe && !request.config.sharedRenderer &&
        Dx9::Dx9LayerDevice::WindowSystemContextCurrent()) {
        System::LogFunction(
            "Direct3D 9 is not a candidate here: its device layer needs an OpenGL context of its "
            "own, and this thread already draws through the window system's context\n");
        return nullptr;
    }
    std::shared_ptr<Dx9::Dx9Device> device;
    if (!request.config.sharedRenderer) device = std::make_shared<Dx9::Dx9LayerDevice>();
    auto* renderer = new Dx9Renderer(request.nativeWindow, request.config, std::move(device));
    renderer->SetWindowHandle(request.window);
    if (renderer->IsDeviceCreated()) return renderer;
    delete renderer;
    return nullptr;
}

[[maybe_unused]] const bool g_registered = RendererFactory::Register(
    RA_D3D, "Direct3D 9", &CreateDx9Renderer, &Dx9Renderer::RegisterClass);

}  // namespace

}  // namespace QOR
