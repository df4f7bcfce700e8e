// EnvironmentAtom: what a reflection or refraction atom that renders its own image adds to its
// base atom (ReflectionAtom or RefractionAtom), written once for the planar and cubic kinds of
// both twins. Targets is PlanarTargets or CubicTargets (see EnvironmentTargets.h); Self is the
// concrete atom, which names its image prefix (IMAGE_PREFIX) and declares its runtime type,
// factory and script class.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "object/Object.h"
#include "shading/EnvironmentTargets.h"

namespace QOR {

template <class Base, class Targets, class Self>
class EnvironmentAtom : public Base, public Targets {
    static constexpr bool CUBIC = std::derived_from<Targets, CubicTargets>;

public:
    // The stream's: a planar atom samples its render target clamped; a cubic one is static
    // until its record says otherwise.
    EnvironmentAtom() {
        if constexpr (CUBIC) {
            this->Dynamic = false;
        } else {
            this->SetWrap(Texture::CLAMP_EDGE, -1);
        }
    }
    // An atom sampling the image of that name (a cubic one stays static and draws no face).
    EnvironmentAtom(const std::string& name, const std::string& imageName) : Base(name, imageName) {
        if constexpr (CUBIC) {
            this->Dynamic = false;
            this->UpdateMask = Targets::NO_FACES;
        }
    }
    // A planar atom with a render target of width x height (rounded to powers of two), named
    // after the atom.
    EnvironmentAtom(const std::string& name, int32_t width, int32_t height) requires(!CUBIC)
        : Base(name, "") {
        this->Width = width;
        this->Height = height;
        this->CreateTargetImage(*this, Self::IMAGE_PREFIX, this->HDR);
    }
    // A dynamic cubic atom of side x side pixels per face, named after the atom.
    EnvironmentAtom(const std::string& name, int32_t side) requires CUBIC : Base(name, "") {
        this->CubeSide = side;
        this->CreateCubeImage(*this, Self::IMAGE_PREFIX, this->HDR);
    }

    // The renderer is going: the render target goes with it.
    void ReleaseResources(Renderer* renderer) override { this->Target.Forget(renderer); }

    // The searches look through the base parts, then the texture the atom renders into.
    Object* GetObjectByName(const std::string& name) override {
        if (Object* found = Base::GetObjectByName(name)) return found;
        return this->TargetTexture ? this->TargetTexture->GetObjectByName(name) : nullptr;
    }
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override {
        Base::GetAllObjectsByName(name, objects);
        if (this->TargetTexture) this->TargetTexture->GetAllObjectsByName(name, objects);
    }
    Object* GetObjectByID(uint32_t id) override {
        if (Object* found = Base::GetObjectByID(id)) return found;
        return this->TargetTexture ? this->TargetTexture->GetObjectByID(id) : nullptr;
    }

    // The base's record, then the targets' record.
    void Load(Stream& stream, StreamLink* link) override {
        Base::Load(stream, link);
        this->LoadTargets(*this, stream, link, Self::IMAGE_PREFIX, this->HDR);
    }
    void Link(Stream& stream, StreamLink* link) override {
        Base::Link(stream, link);
        this->LinkTargets(stream, link);
    }
    bool Register(Stream& stream) const override {
        if (!Base::Register(stream)) return false;
        this->RegisterTargets(stream);
        return true;
    }
    void Save(Stream& stream) const override {
        this->SaveRecord(stream, SavedImage());
        this->SaveTargets(stream);
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return this->RecordSize(version, SavedImage()) + this->TargetsSize(version);
    }
    std::unique_ptr<StringTree> SaveStrings(const char* = nullptr) const override {
        return EnvironmentStrings(static_cast<const Self&>(*this), static_cast<const Base&>(*this));
    }

    // The image is the render target's: a planar atom takes no other name, a cubic one only
    // while it is static.
    void SetImageName(const std::string& name) override {
        if constexpr (CUBIC) {
            if (!this->Dynamic) this->ImageName = name;
        } else {
            (void)name;
        }
    }

    // A clone made the way the original was: a render target of its own, or (a static cubic
    // atom) the same image.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override {
        ObjectPointer<Self> copy;
        if constexpr (CUBIC) {
            copy = this->Dynamic ? new Self(this->GetName(), this->CubeSide)
                                 : new Self(this->GetName(), this->ImageName);
        } else {
            copy = new Self(this->GetName(), this->Width, this->Height);
        }
        CloneEnvironmentAtom(static_cast<const Self&>(*this), copy.Get(), map);
        clone = copy.Get();
    }
    void CloneData(Object* clone, CloneMap* map) const override {
        Base::CloneData(clone, map);
        if (auto* copy = DynamicCast<Self>(clone)) this->CopyTargets(*copy);
    }
    void RelinkClone(CloneMap* map) override {
        Base::RelinkClone(map);
        this->RelinkTargets(map);
    }

    // Renders the cube as seen from the origin's centre, face by face, into the atom's image
    // while the image is not up to date (the renderer calls it while it prepares an effect
    // that samples the atom).
    void RenderCubeMap(Renderer* renderer) requires CUBIC {
        this->RenderCube(this, renderer, this->HDR);
    }

private:
    // The image name the record carries: none for a planar atom, whose image is made again
    // when it loads, and likewise for a dynamic cube.
    std::string SavedImage() const {
        if constexpr (CUBIC) {
            return this->SavedImageName(*this);
        } else {
            return std::string();
        }
    }
};

}  // namespace QOR
