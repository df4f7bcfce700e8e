// Dx9Renderer: the operations whose device work belongs to the drawing, resource, program,
// helper and text parts of this back end, which are not built yet. Each keeps a neutral body
// (nothing drawn, nothing loaded) so that the renderer is complete and safe to drive; the
// fixed-function light slots do nothing on this back end by design.
#include "renderer/d3d9/Dx9Renderer.h"

namespace QOR {

void Dx9Renderer::ReadTextureImage(Texture*) {}
void Dx9Renderer::SetLightAmbient(int, const ColorRGB*) {}
void Dx9Renderer::SetLightDiffuse(int, const ColorRGB*) {}
void Dx9Renderer::SetLightSpecular(int, const ColorRGB*) {}
void Dx9Renderer::SetLightAttenuation(int, float, float, float) {}
void Dx9Renderer::SetLightPosition(int, const Vector3f*, float) {}
void Dx9Renderer::SetLightSpotDirection(int, const Vector3f*) {}
void Dx9Renderer::SetLightSpotExponent(int, float) {}
void Dx9Renderer::SetLightSpotCutoff(int, float) {}
void Dx9Renderer::DrawDepthBuffer(uint32_t&, int, int, int) {}
void Dx9Renderer::ReleaseScreenTexture(uint32_t) {}

}  // namespace QOR
