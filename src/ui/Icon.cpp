/*
 * Draws a small picture in one of two forms, fixed at construction: a private style whose face
 * holds one bitmap, or a texture reference. Draw and GetBounds test m_style first and fall back to
 * the texture. For a texture, Draw cuts the rectangle to its visible part and loads a texture
 * transform that maps just that part of the picture. Streaming stores the texture as a link ID,
 * which Load reads and Link later turns into a pointer.
 */
#include "ui/Icon.h"

#include <cstdio>

#include "graphics/Image.h"
#include "graphics/ImageImportPowerOfTwo.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "renderer/TextureTransform.h"
#include "system/System.h"
#include "ui/StyleDrawing.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Icon, "QOR.Icon", Object)
QOR_IMPLEMENT_FACTORY(Icon)
QOR_REGISTER_FACTORY(Icon)

Icon::Icon() = default;

Icon::Icon(const std::string& name, bool useStyle, bool clip) : m_clip(clip) {
    char objectName[64];
    // The address keeps the names of living icons distinct; the face and the style share it.
    std::snprintf(objectName, sizeof objectName, "Icon%p", static_cast<void*>(this));
    SetName(objectName);
    if (useStyle) {
        ObjectPointer<StyleFace> face = new StyleFace(objectName);
        // GetPictureElement picks the cell by the same clip test, so the two must change together.
        face->SetBitmapElement(clip ? StyleFace::FC_NW : StyleFace::FC_CENTER, name);
        m_style = new Style(objectName);
        m_style->SetFace(face.Get(), Style::VS_DEFAULT);
        return;
    }
    // An image loaded for the icon keeps its size where rectangle textures can show it.
    const bool keepSize = Renderer::SupportsRectTextures();
    // The import flag is global, so it is off only around the lookup and other images are not
    // affected.
    if (keepSize) ImageImportPowerOfTwo = false;
    TextureCatalog* catalog = TextureCatalog::GetActive();
    m_texture = catalog ? catalog->Find(name) : Texture::Create(name.c_str());
    if (keepSize) ImageImportPowerOfTwo = true;
}

Icon::~Icon() = default;

Icon* Icon::IconFromTexture(Texture* texture) {
    auto* icon = new Icon;
    icon->m_texture = texture;
    return icon;
}

// The icon itself is asked first, then its texture; the style is not searched.
Object* Icon::GetObjectByName(const std::string& name) {
    if (Object* found = Object::GetObjectByName(name)) return found;
    return m_texture ? m_texture->GetObjectByName(name) : nullptr;
}

void Icon::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Object::GetAllObjectsByName(name, objects);
    if (m_texture) m_texture->GetAllObjectsByName(name, objects);
}

Object* Icon::GetObjectByID(uint32_t id) {
    if (Object* found = Object::GetObjectByID(id)) return found;
    return m_texture ? m_texture->GetObjectByID(id) : nullptr;
}

void Icon::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    // The fields must be read in the order in which Save writes them. The texture's ID only goes
    // into the link here, since the texture object may not be loaded yet.
    if (!stream.ReadBool(m_clip) || !stream.ReadInt(m_explicitWidth) ||
        !stream.ReadInt(m_explicitHeight) || !stream.ReadLink(link)) {
        stream.Fail("Icon record runs short");
    }
}

void Icon::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    const uint32_t id = stream.ReadLinkID(link);
    if (id == 0) return;
    // An ID that leads to no object or to another type is logged and leaves the icon without a
    // texture; loading continues.
    auto* texture = DynamicCast<Texture>(stream.GetFromMap(id));
    if (!texture) {
        System::LogFunction("Stream::Load: %s names no texture under link %u\n",
                            GetQualifiedName(QN_LOG).c_str(), id);
    }
    m_texture = texture;
}

bool Icon::Register(Stream& stream) const {
    // When the base answers false, the texture is not registered through this icon either.
    if (!Object::Register(stream)) return false;
    if (m_texture) m_texture->Register(stream);
    return true;
}

void Icon::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteBool(m_clip);
    stream.WriteValue(m_explicitWidth);
    stream.WriteValue(m_explicitHeight);
    stream.WriteLinkID(m_texture.Get());
}

uint64_t Icon::GetDiskUsed(const StreamVersion& version) const {
    // 1 byte for clip, 4 for each explicit size and 4 for the link ID make 13.
    return Object::GetDiskUsed(version) + 13;
}

std::unique_ptr<StringTree> Icon::SaveStrings(const char*) const {
    auto tree = StyleDrawing::TitledTree(TYPE, *this);
    tree->Append(StringTree::FormatBool("clip =", m_clip));
    tree->Append(StringTree::FormatInt("explicitWidth =", m_explicitWidth));
    tree->Append(StringTree::FormatInt("explicitHeight =", m_explicitHeight));
    if (m_texture) tree->AppendChild(m_texture->SaveStrings());
    return tree;
}

FaceElement* Icon::GetPictureElement() const {
    StyleFace* face = m_style ? m_style->GetFace(Style::VS_DEFAULT) : nullptr;
    return face ? face->GetElement(m_clip ? StyleFace::FC_NW : StyleFace::FC_CENTER) : nullptr;
}

void Icon::Draw(const Rectangle& dest, const Rectangle& clip, Renderer& renderer,
                bool resetTextureMatrix, const ColorRGBA& color) {
    if (m_style) {
        FaceElement* element = GetPictureElement();
        const ColorRGBA tint = element ? element->GetTint() : ColorRGBA();
        // The element's tint is borrowed for this one draw and put back afterwards, so color does
        // not stick to the element.
        if (element) element->SetTint(color);
        m_style->Draw(dest, clip, renderer, Style::VS_DEFAULT);
        if (element) element->SetTint(tint);
        return;
    }
    Texture* texture = m_texture.Get();
    Image* image = texture ? texture->GetImage() : nullptr;
    if (!image || dest.width <= 0 || dest.height <= 0) return;  // no picture
    Rectangle drawn = dest;
    if (!drawn.Intersect(clip)) return;
    const float iw = float(image->GetWidth()), ih = float(image->GetHeight());
    if (iw <= 0.0f || ih <= 0.0f) return;
    renderer.EnableTexture(texture);
    const bool rectangleTexture = texture->GetTextureType() == Texture::TEXTURE_RECT;
    // Rectangle textures are addressed in pixels, others from 0 to 1. top keeps the upper edge of
    // the image even when t is scaled below.
    const float top = rectangleTexture ? ih : 1.0f;
    float s = rectangleTexture ? iw : 1.0f, t = top;
    if (m_clip) {
        if (!drawn.Intersect(Rectangle(dest.x, dest.y, int32_t(iw), int32_t(ih)))) return;
        // Scales the range so that one image pixel covers one screen pixel. For an image 32 wide
        // in a dest 100 wide, s becomes 3.125; drawn is cut to 32, so su is 3.125 * 32 / 100 = 1,
        // the whole image once.
        s = s * float(dest.width) / iw;
        t = t * float(dest.height) / ih;
    }
    // The offset skips what was cut off at the left. Unclipped, with dest.x 10, width 40 and drawn
    // starting at 20, uo is 10 / 40 = 0.25 and su 30 / 40 = 0.75.
    const float uo = drawn.x > dest.x ? float(drawn.x - dest.x) * s / float(dest.width) : 0.0f;
    const float vo = drawn.y > dest.y ? float(drawn.y - dest.y) * t / float(dest.height) : 0.0f;
    const float su = s * float(drawn.width) / float(dest.width);
    const float sv = t * float(drawn.height) / float(dest.height);
    // The image's rows run bottom-up: the vertical axis is flipped.
    LoadTextureTransform(renderer, uo, top - vo, su, -sv);
    StyleDrawing::FillRectangle(renderer, drawn, color, true, rectangleTexture);
    // Without the reset, the transform stays loaded for whatever is drawn next.
    if (resetTextureMatrix) StyleDrawing::ResetTextureMatrices(renderer);
}

void Icon::GetBounds(int32_t& width, int32_t& height) const {
    // Zeroed first, so a missing element or image measures 0 by 0.
    width = height = 0;
    if (m_style) {
        if (const FaceElement* element = GetPictureElement()) {
            width = element->GetPixelWidth();
            height = element->GetPixelHeight();
        }
    } else if (const Image* image = m_texture ? m_texture->GetImage() : nullptr) {
        width = image->GetWidth();
        height = image->GetHeight();
    }
}

bool Icon::GetExplicitBounds(int32_t& width, int32_t& height) const {
    // Zero counts as set. On false the caller's variables are left untouched.
    if (m_explicitWidth < 0 || m_explicitHeight < 0) return false;
    width = m_explicitWidth;
    height = m_explicitHeight;
    return true;
}

void Icon::DrawImage(const Rectangle& rect, Renderer& renderer) const {
    // An icon in the style form has no texture and draws nothing here.
    if (Image* image = m_texture ? m_texture->GetImage() : nullptr) renderer.DrawImage(rect, image);
}

}  // namespace QOR
