// MultitextureEffect: a one-pass shader effect that combines several textures in one pixel
// program. It keeps one image name and one AlphaState (the blending list) per texture and
// names its shaders after the texture count and the blend functions, so that the program
// catalogs find the matching texts: one texture "Texture" for both; n textures the vertex
// shader "T0d2T1d2...PassThrough" and the pixel shader "T0s1d0T1s<src>d<dst>..." with the
// source and destination blend functions of each later texture's state. An effect without
// textures has no names, no states and "Default" shaders (which draw nothing).
//
// Record (after the ShaderEffect record): the texture quantity and the image names; a
// loaded effect keeps the shaders and states of its record. No script class of its own.
#pragma once

#include <string>
#include <vector>

#include "graphics/ShaderEffect.h"

namespace QOR {

class MultitextureEffect : public ShaderEffect {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    explicit MultitextureEffect(int textureQuantity = 0);
    ~MultitextureEffect() override;

    // n textures (at least 0): n empty image names and n default blending states (the
    // first blends by source alpha, later ones multiply onto it).
    void SetTextureQuantity(int n);
    int GetTextureQuantity() const { return m_textureQuantity; }
    void SetImageName(int i, const std::string& name);
    // The name of texture i, empty outside the textures.
    const std::string& GetImageName(int i) const;
    // Names and makes pass 0's shaders from the textures and their blending.
    void BuildShaders();

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

private:
    int32_t m_textureQuantity = 0;
    std::vector<std::string> m_imageNames;
};

}  // namespace QOR
