// BumpAtom: the texture atom whose image is a normal map: the per-pixel program bends the
// surface normal with it in the geometry's tangent frame and, when the image carries alpha,
// offsets the texture coordinates by that height (parallax).
//
// Declared here with what the importers set; the record, the script class and the program
// generator's use follow with the shading atoms.
#pragma once

#include "shading/TextureAtom.h"

namespace QOR {

class BumpAtom : public TextureAtom {
    QOR_DECLARE_RTTI

public:
    BumpAtom() = default;
    BumpAtom(const std::string& name, const std::string& imageName)
        : TextureAtom(name, imageName, -1) {}
    ~BumpAtom() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // The stored ratio while the image of the atom's name in the active catalog (not loaded
    // for this) has an alpha channel; else 0.
    float GetParallaxRatio() const;
    void SetParallaxRatio(float value) { m_parallaxRatio = value; }
    float GetBumpStrength() const { return m_bumpStrength; }
    void SetBumpStrength(float value) { m_bumpStrength = value; }

private:
    float m_parallaxRatio = 0.0f;
    float m_bumpStrength = 1.0f;
};

}  // namespace QOR
