// Dx9Renderer: the operations whose device work belongs to the drawing, resource, program,
// helper and text parts of this back end, which are not built yet. Each keeps a neutral body
// (nothing drawn, nothing loaded) so that the renderer is complete and safe to drive; the
// fixed-function light slots do nothing on this back end by design.
#include "renderer/d3d9/Dx9Renderer.h"

namespace QOR {

void Dx9Renderer::DrawBoundingVolume(Spatial*) {}
void Dx9Renderer::BeginWireframeOverlay(bool, bool, bool, bool, const Vector3f*, const ColorRGBA*) {
}
void Dx9Renderer::EndWireframeOverlay() {}
void Dx9Renderer::BeginSolidColorDrawing(bool, bool, bool, bool, const ColorRGBA*, bool, bool,
                                         bool) {}
void Dx9Renderer::EndSolidColorDrawing() {}
void Dx9Renderer::DrawLineStrip(int, const float*, const int*, float, const ColorRGBA&) {}
void Dx9Renderer::DrawPoints(int, const float*, const int*, float, const ColorRGBA&) {}
void Dx9Renderer::ReadTextureImage(Texture*) {}
void Dx9Renderer::CreateHelperGeometry() {}
void Dx9Renderer::ReleaseHelperGeometry() {}
void Dx9Renderer::SetLightAmbient(int, const ColorRGB*) {}
void Dx9Renderer::SetLightDiffuse(int, const ColorRGB*) {}
void Dx9Renderer::SetLightSpecular(int, const ColorRGB*) {}
void Dx9Renderer::SetLightAttenuation(int, float, float, float) {}
void Dx9Renderer::SetLightPosition(int, const Vector3f*, float) {}
void Dx9Renderer::SetLightSpotDirection(int, const Vector3f*) {}
void Dx9Renderer::SetLightSpotExponent(int, float) {}
void Dx9Renderer::SetLightSpotCutoff(int, float) {}
void Dx9Renderer::DrawRectangle(const Rectangle&, const ColorRGBA&, bool, bool, bool, bool, float,
                                bool, bool, float, bool, float) {}
void Dx9Renderer::DrawTexturePreview(const Rectangle&, bool, bool, bool, bool, bool, float, float,
                                     const float*) {}
void Dx9Renderer::DrawCubeTexturePreview(int, const Rectangle&, bool, bool, bool, bool, bool, float,
                                         float) {}
void Dx9Renderer::DrawImage(const Rectangle&, Image*) {}
void Dx9Renderer::BeginEdgeOverlay(float, float, bool) {}
void Dx9Renderer::DrawEdgeOverlay(float, float, int) {}
void Dx9Renderer::EndEdgeOverlay() {}
void Dx9Renderer::DrawGrid(int, int, const int*, const Matrix3f&, bool, float, const ColorRGBA&,
                           bool, bool, const ColorRGBA&, const ColorRGBA&, const Plane3f&) {}
void Dx9Renderer::DrawTranslateTool(int, bool, int, const ColorRGBA&, const ColorRGBA&, bool) {}
void Dx9Renderer::DrawRotateTool(int, const ColorRGBA&, bool) {}
void Dx9Renderer::DrawUnitCube(bool, float) {}
void Dx9Renderer::DrawHelperShape(const char*, const ColorRGBA&) {}
void Dx9Renderer::DrawLightSymbol(LightNode*, bool, float, float) {}
void Dx9Renderer::DrawCameraSymbol(CameraNode*, bool, float, float, const ColorRGBA&) {}
void Dx9Renderer::DrawDepthBuffer(uint32_t&, int, int, int) {}
void Dx9Renderer::ReleaseScreenTexture(uint32_t) {}

}  // namespace QOR
