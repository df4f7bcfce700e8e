// The icons of palette items: rendered once per item, into a texture of the item's own or into
// the palette's temporary target and read back, and the pixel icon scaled to the slot.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "animation/KeyframeController.h"
#include "graphics/Attributes.h"

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "math/Box3.h"
#include "navigation/PaletteItem.h"
#include "renderer/HelperFigures.h"
#include "renderer/Renderer.h"
#include "renderer/text/Font.h"
#include "scene/Bound.h"
#include "scene/BoxBV.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Culler.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scene/SkyBackground.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "scene/Triangles.h"
#include "scripting/Script.h"
#include "shading/LightingAtom.h"
#include "shading/ReflectionAtom.h"
#include "shading/RefractionAtom.h"
#include "shading/TextureAtom.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Icon.h"
#include "ui/Style.h"

namespace QOR {

namespace {

// The alpha of 0 leaves the parts of a preview that nothing is drawn over transparent.
constexpr ColorRGBA PREVIEW_CLEAR{0.5f, 0.5f, 0.5f, 0.0f};
constexpr ColorRGBA TEXT_COLOR{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float PI = 3.14159265358979f;

// A box of the half extents with positions and normals, and texture coordinates on unit 0
// when asked.
ObjectPointer<TriMesh> MakeBox(const Vector3f& half, bool textured) {
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    if (textured) attributes.SetTChannels(0, 2);
    StandardMesh mesh(attributes);
    ObjectPointer<TriMesh> box = mesh.Box(half[0], half[1], half[2], false);
    // A mesh that could not be made is passed on as null, and DrawBoxPreview tests for it.
    if (box) box->UpdateMS(false);
    return box;
}

// Lines of text from the top left in 2D mode, the first drawn line at index `first`.
void DrawTextLines(Renderer& renderer, const std::vector<std::string>& lines, size_t first,
                   int32_t x, int32_t top, int32_t lineHeight) {
    Font* font = renderer.GetTextureFont();
    for (size_t i = first; i < lines.size(); ++i) {
        const int32_t y = top + int32_t(i - first + 1) * lineHeight;
        renderer.DrawTextA(x, y, TEXT_COLOR, lines[i].c_str(), font, false);
    }
}

// Never less than 1, even without a font, because DrawScriptIcon divides by it. The sample text
// has both a tall letter and one that reaches below the baseline.
int32_t LineHeight(Renderer& renderer) {
    Font* font = renderer.GetTextureFont();
    const float height = font ? font->GetTextExtent("Ag")[1] : 0.0f;
    return std::max(1, int32_t(std::lround(height)));
}

// A scissor rectangle measured from the top of the preview target of the height, in the
// rows of the back end (Direct3D 9 counts them from the top, OpenGL from the bottom). The
// target may differ in size from the renderer's window.
void PushTargetScissor(Renderer& renderer, int32_t targetHeight, float x, float top, float width,
                       float height) {
    // In a target 96 high, a strip 36 high at top 60 starts at row 60 counted from the top, and at
    // 96 - 60 - 36 = 0 counted from the bottom. The caller has to pop the scissor again.
    const bool topDown = renderer.GetType() == RT_D3D9;
    const float rect[4] = {x, topDown ? top : float(targetHeight) - top - height, width, height};
    renderer.PushScissor(rect, false);
}

// A new RGBA image of the size, in the catalog; null when the size is unusable.
ObjectPointer<Image> MakeRgbaImage(const std::string& name, int32_t width, int32_t height) {
    // The size is checked before the allocation, and the buffer starts zeroed, that is,
    // transparent black. A failed allocation gives null instead of throwing. Once the Image has
    // been given the buffer, it is not freed here.
    if (width < 1 || height < 1 || Image::CountPixels(width, height, 1) < 0) return nullptr;
    auto* pixels = new (std::nothrow) unsigned char[size_t(width) * size_t(height) * 4]();
    if (!pixels) return nullptr;
    return ObjectPointer<Image>(new Image(Image::IT_RGBA8888, width, height, pixels, name, true,
                                          !Renderer::SupportsRectTextures()));
}

// Box-filters an 8-bit RGBA image into a new one of the target size.
ObjectPointer<Image> ScaleRgba(const Image& source, const std::string& name, int32_t width,
                               int32_t height) {
    const int32_t sw = source.GetWidth(), sh = source.GetHeight();
    const unsigned char* from = source.GetData();
    // The loops below step through four bytes per pixel, so any other format is refused, and
    // MakePixelIcon then leaves the item without a pixel icon.
    if (!from || source.GetFormat() != Image::IT_RGBA8888 || sw < 1 || sh < 1) return nullptr;
    ObjectPointer<Image> scaled = MakeRgbaImage(name, width, height);
    if (!scaled) return nullptr;
    unsigned char* to = scaled->GetData();
    for (int32_t y = 0; y < height; ++y) {
        // Each target row averages the source rows from y0 up to but not including y1. Scaling 96
        // rows to 32 gives row 1 the source rows 3 to 5. The product is taken in 64 bits so that
        // large sizes cannot overflow it.
        const int32_t y0 = int32_t(int64_t(y) * sh / height);
        // When enlarging, both divisions can give the same row; the maximum then keeps one. From 2
        // rows to 6, row 1 has y0 = 0 and a computed end of 0, raised to 1. So n below is never 0.
        const int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * sh / height));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = int32_t(int64_t(x) * sw / width);
            const int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * sw / width));
            uint32_t sum[4] = {};
            for (int32_t v = y0; v < y1; ++v) {
                for (int32_t u = x0; u < x1; ++u) {
                    const unsigned char* p = from + (size_t(v) * size_t(sw) + size_t(u)) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            unsigned char* q = to + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // Adding half of n rounds to the nearest value: a sum of 14 over 9 pixels gives (14 +
            // 4) / 9 = 2, where plain division gives 1.
            for (int c = 0; c < 4; ++c) q[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
        }
    }
    return scaled;
}

// The ID as text, centred in a W x H target, in 2D mode.
void DrawIdText(Renderer& renderer, uint32_t id, int32_t width, int32_t height) {
    // The ID is printed as a signed int; the longest result, "-2147483648", takes 12 bytes with
    // its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(id));
    Font* font = renderer.GetTextureFont();
    Vector3f extent(0, 0, 0);
    if (font) extent = font->GetTextExtent(text);
    renderer.Begin2D();
    // The y is the text's lower edge, so half the text height is added, not taken off. In a 96 by
    // 96 target, a text of 30 by 12 goes to x = 33 and y = 54.
    renderer.DrawTextA(int(std::lround((width - extent[0]) * 0.5)),
                       int(std::lround((height + extent[1]) * 0.5)), TEXT_COLOR, text, font, false);
    renderer.End2D();
}

// The bound's centre and half extents along the world axes.
void MeasureBound(const BoundingVolume* bound, Vector3f& center, Vector3f& half) {
    // Without a bound both results are zero; FramingCamera has minimum extents for that case. A
    // bound that is not a box counts as a cube of its radius.
    center = bound ? bound->GetCenter() : Vector3f(0, 0, 0);
    const auto* box = dynamic_cast<const BoxBV*>(bound);
    if (!box) {
        const float r = bound ? bound->GetRadius() : 0.0f;
        half = Vector3f(r, r, r);
        return;
    }
    Vector3f corners[8];
    // The box may be turned, so its extents along the world axes come from its corners: a box of
    // half extents 1, turned 45 degrees about Z, measures about 1.414 in X and Y. The centre needs
    // no correction, as the corners lie evenly around it.
    box->GetBox().ComputeVertices(corners);
    Vector3f low = corners[0], high = corners[0];
    for (const Vector3f& corner : corners) {
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], corner[i]);
            high[i] = std::max(high[i], corner[i]);
        }
    }
    for (int i = 0; i < 3; ++i) half[i] = 0.5f * (high[i] - low[i]);
}

// The light has no ambient part, so surfaces turned away from it get nothing from it.
// DrawSpatialPreview uses two with opposite directions, and so each side of a subject is lit by
// one of them.
ObjectPointer<LightingAtom> SampleLight(const char* name, const ColorRGB& specular,
                                        const Vector3f& direction) {
    ObjectPointer<Light> light(new Light(Light::LT_DIRECTIONAL));
    light->Ambient = ColorRGB(0, 0, 0);
    light->Diffuse = ColorRGB(0.65f, 0.65f, 0.65f);
    light->Specular = specular;
    light->SetDirection(direction);
    return ObjectPointer<LightingAtom>(new LightingAtom(name, light.Get()));
}

}  // namespace

namespace {

// Extents below this count as none: the subject is flat along that axis.
constexpr float FLAT_LIMIT = 1.0f / 8388608.0f;  // 2^-23
constexpr ColorRGBA LINE_WIRE{0.1f, 1.0f, 0.2f, 1.0f};
constexpr ColorRGBA BOUND_WIRE{1.0f, 0.0f, 0.0f, 1.0f};
constexpr ColorRGBA SYMBOL_OVERLAY{0.1f, 1.0f, 0.2f, 0.25f};
// The alpha here is the weight of the blend in TintedOverlay, not the opacity of the symbol.
constexpr ColorRGBA CAMERA_TINT{1.0f, 1.0f, 1.0f, 0.066f};

// The spatial's world bounding volume as a wire in the colour, through the current camera.
void DrawWire(Renderer& renderer, Spatial& spatial, const ColorRGBA& colour) {
    renderer.BeginSolidColorDrawing(true, colour.a < 1.0f, true, false, &colour, false, false,
                                    true);
    renderer.DrawBoundingVolume(&spatial);
    renderer.EndSolidColorDrawing();
}

// The figure of a light's symbol by the light's type: a directional light's disk and arrow,
// a spot light's cone, and the rayed ball of a point light for the others (which shine from
// a point as well).
HelperFigure LightFigure(int lightType) {
    switch (lightType) {
        case Light::LT_DIRECTIONAL:
            return HelperFigures::DirLight();
        case Light::LT_SPOT:
            return HelperFigures::UnitZCone();
        default:
            // Once subdivided: a slot-sized picture shows no finer facets of the ball.
            return HelperFigures::UnitLightSphere(1);
    }
}

// The camera symbol's colour: the overlay colour washed towards the tint by its alpha, at the
// overlay's alpha.
ColorRGBA TintedOverlay(const ColorRGBA& overlay, const ColorRGBA& tint) {
    // With the colours above, red becomes 0.1 + 0.9 * 0.066 = 0.159 and blue 0.2 + 0.8 * 0.066 =
    // 0.253, while green stays at 1 and alpha at 0.25.
    const float t = tint.a;
    return ColorRGBA(overlay.r + (tint.r - overlay.r) * t, overlay.g + (tint.g - overlay.g) * t,
                     overlay.b + (tint.b - overlay.b) * t, overlay.a);
}

// A light's or camera's symbol: the runs of its figure placed in the world, and its colour.
struct Symbol {
    // Held by value, because MakeSymbol overwrites the points with their world positions.
    HelperFigure runs;
    ColorRGBA colour;
};

// The symbol of a light or camera node in its own figure, placed and scaled as the node (a
// spot light's cone opening as wide as the light); false for other nodes and for nodes
// without their object.
bool MakeSymbol(Node& node, Symbol& symbol) {
    // Works on a copy of the world transformation, so the node itself stays as it is. The node
    // must have been updated before, or its symbol lands in an old place.
    Transformation placement = node.World;
    Vector3f scale = placement.GetScale();
    if (auto* lightNode = DynamicCast<LightNode>(&node)) {
        const Light* light = lightNode->GetLight();
        if (!light) return false;
        symbol.runs = LightFigure(light->Type);
        symbol.colour = SYMBOL_OVERLAY;
        if (light->Type == Light::LT_SPOT) {
            // The angle is in radians. At 45 degrees the cone keeps its unit width, at 30 degrees
            // it shrinks to about 0.577 of it; the length along Z does not change.
            const float t = std::tan(light->Angle);
            scale[0] *= t;
            scale[1] *= t;
        }
    } else if (auto* cameraNode = DynamicCast<CameraNode>(&node)) {
        if (cameraNode->GetCamera()) symbol.runs = HelperFigures::Camera();
        symbol.colour = TintedOverlay(SYMBOL_OVERLAY, CAMERA_TINT);
    }
    // Covers a camera node without a camera as well as nodes of other kinds, since neither has
    // been given any runs.
    if (symbol.runs.empty()) return false;
    placement.SetScale(scale);
    for (HelperRun& run : symbol.runs) {
        // The points are flat triples of floats; the bound of the loop leaves out an incomplete
        // last triple. Afterwards they are world positions, which MeasureSymbol and DrawSymbol use
        // without a further transformation.
        for (size_t i = 0; i + 2 < run.Points.size(); i += 3) {
            const Vector3f p = placement.ApplyForward(
                Vector3f(run.Points[i], run.Points[i + 1], run.Points[i + 2]));
            for (size_t k = 0; k < 3; ++k) run.Points[i + k] = p[int(k)];
        }
    }
    return true;
}

// The centre and half extents of the symbol's points along the world axes.
void MeasureSymbol(const Symbol& symbol, Vector3f& center, Vector3f& half) {
    // Starting from the opposite extremes lets the first point set both limits. The symbol must
    // have points, which is why DrawSymbolPreview calls this only after MakeSymbol has succeeded.
    Vector3f low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const HelperRun& run : symbol.runs) {
        for (size_t i = 0; i + 2 < run.Points.size(); i += 3) {
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], run.Points[i + size_t(k)]);
                high[k] = std::max(high[k], run.Points[i + size_t(k)]);
            }
        }
    }
    center = (low + high) * 0.5f;
    half = (high - low) * 0.5f;
}

// The symbol as wire through the renderer's camera: lines and line strips as they are,
// triangles by their outlines, see-through in the symbol's colour.
void DrawSymbol(Renderer& renderer, const Symbol& symbol) {
    const ColorRGBA& colour = symbol.colour;
    renderer.BeginSolidColorDrawing(true, true, true, false, &colour, false, false, true);
    std::vector<float> strip;
    for (const HelperRun& run : symbol.runs) {
        const int count = int(run.Points.size() / 3);
        const float* points = run.Points.data();
        // A strip of the points of its own (indexed strips draw only a range of the points).
        const auto draw = [&](std::initializer_list<int> indices) {
            // One buffer serves all the strips and is emptied for each. The indices 0, 1, 2, 0
            // copy four points, 12 floats, which closes a triangle's outline.
            strip.clear();
            for (int i : indices) strip.insert(strip.end(), points + 3 * i, points + 3 * i + 3);
            renderer.DrawLineStrip(int(indices.size()), strip.data(), nullptr, run.Width, colour);
        };
        switch (run.Type) {
            case HelperRun::LINES:
                // Two points make one line, and a single point left at the end is ignored.
                for (int i = 0; i + 1 < count; i += 2) draw({i, i + 1});
                break;
            case HelperRun::LINE_STRIP:
                renderer.DrawLineStrip(count, points, nullptr, run.Width, colour);
                break;
            case HelperRun::TRIANGLES:
                for (int i = 0; i + 2 < count; i += 3) draw({i, i + 1, i + 2, i});
                break;
            case HelperRun::TRIANGLE_STRIP:
                // Each point from the third on completes a triangle with the two before it, so 5
                // points give 3 outlines.
                for (int i = 0; i + 2 < count; ++i) draw({i, i + 1, i + 2, i});
                break;
            case HelperRun::TRIANGLE_FAN:
                // All triangles share point 0: 5 points give the outlines 0-1-2, 0-2-3 and 0-3-4.
                for (int i = 1; i + 1 < count; ++i) draw({0, i, i + 1, 0});
                break;
        }
    }
    renderer.EndSolidColorDrawing();
}

// The symbol of a light or camera node, when it has one.
void DrawNodeSymbol(Renderer& renderer, Node& node) {
    Symbol symbol;
    if (MakeSymbol(node, symbol)) DrawSymbol(renderer, symbol);
}

// The turn that shows a subject flat along the axis with its face towards the camera, which
// looks down -Z: of the two turns the one that brings the face's normal (the first world
// triangle's, else the axis itself) nearer to +Z.
Matrix3f FaceTurn(int axis, const Vector3f& normal) {
    // Euler angles as multiples of pi, two candidates for each flat axis. The two in a row differ
    // by half a turn about the same axis, so they give the normal's Z opposite signs.
    static constexpr float TURNS[3][2][3] = {{{0.0f, 1.1f, 0.0f}, {0.0f, 0.1f, 0.0f}},
                                             {{0.1f, 0.0f, 0.0f}, {1.1f, 0.0f, 0.0f}},
                                             {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
    Matrix3f turns[2];
    for (int i = 0; i < 2; ++i) {
        const float* t = TURNS[axis][i];
        turns[i].FromEulerAnglesXYZ(t[0] * PI, t[1] * PI, t[2] * PI);
    }
    // For a subject flat along Z with the normal (0, 0, -1), the first turn leaves Z at -1 and the
    // half turn about X brings it to +1, so the second is taken. On a tie the first one stays.
    return (turns[1] * normal)[2] > (turns[0] * normal)[2] ? turns[1] : turns[0];
}

// 2D drawing leaves depth tests and writes off; a preview starts from the default states.
void StartPreviewStates(Renderer& renderer) {
    GlobalState* defaults[GlobalState::QUANTITY];
    for (int kind = 0; kind < GlobalState::QUANTITY; ++kind)
        defaults[kind] = GlobalState::Default[kind].Get();
    renderer.SetGlobalStates(defaults);
}

// The normal of the subject's first world triangle, or zero when it has none.
Vector3f FirstTriangleNormal(Spatial& subject) {
    // Uses world positions, so the subject must be updated first. The normal is not of unit
    // length, and a triangle without area gives zero, as a missing one does; the caller tests for
    // that.
    auto* triangles = DynamicCast<Triangles>(&subject);
    Triangle3f triangle;
    if (!triangles || triangles->GetTriangleQuantity() < 1 ||
        !triangles->GetWorldTriangle(0, triangle))
        return Vector3f(0, 0, 0);
    return (triangle.V[1] - triangle.V[0]).Cross(triangle.V[2] - triangle.V[0]);
}

}  // namespace

// Works on the subject itself: attaches temporary lights and material, turns it and moves it to
// the origin, draws it, then undoes each of these. The only false return comes before any change.
// Without a framing camera nothing is drawn, but the clean-up still runs and the result is true.
bool PaletteItem::DrawSpatialPreview(Spatial& subject, Renderer& renderer, int32_t width,
                                     int32_t height, bool fill) {
    const bool isNode = subject.IsDerived(Node::TYPE);
    auto* sky = DynamicCast<SkyBackground>(&subject);
    if (!isNode && !sky && !subject.IsDerived(Geometry::TYPE)) return false;
    const bool isBound = subject.IsDerived(Bound::TYPE);
    // A node that brings its own lights, or a geometry with its own lighting, is shown in
    // them; others get the two sample lights. A bare geometry also gets a white material.
    bool sampleLights = true, defaultMaterial = false;
    std::vector<ObjectPointer<Spatial>> bounds, lightNodes, cameraNodes;
    if (isNode) {
        SceneTraversal traversal(&subject, SceneTraversal::TO_BOUNDS |
                                               SceneTraversal::TO_LIGHTNODES |
                                               SceneTraversal::TO_CAMERANODES);
        for (Bound* bound : traversal.GetBounds()) bounds.emplace_back(bound);
        for (LightNode* node : traversal.GetLightNodes()) lightNodes.emplace_back(node);
        for (CameraNode* node : traversal.GetCameraNodes()) cameraNodes.emplace_back(node);
        sampleLights = lightNodes.empty();
    } else if (!sky) {
        // The loop ends at the first lighting atom, as finding one clears sampleLights.
        for (int i = 0; i < subject.GetShadingAtomQuantity() && sampleLights; ++i) {
            const ShadingAtom* atom = subject.GetShadingAtom(i);
            sampleLights = !(atom && atom->IsDerived(LightingAtom::TYPE));
        }
        // Added only when the subject has no material, so the detaching at the end cannot remove
        // one of its own. A material state worn by the preview box is kept for the same reason.
        defaultMaterial = !subject.GetGlobalState(GlobalState::MATERIAL);
    }
    ObjectPointer<LightingAtom> light0, light1;
    if (sampleLights) {
        light0 = SampleLight("SampleLAtom0", ColorRGB(0.25f, 0.25f, 0.25f), Vector3f(-1, 1, 1));
        light1 = SampleLight("SampleLAtom1", ColorRGB(0.5f, 0.5f, 0.5f), Vector3f(1, -1, -1));
        subject.AttachShadingAtom(light0.Get());
        subject.AttachShadingAtom(light1.Get());
    }
    ObjectPointer<MaterialState> material;
    if (defaultMaterial) {
        material = new MaterialState;
        material->Ambient = material->Diffuse = material->Specular = ColorRGB(1, 1, 1);
        material->Shininess = 16.0f;
        material->Reflectance = 0.1f;
        material->Fresnel = 2.0f;
        // Applies to the box that shows this item's refraction atom: with an opaque material there
        // would be nothing to see through.
        if (m_type == IT_SHADINGATOM && m_object && m_object->IsDerived(RefractionAtom::TYPE)) {
            material->Alpha = 0.5f;
            material->Refraction = 1.1f;
        }
        subject.AttachGlobalState(material.Get());
    }
    const Transformation saved = subject.Local;
    Vector3f c, half;
    // Brings the world bound up to date before it is measured; the bound of the turned subject is
    // measured again further down.
    subject.UpdateGS(-DBL_MAX, true);
    MeasureBound(subject.WorldBound.Get(), c, half);
    // A flat subject is turned to show its face, a line-like one (two extents gone) turned
    // aside and shown as the wire of its bound.
    int flatAxis = -1, flatCount = 0;
    for (int i = 0; i < 3; ++i) {
        // The half extent is doubled to compare the full size. With several flat axes flatAxis is
        // the last of them, but it is used only when there is exactly one.
        if (2.0f * half[i] < FLAT_LIMIT) {
            flatAxis = i;
            ++flatCount;
        }
    }
    // A sky is shown in its own orientation, whatever its bound measures.
    if (sky) flatCount = 0;
    const bool lineLike = flatCount >= 2;
    if (flatCount > 0) {
        Matrix3f turn;
        if (lineLike) {
            turn.FromEulerAnglesXYZ(0.15f * PI, -0.875f * PI, 0.0f);
        } else {
            Vector3f normal = FirstTriangleNormal(subject);
            // Without a usable triangle the flat axis itself serves as the normal.
            if (normal.Length() <= 0.0f) normal[flatAxis] = 1.0f;
            turn = FaceTurn(flatAxis, normal);
        }
        // The turn is multiplied from the left, so it acts after the subject's own rotation. A
        // transformation that is not split into rotation and scale takes the turn on its full
        // matrix, which keeps its other parts.
        if (subject.Local.IsRSMatrix()) {
            subject.Local.SetRotate(turn * subject.Local.GetRotate());
        } else {
            subject.Local.SetMatrix(turn * subject.Local.GetMatrix());
        }
    }
    subject.Local.SetTranslate(Vector3f(0, 0, 0));
    subject.UpdateGS(-DBL_MAX, true);
    subject.UpdateRS();
    // The turn has changed the extents along the world axes, so the camera must be fitted to the
    // new ones.
    MeasureBound(subject.WorldBound.Get(), c, half);
    ObjectPointer<Camera> camera = FramingCamera(c, half, width, height, fill);
    Camera* previous = renderer.GetCamera();
    if (camera) {
        StartPreviewStates(renderer);
        renderer.SetCamera(camera.Get(), true);
        if (lineLike) {
            DrawWire(renderer, subject, LINE_WIRE);
        } else if (isBound) {
            DrawWire(renderer, subject, BOUND_WIRE);
        } else {
            // The visible set is computed for the framing camera. A sky is also handed to the
            // buckets directly, after the culling.
            Culler culler(0, 0, camera.Get(), true);
            culler.ComputeVisibleSet(&subject);
            if (sky) culler.Buckets->SetSkyBackground(sky, true);
            renderer.DrawBuckets(culler.Buckets.get(), false, true, false);
        }
        for (const auto& bound : bounds) DrawWire(renderer, *bound, BOUND_WIRE);
        // The list holds Spatial pointers but was filled from light nodes only, and the next one
        // from camera nodes only, so the casts to Node hold.
        for (const auto& node : lightNodes) DrawNodeSymbol(renderer, static_cast<Node&>(*node));
        for (const auto& node : cameraNodes) DrawNodeSymbol(renderer, static_cast<Node&>(*node));
        renderer.SetCamera(previous, true);
    }
    // From here on the changes are taken back. The final updates come after the old transformation
    // is restored, so that the world data do not keep the pose of the preview.
    if (material) subject.DetachGlobalState(GlobalState::MATERIAL);
    if (light0) subject.DetachShadingAtom(light0.Get());
    if (light1) subject.DetachShadingAtom(light1.Get());
    subject.Local = saved;
    subject.UpdateGS(-DBL_MAX, true);
    subject.UpdateRS();
    return true;
}

// The item's type and the object's class must agree; otherwise the result is false and BuildIcon
// writes the ID instead. A worn lighting atom lights the box itself, because DrawSpatialPreview
// then adds no sample lights.
bool PaletteItem::DrawBoxPreview(Object& worn, Renderer& renderer, int32_t width, int32_t height,
                                 bool fill) {
    auto* state = m_type == IT_GLOBALSTATE ? DynamicCast<GlobalState>(&worn) : nullptr;
    auto* atom = m_type == IT_SHADINGATOM ? DynamicCast<ShadingAtom>(&worn) : nullptr;
    if (!state && !atom) return false;
    auto* texture = atom ? DynamicCast<TextureAtom>(atom) : nullptr;
    const bool textured = texture || (atom && atom->IsDerived(ReflectionAtom::TYPE));
    ObjectPointer<TriMesh> box = MakeBox(Vector3f(1, 1, 1), textured);
    if (!box) return false;
    Matrix3f turn;
    // Turns of 27 degrees about X and 45 degrees about Y, so that more than one face of the box
    // can be seen.
    turn.FromEulerAnglesXYZ(0.15f * PI, 0.25f * PI, 0.0f);
    box->Local.SetRotate(turn);
    // A plain texture atom shows its image on the box's own coordinates.
    const bool plainTexture =
        texture && !atom->IsDerived(ReflectionAtom::TYPE) && !atom->IsDerived(RefractionAtom::TYPE);
    const int32_t unit = plainTexture ? texture->CoordUnit : 0;
    // The box has coordinates on unit 0 only, so an atom that reads another unit would find none.
    // This changes the worn atom itself, which is why its own unit is put back after drawing.
    if (plainTexture) texture->CoordUnit = 0;
    if (state) box->AttachGlobalState(state);
    if (atom) box->AttachShadingAtom(atom);
    const bool drawn = DrawSpatialPreview(*box, renderer, width, height, fill);
    // The worn object goes on living in the item, so it is taken off the temporary box before the
    // box is released.
    if (state) box->DetachGlobalState(state->GetStateType());
    if (atom) box->DetachShadingAtom(atom);
    if (plainTexture) texture->CoordUnit = unit;
    return drawn;
}

// Puts the light or camera into a temporary node, builds the symbol from that node and frames it
// with a second camera. False, with nothing drawn, when there is no symbol or no frustum;
// BuildIcon then writes the ID.
bool PaletteItem::DrawSymbolPreview(Object& subject, Renderer& renderer, int32_t width,
                                    int32_t height, bool fill) {
    auto* light = DynamicCast<Light>(&subject);
    auto* camera = DynamicCast<Camera>(&subject);
    ObjectPointer<Node> holder;
    // Position and axes are saved before the node is made, because the node is given the light or
    // camera itself and not a copy.
    Vector3f saved[4];
    if (light) {
        saved[0] = light->Position, saved[1] = light->DVector;
        saved[2] = light->UVector, saved[3] = light->RVector;
        holder = new LightNode(light);
    } else if (camera) {
        saved[0] = camera->GetLocation(), saved[1] = camera->GetDVector();
        saved[2] = camera->GetUVector(), saved[3] = camera->GetRVector();
        holder = new CameraNode(camera);
    } else {
        return false;
    }
    holder->UpdateGS(-DBL_MAX, true);
    Symbol symbol;
    ObjectPointer<Camera> framing;
    if (MakeSymbol(*holder, symbol)) {
        Vector3f c, half;
        MeasureSymbol(symbol, c, half);
        // Keeps a figure that is flat along some axis from being framed with an extent of zero.
        for (int i = 0; i < 3; ++i) half[i] = std::max(half[i], 1e-3f);
        framing = FramingCamera(c, half, width, height, fill);
    }
    if (framing) {
        StartPreviewStates(renderer);
        Camera* previous = renderer.GetCamera();
        renderer.SetCamera(framing.Get(), true);
        DrawSymbol(renderer, symbol);
        renderer.SetCamera(previous, true);
    }
    // The node is released before the frame is put back, so that it can no longer change what is
    // restored.
    holder = nullptr;
    if (light) {
        light->Position = saved[0], light->DVector = saved[1];
        light->UVector = saved[2], light->RVector = saved[3];
    } else {
        camera->SetFrame(saved[0], saved[1], saved[2], saved[3], false);
        camera->SetAxes(saved[1], saved[2], saved[3], false);
    }
    return framing != nullptr;
}

ObjectPointer<Camera> PaletteItem::FramingCamera(const Vector3f& c, const Vector3f& half,
                                                 int32_t width, int32_t height, bool fill) const {
    // The height must not be 0. BuildIcon sees to that by beginning the target first, which fails
    // for sizes below 1.
    const float aspect = float(width) / float(height);
    // The lower limits avoid a division by zero and a viewing distance of zero for a subject
    // without width or height.
    const float x = std::max(half[0], 1e-6f), y = std::max(half[1], 1e-6f), z = half[2];
    const bool byWidth = FitsByWidth(x / y, fill);
    const double halfAngle = 22.5 * (byWidth ? aspect : 1.0) * 3.14159265358979 / 180.0;
    // The distance from the camera to the front of the box. For half extents of 1 in a square
    // target and slot, d = 1 / tan(22.5 degrees) = 2.414, and the camera stands 3.414 from the
    // centre.
    const float d = float((byWidth ? x : y) / std::tan(halfAngle));
    ObjectPointer<Camera> camera(new Camera(true));
    // The first axis points from the subject to the camera, against the direction of view.
    camera->SetFrame(c + Vector3f(0, 0, z + d), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                     Vector3f(1, 0, 0));
    // In the same example the near plane is at 1.207 and the far plane at 5.621, around a box that
    // reaches from 2.414 to 4.414.
    if (!camera->SetFrustum(45.0f, aspect, 0.5f * d, 1.5f * d + 2.0f * z)) return nullptr;
    return camera;
}

void PaletteItem::DrawScriptIcon(const Script& script, Renderer& renderer, int32_t width,
                                 int32_t height) {
    std::vector<std::string> lines;
    // A file script shows the text of its file, found on the search path.
    std::string text = script.GetText();
    const char* path = script.IsFromFile() && text.empty()
                           ? System::GetPath(script.GetFile().c_str(), System::SM_READ)
                           : nullptr;
    char* buffer = nullptr;
    uint32_t length = 0;
    // LoadFile allocates the buffer and this method frees it. The text is copied by length, so it
    // needs no terminator.
    if (path && System::LoadFile(std::string(path), buffer, length)) {
        text.assign(buffer, length);
        delete[] buffer;
    }
    const int32_t lineHeight = LineHeight(renderer);
    // One line more than fits, so that a line cut by the lower edge is still drawn: height 96 and
    // line height 12 give 9 lines.
    const size_t most = size_t(height / lineHeight + 1);
    size_t start = 0;
    // The <= lets an empty text, or one that ends in a line break, give a last empty line. For
    // "a\nb" the start goes 0, 2, 4, and 4 is past the size of 3, which ends the loop.
    while (start <= text.size() && lines.size() < most) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Drops the carriage return of Windows line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    renderer.Begin2D();
    PushTargetScissor(renderer, height, 0, 0, width, height);
    DrawTextLines(renderer, lines, 0, 0, 0, lineHeight);
    // The text fades out towards the right and bottom edges, where it is cut: the fading
    // face reaches past the top and left edges only.
    Application* application = Application::Get();
    int32_t inset = 0;
    Style* fade = application ? application->GetBuiltinStyle("RndWinFadeStyle", inset) : nullptr;
    if (fade) {
        // Only alpha is written while the style is drawn, so it changes how transparent the
        // picture is and not the colours of the text. The full mask has to be restored for later
        // drawing.
        renderer.SetColorMask(false, false, false, true);
        // With a width of 96 and an inset of 8 the face starts at -8 and is 104 wide, so it ends
        // exactly at the right edge.
        fade->Draw(Rectangle(-inset, -inset, width + inset, height + inset),
                   Rectangle(0, 0, width, height), renderer, 0);
        renderer.SetColorMask(true, true, true, true);
    }
    renderer.PopScissor();
    renderer.End2D();
}

bool PaletteItem::DrawKeyframePath(KeyframeController& controller, Renderer& renderer,
                                   int32_t width, int32_t height, bool large) {
    const Box3f& box = controller.GetPathBound();
    float extent[3];
    int smallCount = 0, smallAxis = 2;
    for (int i = 0; i < 3; ++i) {
        extent[i] = box.Extent[i];
        // Written as a negated comparison so that a value that is not a number counts as small
        // too. The extents are raised to the limit because they divide and bound the view below.
        if (!(extent[i] > 1e-6f)) {
            extent[i] = 1e-6f;
            ++smallCount;
            smallAxis = i;
        }
    }
    // The path is a point or lies along one axis; the caller then shows the key counts even in a
    // small icon.
    if (smallCount >= 2) return false;
    // Looked at along the flat axis, if any, else along Z.
    Vector3f right(1, 0, 0), up(0, 1, 0), view(0, 0, 1);
    // Indices of the extents along the right, up and view directions; they must change together
    // with the vectors. For a path flat in X the view runs along X, and Z takes the place of the
    // right direction.
    int r = 0, u = 1, v = 2;
    if (smallCount == 1 && smallAxis == 0)
        right = Vector3f(0, 0, -1), view = Vector3f(1, 0, 0), r = 2, v = 0;
    if (smallCount == 1 && smallAxis == 1)
        up = Vector3f(0, 0, -1), view = Vector3f(0, 1, 0), u = 2, v = 1;
    const float aspect = float(width) / float(height);
    // In a square target this picks the larger of the two extents: 2 to the right and 1 up give a
    // side of 2. The last term adds a small margin so that the line does not lie on the edge; at a
    // width of 96 it is about 0.031.
    const float side = (aspect < extent[r] / extent[u] ? aspect * extent[r] : aspect * extent[u]) +
                       3.0f / float(width);
    ObjectPointer<Camera> camera(new Camera(false));
    camera->SetFrame(box.Center, view, up, right, false);
    const Vector3fArray* points = controller.GetTranslationData();
    const int count = points ? points->GetQuantity() : 0;
    // The camera sits in the centre of the box, so an orthographic view needs a negative near
    // distance to include the half of the path behind it. Without translation keys nothing is
    // drawn, but the result is still true.
    if (count > 0 && camera->SetFrustumExtents(-side, side, -side, side, -extent[v], extent[v])) {
        Camera* previous = renderer.GetCamera();
        renderer.SetCamera(camera.Get(), true);
        const ColorRGBA colour(1.0f, 1.0f, 1.0f, large ? 0.66f : 0.75f);
        renderer.BeginSolidColorDrawing(false, true, true, false, &colour, false, false, true);
        // Reads the array as packed triples of floats. Taking the address of the first element
        // needs the test for count above.
        renderer.DrawLineStrip(count, reinterpret_cast<const float*>(&(*points)[0]), nullptr, 1.0f,
                               colour);
        renderer.EndSolidColorDrawing();
        renderer.SetCamera(previous, true);
    }
    return true;
}

void PaletteItem::DrawKeyframeControllerIcon(KeyframeController& controller, Renderer& renderer,
                                             int32_t width, int32_t height) {
    // The width is that of the target, three times the slot: a slot 33 wide gives 99 and is small,
    // one 34 wide gives 102 and is large.
    const bool large = width > 99;
    const bool degenerate = !DrawKeyframePath(controller, renderer, width, height, large);
    if (!large && !degenerate) return;
    std::vector<std::string> lines{"Keyframe Controller", " "};
    if (controller.IsEditable()) {
        int counts[3] = {};
        controller.GetKeyQuantities(&counts[0], &counts[1], &counts[2]);
        const char* words[3] = {"Rotations", "Scales", "Translations"};
        for (int i = 0; i < 3; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%d %s", counts[i], words[i]);
            lines.emplace_back(line);
        }
    } else {
        lines.emplace_back("Non-editable");
    }
    const int32_t lineHeight = LineHeight(renderer);
    // A small icon leaves out the title and the blank line after it.
    const size_t first = large ? 0 : 2;
    // Counts all the lines, also in a small icon, so the key counts stand at the same place in
    // both. With 5 lines of 12 in a height of 96, top is 32 and the last line is drawn at 92,
    // which is 4 above the lower edge.
    const int32_t block = int32_t(lines.size()) * lineHeight;
    const int32_t top = height - block - 4;
    renderer.Begin2D();
    if (large) {
        Font* font = renderer.GetTextureFont();
        float widest = 0.0f;
        for (const std::string& line : lines)
            if (font) widest = std::max(widest, font->GetTextExtent(line.c_str())[0]);
        const ColorRGBA background = renderer.GetBackgroundColor();
        renderer.SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));
        // The clear is limited to the scissor rectangle and thereby paints the panel. Its 8 extra
        // units leave 4 on either side of the widest line, as the text starts at x = 4. The
        // renderer's own background colour is put back afterwards.
        PushTargetScissor(renderer, height, 0, float(height - block - 4), widest + 8.0f,
                          float(block + 4));
        renderer.ClearBackBuffer();
        renderer.PopScissor();
        renderer.SetBackgroundColor(background);
    }
    DrawTextLines(renderer, lines, first, 4, top + int32_t(first) * lineHeight, lineHeight);
    renderer.End2D();
}

// Without fill the picture is to fit inside the slot, so one that is wider in proportion is fitted
// by its width; fill reverses the choice so that the slot is covered. In a 64 by 32 slot (2.0) an
// aspect of 3 goes by width and 1.5 by height. A height that is not positive counts as a square
// slot.
bool PaletteItem::FitsByWidth(float aspect, bool fill) const {
    const float slot = m_iconHeight > 0 ? float(m_iconWidth) / float(m_iconHeight) : 1.0f;
    bool byWidth = aspect >= slot;
    if (slot > 1.0f && aspect <= 1.0f) byWidth = false;
    if (slot <= 1.0f && aspect > 1.0f) byWidth = true;
    return fill ? !byWidth : byWidth;
}

void PaletteItem::SetIcon(Icon* icon, bool useOwnSize, bool fit, bool fill) {
    m_icon = icon;
    if (!icon) return;
    int32_t width = 0, height = 0;
    icon->GetBounds(width, height);
    if (useOwnSize) {
        icon->SetExplicitBounds(width, height);
    } else if (fit && width > 0 && height > 0) {
        const float aspect = float(width) / float(height);
        // A 200 by 100 image in a 32 by 32 slot has the aspect 2 and becomes 32 by 16; with fill
        // it goes by height and becomes 64 by 32.
        if (FitsByWidth(aspect, fill)) {
            icon->SetExplicitBounds(m_iconWidth, int32_t(std::lround(m_iconWidth / aspect)));
        } else {
            icon->SetExplicitBounds(int32_t(std::lround(m_iconHeight * aspect)), m_iconHeight);
        }
    }
}

void PaletteItem::MakePixelIcon() {
    // Cleared first, so that each early return below leaves no outdated pixel icon behind.
    m_pixelIcon = nullptr;
    Texture* texture = m_icon ? m_icon->GetTexture() : nullptr;
    Image* image = texture ? texture->GetImage() : nullptr;
    if (!image) return;
    int32_t width = m_iconWidth, height = m_iconHeight;
    // Width and height start as the slot size, which stands when the icon has no explicit bounds.
    const bool explicitBounds = m_icon->GetExplicitBounds(width, height);
    if (width < 1 || height < 1) return;
    const std::string name = "scaled_" + image->GetName();
    ImageCatalog* catalog = ImageCatalog::GetActive();
    // An image already in the catalog under the scaled name is used again without scaling.
    ObjectPointer<Image> scaled(catalog ? catalog->Find(name, true) : nullptr);
    if (!scaled) scaled = ScaleRgba(*image, name, width, height);
    if (!scaled) return;
    // The icon is made from the name alone, while the local reference keeps the scaled image
    // alive.
    ObjectPointer<Icon> icon(new Icon(name, false, false));
    if (explicitBounds) icon->SetExplicitBounds(width, height);
    m_pixelIcon = icon;
}

// Where an icon is rendered: the preview image and, in texture mode, its texture with a
// frame buffer on it; in read-back mode the renderer's current target.
struct PaletteItem::IconTarget {
    std::string name;
    ObjectPointer<Image> image;
    ObjectPointer<Texture> texture;
    // A plain pointer that this struct does not free; EndIconTarget destroys the frame buffer. So
    // each successful BeginIconTarget must be followed by EndIconTarget.
    FrameBuffer* frameBuffer = nullptr;
};

bool PaletteItem::BeginIconTarget(Renderer& renderer, IconTarget& target, int32_t width,
                                  int32_t height, bool textureMode, int32_t depth) {
    char name[64];
    // The item's address makes the name different for each living item, so that two items do not
    // share a preview image.
    std::snprintf(name, sizeof name, "PaletteItem_%p", static_cast<void*>(this));
    target.name = name;
    // Made before the texture, because the texture is then looked up in its catalog under the same
    // name.
    target.image = MakeRgbaImage(name, width, height);
    if (!target.image) return false;
    if (textureMode) {
        TextureCatalog* catalog = TextureCatalog::GetActive();
        if (!catalog) return false;
        renderer.MakeCurrent(true);
        target.texture = catalog->Find(name);
        if (!target.texture) return false;
        target.texture->SetOffscreen(true);
        target.texture->SetFilterType(Texture::LINEAR_LINEAR);
        // The texture is loaded before the frame buffer is created on it. Once the frame buffer is
        // enabled, the clearing and drawing below go into the texture.
        renderer.LoadTexture(target.texture.Get());
        target.frameBuffer = FrameBuffer::Create(FrameBuffer::FORMAT_RGBA, depth, 0, 0, 0,
                                                 &renderer, target.texture.Get());
        if (!target.frameBuffer) return false;
        target.frameBuffer->Enable(false);
    }
    const ColorRGBA background = renderer.GetBackgroundColor();
    renderer.SetBackgroundColor(PREVIEW_CLEAR);
    renderer.ClearBackBuffer();
    // A texture target made with depth 0, as for cube images, has no depth buffer to clear. In
    // read-back mode the current target is used, and its depth buffer is cleared in any case.
    if (depth > 0 || !textureMode) renderer.ClearZBuffer();
    renderer.SetBackgroundColor(background);
    // The scene begins only when everything else has succeeded, so after a false return there is
    // no scene to end.
    renderer.BeginScene();
    return true;
}

void PaletteItem::EndIconTarget(Renderer& renderer, IconTarget& target, bool textureMode) {
    renderer.EndScene();
    if (textureMode) {
        // The pixels are read back while the frame buffer is still enabled; after that it is
        // disabled and destroyed. This mode makes no pixel icon.
        target.frameBuffer->ReadBack(true);
        target.frameBuffer->Disable(false);
        FrameBuffer::Destroy(target.frameBuffer);
        target.frameBuffer = nullptr;
        SetIcon(Icon::IconFromTexture(target.texture.Get()));
        return;
    }
    // The image has to hold the picture before the icon is made from its name and before
    // MakePixelIcon scales it, for example from 96 by 96 down to 32 by 32.
    renderer.ReadBackBufferToImage(target.image.Get());
    SetIcon(new Icon(target.name, false, false));
    MakePixelIcon();
}

// A flat image needs no rendering: its icon uses the image itself through its name, and only the
// bounds are fitted. The renderer matters for cube images alone.
bool PaletteItem::MakeImageIcon(Image* image, Renderer* renderer, bool fill, bool textureMode) {
    if (!image || !image->GetData()) return false;
    if (Image::IsCubeFormat(image->GetFormat())) return DrawCubeIcon(*image, renderer, textureMode);
    ObjectPointer<Icon> icon(new Icon(image->GetName(), false, false));
    // Tested before SetIcon, so a failure leaves the item without an icon instead of with an empty
    // one.
    if (!icon->GetTexture()) return false;
    SetIcon(icon.Get(), false, true, fill);
    if (!textureMode) MakePixelIcon();
    return true;
}

bool PaletteItem::DrawCubeIcon(Image& image, Renderer* renderer, bool textureMode) {
    if (!renderer) return false;
    ObjectPointer<SkyBackground> sky = SkyBackground::LoadSkyBackground(image.GetName());
    if (!sky) return false;
    const int32_t width = 3 * m_iconWidth, height = 3 * m_iconHeight;
    IconTarget target;
    if (!BeginIconTarget(*renderer, target, width, height, textureMode, 0)) return false;
    sky->Local = Transformation();
    sky->UpdateGS(-DBL_MAX, true);
    // Seen from inside, from the origin, through a wide view: the longer side spans 3 either
    // way on the unit distance.
    const float aspect = float(width) / float(height);
    // A square target gives 3 both ways, a view of about 143 degrees. A target of 192 by 96 gives
    // u = 6 and v = 3, one of 96 by 192 gives u = 3 and v = 6, so the picture is not distorted.
    const float u = aspect > 1.0f ? 3.0f * aspect : 3.0f;
    const float v = aspect > 1.0f ? 3.0f : 3.0f / aspect;
    ObjectPointer<Camera> camera(new Camera(true));
    camera->SetFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    Camera* previous = renderer->GetCamera();
    if (camera->SetFrustumExtents(-u, u, -v, v, 1.0f, 2.0f)) {
        renderer->SetCamera(camera.Get(), true);
        BucketManager buckets;
        buckets.ViewCamera = camera.Get();
        buckets.Update(BucketManager::BUCKET_ALL);
        buckets.Clear();
        // There is no culling here, so the sky is put into the buckets by hand, and after Clear.
        buckets.SetSkyBackground(sky.Get(), true);
        renderer->DrawBuckets(&buckets, false, true, false);
        renderer->SetCamera(previous, true);
    }
    // Also reached when the frustum is refused, since the scene has begun and must be ended; the
    // icon then shows just the cleared background.
    EndIconTarget(*renderer, target, textureMode);
    return true;
}

// Settles the cases that need no target first, then begins one, lets the item's type choose a
// preview and falls back to the ID as text. The finished icon is stored in m_icon, so the next
// call returns at once.
bool PaletteItem::BuildIcon(Renderer* renderer, bool fill, bool textureMode) {
    if (m_icon) return true;
    Object* object = m_object.Get();
    if (m_type == IT_OBJECT && object) {
        if (auto* image = DynamicCast<Image>(object))
            return MakeImageIcon(image, renderer, fill, textureMode);
        // ClassifyObject gives IT_OBJECT to images, lights, cameras and scripts only; any other
        // object under this type has no picture here.
        if (!object->IsDerived(Light::TYPE) && !object->IsDerived(Camera::TYPE) &&
            !object->IsDerived(Script::TYPE))
            return false;
    }
    if (!renderer) return false;
    // Pictures are drawn at three times the slot, 96 by 96 for one of 32 by 32, and scaled down
    // later. An item without an object in texture mode shows only text and is drawn at the size of
    // the slot.
    const int32_t scale = !object && textureMode ? 1 : 3;
    const int32_t width = scale * m_iconWidth, height = scale * m_iconHeight;
    IconTarget target;
    if (!BeginIconTarget(*renderer, target, width, height, textureMode, 2)) return false;
    bool drawn = true;
    auto* keyframes = m_type == IT_CONTROLLER ? DynamicCast<KeyframeController>(object) : nullptr;
    auto* spatial = m_type == IT_SPATIAL ? DynamicCast<Spatial>(object) : nullptr;
    auto* script = m_type == IT_OBJECT ? DynamicCast<Script>(object) : nullptr;
    // An empty item and a controller without keyframes have nothing to draw and go straight to the
    // ID.
    if (!object || (m_type == IT_CONTROLLER && !keyframes)) {
        drawn = false;
    } else if (keyframes) {
        DrawKeyframeControllerIcon(*keyframes, *renderer, width, height);
    } else if (script) {
        DrawScriptIcon(*script, *renderer, width, height);
    } else if (m_type == IT_OBJECT) {
        drawn = DrawSymbolPreview(*object, *renderer, width, height, fill);
    } else if (m_type == IT_GLOBALSTATE || m_type == IT_SHADINGATOM) {
        drawn = DrawBoxPreview(*object, *renderer, width, height, fill);
    } else {
        drawn = spatial && DrawSpatialPreview(*spatial, *renderer, width, height, fill);
    }
    // The previews return false before drawing anything, so the ID goes onto a clean background.
    if (!drawn) DrawIdText(*renderer, object ? object->GetID() : GetID(), width, height);
    EndIconTarget(*renderer, target, textureMode);
    return true;
}

}  // namespace QOR
