#include "fbx/scene/KFbxSceneTeardown.h"

#include <cstdint>

#include "fbx/core/KFbxClassTable.h"
#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/PropertyPage.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

thread_local KFbxSceneTeardown* gInnermost = nullptr;

// The classes whose connection events do more than count a change on the object itself: a
// selection node leaves its set, a layered texture keeps a blend mode per texture, a character
// keeps the nodes of its links (which its teardown then tells). Objects of these classes, of
// classes derived from them and of classes the application registered (whose handlers are
// not known) are told of every disconnection; the handlers of the other classes count a
// change on an object that goes, or act on connections only.
constexpr EFbxClass ACTS_ON_DISCONNECTION[] = {
    eFbxClass_KFbxSelectionNode, eFbxClass_KFbxLayeredTexture, eFbxClass_KFbxCharacter};

// The answer for a class, by its class record: the row of the table that holds the record
// (checked again at each use, since a row may take a new record) and whether it is quiet. A
// record of no row is told everything. One place per record, by its address.
struct KnownClass {
    const void* mKey = nullptr;
    int mRow = -1;
    bool mQuiet = false;
};
constexpr int KNOWN_CLASS_BITS = 6;
thread_local KnownClass gKnown[1 << KNOWN_CLASS_BITS];

// The answer for a class not known in its place yet (or whose row took a new record), kept
// there. A call of its own: the answer known, asked a few times for each object a teardown
// destroys, then needs none of what finding the row takes.
[[gnu::noinline]] bool LearnQuiet(const KFbxObject& object, const KFbxClassId& classId,
                                  KnownClass& known) {
    const void* key = classId.GetInfo();
    int row = 0;
    while (row < eFbxClassCount && !(classId.IsValid() && KFbxClassIdOf(EFbxClass(row)) == classId))
        ++row;
    bool quiet = row < eFbxClassCount;
    for (EFbxClass acting : ACTS_ON_DISCONNECTION)
        quiet = quiet && !object.IsKindOf(KFbxClassIdOf(acting));
    known = KnownClass{key, row < eFbxClassCount ? row : -1, quiet};
    return quiet;
}

bool IsQuiet(const KFbxObject& object) {
    const KFbxClassId classId = object.GetClassId();
    const void* key = classId.GetInfo();
    // The records lie a record's size apart: their addresses are mixed before they are cut.
    const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    KnownClass& known = gKnown[mixed >> (64 - KNOWN_CLASS_BITS)];
    if (known.mKey == key && key) {
        if (known.mRow < 0) return false;
        if (KFbxClassIdOf(EFbxClass(known.mRow)) == classId) return known.mQuiet;
    }
    return LearnQuiet(object, classId, known);
}

}  // namespace

KFbxSceneTeardown::KFbxSceneTeardown(KFbxScene& scene)
    : mScene(&scene), mRoot(scene.RootProperty.GetConnectionPoint()), mOuter(gInnermost) {
    gInnermost = this;
}

KFbxSceneTeardown::~KFbxSceneTeardown() { gInnermost = mOuter; }

bool KFbxSceneTeardown::MayLetGoQuietly(const KFbxObject& destroyed) {
    return gInnermost && IsQuiet(destroyed);
}

bool KFbxSceneTeardown::GoesQuietly(const KFbxProperty& other,
                                    const KFbxConnectionPoint* otherPoint) {
    const PropertyPage* page = other.GetPage();
    const KFbxObject* owner = page ? page->GetOwner() : nullptr;
    if (!owner) return false;
    // Every source of the scene's root is destroyed before the scene lets go of its own links.
    const KFbxConnectionPoint* root =
        other.GetId() == 0 ? otherPoint : owner->RootProperty.GetConnectionPoint();
    bool goes = false;
    for (const KFbxSceneTeardown* teardown = gInnermost; teardown && !goes;
         teardown = teardown->mOuter)
        goes = owner == teardown->mScene ||
               (root && teardown->mRoot && root->IsConnectedDst(teardown->mRoot));
    return goes && IsQuiet(*owner);
}

}  // namespace QOR::Fbx
