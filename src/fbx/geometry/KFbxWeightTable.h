// KFbxWeightTable: weighted relations between two index sets, the source side (0: the control
// points of a geometry, or clusters) and the destination side (1: the vertices of a new mesh,
// or control points). Each side holds one list per index; a relation is stored in the list of
// its source index and in the list of its destination index, with the same weight, and each
// copy knows where the other lies, so per-index sums and normalisation walk one list.
#pragma once

#include <vector>

namespace QOR::Fbx {

class KFbxWeightTable {
public:
    enum ESide {
        eSOURCE = 0,
        eDESTINATION = 1
    };
    struct Relation {
        int mIndex;  // on the other side
        double mWeight;
        int mMirror;  // position of the other copy in the other side's list of mIndex
    };

    KFbxWeightTable(int sourceCount = 0, int destinationCount = 0) {
        Reset(sourceCount, destinationCount);
    }

    // Every list dropped, then that many empty lists on each side (a negative count as 0).
    void Reset(int sourceCount, int destinationCount);
    // False (nothing added) for an index outside its side.
    bool Add(int source, int destination, double weight);
    int GetCount(int side) const;
    // 0 outside the side.
    int GetRelationCount(int side, int index) const;
    // NULL outside the side or the list.
    const Relation* GetRelation(int side, int index, int k) const;
    double GetRelationSum(int side, int index, bool absolute) const;
    // Every weight of each list of the side divided by the list's sum (of absolute values,
    // with absolute results, when asked), in both copies; 0 for a list whose sum is 0.
    void Normalize(int side, bool absolute);
    // The relations of other, each list a copy of its own.
    void CopyFrom(const KFbxWeightTable& other) {
        mSides[0] = other.mSides[0];
        mSides[1] = other.mSides[1];
    }

private:
    using List = std::vector<Relation>;
    std::vector<List> mSides[2];
};

}  // namespace QOR::Fbx
