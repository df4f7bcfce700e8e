// ShadingAtom: the abstract unit of shading that scene objects carry (a texture, a light, a
// bump map, a reflection ...). A scene object keeps the atoms attached to it; the render-
// state update gathers the atoms in force on each geometry, and the geometry's core effect
// combines them into one generated vertex and fragment program. The base holds the enabled
// switch and the images the atom refers to, which a save of the atom alone can carry along.
//
// Record (after the Object record): Enabled (1 byte); from 4.12 on the image count and one
// link ID per image. A load reads and drops the image links: the images are objects of the
// same file and enter the image catalog by name, where the atom finds them.
#pragma once

#include <deque>
#include <vector>

#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Image;
class Renderer;

class ShadingAtom : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ShadingAtom)

public:
    ShadingAtom() = default;
    explicit ShadingAtom(const std::string& name) { SetName(name); }
    ~ShadingAtom() override;

    void Load(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // Releases what the atom keeps for a renderer; nothing here.
    virtual void ReleaseResources(Renderer* renderer);

    // Set just before the atom is saved as the top object of a file, so that its images
    // go with it.
    void SetSaveImages(bool save) { m_saveImages = save; }
    bool GetSaveImages() const { return m_saveImages; }
    // Appends the images collected by the last registration; whether the list is not empty.
    bool GetImages(std::deque<Image*>& images) const;
    int GetImageCount() const { return m_imageCount; }

    // The catalog image that a save carries for an atom, or null: the image of a texture
    // atom (of a reflection or refraction atom only when it is a cubic one that is not
    // dynamic), or of the texture that a lighting atom projects; looked up in the active
    // image catalog, loading it when needed, and kept only when the catalog keeps it.
    static Image* FindSavedImage(const ShadingAtom* atom);

    bool Enabled = true;

private:
    bool m_saveImages = false;
    // Mutable: a registration collects them while the atom is being saved.
    mutable int32_t m_imageCount = 0;
    mutable std::vector<Image*> m_images;
};

}  // namespace QOR
