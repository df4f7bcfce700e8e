// CubicRefractionAtom: the cubic kind of RefractionAtom, which renders its own image: see
// EnvironmentTargets.h for what it points to.
#pragma once

#include "shading/EnvironmentTargets.h"
#include "shading/RefractionAtom.h"

namespace QOR {

class CubicRefractionAtom : public RefractionAtom, public CubicTargets {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(CubicRefractionAtom)

public:
    // The stream's: a static atom until its record says otherwise.
    CubicRefractionAtom() { Dynamic = false; }
    // A static atom sampling the cube image of that name.
    CubicRefractionAtom(const std::string& name, const std::string& imageName)
        : RefractionAtom(name, imageName) {
        Dynamic = false;
        UpdateMask = NO_FACES;
    }
    // A dynamic cube of side x side pixels per face, named after the atom.
    CubicRefractionAtom(const std::string& name, int32_t side);
    ~CubicRefractionAtom() override;

    // The renderer is going: the render target goes with it.
    void ReleaseResources(Renderer* renderer) override;

    // The searches look through the base parts, then the texture the atom renders into.
    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    // Taken only by a static atom: a dynamic one samples the cube it renders.
    void SetImageName(const std::string& name) override {
        if (!Dynamic) ImageName = name;
    }
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;

    // Renders the cube as seen from the origin's centre, face by face into the atom's image while the image is not up to
    // date (the renderer calls it while it prepares an effect that samples the atom).
    void RenderCubeMap(Renderer* renderer);
};

}  // namespace QOR
