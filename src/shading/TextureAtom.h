// TextureAtom: the shading atom that puts one image of the image catalog on a surface,
// read through one texture-coordinate unit. It is the base of the alter-material, bump,
// reflection and refraction atoms, and the core effect gives every texture atom a texture
// slot.
//
// Declared here with the members the scene graph reads (the image name, which a save of a
// scene carries along, and the coordinate unit); sampling, blending, the per-effect maps,
// the record and the script class follow with the shading atoms.
#pragma once

#include <string>

#include "shading/ShadingAtom.h"

namespace QOR {

class TextureAtom : public ShadingAtom {
    QOR_DECLARE_RTTI

public:
    TextureAtom() = default;
    TextureAtom(const std::string& name, const std::string& imageName, int coordUnit)
        : ShadingAtom(name), ImageName(imageName), CoordUnit(coordUnit) {}
    ~TextureAtom() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    virtual void SetImageName(const std::string& name) { ImageName = name; }
    const std::string& GetImageName() const { return ImageName; }

    std::string ImageName;
    // The texture-coordinate unit the atom reads; -1 for the default.
    int32_t CoordUnit = -1;
};

}  // namespace QOR
