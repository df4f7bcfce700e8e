// KRenamingStrategy: what makes the names of a set of objects unique, one name record at a
// time; Rename says whether it changed the name. KNumberRenamingStrategy appends a counter to
// a name seen before (Box, Box gives Box, Box1); the names it makes are not remembered.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxObjectNames.h"

namespace QOR::Fbx {

// A name seen and the number of clashes it has had.
struct KFbxClashRecord {
    KString mName;
    int mClashCount = 0;
};

class KRenamingStrategy {
public:
    virtual ~KRenamingStrategy() = default;
    // Destroys a strategy of CreateCopy (made in a block of the toolkit's allocator).
    void Delete();
    // Forgets the names seen.
    virtual void Reset() = 0;
    virtual bool Rename(KFbxObjectNames& name) = 0;
    // A new strategy of the same kind (the caller owns it and ends it with Delete); NULL when
    // there is none.
    virtual KRenamingStrategy* CreateCopy() = 0;
};

class KNumberRenamingStrategy : public KRenamingStrategy {
public:
    KNumberRenamingStrategy() = default;
    ~KNumberRenamingStrategy() override { Reset(); }
    KNumberRenamingStrategy(const KNumberRenamingStrategy&) = delete;
    KNumberRenamingStrategy& operator=(const KNumberRenamingStrategy&) = delete;

    void Reset() override;
    // A name seen (exactly) before gets the name and its clash count; a new one is noted.
    bool Rename(KFbxObjectNames& name) override;
    KRenamingStrategy* CreateCopy() override;

private:
    KBaseArray<KFbxClashRecord*> mRecords;
};

}  // namespace QOR::Fbx
