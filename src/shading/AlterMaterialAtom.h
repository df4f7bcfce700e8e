// AlterMaterialAtom: a TextureAtom whose texture changes two material properties per pixel
// instead of colouring the surface. For the specular colour and for the shininess it names
// the source: a component of the texture value (or, for the specular colour, its RGB). The
// generated program multiplies the specular term by the source, and makes the exponent
// shininess x (2 c c + 0.5) for a shininess source c. A core effect takes one such atom.
//
// Record (after the TextureAtom record): the sources of AT_SPECULAR and AT_SHININESS (4 bytes
// each). Script class QOR.AlterMaterialAtom: AlterMaterialAtomScript.cpp.
#pragma once

#include "shading/TextureAtom.h"

namespace QOR {

class AlterMaterialAtom : public TextureAtom {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(AlterMaterialAtom)

public:
    // Targets (channels); AT_BOTH addresses the two.
    enum : int32_t {
        AT_SPECULAR = 0,
        AT_SHININESS = 1,
        AT_BOTH = 2
    };
    // Sources.
    enum : int32_t {
        AS_NONE = 0,
        AS_R = 1,
        AS_G = 2,
        AS_B = 3,
        AS_A = 4,
        AS_RGB = 5,
        AS_QUANTITY = 6
    };
    static constexpr const char* SOURCE_NAMES[AS_QUANTITY] = {"NONE", "R", "G", "B", "A", "RGB"};

    AlterMaterialAtom() = default;
    AlterMaterialAtom(const std::string& name, const std::string& imageName)
        : TextureAtom(name, imageName, -1) {}
    ~AlterMaterialAtom() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // Stores the source into the target, or into both for AT_BOTH (AS_RGB never into
    // AT_SHININESS). A source outside AS_NONE..AS_RGB or a target outside 0..2 changes
    // nothing; false then.
    bool SetAlterSource(int32_t source, int32_t target = AT_BOTH);
    // The source of AT_SPECULAR or AT_SHININESS; AS_NONE for any other target.
    int32_t GetAlterSource(int32_t target) const;
    static bool IsValidSource(int32_t source) { return source >= AS_NONE && source <= AS_RGB; }

    // Indexed by target. A file may hold any value; the generator reads only valid ones.
    int32_t AlterSource[2] = {AS_NONE, AS_NONE};
};

}  // namespace QOR
