/*
 * Small helpers without state of their own, which turn anchors into edges, pass rectangles on to
 * the renderer and build string trees.
 */
#include "ui/StyleDrawing.h"

#include "object/Object.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "ui/View.h"

namespace QOR::StyleDrawing {

bool CompassEdges(int32_t anchor, AnchorEdges& edges) {
    // By anchor mode, AM_CENTER (1) to AM_NW (9).
    static constexpr AnchorEdges EDGES[] = {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 2},
                                            {1, 2}, {0, 2}, {0, 1}, {0, 0}};
    if (anchor < View::AM_CENTER || anchor > View::AM_NW) return false;
    // The table starts at AM_CENTER, so anchor 3 reads entry 2, {2, 0}: the end across and the
    // start down.
    edges = EDGES[anchor - View::AM_CENTER];
    return true;
}

void ResetTextureMatrices(Renderer& renderer) {
    renderer.BeginTextureMatrices();
    renderer.LoadIdentityTextureMatrix(-1);
    renderer.EndTextureMatrices();
}

void FillRectangle(Renderer& renderer, const Rectangle& rect, const ColorRGBA& color, bool textured,
                   bool rectangleTexture, bool invert, bool depthView, float depthExponent) {
    renderer.DrawRectangle(rect, color, invert, textured, rectangleTexture, true, 0.0f, false,
                           depthView, depthExponent, false, 1.0f);
}

std::unique_ptr<StringTree> TitledTree(const RuntimeType& type, const Object& object) {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(type, object.GetName().c_str()));
    // The qualified call skips virtual dispatch. A plain SaveStrings would reach the derived
    // override, which calls this function again without end.
    tree->AppendChild(object.Object::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR::StyleDrawing
