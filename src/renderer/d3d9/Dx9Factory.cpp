// The Direct3D 9 back end in the renderer factory: the hidden master becomes the device owner
// on the device layer; every window's renderer joins the owner it is given.
#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "renderer/d3d9/Dx9Renderer.h"

namespace QOR {

namespace {

Renderer* CreateDx9Renderer(const RendererRequest& request) {
    std::shared_ptr<Dx9::Dx9Device> device;
    if (!request.config.sharedRenderer) device = std::make_shared<Dx9::Dx9LayerDevice>();
    auto* renderer = new Dx9Renderer(request.nativeWindow, request.config, std::move(device));
    if (renderer->IsDeviceCreated()) return renderer;
    delete renderer;
    return nullptr;
}

[[maybe_unused]] const bool g_registered = RendererFactory::Register(
    RA_D3D, "Direct3D 9", &CreateDx9Renderer, &Dx9Renderer::RegisterClass);

}  // namespace

}  // namespace QOR
