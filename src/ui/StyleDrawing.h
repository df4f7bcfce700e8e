// What the style classes and icons share when they draw through the renderer: texture
// matrices for every unit, the textured and plain rectangle draws, and the string tree of a
// class that stores nothing but its Object record.
#pragma once

#include <cstdint>
#include <memory>

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"

namespace QOR {

class Object;
class Renderer;
class RuntimeType;
class StringTree;

namespace StyleDrawing {

// Where a compass anchor (AM_CENTER to AM_NW) puts something along each axis: 0 at the start,
// 1 centred, 2 at the end.
struct AnchorEdges {
    int x, y;
};
// False (edges untouched) for AM_NONE, AM_FIT and any other value.
bool CompassEdges(int32_t anchor, AnchorEdges& edges);

// The identity texture matrix on every unit.
void ResetTextureMatrices(Renderer& renderer);
// A filled rectangle without outline: textured (tinted by color) or plain.
void FillRectangle(Renderer& renderer, const Rectangle& rect, const ColorRGBA& color, bool textured,
                   bool rectangleTexture, bool invert = false, bool depthView = false,
                   float depthExponent = 0.0f);

// The type and name as the title line, the Object tree as the only child.
std::unique_ptr<StringTree> TitledTree(const RuntimeType& type, const Object& object);

}  // namespace StyleDrawing

}  // namespace QOR
