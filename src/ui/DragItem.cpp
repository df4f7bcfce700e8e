/*
 * Carries the state of one drag and can build a drag image that the source draws itself.
 * CreateImage allocates the pixels, finds the catalog texture for them and leaves a frame buffer
 * enabled for drawing; ReleaseImage must follow the drawing so that the pixels reach the image.
 * Texture and object are held as counted references, while the frame buffer is owned directly.
 */
#include "ui/DragItem.h"

#include <cstdio>
#include <new>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "object/Object.h"
#include "renderer/Renderer.h"

namespace QOR {

DragItem::DragItem(int32_t kind, int32_t hotSpotX, int32_t hotSpotY)
    : m_kind(kind), m_hotSpotX(hotSpotX), m_hotSpotY(hotSpotY) {}

DragItem::~DragItem() {
    // The frame buffer is still held here when no ReleaseImage followed CreateImage.
    if (m_imageTarget) FrameBuffer::Destroy(m_imageTarget);
}

void DragItem::SetObject(Object* object) { m_object = object; }

void DragItem::SetTexture(Texture* texture) {
    m_imageTexture = texture;
    Image* image = texture ? texture->GetImage() : nullptr;
    m_imageWidth = image ? image->GetWidth() : 0;
    m_imageHeight = image ? image->GetHeight() : 0;
}

void DragItem::SetImageFrom(Image* image) {
    TextureCatalog* catalog = TextureCatalog::GetActive();
    if (!image || !image->IsCatalogImage() || !catalog) {
        SetTexture(nullptr);
        return;
    }
    m_imageTexture = catalog->Find(image->GetName());
    m_imageWidth = image->GetWidth();
    m_imageHeight = image->GetHeight();
}

bool DragItem::CreateImage(int32_t width, int32_t height, Renderer* renderer, bool withDepth) {
    // The texture outlives ReleaseImage, so a second CreateImage fails until SetTexture(nullptr)
    // clears it.
    if (m_imageTexture || width < 1 || height < 1 || !renderer) return false;
    if (Image::CountPixels(width, height, 1) < 0) return false;
    TextureCatalog* catalog = TextureCatalog::GetActive();
    if (!catalog) return false;
    // Widened before multiplying: 30000 by 20000 pixels would need 2,400,000,000 bytes, more than
    // an int32_t holds. The empty parentheses below zero the buffer.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* pixels = new (std::nothrow) unsigned char[bytes]();
    if (!pixels) return false;
    char name[64];
    std::snprintf(name, sizeof name, "DragItem_%p", static_cast<void*>(this));
    ObjectPointer<Image> image(new Image(Image::IT_RGBA8888, width, height, pixels, name, true,
                                         !Renderer::SupportsRectTextures()));
    ObjectPointer<Texture> texture(catalog->Find(name));
    if (!texture) return false;
    texture->SetOffscreen(true);
    texture->SetFilterType(Texture::NEAREST);
    renderer->LoadTexture(texture.Get());
    FrameBuffer* target = FrameBuffer::Create(FrameBuffer::FORMAT_RGBA, withDepth ? 2 : 0, 0, 0, 0,
                                              renderer, texture.Get());
    if (!target) return false;
    // Members are set only after the last step that can fail, so an early return leaves no
    // half-made image in the item.
    m_imageWidth = width;
    m_imageHeight = height;
    m_imageTexture = texture;
    m_imageTarget = target;
    target->Enable(false);
    return true;
}

bool DragItem::ReleaseImage() {
    if (!m_imageTarget || !m_imageTexture) return false;
    // The read-back needs the frame buffer, so it comes before the destruction.
    m_imageTarget->ReadBack(true);
    m_imageTarget->Disable(false);
    FrameBuffer::Destroy(m_imageTarget);
    m_imageTarget = nullptr;
    return true;
}

}  // namespace QOR
