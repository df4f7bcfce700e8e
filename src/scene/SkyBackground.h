// SkyBackground: a cube texture drawn behind a scene from the inside, turned with the
// camera so that it stays at infinity. It names one cube image of the image catalog (its six
// faces in the face order of the cube formats) and finds its texture on first use. A sky is
// no child in the scene graph: a scene object holds it (Spatial::SetSkyBackground), and only
// the sky of the object at which culling starts is drawn, between the FENCE and the
// TRANSPARENT bucket. It keeps the world bound it was made with, takes no render state, is
// never collected and holds no sky of its own. SkyBoxBackground is the one concrete kind.
//
// Record (after the Spatial record): the sky type (int32), the image name (string); the
// textures are not stored. The factory key "SkyBackground" creates nothing. Script class
// QOR.SkyBackground: SkyBackgroundScript.cpp.
#pragma once

#include <string>

#include "scene/Spatial.h"

namespace QOR {

class Texture;

class SkyBackground : public Spatial {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SkyBackground)

public:
    enum SkyType : int32_t {
        ST_BOX = 0,
        ST_QUANTITY = 1
    };
    static constexpr const char* TYPE_NAMES[ST_QUANTITY] = {"BOX"};

    ~SkyBackground() override;

    Object* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override;
    Object* GetObjectByID(uint32_t id) override;
    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    void UpdateWorldBound() override {}
    void UpdateState(StateStacks&, LightList&, AtomList&) override {}
    void CollectVisible(Culler&, bool) override {}
    void SetSkyBackground(SkyBackground*) override {}

    // A new sky box of a cube image: null when the name finds a catalogued image that is no
    // cube; a name that finds no catalogued image still makes a sky, drawn with
    // "DefaultCUBE".
    static ObjectPointer<SkyBackground> LoadSkyBackground(const std::string& name);

    // useDefault: the texture "DefaultCUBE"; otherwise the texture of the image name when
    // that finds a catalogued image, else null. Looked up once, then held.
    Texture* GetTexture(bool useDefault);
    int32_t GetSkyType() const { return m_skyType; }
    const std::string& GetImageName() const { return m_imageName; }

protected:
    SkyBackground(const std::string& imageName, int32_t skyType);

private:
    std::string m_imageName;
    int32_t m_skyType;
    ObjectPointer<Texture> m_texture;
    ObjectPointer<Texture> m_defaultTexture;
};

}  // namespace QOR
