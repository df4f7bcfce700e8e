// Helpers of the meshes that refine themselves (curve and surface meshes): a new vertex
// between two others takes the mean of their colours and texture coordinates, and its
// position (and normal) from the curve or surface it lies on.
#pragma once

#include "graphics/VertexBuffer.h"
#include "math/Vector3.h"

namespace QOR {

// Vertex m's colour and texture-coordinate channels become the means of vertices a and b
// in every unit the layout has.
inline void BlendColorsAndTCoords(VertexBuffer& vertices, int m, int a, int b) {
    const Attributes& attributes = vertices.GetAttributes();
    for (int unit = 0; unit < attributes.GetMaxColors(); ++unit) {
        const int channels = attributes.GetCChannels(unit);
        if (channels <= 0) continue;
        float* out = vertices.Color3(unit, m);
        const float* x = vertices.Color3(unit, a);
        const float* y = vertices.Color3(unit, b);
        for (int i = 0; i < channels; ++i) out[i] = (x[i] + y[i]) * 0.5f;
    }
    for (int unit = 0; unit < attributes.GetMaxTCoords(); ++unit) {
        const int channels = attributes.GetTChannels(unit);
        if (channels <= 0) continue;
        float* out = vertices.TCoord(unit, m);
        const float* x = vertices.TCoord(unit, a);
        const float* y = vertices.TCoord(unit, b);
        for (int i = 0; i < channels; ++i) out[i] = (x[i] + y[i]) * 0.5f;
    }
}

// Position of vertex i (the layout has 3 position channels).
inline void StorePosition(VertexBuffer& vertices, int i, const Vector3f& p) {
    float* out = vertices.Position3(i);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// Normal of vertex i when the layout has 3 normal channels.
inline void StoreNormal(VertexBuffer& vertices, int i, const Vector3f& n) {
    if (vertices.GetAttributes().GetNChannels() != 3) return;
    float* out = vertices.Normal3(i);
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
}

}  // namespace QOR
