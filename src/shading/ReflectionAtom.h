// ReflectionAtom: the texture atom that the core effect treats as an environment: it gets the
// effect's one reflection slot and is sampled with reflection vectors (cubic kinds) or in screen
// space (planar kinds). A plain ReflectionAtom samples the image it names like any texture atom.
#pragma once

#include "shading/TextureAtom.h"

namespace QOR {

class ReflectionAtom : public TextureAtom {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ReflectionAtom)

public:
    ReflectionAtom() = default;
    ReflectionAtom(const std::string& name, const std::string& imageName)
        : TextureAtom(name, imageName, -1) {}
    ~ReflectionAtom() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    // The kinds that make their images make them with 16-bit float channels. The 3D view
    // sets the class default when its high-dynamic-range mode changes; every new atom and
    // every clone takes it.
    static bool DefaultHDR;
    // Records the wish only: the next pass of a planar or cubic atom makes its image again in
    // that format, with a new render target.
    virtual void SetHDR(bool hdr) { HDR = hdr; }
    bool HDR = DefaultHDR;
};

}  // namespace QOR
