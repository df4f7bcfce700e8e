// The icons of palette items: rendered once per item, into a texture of the item's own or into
// the palette's temporary target and read back, and the pixel icon scaled to the slot.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "math/Box3.h"
#include "navigation/PaletteItem.h"
#include "renderer/Renderer.h"
#include "renderer/text/Font.h"
#include "scene/BoxBV.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scripting/Script.h"
#include "shading/LightingAtom.h"
#include "ui/Icon.h"

namespace QOR {

namespace {

constexpr ColorRGBA PREVIEW_CLEAR{0.5f, 0.5f, 0.5f, 0.0f};
constexpr ColorRGBA TEXT_COLOR{1.0f, 1.0f, 1.0f, 1.0f};

// A new RGBA image of the size, in the catalog; null when the size is unusable.
ObjectPointer<Image> MakeRgbaImage(const std::string& name, int32_t width, int32_t height) {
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
    if (!from || source.GetFormat() != Image::IT_RGBA8888 || sw < 1 || sh < 1) return nullptr;
    ObjectPointer<Image> scaled = MakeRgbaImage(name, width, height);
    if (!scaled) return nullptr;
    unsigned char* to = scaled->GetData();
    for (int32_t y = 0; y < height; ++y) {
        const int32_t y0 = int32_t(int64_t(y) * sh / height);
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
            for (int c = 0; c < 4; ++c) q[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
        }
    }
    return scaled;
}

// The ID as text, centred in a W x H target, in 2D mode.
void DrawIdText(Renderer& renderer, uint32_t id, int32_t width, int32_t height) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(id));
    Font* font = renderer.GetTextureFont();
    Vector3f extent(0, 0, 0);
    if (font) extent = font->GetTextExtent(text);
    renderer.Begin2D();
    renderer.DrawTextA(int(std::lround((width - extent[0]) * 0.5)),
                       int(std::lround((height + extent[1]) * 0.5)), TEXT_COLOR, text, font, false);
    renderer.End2D();
}

// The world bound's centre and half extents along the world axes.
void MeasureBound(const Spatial& subject, Vector3f& center, Vector3f& half) {
    const BoundingVolume* bound = subject.WorldBound.Get();
    center = bound ? bound->GetCenter() : Vector3f(0, 0, 0);
    const auto* box = dynamic_cast<const BoxBV*>(bound);
    if (!box) {
        const float r = bound ? bound->GetRadius() : 0.0f;
        half = Vector3f(r, r, r);
        return;
    }
    Vector3f corners[8];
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

bool PaletteItem::DrawSpatialPreview(Spatial& subject, Renderer& renderer, int32_t width,
                                     int32_t height, bool fill) {
    const bool isNode = subject.IsDerived(Node::TYPE);
    if (!isNode && !subject.IsDerived(Geometry::TYPE)) return false;
    // A node that brings its own lights, or a geometry with its own lighting, is shown in
    // them; others get the two sample lights. A bare geometry also gets a white material.
    bool sampleLights = true, defaultMaterial = false;
    if (isNode) {
        SceneTraversal traversal(&subject, SceneTraversal::TO_LIGHTNODES);
        traversal.Traverse();
        sampleLights = traversal.GetLightNodes().empty();
    } else {
        for (int i = 0; i < subject.GetShadingAtomQuantity() && sampleLights; ++i) {
            const ShadingAtom* atom = subject.GetShadingAtom(i);
            sampleLights = !(atom && atom->IsDerived(LightingAtom::TYPE));
        }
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
        subject.AttachGlobalState(material.Get());
    }
    const Transformation saved = subject.Local;
    subject.Local.SetTranslate(Vector3f(0, 0, 0));
    subject.UpdateGS(-DBL_MAX, true);
    subject.UpdateRS();
    Vector3f c, half;
    MeasureBound(subject, c, half);
    const float aspect = float(width) / float(height);
    const float x = std::max(half[0], 1e-6f), y = std::max(half[1], 1e-6f), z = half[2];
    const bool byWidth = FitsByWidth(x / y, fill);
    const double halfAngle = 22.5 * (byWidth ? aspect : 1.0) * 3.14159265358979 / 180.0;
    const float d = float((byWidth ? x : y) / std::tan(halfAngle));

    ObjectPointer<Camera> camera(new Camera(true));
    camera->SetFrame(c + Vector3f(0, 0, z + d), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                     Vector3f(1, 0, 0));
    const bool framed = camera->SetFrustum(45.0f, aspect, 0.5f * d, 1.5f * d + 2.0f * z);
    Camera* previous = renderer.GetCamera();
    if (framed) {
        // 2D drawing leaves depth tests and writes off; the preview starts from the defaults.
        GlobalState* defaults[GlobalState::QUANTITY];
        for (int kind = 0; kind < GlobalState::QUANTITY; ++kind)
            defaults[kind] = GlobalState::Default[kind].Get();
        renderer.SetGlobalStates(defaults);
        renderer.SetCamera(camera.Get(), true);
        Culler culler(0, 0, camera.Get());
        culler.ComputeVisibleSet(&subject);
        renderer.DrawVisibleSet(culler.MainSet, false);
        renderer.SetCamera(previous, true);
    }
    if (material) subject.DetachGlobalState(GlobalState::MATERIAL);
    if (light0) subject.DetachShadingAtom(light0.Get());
    if (light1) subject.DetachShadingAtom(light1.Get());
    subject.Local = saved;
    subject.UpdateGS(-DBL_MAX, true);
    subject.UpdateRS();
    return true;
}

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
        if (FitsByWidth(aspect, fill)) {
            icon->SetExplicitBounds(m_iconWidth, int32_t(std::lround(m_iconWidth / aspect)));
        } else {
            icon->SetExplicitBounds(int32_t(std::lround(m_iconHeight * aspect)), m_iconHeight);
        }
    }
}

void PaletteItem::MakePixelIcon() {
    m_pixelIcon = nullptr;
    Texture* texture = m_icon ? m_icon->GetTexture() : nullptr;
    Image* image = texture ? texture->GetImage() : nullptr;
    if (!image) return;
    int32_t width = m_iconWidth, height = m_iconHeight;
    const bool explicitBounds = m_icon->GetExplicitBounds(width, height);
    if (width < 1 || height < 1) return;
    const std::string name = "scaled_" + image->GetName();
    ImageCatalog* catalog = ImageCatalog::GetActive();
    ObjectPointer<Image> scaled(catalog ? catalog->Find(name, true) : nullptr);
    if (!scaled) scaled = ScaleRgba(*image, name, width, height);
    if (!scaled) return;
    ObjectPointer<Icon> icon(new Icon(name, false, false));
    if (explicitBounds) icon->SetExplicitBounds(width, height);
    m_pixelIcon = icon;
}

bool PaletteItem::MakeImageIcon(Image* image, Renderer*, bool fill, bool textureMode) {
    if (!image || !image->GetData()) return false;
    ObjectPointer<Icon> icon(new Icon(image->GetName(), false, false));
    if (!icon->GetTexture()) return false;
    SetIcon(icon.Get(), false, true, fill);
    if (!textureMode) MakePixelIcon();
    return true;
}

bool PaletteItem::BuildIcon(Renderer* renderer, bool fill, bool textureMode) {
    if (m_icon) return true;
    Object* object = m_object.Get();
    if (m_type == IT_OBJECT && object) {
        if (auto* image = DynamicCast<Image>(object))
            return MakeImageIcon(image, renderer, fill, textureMode);
        if (!object->IsDerived(Light::TYPE) && !object->IsDerived(Camera::TYPE) &&
            !object->IsDerived(Script::TYPE))
            return false;
    }
    if (!renderer) return false;
    const int32_t scale = !object && textureMode ? 1 : 3;
    const int32_t width = scale * m_iconWidth, height = scale * m_iconHeight;
    char name[64];
    std::snprintf(name, sizeof name, "PaletteItem_%p", static_cast<void*>(this));
    ObjectPointer<Image> image = MakeRgbaImage(name, width, height);
    if (!image) return false;
    ObjectPointer<Texture> texture;
    FrameBuffer* target = nullptr;
    if (textureMode) {
        TextureCatalog* catalog = TextureCatalog::GetActive();
        if (!catalog) return false;
        renderer->MakeCurrent(true);
        texture = catalog->Find(name);
        if (!texture) return false;
        texture->SetOffscreen(true);
        texture->SetFilterType(Texture::LINEAR_LINEAR);
        renderer->LoadTexture(texture.Get());
        target = FrameBuffer::Create(FrameBuffer::FORMAT_RGBA, 2, 0, 0, 0, renderer, texture.Get());
        if (!target) return false;
        target->Enable(false);
    }
    const ColorRGBA background = renderer->GetBackgroundColor();
    renderer->SetBackgroundColor(PREVIEW_CLEAR);
    renderer->ClearBackBuffer();
    renderer->ClearZBuffer();
    renderer->SetBackgroundColor(background);
    renderer->BeginScene();
    auto* spatial = m_type == IT_SPATIAL ? DynamicCast<Spatial>(object) : nullptr;
    if (!spatial || !DrawSpatialPreview(*spatial, *renderer, width, height, fill))
        DrawIdText(*renderer, object ? object->GetID() : GetID(), width, height);
    renderer->EndScene();
    if (textureMode) {
        target->ReadBack(true);
        target->Disable(false);
        FrameBuffer::Destroy(target);
        SetIcon(Icon::IconFromTexture(texture.Get()));
        return true;
    }
    renderer->ReadBackBufferToImage(image.Get());
    SetIcon(new Icon(name, false, false));
    MakePixelIcon();
    return true;
}

}  // namespace QOR
