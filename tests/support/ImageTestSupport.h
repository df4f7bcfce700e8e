// Test support for images, textures and their catalogs: a scope that installs fresh active
// catalogs (and restores the previous ones), the factories of the two streamable classes,
// the renderer's process-wide texture capabilities and pixel patterns; stream records come
// from support/RecordBytes.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "object/Stream.h"
#include "renderer/Renderer.h"
#include "support/RecordBytes.h"

namespace QOR::Test {

// Fresh catalogs for one test; the hooks of ImageHooks are cleared and restored too.
class CatalogScope {
public:
    CatalogScope()
        : m_images(ImageCatalog::GetActive()),
          m_textures(TextureCatalog::GetActive()),
          m_loader(ImageHooks::ExternalImageLoader),
          m_destroyed(ImageHooks::TextureDestroyed),
          m_scale(ImageHooks::ScaleImage) {
        Image::InitializeFactory();
        Texture::InitializeFactory();
        ImageHooks::ExternalImageLoader = nullptr;
        ImageHooks::TextureDestroyed = nullptr;
        ImageHooks::ScaleImage = nullptr;
        ImageCatalog::SetActive(&Images);
        TextureCatalog::SetActive(&Textures);
    }
    ~CatalogScope() {
        Images.DeleteUnreferenced();
        ImageCatalog::SetActive(m_images);
        TextureCatalog::SetActive(m_textures);
        ImageHooks::ExternalImageLoader = m_loader;
        ImageHooks::TextureDestroyed = m_destroyed;
        ImageHooks::ScaleImage = m_scale;
    }
    CatalogScope(const CatalogScope&) = delete;
    CatalogScope& operator=(const CatalogScope&) = delete;

    ImageCatalog Images{"Test"};
    TextureCatalog Textures{"Test"};

private:
    ImageCatalog* m_images;
    TextureCatalog* m_textures;
    ImageHooks::LoaderFunction m_loader;
    ImageHooks::TextureFunction m_destroyed;
    ImageHooks::ScaleFunction m_scale;
};

// The renderer's process-wide texture capabilities for one test (restored afterwards).
class Capabilities {
public:
    Capabilities(bool nonPowerOfTwo, bool rectangle)
        : m_nonPowerOfTwo(Renderer::SupportsNonPowerOfTwoTextures()),
          m_rectangle(Renderer::SupportsRectTextures()) {
        Set(nonPowerOfTwo, rectangle);
    }
    ~Capabilities() { Set(m_nonPowerOfTwo, m_rectangle); }
    Capabilities(const Capabilities&) = delete;
    Capabilities& operator=(const Capabilities&) = delete;

    static void Set(bool nonPowerOfTwo, bool rectangle) {
        Access::SetProcessCapabilities(nonPowerOfTwo, rectangle, Renderer::SupportsAnisotropy(),
                                       Renderer::SupportsFragmentShadows());
    }

private:
    // Reaches the setter that only back ends call; never instantiated.
    struct Access : Renderer {
        using Renderer::SetProcessCapabilities;
    };

    bool m_nonPowerOfTwo;
    bool m_rectangle;
};

// A new[] buffer of `size` bytes counting up from `seed` (mod 256).
inline unsigned char* Pattern(uint64_t size, unsigned seed = 1) {
    auto* data = new unsigned char[size ? size : 1];
    for (uint64_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(seed + 7 * i);
    return data;
}

inline std::vector<unsigned char> Pixels(const Image& image) {
    const unsigned char* data = image.GetData();
    return data ? std::vector<unsigned char>(data, data + image.GetRawSize())
                : std::vector<unsigned char>();
}

}  // namespace QOR::Test
