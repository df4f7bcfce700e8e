// EnvironmentAtomBase: what ReflectionAtom and RefractionAtom (Self) share: a texture atom
// that the core effect treats as an environment, sampling the image it names like any texture
// atom (the planar and cubic kinds render their own), with the wish for 16-bit float images.
#pragma once

#include <memory>
#include <string>

#include "object/StringTree.h"
#include "shading/TextureAtom.h"

namespace QOR {

template <class Self> class EnvironmentAtomBase : public TextureAtom {
public:
    EnvironmentAtomBase() = default;
    EnvironmentAtomBase(const std::string& name, const std::string& imageName)
        : TextureAtom(name, imageName, -1) {}

    std::unique_ptr<StringTree> SaveStrings(const char* = nullptr) const override {
        auto tree = std::make_unique<StringTree>();
        tree->Append(StringTree::FormatType(Self::TYPE, GetName().c_str()));
        tree->AppendChild(TextureAtom::SaveStrings(nullptr));
        return tree;
    }
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override {
        ObjectPointer<Self> copy = new Self(GetName(), ImageName);
        CloneData(copy, map);
        clone = copy.Get();
    }

    // The kinds that make their images make them with 16-bit float channels. The 3D view
    // sets the class default when its high-dynamic-range mode changes; every new atom and
    // every clone takes it.
    static inline bool DefaultHDR = false;
    // Records the wish only: the next pass of a planar or cubic atom makes its image again in
    // that format, with a new render target.
    virtual void SetHDR(bool hdr) { HDR = hdr; }
    bool HDR = DefaultHDR;
};

}  // namespace QOR
