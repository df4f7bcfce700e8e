/*
 * Reads and writes one of the three limits of a node inside a transform data record that is
 * usually shared with that node. Accessors go through LimitBlock, which turns the kind into the
 * matching block of the record, and the enables are single bits in that block's flag word. Changes
 * call NoteModelChange first, because KFbxNode::ComputeGlobalTransform trusts its kept matrices
 * for as long as the change count stands still.
 */
#include "fbx/scene/KFbxLimits.h"

#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

namespace {

using Block = KFbxNodeLimitBlock;

}  // namespace

// The ownership flag is decided from the argument: a record passed in stays the caller's and must
// outlive this limit, while a NULL argument makes a new record that the destructor deletes. That
// allocation may fail, hence the NULL tests on mData.
KFbxLimits::KFbxLimits(KFbxNodeTransformData* data, int kind)
    : mOwnsData(data == nullptr),
      mData(data ? data : KFbxNew<KFbxNodeTransformData>()),
      mKind(kind) {}

KFbxLimits::~KFbxLimits() {
    if (mOwnsData) KFbxDelete(mData);
}

KFbxLimits& KFbxLimits::operator=(const KFbxLimits& other) {
    NoteModelChange();
    // The whole record is copied, so the other two limits and the pivots change too. Kind and
    // ownership of this limit stay as they were.
    if (&other != this && mData && other.mData) mData->CopyFrom(*other.mData);
    return *this;
}

KFbxNodeLimitBlock* KFbxLimits::LimitBlock() const {
    if (!mData) return nullptr;
    switch (mKind) {
        case eTRANSLATION:
            return &mData->mTranslationLimits;
        case eROTATION:
            return &mData->mRotation.mLimits;
        case eSCALING:
            return &mData->mScalingLimits;
        default:
            return nullptr;
    }
}

KFbxNodeTransformData* KFbxLimits::GetTransformData() const {
    NoteModelChange();
    return mData;
}

bool KFbxLimits::GetActive() const {
    const Block* block = LimitBlock();
    return block && (block->mFlags & Block::eACTIVE);
}

void KFbxLimits::SetActive(bool active) {
    NoteModelChange();
    if (Block* block = LimitBlock())
        block->mFlags =
            active ? (block->mFlags | Block::eACTIVE) : (block->mFlags & ~Block::eACTIVE);
}

// Bits of axes passed as false are cleared, not left alone, and bits outside the three given are
// untouched. For example SetMinActive(true, false, true) sets eMIN_X and eMIN_Z, clears eMIN_Y and
// keeps the maximum bits and eACTIVE.
void KFbxLimits::SetBits(uint32_t x, uint32_t y, uint32_t z, bool bx, bool by, bool bz) {
    NoteModelChange();
    Block* block = LimitBlock();
    if (!block) return;
    const uint32_t bits[3] = {x, y, z};
    const bool on[3] = {bx, by, bz};
    for (int i = 0; i < 3; ++i)
        block->mFlags = on[i] ? (block->mFlags | bits[i]) : (block->mFlags & ~bits[i]);
}

void KFbxLimits::SetMinActive(bool x, bool y, bool z) {
    SetBits(Block::eMIN_X, Block::eMIN_Y, Block::eMIN_Z, x, y, z);
}

void KFbxLimits::GetMinActive(bool& x, bool& y, bool& z) const {
    const uint32_t flags = LimitBlock() ? LimitBlock()->mFlags : 0;
    x = flags & Block::eMIN_X;
    y = flags & Block::eMIN_Y;
    z = flags & Block::eMIN_Z;
}

void KFbxLimits::SetMaxActive(bool x, bool y, bool z) {
    SetBits(Block::eMAX_X, Block::eMAX_Y, Block::eMAX_Z, x, y, z);
}

void KFbxLimits::GetMaxActive(bool& x, bool& y, bool& z) const {
    const uint32_t flags = LimitBlock() ? LimitBlock()->mFlags : 0;
    x = flags & Block::eMAX_X;
    y = flags & Block::eMAX_Y;
    z = flags & Block::eMAX_Z;
}

// Looks at the enable bits alone; a limit can have enabled bounds while eACTIVE is off.
bool KFbxLimits::GetAnyMinMaxActive() const {
    const Block* block = LimitBlock();
    return block && (block->mFlags & Block::eANY_MIN_MAX);
}

void KFbxLimits::SetMin(const KFbxVector4& minimum) {
    NoteModelChange();
    if (Block* block = LimitBlock())
        for (int i = 0; i < 3; ++i) block->mMin[i] = minimum[i];
}

KFbxVector4 KFbxLimits::GetMin() const {
    const Block* block = LimitBlock();
    return block ? KFbxVector4(block->mMin[0], block->mMin[1], block->mMin[2], 0.0) : KFbxVector4();
}

void KFbxLimits::SetMax(const KFbxVector4& maximum) {
    NoteModelChange();
    if (Block* block = LimitBlock())
        for (int i = 0; i < 3; ++i) block->mMax[i] = maximum[i];
}

KFbxVector4 KFbxLimits::GetMax() const {
    const Block* block = LimitBlock();
    return block ? KFbxVector4(block->mMax[0], block->mMax[1], block->mMax[2], 0.0) : KFbxVector4();
}

// Without a block the vector passes through unchanged, so a limit of an unknown kind does not
// clamp.
void KFbxLimits::Apply(KFbxVector4& out, const KFbxVector4& in) const {
    if (const Block* block = LimitBlock())
        block->Apply(out, in);
    else
        out = in;
}

}  // namespace QOR::Fbx
