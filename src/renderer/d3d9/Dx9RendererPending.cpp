// Dx9Renderer: operations that only the OpenGL back end carries out (reading a cube texture
// back into its image, the depth-buffer view and its screen textures) keep neutral bodies so
// that the renderer is complete and safe to drive; the fixed-function light slots do nothing
// on this back end by design (its programs read the lights from constants).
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
