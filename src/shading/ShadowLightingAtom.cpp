/*
 * Keeps what a light needs for its shadow map: the depth image, the texture atom that refers to it
 * by name, the camera and scene, and the sizes and flags that tell when the map is stale. The
 * constructors make the image and its texture atom at once; later size or mode changes go through
 * the setters, which clear UpdateDone and resize the existing image. PrepareForRenderer ties the
 * atom to a renderer and picks the filter and depth format. Loading takes two steps: Load builds a
 * fresh image, and Link then points the loaded texture atom at it.
 */
#include "shading/ShadowLightingAtom.h"

#include <cstdio>
#include <new>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "scene/Spatial.h"
#include "shading/RenderingCaps.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ShadowLightingAtom, "QOR.ShadowLightingAtom", LightingAtom)
QOR_IMPLEMENT_FACTORY(ShadowLightingAtom)
QOR_REGISTER_FACTORY(ShadowLightingAtom)

namespace {

// The version that added the cubic and dynamic flags to the record.
constexpr StreamVersion VERSION_CUBIC(4, 12);

}  // namespace

ShadowLightingAtom::ShadowLightingAtom() { CreateShadowTexture(); }

ShadowLightingAtom::ShadowLightingAtom(const std::string& name, Light* light)
    : LightingAtom(name, light) {
    CreateShadowTexture();
}

ShadowLightingAtom::~ShadowLightingAtom() = default;

Camera* ShadowLightingAtom::GetShadowCamera() const {
    // The camera is held as a plain Object, so this cast relies on each assignment storing a
    // Camera or null; Link and RelinkClone check the type for that reason.
    return static_cast<Camera*>(m_shadowCamera.Get());
}

void ShadowLightingAtom::SetShadowCamera(Camera* camera) { m_shadowCamera = camera; }

bool ShadowLightingAtom::HasShadow() const {
    const Light* light = GetLight();
    // An ambient light has no position or direction to cast a shadow from, and without a scene or
    // a camera there is nothing to draw into the map.
    return light && light->Type != Light::LT_AMBIENT && m_scene.Get() && GetShadowCamera();
}

// ---- The shadow image -----------------------------------------------------------------------

void ShadowLightingAtom::GetMapSize(int32_t& width, int32_t& height) const {
    // The cube faces share one image as a grid of three columns and two rows, so a side of 256
    // asks for 768 by 512 before the rounding.
    if (Cubic) {
        width = 3 * ActualCubeSide;
        height = 2 * ActualCubeSide;
    } else {
        width = ActualWidth;
        height = ActualHeight;
    }
    // Only the caller's variables are rounded here; the Actual sizes keep their values, so the
    // image can differ from them.
    Image::RoundSizeToPowerOfTwo(width, height, false);
}

std::string ShadowLightingAtom::CreateShadowImage(int32_t format) {
    int32_t width = 0;
    int32_t height = 0;
    GetMapSize(width, height);
    const uint64_t bytes = Image::ComputeRawSize(format, width, height, 1);
    // An empty name tells the caller that no image was made; m_shadowImage then still holds what
    // it held before.
    if (width < 1 || height < 1 || bytes == 0) return std::string();
    char name[32];
    // The ID keeps the images of different atoms apart: ID 57 gives SHDW_57. Five characters, at
    // most ten digits and the terminator fit well into the buffer.
    std::snprintf(name, sizeof name, "SHDW_%u", unsigned(GetID()));
    // A failed allocation gives null instead of an exception and ends as the empty name. The
    // trailing parentheses set the pixels to zero.
    auto* pixels = new (std::nothrow) unsigned char[bytes]();
    if (!pixels) return std::string();
    m_shadowImage = new Image(format, width, height, pixels, name, true);
    // A texture that is already set takes the new image directly. Otherwise the name is kept, so
    // that Link can hand it to a texture atom read from a stream.
    if (m_shadowTexture) {
        m_shadowTexture->SetImage(m_shadowImage);
    } else {
        m_pendingImageName = name;
    }
    return name;
}

void ShadowLightingAtom::CreateShadowTexture() {
    // Decal and transparent geometry never enters the map.
    m_target.GetCuller(true);
    // The image comes first because its name becomes both the name and the image name of the
    // texture atom.
    const std::string name = CreateShadowImage(Image::IT_DEPTH16);
    m_shadowTexAtom = new TextureAtom(name, name, -1);
    // Reads outside the map yield the border value 1.0, the far end of the usual depth range,
    // instead of repeating the texels at the edge.
    m_shadowTexAtom->SetWrap(Texture::CLAMP_BORDER, -1);
    m_shadowTexAtom->SetBorderColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
}

void ShadowLightingAtom::ResizeShadowImage() {
    // This stands before the early exits because the map has to be drawn again even when its pixel
    // size turns out to be the same.
    UpdateDone = false;
    // The render target has the old size.
    ReleaseRenderer();
    if (!m_shadowImage) return;
    int32_t width = 0;
    int32_t height = 0;
    GetMapSize(width, height);
    if (width < 1 || height < 1) return;
    // Different requested sizes can round to the same image size, and then the pixels and the
    // cached texture can stay.
    if (width == m_shadowImage->GetWidth() && height == m_shadowImage->GetHeight()) return;
    // The map is drawn again before it is read: the new pixels need no content.
    if (!m_shadowImage->SetData(nullptr, width, height)) return;
    // The catalog is told only after the pixels have changed size, because a texture made from the
    // old size no longer fits the image.
    if (TextureCatalog* catalog = TextureCatalog::GetActive())
        catalog->InvalidateImage(m_shadowImage, TextureCatalog::IM_RELEASE);
}

void ShadowLightingAtom::PrepareForRenderer(Renderer* renderer) {
    if (!renderer) return;
    // Adoption and the filter choice run on each call with a renderer, while the format choice
    // after the m_prepared test runs once for the atom.
    m_target.Adopt(this, renderer);
    if (PCFilter && m_shadowTexAtom) {
        // A capability that was never set reads -1, so it selects nearest filtering just as 0
        // does. With PCFilter off, HardwareFilter and the filter type stay as they were.
        HardwareFilter = renderer->GetCaps()->GetCapability(CT_TEXDEPTH) > 0;
        m_shadowTexAtom->ApplyFilterType(HardwareFilter ? Texture::LINEAR : Texture::NEAREST);
    }
    if (m_prepared) return;
    m_prepared = true;
    // This combination replaces the 16-bit depth format chosen at creation with 24 bits. Because
    // m_prepared is already set, a different renderer that comes later does not repeat the
    // decision.
    if (Renderer::GetCurrentAPI() == RA_OPENGL && renderer->GetVendor() == RV_NVIDIA &&
        m_shadowImage && m_shadowImage->GetFormat() != Image::IT_DEPTH24) {
        m_shadowImage->SetFormat(Image::IT_DEPTH24);
    }
}

void ShadowLightingAtom::ReleaseResources(Renderer* renderer) { m_target.Forget(renderer); }

void ShadowLightingAtom::SetShadowTexture(Texture* texture) {
    // The first texture stays; null and later textures are ignored. From then on CreateShadowImage
    // passes new images to it.
    if (m_shadowTexture || !texture) return;
    m_shadowTexture = texture;
}

// ---- Sizes and modes ------------------------------------------------------------------------

void ShadowLightingAtom::SetWidth(int32_t width) {
    // The comparison uses the requested Width, not the size of the image, so repeating a request
    // neither releases the render target nor marks the map stale.
    if (width <= 0 || width == Width) return;
    Width = ActualWidth = width;
    ResizeShadowImage();
}

void ShadowLightingAtom::SetHeight(int32_t height) {
    if (height <= 0 || height == Height) return;
    Height = ActualHeight = height;
    ResizeShadowImage();
}

void ShadowLightingAtom::SetBounds(int32_t width, int32_t height, bool force) {
    // Force skips the range test as well as the equality test, so a caller that forces must pass
    // positive sizes itself. SetCubic does this by falling back to DEFAULT_SIZE.
    if (!force && (width <= 0 || height <= 0 || (width == Width && height == Height))) return;
    Width = ActualWidth = width;
    Height = ActualHeight = height;
    ResizeShadowImage();
}

void ShadowLightingAtom::SetCubeSide(int32_t side, bool force) {
    if (!force && (side <= 0 || side == ActualCubeSide)) return;
    // A new side makes the content of all faces stale, so the mask is reset; SetWidth, SetHeight
    // and SetBounds leave it alone.
    UpdateMask = ALL_FACES;
    CubeSide = ActualCubeSide = side;
    ResizeShadowImage();
}

void ShadowLightingAtom::SetCubic(bool cubic) {
    Cubic = cubic;
    // Cubic has to be stored before this, since GetMapSize reads it during the resize. Both
    // branches force because the sides may be unchanged while the layout differs: with Width and
    // Height 512 and CubeSide 256, turning Cubic on moves the map from 512 by 512 to 768 by 512,
    // before rounding.
    if (cubic) {
        SetCubeSide(CubeSide > 0 ? CubeSide : DEFAULT_SIZE, true);
    } else {
        SetBounds(Width > 0 ? Width : DEFAULT_SIZE, Height > 0 ? Height : DEFAULT_SIZE, true);
    }
    UpdateDone = false;
}

void ShadowLightingAtom::SetDynamic(bool dynamic) {
    Dynamic = dynamic;
    UpdateDone = false;
}

void ShadowLightingAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The constructor gives the copy its own shadow image and texture atom, so the two atoms do
    // not draw into the same map.
    ObjectPointer<ShadowLightingAtom> copy = new ShadowLightingAtom(GetName(), GetLight());
    CloneData(copy, map);
    // Camera and scene are shared with the source at first; RelinkClone replaces them when they
    // were cloned as well.
    copy->m_shadowCamera = m_shadowCamera;
    copy->m_scene = m_scene;
    copy->UpdateMask = UpdateMask;
    copy->POScale = POScale;
    copy->POBias = POBias;
    copy->RemoveBackShadow = RemoveBackShadow;
    copy->PCFilter = PCFilter;
    copy->Reverse = Reverse;
    copy->Sorted = Sorted;
    copy->ZPass = ZPass;
    copy->Width = Width;
    copy->Height = Height;
    copy->CubeSide = CubeSide;
    copy->Dynamic = Dynamic;
    // This comes after the sizes are copied because it derives the actual sizes from them and
    // resizes the copy's image. For a cubic atom it also sets UpdateMask to ALL_FACES again,
    // whatever was copied above.
    copy->SetCubic(Cubic);
    clone = copy.Get();
}

Object* ShadowLightingAtom::GetObjectByName(const std::string& name) {
    if (Object* found = LightingAtom::GetObjectByName(name)) return found;
    // The base class is asked first, then the texture atom, the camera and the texture, and the
    // first hit wins. The scene is not searched.
    for (Object* part : {static_cast<Object*>(m_shadowTexAtom.Get()), m_shadowCamera.Get(),
                         static_cast<Object*>(m_shadowTexture.Get())}) {
        if (!part) continue;
        if (Object* found = part->GetObjectByName(name)) return found;
    }
    return nullptr;
}

void ShadowLightingAtom::GetAllObjectsByName(const std::string& name,
                                             std::vector<Object*>& objects) {
    LightingAtom::GetAllObjectsByName(name, objects);
    for (Object* part : {static_cast<Object*>(m_shadowTexAtom.Get()), m_shadowCamera.Get(),
                         static_cast<Object*>(m_shadowTexture.Get())}) {
        // Unlike the single lookup, this visits the remaining parts after a hit and lets each one
        // add its matches.
        if (part) part->GetAllObjectsByName(name, objects);
    }
}

Object* ShadowLightingAtom::GetObjectByID(uint32_t id) {
    if (Object* found = LightingAtom::GetObjectByID(id)) return found;
    for (Object* part : {static_cast<Object*>(m_shadowTexAtom.Get()), m_shadowCamera.Get(),
                         static_cast<Object*>(m_shadowTexture.Get())}) {
        if (!part) continue;
        if (Object* found = part->GetObjectByID(id)) return found;
    }
    return nullptr;
}

void ShadowLightingAtom::RelinkClone(CloneMap* map) {
    LightingAtom::RelinkClone(map);
    if (!map) return;
    // Find gives null for an object that was not cloned, and the clone then keeps pointing at the
    // original scene. The camera below follows the same rule.
    if (Object** scene = m_scene.Get() ? map->Find(m_scene.Get()) : nullptr) {
        if (auto* spatial = DynamicCast<Spatial>(*scene)) m_scene = spatial;
    }
    if (Object** camera = m_shadowCamera ? map->Find(m_shadowCamera.Get()) : nullptr) {
        if (DynamicCast<Camera>(*camera)) m_shadowCamera = *camera;
    }
}

// ---- Stream ---------------------------------------------------------------------------------

void ShadowLightingAtom::Load(Stream& stream, StreamLink* link) {
    LightingAtom::Load(stream, link);
    if (stream.HasFailed()) return;
    const bool cubicFlags = stream.GetVersion().IsAtLeast(VERSION_CUBIC);
    // The reads must follow the order of the writes in Save, because the record carries no field
    // names.
    if (!stream.ReadInt(UpdateMask) || !stream.ReadInt(POScale) || !stream.ReadInt(POBias) ||
        !stream.ReadBool(RemoveBackShadow) || !stream.ReadBool(PCFilter) ||
        !stream.ReadBool(Reverse) || !stream.ReadInt(Width) || !stream.ReadInt(Height) ||
        !stream.ReadInt(CubeSide))
        return;
    // The two flags sit between CubeSide and Sorted. An older record lacks them, so both keep the
    // values they had before loading.
    if (cubicFlags && (!stream.ReadBool(Cubic) || !stream.ReadBool(Dynamic))) return;
    if (!stream.ReadBool(Sorted) || !stream.ReadBool(ZPass)) return;
    for (const int32_t side : {Width, Height, CubeSide}) {
        // The sides come from the data and determine how much memory CreateShadowImage allocates,
        // so they are limited before anything is built from them.
        if (side < 1 || side > MAX_MAP_SIDE) {
            stream.Fail("a shadow map side is out of range");
            return;
        }
    }
    if (!stream.ReadLinks(3, link)) return;
    ActualWidth = Width;
    ActualHeight = Height;
    ActualCubeSide = CubeSide;
    Image::RoundSizeToPowerOfTwo(ActualWidth, ActualHeight, false);
    // The stored image name belongs to the atom that was saved; this one gets a new name, kept
    // until Link. A failure leaves it empty.
    m_pendingImageName = CreateShadowImage(Image::IT_DEPTH16);
}

void ShadowLightingAtom::Link(Stream& stream, StreamLink* link) {
    LightingAtom::Link(stream, link);
    // The links come back in the order Save wrote them: texture atom, camera, scene. An object of
    // the wrong type becomes null through the cast.
    m_shadowTexAtom = DynamicCast<TextureAtom>(stream.GetFromMap(stream.ReadLinkID(link)));
    m_shadowCamera = DynamicCast<Camera>(stream.GetFromMap(stream.ReadLinkID(link)));
    m_scene = DynamicCast<Spatial>(stream.GetFromMap(stream.ReadLinkID(link)));
    // The loaded texture atom replaces the one from the constructor and still carries the stored
    // name, so without this it would not refer to the image made in Load. An empty name means
    // there is no such image, and the atom is left as it is.
    if (m_shadowTexAtom && !m_pendingImageName.empty()) {
        m_shadowTexAtom->SetName(m_pendingImageName);
        m_shadowTexAtom->SetImageName(m_pendingImageName);
    }
}

bool ShadowLightingAtom::Register(Stream& stream) const {
    if (!LightingAtom::Register(stream)) return false;
    // The parts whose link IDs Save writes are registered here; m_shadowTexture is neither
    // registered nor written.
    if (m_shadowTexAtom) m_shadowTexAtom->Register(stream);
    if (m_shadowCamera) m_shadowCamera->Register(stream);
    if (const Spatial* scene = m_scene.Get()) scene->Register(stream);
    return true;
}

void ShadowLightingAtom::Save(Stream& stream) const {
    LightingAtom::Save(stream);
    stream.WriteValue(UpdateMask);
    stream.WriteValue(POScale);
    stream.WriteValue(POBias);
    stream.WriteBool(RemoveBackShadow);
    stream.WriteBool(PCFilter);
    stream.WriteBool(Reverse);
    stream.WriteValue(Width);
    stream.WriteValue(Height);
    stream.WriteValue(CubeSide);
    // Load applies the same version test at the same place; if the two differed, the fields after
    // it would be read from the wrong bytes.
    if (stream.GetVersion().IsAtLeast(VERSION_CUBIC)) {
        stream.WriteBool(Cubic);
        stream.WriteBool(Dynamic);
    }
    stream.WriteBool(Sorted);
    stream.WriteBool(ZPass);
    stream.WriteLinkID(m_shadowTexAtom);
    stream.WriteLinkID(m_shadowCamera);
    stream.WriteLinkID(m_scene.Get());
}

uint64_t ShadowLightingAtom::GetDiskUsed(const StreamVersion& version) const {
    // The sum has to match Save field by field, so a field added there must be added here too,
    // under the same version test.
    uint64_t size = LightingAtom::GetDiskUsed(version) +
                    Stream::SizeOf(UpdateMask, POScale, POBias, RemoveBackShadow, PCFilter, Reverse,
                                   Width, Height, CubeSide, Sorted, ZPass) +
                    3 * Stream::LINK_ID_SIZE;
    if (version.IsAtLeast(VERSION_CUBIC)) size += Stream::SizeOf(Cubic, Dynamic);
    return size;
}

std::unique_ptr<StringTree> ShadowLightingAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(LightingAtom::SaveStrings(nullptr));
    tree->Append(StringTree::FormatUnsigned("updateMask =", unsigned(UpdateMask)));
    tree->Append(StringTree::FormatBool("upToDate =", UpToDate));
    tree->Append(StringTree::FormatFloat("POScale =", POScale));
    tree->Append(StringTree::FormatFloat("POBias =", POBias));
    tree->Append(StringTree::FormatBool("removeBackShadow =", RemoveBackShadow));
    tree->Append(StringTree::FormatBool("PCFilter =", PCFilter));
    tree->Append(StringTree::FormatBool("reverse =", Reverse));
    tree->Append(StringTree::FormatInt("width =", Width));
    tree->Append(StringTree::FormatInt("height =", Height));
    tree->Append(StringTree::FormatInt("cubeSide =", CubeSide));
    tree->Append(StringTree::FormatBool("cubic =", Cubic));
    tree->Append(StringTree::FormatInt("actualWidth =", ActualWidth));
    tree->Append(StringTree::FormatInt("actualHeight =", ActualHeight));
    tree->Append(StringTree::FormatInt("actualCubeSide =", ActualCubeSide));
    tree->Append(StringTree::FormatBool("dynamic =", Dynamic));
    tree->Append(StringTree::FormatBool("sorted =", Sorted));
    tree->Append(StringTree::FormatBool("zPass =", ZPass));
    // The scene appears by name and ID only, which keeps its whole contents out of the report.
    if (const Spatial* scene = m_scene.Get()) {
        tree->Append(StringTree::FormatString("sceneName =", scene->GetName().c_str()));
        tree->Append(StringTree::FormatUnsigned("sceneID =", unsigned(scene->GetID())));
    }
    // Puts a part under a titled node of its own; a part that is null leaves no entry.
    const auto titled = [&](const char* title, const Object* part) {
        if (!part) return;
        auto child = std::make_unique<StringTree>();
        child->Append(StringTree::FormatTitle(title));
        child->AppendChild(part->SaveStrings(nullptr));
        tree->AppendChild(std::move(child));
    };
    titled("shadowTexAtom", m_shadowTexAtom);
    titled("shadowCamera", m_shadowCamera);
    return tree;
}

}  // namespace QOR
