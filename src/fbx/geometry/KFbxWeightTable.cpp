/*
 * Stores weighted links between two index sets twice, once per side, so that either side can be
 * walked directly. Add writes both copies and cross-links them by list position, and Normalize
 * follows those links to keep the two weights equal. Lists only grow between calls to Reset, which
 * keeps the stored positions valid.
 */
#include "fbx/geometry/KFbxWeightTable.h"

#include <cmath>

namespace QOR::Fbx {

void KFbxWeightTable::Reset(int sourceCount, int destinationCount) {
    mSides[0].assign(size_t(sourceCount < 0 ? 0 : sourceCount), List());
    mSides[1].assign(size_t(destinationCount < 0 ? 0 : destinationCount), List());
}

bool KFbxWeightTable::Add(int source, int destination, double weight) {
    if (source < 0 || size_t(source) >= mSides[0].size() || destination < 0 ||
        size_t(destination) >= mSides[1].size())
        return false;
    List& from = mSides[0][size_t(source)];
    List& to = mSides[1][size_t(destination)];
    // Each copy records where the other lies. If the source list holds 1 relation and the
    // destination list 3, the copies land at positions 1 and 3, so mMirror is 3 here and 1 in the
    // destination's copy. Adding the same pair twice gives two separate relations.
    from.push_back({destination, weight, int(to.size())});
    to.push_back({source, weight, int(from.size()) - 1});
    return true;
}

int KFbxWeightTable::GetCount(int side) const {
    return side == 0 || side == 1 ? int(mSides[side].size()) : 0;
}

int KFbxWeightTable::GetRelationCount(int side, int index) const {
    if (index < 0 || index >= GetCount(side)) return 0;
    return int(mSides[side][size_t(index)].size());
}

const KFbxWeightTable::Relation* KFbxWeightTable::GetRelation(int side, int index, int k) const {
    if (k < 0 || k >= GetRelationCount(side, index)) return nullptr;
    return &mSides[side][size_t(index)][size_t(k)];
}

double KFbxWeightTable::GetRelationSum(int side, int index, bool absolute) const {
    double sum = 0.0;
    for (int k = 0; k < GetRelationCount(side, index); ++k) {
        const double weight = mSides[side][size_t(index)][size_t(k)].mWeight;
        sum += absolute ? std::fabs(weight) : weight;
    }
    return sum;
}

void KFbxWeightTable::Normalize(int side, bool absolute) {
    if (side != 0 && side != 1) return;
    std::vector<List>& other = mSides[1 - side];
    for (size_t index = 0; index < mSides[side].size(); ++index) {
        // The sum is taken before any weight of the list changes. Weights -1 and 3 become -0.5 and
        // 1.5, or 0.25 and 0.75 with absolute set.
        const double sum = GetRelationSum(side, int(index), absolute);
        for (Relation& relation : mSides[side][index]) {
            double weight = absolute ? std::fabs(relation.mWeight) : relation.mWeight;
            weight = sum != 0.0 ? weight / sum : 0.0;
            relation.mWeight = weight;
            // Writes the result into the mirror copy as well, which changes the sums on the other
            // side: normalising one side does not keep the other normalised.
            other[size_t(relation.mIndex)][size_t(relation.mMirror)].mWeight = weight;
        }
    }
}

}  // namespace QOR::Fbx
