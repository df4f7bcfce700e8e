// TextureAtom: the shading atom that puts one image of the image catalog on a surface,
// read through one texture-coordinate unit. It is the base of the alter-material, bump,
// reflection and refraction atoms, and the core effect gives every texture atom a texture
// slot.
//
// The atom owns no texture: its sampler settings (filter, anisotropy, wrap per axis, border
// colour) reach the catalog texture of the same name only while that texture is loaded in
// a renderer. For every core effect that uses it the atom keeps what the program generator
// gave it (the per-effect maps below); the effect erases its entries when it resets.
//
// Record (after the ShadingAtom record): ImageName (string), BlendMode, CubemapProfile,
// Filter, Anisotropy (4 bytes each); before 4.29 one wrap mode for all axes, from 4.29 on the
// wraps of U, V and W (4 bytes each) and Negate (1 byte); BorderColor (four floats),
// CoordUnit (4 bytes). Files are written in the 4.29 form. Script class QOR.TextureAtom:
// TextureAtomScript.cpp.
#pragma once

#include <map>
#include <string>

#include "math/ColorRGBA.h"
#include "shading/ShadingAtom.h"

namespace QOR {

class CoreEffect;

class TextureAtom : public ShadingAtom {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(TextureAtom)

public:
    // How the texture colour combines with the colour so far.
    enum : int32_t {
        BM_REPLACE = 0,
        BM_MULTIPLY = 1,
        BM_ADD = 2
    };
    // Where a cube map's lookup vector comes from.
    enum : int32_t {
        CP_NONE = 0,
        CP_POSITION = 1,
        CP_NORMAL = 2,
        CP_EYENORMAL = 3
    };
    using EffectMap = std::map<const CoreEffect*, int32_t>;

    TextureAtom() = default;
    TextureAtom(const std::string& name, const std::string& imageName, int coordUnit)
        : ShadingAtom(name), ImageName(imageName), CoordUnit(coordUnit) {}
    ~TextureAtom() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    virtual void SetImageName(const std::string& name) { ImageName = name; }
    const std::string& GetImageName() const { return ImageName; }

    // ---- Sampler settings ------------------------------------------------------------------
    // A setter changes the atom; while the catalog texture of the image name is loaded in a
    // renderer it passes the value on (values outside their range stay in the atom). A
    // getter first takes the loaded texture's value into the atom.

    // Nothing when equal to Filter; else sets it and passes it on.
    void ApplyFilterType(int32_t filter);
    int32_t GetFilter();
    void SetAnisotropy(int32_t level);
    int32_t GetAnisotropy();
    // Axis 0, 1, 2 (U, V, W) or -1 for all three; another axis changes nothing. A change
    // passes all three modes on.
    void SetWrap(int32_t mode, int axis);
    // Axis -1: the common mode of the three, WRAP_MIXED when they differ; -1 for an axis
    // outside -1 to 2.
    int32_t GetWrap(int axis);
    void SetBorderColor(const ColorRGBA& color);
    const ColorRGBA& GetEffectiveBorderColor();
    static constexpr int32_t WRAP_MIXED = 5;

    // ---- Per-effect values of the program generator ---------------------------------------

    // Without an effect sets CoordUnit; with one enters the value for the effect into
    // CoordinateSets (or AlternateCoordinateSets for the second kind), replacing.
    void SetCoordUnit(int32_t value, const CoreEffect* effect = nullptr, bool secondKind = false);
    // The coordinate unit for the effect: its CoordinateSets entry, else CoordUnit.
    int32_t GetCoordUnit(const CoreEffect* effect) const;
    // The entry of a map for the effect, -1 when there is none.
    int32_t GetSamplerIndex(const CoreEffect* effect) const;
    int32_t GetMatrixSlot(const CoreEffect* effect) const;
    int32_t GetSourceChannel(const CoreEffect* effect) const;
    int32_t GetAlternateCoordSet(const CoreEffect* effect) const;
    // Enter a value when the effect has no entry yet (an existing entry stays).
    void SetSamplerIndexFor(int32_t index, const CoreEffect* effect);
    void SetSourceChannelFor(int32_t channel, const CoreEffect* effect);
    void SetMatrixSlotFor(int32_t slot, const CoreEffect* effect);
    // Erases the effect's entries from the five maps.
    void ForgetEffect(const CoreEffect* effect);

    // The texture's RGB is inverted in the generated program.
    bool Negate = false;
    std::string ImageName;
    int32_t BlendMode = BM_MULTIPLY;
    int32_t CubemapProfile = CP_NONE;
    // Texture::FilterType, Texture::AnisotropicLevel and Texture::WrapType values.
    int32_t Filter = 5;
    int32_t Anisotropy = 0;
    int32_t Wrap[3] = {1, 1, 1};
    ColorRGBA BorderColor{0.0f, 0.0f, 0.0f, 1.0f};
    // Per core effect: the texture unit the texture is bound to, the interpolated
    // coordinate set, the vertex-buffer coordinate channel, the texture-matrix slot, and the
    // geometry's coordinate unit the automatic assignment chose.
    EffectMap SamplerIndices;
    EffectMap CoordinateSets;
    EffectMap SourceChannels;
    EffectMap MatrixSlots;
    EffectMap AlternateCoordinateSets;
    // The texture-coordinate unit the atom reads; -1 for the default.
    int32_t CoordUnit = -1;

protected:
    // The record with another image name in place of ImageName: an atom that makes its own
    // image writes none, since loading makes the image again under a name of its own.
    void SaveRecord(Stream& stream, const std::string& imageName) const;
    uint64_t RecordSize(const StreamVersion& version, const std::string& imageName) const;
};

}  // namespace QOR
