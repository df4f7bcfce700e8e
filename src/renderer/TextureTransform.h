// The texture transformation that textured rectangles take: a scale of the texture
// coordinates, then a translation.
#pragma once

namespace QOR {

class Renderer;

// Loads, for every texture unit, the matrix that scales texture coordinates by (su, sv) and
// then translates them by (u, v).
void LoadTextureTransform(Renderer& renderer, float u, float v, float su, float sv);

}  // namespace QOR
