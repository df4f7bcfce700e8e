// The character's tables (KFbxCharacterTables.cpp): node names by id, the 13 groups of ids, the
// solver parameters in creation order and the parameter rows of the older file form.
#pragma once

#include <cstdint>
#include <iterator>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

struct KFbxCharacterGroup {
    const int* mIds;
    int mCount;
};

struct KFbxCharacterParameter {
    const char* mName;
    const KFbxDataType* mType;
    KFbxPropertyDefault mDefault;
    uint32_t mFlags;
};

extern const char* const* CHARACTER_NODE_NAMES;
extern const KFbxCharacterGroup CHARACTER_GROUPS[KFbxCharacter::GROUP_COUNT];
extern const KFbxCharacterParameter CHARACTER_PARAMETERS[];
extern const int CHARACTER_PARAMETER_COUNT;
extern const KFbxCharacterPropertyInfo CHARACTER_PROPERTY_INFOS[];
extern const int CHARACTER_PROPERTY_INFO_COUNT;

}  // namespace QOR::Fbx
