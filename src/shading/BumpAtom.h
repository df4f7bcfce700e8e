// BumpAtom: a TextureAtom whose image is a normal map: the per-pixel program bends the
// surface normal with it in the geometry's tangent frame and, when the image has an alpha
// channel, offsets the texture coordinates by that height (parallax). A core effect takes at
// most four bump atoms.
//
// Record (after the TextureAtom record): the parallax ratio (float), from 4.17 on the bump
// strength (float). Script class QOR.BumpAtom: BumpAtomScript.cpp.
#pragma once

#include "shading/TextureAtom.h"

namespace QOR {

class BumpAtom : public TextureAtom {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(BumpAtom)

public:
    BumpAtom() = default;
    BumpAtom(const std::string& name, const std::string& imageName)
        : TextureAtom(name, imageName, -1) {}
    ~BumpAtom() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // The effective ratio: ParallaxRatio when the catalog image of the atom (looked up
    // without loading) has an alpha channel, else 0.
    float GetParallaxRatio() const;
    void SetParallaxRatio(float ratio) { ParallaxRatio = ratio; }
    float GetBumpStrength() const { return BumpStrength; }
    void SetBumpStrength(float strength) { BumpStrength = strength; }

    float ParallaxRatio = 0.0f;
    float BumpStrength = 1.0f;
};

}  // namespace QOR
