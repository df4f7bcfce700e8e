// KRenamingStrategy3DS: the names of a 3DS file. A name loses its name space (all up to the
// first "::"), is cut to the limit of its record (10 characters for objects, 15 for
// materials; 3 fewer when the cut name is taken already) and gets a number when it was given
// before: Box, Box and Box become Box, Box1 and Box2. ShortenTo83 makes a texture file name
// fit the 8.3 form of the format: mytexturefile.png becomes mytextur.png.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fbx/core/KRenamingStrategy.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KRenamingStrategy3DS : public KNumberRenamingStrategy {
public:
    static constexpr int OBJECT_NAME_LIMIT = 10;
    static constexpr int MATERIAL_NAME_LIMIT = 15;

    KRenamingStrategy3DS() = default;
    ~KRenamingStrategy3DS() override = default;

    void Reset() override { mUsed.clear(); }
    // RenameWithLimit on the record's current name with the object limit.
    bool Rename(KFbxObjectNames& names) override;
    KRenamingStrategy* CreateCopy() override;

    // The rule above on name, changed in place; true when a number was appended.
    bool RenameWithLimit(KString& name, int limit);

private:
    struct Entry {
        std::string mName;
        int mCount = 0;
    };
    std::vector<Entry> mUsed;
};

// The 8.3 form of a file name of more than 12 characters: at most 8 characters before the
// first "." and everything from it on.
void ShortenTo83(KString& name);

}  // namespace QOR::Fbx
