// FaceCatalog: every prepared StyleFace by name, and the atlas image "FaceCatalogImage" into
// which the pixels of all their elements are packed, with the one texture from which every
// face draws. The application keeps one catalog active from start-up to shut-down. The atlas
// is rebuilt lazily: adding or removing a face only marks it, and the next request for the
// texture rebuilds it.
//
// Atlas layout: each element occupies a cell of (width + 2) by (height + 2) pixels at its
// placement, its pixels one pixel inside, framed by copies of its edge pixels so that
// filtered sampling never picks up a neighbour; bitmaps go in bottom row first. Pixels are
// R, G, B, A; those outside every cell are opaque magenta.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/Texture.h"
#include "object/ObjectPointer.h"

namespace QOR {

class FaceElement;
class StyleFace;

class FaceCatalog {
public:
    static constexpr const char* IMAGE_NAME = "FaceCatalogImage";

    explicit FaceCatalog(const std::string& name);
    // Releases the atlas texture and forgets the faces (they stay alive); a catalog that is
    // active stops being so.
    ~FaceCatalog();
    FaceCatalog(const FaceCatalog&) = delete;
    FaceCatalog& operator=(const FaceCatalog&) = delete;

    static void SetActive(FaceCatalog* catalog);
    static FaceCatalog* GetActive();

    const std::string& GetName() const { return m_name; }
    // False for null and unpackable faces; a face whose name is taken is not entered (true).
    bool Add(StyleFace* face);
    // Takes out the entry that holds this very face, when there is one; false for null and
    // unpackable faces.
    bool Remove(StyleFace* face);
    StyleFace* Find(const std::string& name) const;
    // The atlas texture, rebuilt first when a face came or went; null before the first build
    // and while the atlas is empty on a renderer with rectangle textures.
    Texture* GetTexture();
    int32_t GetPadding() const { return 1; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool NeedsRebuild() const { return m_rebuild; }
    const std::vector<FaceElement*>& GetElements() const { return m_elements; }

    bool Rebuild();
    // Writes the element and its frame into the atlas pixels (m_width wide).
    void CopyIntoAtlas(const FaceElement& element, uint8_t* pixels) const;

private:
    std::string m_name;
    std::map<std::string, StyleFace*> m_faces;
    std::vector<FaceElement*> m_elements;
    int32_t m_width = 0;
    int32_t m_height = 0;
    ObjectPointer<Texture> m_texture;
    bool m_rebuild = false;
};

}  // namespace QOR
