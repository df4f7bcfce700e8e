// PlanarRefractionAtom: the planar kind of RefractionAtom, which renders its own image: see
// EnvironmentTargets.h for what it points to.
#pragma once

#include "shading/EnvironmentTargets.h"
#include "shading/RefractionAtom.h"

namespace QOR {

class PlanarRefractionAtom : public RefractionAtom, public PlanarTargets {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(PlanarRefractionAtom)

public:
    // The stream's: the sampling of a render target, the rest left to the record.
    PlanarRefractionAtom() { SetWrap(Texture::CLAMP_EDGE, -1); }
    PlanarRefractionAtom(const std::string& name, const std::string& imageName)
        : RefractionAtom(name, imageName) {}
    // A render target of width x height (rounded to powers of two), named after the atom.
    PlanarRefractionAtom(const std::string& name, int32_t width, int32_t height);
    ~PlanarRefractionAtom() override;

    // The renderer is going: the render target goes with it.
    void ReleaseResources(Renderer* renderer) override;

    // The searches look through the base parts, then the texture the atom renders into.
    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    // The image is always the render target's: another name is not taken.
    void SetImageName(const std::string&) override {}
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;

    // Renders the scene as seen through the plane into the atom's image while the image is not up to
    // date (the renderer calls it while it prepares an effect that samples the atom).
    void RenderRefraction(Renderer* renderer);
};

}  // namespace QOR
