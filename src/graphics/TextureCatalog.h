// TextureCatalog: finds textures by name. Textures enter the active catalog by themselves
// when they are made over an image or loaded, and leave it when they die; the catalog holds
// no references. A lookup of a name that is not listed may create a texture over the image
// of that name (from the active ImageCatalog). When an image's pixels change, the catalog
// tells the textures that use it. One catalog is active process-wide; start-up creates the
// catalog named "Main".
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace QOR {

class Image;
class Texture;

class TextureCatalog {
public:
    // What InvalidateImage asks of the textures of a changed image.
    enum InvalidateMode : int {
        IM_UPDATE = 0,      // upload the image again into the existing storage
        IM_REALLOCATE = 1,  // upload it into new storage (size or format changed)
        IM_RELEASE = 2      // drop every renderer's copy and derive the type again
    };

    explicit TextureCatalog(const std::string& name);
    // Empties the list; the textures are not deleted.
    ~TextureCatalog();
    TextureCatalog(const TextureCatalog&) = delete;
    TextureCatalog& operator=(const TextureCatalog&) = delete;

    static void SetActive(TextureCatalog* catalog);
    static TextureCatalog* GetActive();

    const std::string& GetName() const { return m_name; }

    // The listed texture of that name entered last (a hit); else null with lookupOnly;
    // else (a miss) a new texture over the image of that name, which enters the active
    // catalog by itself.
    Texture* Find(const std::string& name, bool lookupOnly = false);
    // False for null; true without change for a texture already listed under its name.
    bool Insert(Texture* texture);
    // Erases this very texture (false when it is not listed).
    bool Remove(Texture* texture);
    // Treats every listed texture (in name order, except those under "Default") whose image
    // is image itself or an image of the same name. True for a null image; false at the
    // first matching texture when mode is none of InvalidateMode.
    bool InvalidateImage(Image* image, int mode);

    int GetQuantity() const { return int(m_textures.size()); }
    int32_t GetMisses() const { return m_misses; }
    int32_t GetHits() const { return m_hits; }

private:
    std::string m_name;
    std::multimap<std::string, Texture*> m_textures;
    int32_t m_misses = 0;
    int32_t m_hits = 0;
};

}  // namespace QOR
