/*
 * Keeps prepared faces by name and packs the pixels of their elements into one image behind a
 * shared texture. Add and Remove only set the rebuild mark; GetTexture acts on it by running
 * Rebuild, which collects the elements, has them packed, settles the atlas size and calls
 * CopyIntoAtlas for each. Packing writes the placements that CopyIntoAtlas reads, and m_width must
 * be final before copying starts.
 */
#include "ui/FaceCatalog.h"

#include <cstring>

#include "graphics/Image.h"
#include "graphics/TextureCatalog.h"
#include "renderer/Renderer.h"
#include "ui/RectanglePacker.h"
#include "ui/StyleFace.h"

namespace QOR {

namespace {

FaceCatalog* g_active = nullptr;

bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Doubles from 1, so 0 also gives 1, and stops at 2^30, short of int32 overflow.
int32_t NextPowerOfTwo(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (1 << 30)) p *= 2;
    return p;
}

constexpr uint8_t MAGENTA[4] = {255, 0, 255, 255};

}  // namespace

FaceCatalog::FaceCatalog(const std::string& name) : m_name(name) {}

FaceCatalog::~FaceCatalog() {
    if (g_active == this) g_active = nullptr;
}

void FaceCatalog::SetActive(FaceCatalog* catalog) { g_active = catalog; }
FaceCatalog* FaceCatalog::GetActive() { return g_active; }

// The map holds plain pointers that Rebuild follows, so a face has to be removed before it is
// destroyed.
bool FaceCatalog::Add(StyleFace* face) {
    if (!face || !face->IsPackable()) return false;
    if (m_faces.emplace(face->GetName(), face).second) m_rebuild = true;
    return true;
}

bool FaceCatalog::Remove(StyleFace* face) {
    if (!face || !face->IsPackable()) return false;
    const auto found = m_faces.find(face->GetName());
    // Comparing the pointer as well protects a different face entered under the same name.
    if (found != m_faces.end() && found->second == face) {
        m_faces.erase(found);
        m_rebuild = true;
    }
    return true;
}

StyleFace* FaceCatalog::Find(const std::string& name) const {
    const auto found = m_faces.find(name);
    return found == m_faces.end() ? nullptr : found->second;
}

Texture* FaceCatalog::GetTexture() {
    if (m_rebuild && Rebuild()) m_rebuild = false;
    return m_texture.Get();
}

bool FaceCatalog::Rebuild() {
    m_elements.clear();
    for (const auto& entry : m_faces) {
        for (int32_t cell = 0; cell < StyleFace::FC_QUANTITY; ++cell) {
            if (FaceElement* element = entry.second->GetElement(cell)) {
                element->GetPlacement().x = element->GetPlacement().y = 0;
                m_elements.push_back(element);
            }
        }
    }
    int32_t width = 0, height = 0;
    PackFaces(m_elements, width, height, PACK_CORNER_POINTS);
    // Here the atlas must not be a power of two in both directions: 256 by 128 becomes 257 by 128,
    // and 1 by 1 passes through 2 to reach 3 by 1. Otherwise both sides are rounded up, 300 by 100
    // to 512 by 128.
    if (Renderer::SupportsRectTextures()) {
        while (IsPowerOfTwo(width) && IsPowerOfTwo(height)) ++width;
    } else {
        width = NextPowerOfTwo(width);
        height = NextPowerOfTwo(height);
    }
    m_width = width;
    m_height = height;
    m_texture = nullptr;
    // The product is taken in 64 bits because two int32 sides can overflow. An empty atlas counts
    // as success, so the mark is cleared and the texture stays null.
    if (int64_t(width) * height <= 0) return true;

    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* pixels = new unsigned char[bytes];
    for (size_t i = 0; i < bytes; i += 4) std::memcpy(pixels + i, MAGENTA, 4);
    for (const FaceElement* element : m_elements) CopyIntoAtlas(*element, pixels);
    ObjectPointer<Image> image = new Image(Image::IT_RGBA8888, width, height, pixels, IMAGE_NAME,
                                           true, !Renderer::SupportsRectTextures());
    Texture* texture = TextureCatalog::GetActive() ? TextureCatalog::GetActive()->Find(IMAGE_NAME)
                                                   : new Texture(IMAGE_NAME, image.Get());
    // A texture of that name that outlived the old atlas shows the new one from now on.
    if (texture && texture->GetImage() != image.Get()) texture->SetImage(image.Get());
    m_texture = texture;
    if (texture) texture->SetDynamic(true);
    return true;
}

void FaceCatalog::CopyIntoAtlas(const FaceElement& element, uint8_t* pixels) const {
    const Rectangle& place = element.GetPlacement();
    const int32_t w = element.GetPixelWidth(), h = element.GetPixelHeight();
    const uint8_t* source = element.GetPixels();
    // The whole cell must lie inside the atlas.
    if (!source || w <= 0 || h <= 0 || place.x < 0 || place.y < 0 ||
        int64_t(place.x) + w + 2 > m_width || int64_t(place.y) + h + 2 > m_height) {
        return;
    }
    // Byte offset of a pixel, four bytes each: in an atlas 512 wide, (3, 2) lies at (2 * 512 + 3)
    // * 4 = 4108.
    auto at = [&](int32_t x, int32_t y) {
        return pixels + (size_t(y) * size_t(m_width) + size_t(x)) * 4;
    };
    const int32_t x0 = place.x, y0 = place.y;
    for (int32_t row = 0; row < h; ++row) {
        // Bitmap rows are reversed: with h = 3, row 0 takes source row 2.
        const int32_t sourceRow = element.IsBitmap() ? h - 1 - row : row;
        std::memcpy(at(x0 + 1, y0 + 1 + row), source + size_t(sourceRow) * size_t(w) * 4,
                    size_t(w) * 4);
    }
    // The frame is copied from pixels already in the atlas, so the rows above must be written
    // first.
    std::memcpy(at(x0 + 1, y0), at(x0 + 1, y0 + 1), size_t(w) * 4);
    std::memcpy(at(x0 + 1, y0 + h + 1), at(x0 + 1, y0 + h), size_t(w) * 4);
    for (int32_t row = y0 + 1; row <= y0 + h; ++row) {
        std::memcpy(at(x0, row), at(x0 + 1, row), 4);
        std::memcpy(at(x0 + w + 1, row), at(x0 + w, row), 4);
    }
    // Corners come from the top and bottom frame rows, and so have to follow them.
    std::memcpy(at(x0, y0), at(x0 + 1, y0), 4);
    std::memcpy(at(x0 + w + 1, y0), at(x0 + w, y0), 4);
    std::memcpy(at(x0, y0 + h + 1), at(x0 + 1, y0 + h + 1), 4);
    std::memcpy(at(x0 + w + 1, y0 + h + 1), at(x0 + w, y0 + h + 1), 4);
}

}  // namespace QOR
