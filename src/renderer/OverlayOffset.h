// The polygon offset and texture-matrix steps that both back ends take around their overlays
// and the sky, written once over the renderer's public operations.
#pragma once

#include "math/Vector3.h"

namespace QOR {

class PolygonOffsetState;
class Renderer;

// The renderer's "PolygonOffset" preset made ready for an overlay of lines (else of filled
// polygons) pulled by offset: x the constant amount, y the slope factor; z above 0 asks for
// a pull of -1 in both. Null when the overlay needs no offset (no offset, or x and y both 0)
// or the renderer has no preset.
PolygonOffsetState* OverlayOffsetPreset(Renderer& renderer, bool lines, const Vector3f* offset);

// After an overlay: the preset offsets filled polygons only again; nothing for null.
void ResetOverlayOffsetPreset(PolygonOffsetState* preset);

// The texture matrix of a unit back to identity, so that a rotation the sky gave it stays
// off what is drawn next.
void ResetTextureMatrix(Renderer& renderer, int unit);

}  // namespace QOR
