// AlterMaterialAtom: the texture atom whose texture alters two material channels per pixel
// instead of colouring the surface: the specular colour (AT_SPECULAR) and the shininess
// (AT_SHININESS). Each channel names its source, a component of the texture value (AS_R ..
// AS_A) or, for the specular colour only, its RGB triple (AS_RGB); AS_NONE leaves the channel.
//
// Declared here with what the importers set; the record, the script class and the program
// generator's use follow with the shading atoms.
#pragma once

#include "shading/TextureAtom.h"

namespace QOR {

class AlterMaterialAtom : public TextureAtom {
    QOR_DECLARE_RTTI

public:
    enum Channel : int32_t {
        AT_SPECULAR = 0,
        AT_SHININESS = 1,
        AT_BOTH = 2
    };
    enum Source : int32_t {
        AS_NONE = 0,
        AS_R = 1,
        AS_G = 2,
        AS_B = 3,
        AS_A = 4,
        AS_RGB = 5
    };

    AlterMaterialAtom() = default;
    AlterMaterialAtom(const std::string& name, const std::string& imageName)
        : TextureAtom(name, imageName, -1) {}
    ~AlterMaterialAtom() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // Stores the source into the channel (AT_BOTH: specular, then shininess); AS_RGB never
    // reaches the shininess. A source or channel outside the constants changes nothing.
    void SetAlterSource(int32_t source, int32_t channel = AT_BOTH);
    // The source of AT_SPECULAR or AT_SHININESS; AS_NONE for any other channel.
    int32_t GetAlterSource(int32_t channel) const;

private:
    int32_t m_alterSource[2] = {AS_NONE, AS_NONE};
};

}  // namespace QOR
