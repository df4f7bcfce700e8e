// ImageCatalog: finds images by name. Catalog images enter the active catalog by themselves
// when they are made or loaded and leave it when they die; the catalog holds no reference to
// them. A lookup of a name that is not listed may load the image file of that name, and
// falls back to the fixed image "Default" when nothing can be found. The fixed images are
// built by the catalog itself, held with one reference each, and always win a lookup of
// their names:
//   ""                    16 x 16 checkerboard of single pixels (255 / 128)
//   "DefaultCHECKER"      16 x 16 in four 8 x 8 quarters (128 / 192)
//   "DefaultBUMP"         128 x 128 normal map: a ring-shaped bump tile of 16 x 16, repeated
//   "Default"             1 x 1 magenta
//   "DefaultCUBE"         1 x 1 cube, faces yellow, cyan, magenta in pairs
//   "CubemapFaceSelector" 1 x 1 RGBA cube that tells the faces apart
// One catalog is active process-wide; start-up creates the catalog named "Main".
#pragma once

#include <map>
#include <set>
#include <string>

#include "object/ObjectPointer.h"

namespace QOR {

class Image;

class ImageCatalog {
public:
    explicit ImageCatalog(const std::string& name);
    // Releases the fixed images (deleting those nobody else holds) and empties the lists.
    ~ImageCatalog();
    ImageCatalog(const ImageCatalog&) = delete;
    ImageCatalog& operator=(const ImageCatalog&) = delete;

    static void SetActive(ImageCatalog* catalog);
    static ImageCatalog* GetActive();

    const std::string& GetName() const { return m_name; }

    // A fixed image of that name; else the listed image of that name entered last; else
    // null with lookupOnly; else the image that Image::Load reads; else "Default". The
    // caller gets no reference.
    Image* Find(const std::string& name, bool lookupOnly = false);
    // Refuses null and the names of fixed images; true without change for an image already
    // listed under its name. An IT_ALPHA8 image enters its name among the alpha names; an
    // image under an alpha name becomes IT_ALPHA8.
    bool Insert(Image* image);
    // Erases this very image (false for null, a fixed name, or an image not listed).
    bool Remove(Image* image);
    void AddAlphaName(const std::string& name);
    bool IsAlphaName(const std::string& name) const { return m_alphaNames.count(name) != 0; }

    // A name not yet listed, made from name: folder + base (+ "_copy") + extension, then
    // folder + base + "_" + a counter of at least two digits + extension.
    std::string MakeUniqueName(const std::string& name, bool copy) const;

    // Deletes every listed image whose reference count is 0, except those listed under a
    // name in kept: an image that something still finds by name only (a texture atom, a sky)
    // would otherwise be read again from its file, or be lost when it was made in memory.
    void DeleteUnreferenced(const std::set<std::string>& kept = {});

    bool IsFixedName(const std::string& name) const { return m_fixed.count(name) != 0; }
    // The fixed image of that name, or null.
    Image* GetFixedImage(const std::string& name) const;
    // Listed images (of every name) and those of one name.
    int GetQuantity() const { return int(m_images.size()); }
    int GetQuantity(const std::string& name) const { return int(m_images.count(name)); }

    static constexpr const char* DEFAULT_NAME = "Default";

private:
    void AddFixed(Image* image);

    std::string m_name;
    std::multimap<std::string, Image*> m_images;
    std::set<std::string> m_alphaNames;
    std::map<std::string, ObjectPointer<Image>> m_fixed;
};

}  // namespace QOR
