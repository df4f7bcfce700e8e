/*
 * Keeps the type of a bone together with what depends on it: the type name, the type flags and
 * whether the colour is saved. SetSkeletonType stores the type and then refreshes the flag on
 * Color, and Copy, which writes the field itself, makes the same refresh. Size, limb length and
 * colour live in properties, while the type and the markers are plain fields that cloning and
 * copying have to carry over by hand.
 */
#include "fbx/scene/KFbxSkeleton.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

// CreateProperties and Reset share the size and limb length defaults, so a new skeleton and a
// reset one agree. The colour default serves Reset alone, since Color belongs to the base class.
constexpr double DEFAULT_SIZE = 100.0;
constexpr double DEFAULT_LIMB_LENGTH = 1.0;
constexpr double DEFAULT_COLOR[3] = {0.8, 0.8, 0.8};

bool KeepsColor(int type) {
    return type == KFbxSkeleton::eLIMB || type == KFbxSkeleton::eLIMB_NODE;
}

}  // namespace

KFbxSkeleton* KFbxSkeleton::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSkeleton>(manager, name);
}

KFbxObject* KFbxSkeleton::Clone(KFbxObject* container, int cloneType) const {
    KFbxObject* clone = KFbxCloneByRule(*this, ClassId, container, cloneType,
                                        eCloneEmptyNameReference | eCloneEmptyNameDeep);
    // Only the plain fields are carried over here; the clone's properties are not touched.
    if (clone && cloneType == eReferenceClone) {
        auto* skeleton = static_cast<KFbxSkeleton*>(clone);
        skeleton->mSkeletonType = mSkeletonType;
        skeleton->mMarkerA = mMarkerA;
        skeleton->mMarkerB = mMarkerB;
        skeleton->mLimbNodeColorSet = mLimbNodeColorSet;
        skeleton->mTypeSet = mTypeSet;
    }
    return clone;
}

KFbxSkeleton* KFbxSkeleton::CloneSkeleton(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxSkeleton>(this, container, cloneType);
}

KFbxObject& KFbxSkeleton::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxSkeleton&>(source);
    // Reset must come before the base class copies: run later, its defaults would overwrite
    // whatever had been copied into Color, Size and LimbLength.
    Reset(true);
    KFbxNodeAttribute::Copy(source);
    mSkeletonType = other.mSkeletonType;
    mTypeSet = true;
    UpdateColorFlag();
    mMarkerB = true;
    if (other.mSkeletonType == eLIMB) {
        LimbLength.CopyValue(other.LimbLength);
        mMarkerA = true;
    }
    // SetLimbNodeColor tests this object's own type, so the type has to be stored before this call
    // or the colour would be refused.
    if (KeepsColor(other.mSkeletonType)) SetLimbNodeColor(other.GetLimbNodeColor());
    // Taken last because the steps above raise these markers on the way. Copying a limb whose
    // colour was never set leaves mLimbNodeColorSet true after SetLimbNodeColor, and the source's
    // false is put back here.
    mMarkerA = other.mMarkerA;
    mMarkerB = other.mMarkerB;
    mLimbNodeColorSet = other.mLimbNodeColorSet;
    return *this;
}

bool KFbxSkeleton::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxNodeAttribute::ConstructFrom(source);
    if (!source) Reset(true);
    return result;
}

bool KFbxSkeleton::CreateProperties(bool forceSet) {
    KFbxNodeAttribute::CreateProperties(forceSet);
    KFbxProperty::InitDouble(Size, this, "Size", DTNumber, DEFAULT_SIZE, forceSet);
    KFbxProperty::InitDouble(LimbLength, this, "LimbLength", DTNumber, DEFAULT_LIMB_LENGTH,
                             forceSet);
    LimbLength.ModifyFlag(PropertyFlag::Hidden, true);
    return true;
}

KString KFbxSkeleton::GetTypeName() const {
    switch (mSkeletonType) {
        case eROOT:
        case eEFFECTOR:
            return KString("Root");
        case eLIMB:
            return KString("Limb");
        case eLIMB_NODE:
            return KString("LimbNode");
        default:
            return KString();
    }
}

// Limbs and limb nodes give the same single flag, so GetTypeName is needed to tell them apart. A
// type outside the enum gives an empty list.
KStringList KFbxSkeleton::GetTypeFlags() const {
    KStringList flags;
    if (mSkeletonType == eROOT || mSkeletonType == eEFFECTOR) {
        flags.Add("Null");
        flags.Add("Skeleton");
        flags.Add("Root");
    } else if (KeepsColor(mSkeletonType)) {
        flags.Add("Skeleton");
    }
    return flags;
}

void KFbxSkeleton::Reset(bool resetProperties) {
    SetSkeletonType(eROOT);
    if (resetProperties) {
        Color.Set(DEFAULT_COLOR, eFbxVector);
        Size.Set(&DEFAULT_SIZE, eFbxNumber);
        LimbLength.Set(&DEFAULT_LIMB_LENGTH, eFbxNumber);
    }
    // SetSkeletonType above raises mTypeSet, so the markers are cleared after it; in the other
    // order a reset skeleton would count as having its type set.
    mMarkerA = mMarkerB = mLimbNodeColorSet = mTypeSet = false;
}

// The type is stored unchecked: 7, for example, gives an empty type name and a colour that is not
// saved.
void KFbxSkeleton::SetSkeletonType(int type) {
    mSkeletonType = type;
    mTypeSet = true;
    UpdateColorFlag();
}

bool KFbxSkeleton::SetLimbNodeColor(const KFbxColor& color) {
    if (!KeepsColor(mSkeletonType)) return false;
    // Alpha is dropped: a colour stored with alpha 0.5 reads back with alpha 1.
    const double rgb[3] = {color.mRed, color.mGreen, color.mBlue};
    Color.Set(rgb, eFbxVector);
    mLimbNodeColorSet = true;
    return true;
}

KFbxColor KFbxSkeleton::GetLimbNodeColor() const {
    const KFbxDouble3 rgb = Color.GetDouble3();
    return KFbxColor(rgb.mData[0], rgb.mData[1], rgb.mData[2], 1.0);
}

void KFbxSkeleton::UpdateColorFlag() {
    // The flag is the negative of KeepsColor: eLIMB clears it, eROOT sets it. The colour value
    // itself stays as it is.
    Color.ModifyFlag(PropertyFlag::NotSaved, !KeepsColor(mSkeletonType));
}

}  // namespace QOR::Fbx
