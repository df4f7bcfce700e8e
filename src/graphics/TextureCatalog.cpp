/*
 * Keeps a multimap from names to textures and a process-wide pointer to the active catalog. Find
 * looks a name up and, on a miss, has Texture::Create build the texture. Insert and Remove match
 * by the object within its name, and InvalidateImage passes an image change on to the textures
 * that use it. The map holds plain pointers, so a texture has to be removed before it is
 * destroyed.
 */
#include "graphics/TextureCatalog.h"

#include <iterator>

#include "graphics/Image.h"
#include "graphics/Texture.h"

namespace QOR {

namespace {

TextureCatalog* g_active = nullptr;

}  // namespace

TextureCatalog::TextureCatalog(const std::string& name) : m_name(name) {}

TextureCatalog::~TextureCatalog() { m_textures.clear(); }

void TextureCatalog::SetActive(TextureCatalog* catalog) { g_active = catalog; }
TextureCatalog* TextureCatalog::GetActive() { return g_active; }

Texture* TextureCatalog::Find(const std::string& name, bool lookupOnly) {
    const auto range = m_textures.equal_range(name);
    if (range.first != range.second) {
        ++m_hits;
        // Insert puts a new entry behind its equals, so the one before range.second is the latest.
        return std::prev(range.second)->second;
    }
    if (lookupOnly) return nullptr;
    ++m_misses;
    return Texture::Create(name.c_str());
}

bool TextureCatalog::Insert(Texture* texture) {
    if (!texture) return false;
    const auto range = m_textures.equal_range(texture->GetName());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == texture) return true;
    }
    m_textures.emplace(texture->GetName(), texture);  // after the entries of the same name
    return true;
}

bool TextureCatalog::Remove(Texture* texture) {
    if (!texture) return false;
    const auto range = m_textures.equal_range(texture->GetName());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == texture) {
            m_textures.erase(it);
            return true;
        }
    }
    // Listed under a name it no longer has: found by the object itself, so no entry
    // outlives its texture.
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second == texture) {
            m_textures.erase(it);
            return true;
        }
    }
    return false;
}

bool TextureCatalog::InvalidateImage(Image* image, int mode) {
    if (!image) return true;
    for (const auto& [name, texture] : m_textures) {
        if (name == Texture::DEFAULT_NAME) continue;
        const Image* used = texture->GetImage();
        // A texture without an image is passed over before used is dereferenced; another image
        // object with the same name matches too.
        if (!used || (used != image && used->GetName() != image->GetName())) continue;
        switch (mode) {
            case IM_UPDATE:
                texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, false);
                break;
            case IM_REALLOCATE:
                texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, true);
                break;
            case IM_RELEASE:
                texture->Release();
                texture->SetType(Texture::TEXTURE_DERIVED);
                break;
            default:
                // An unknown mode is noticed only at a matching texture; when none matches, the
                // answer is still true.
                return false;
        }
    }
    return true;
}

}  // namespace QOR
