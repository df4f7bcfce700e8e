// DlodNode: the discrete level-of-detail node. Its children are the levels of one object,
// level 0 (the most detailed) first. Whenever a culler collects it (or the picker selects
// through it), it measures the camera's distance to its level-of-detail centre, or how much
// of the view its bound covers, and makes the matching level the active child.
//
// Each level may have an amount; the selection mode turns the amounts into half-open
// ranges [lo, hi) of the measured value, rebuilt when something they depend on changed:
//   SM_DISTANCE                      distance ranges from Min, each ending at a level's
//                                    amount, the last at Max at most; scaled by the world
//                                    scale;
//   SM_SCREENCOVERAGE                the same over 1 - coverage, with Min/Max brought into
//                                    [0, 1] when Max exceeds 1;
//   SM_SCREENCOVERAGE_FROM_DISTANCE  distance ranges mapped into [0, 1], over (1 - c)^4;
//   SM_SCREENCOVERAGE_AUTO           n equal ranges for n children, over (1 - c)^4.
// Until Min and Max are given (SetMinMax, a file or a clone) only the automatic mode
// builds ranges; with no range holding the value no level is active. With FixedLOD the
// active child stays as it is.
//
// Detaching a child closes up the slots and the amounts of the later levels.
//
// Record (after the SwitchNode record), from 4.11: the model centre, mode, Min, Max, the
// amount count and (level, amount) pairs; before 4.11: the model centre and the (model,
// world) minimum and maximum distance pairs. Script class QOR.DlodNode: DlodNodeScript.cpp.
#pragma once

#include <map>
#include <vector>

#include "scene/SwitchNode.h"

namespace QOR {

class DlodNode : public SwitchNode {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(DlodNode)

public:
    enum SelectMode : int32_t {
        SM_DISTANCE = 0,
        SM_SCREENCOVERAGE = 1,
        SM_SCREENCOVERAGE_FROM_DISTANCE = 2,
        SM_SCREENCOVERAGE_AUTO = 3
    };
    // The range [lo, hi) of the measured value that selects a level (child slot).
    struct LodRange {
        float lo;
        float hi;
        int32_t level;
    };

    DlodNode();
    ~DlodNode() override;

    void Load(Stream& stream, StreamLink* link) override;
    // The Node link, then the amounts of levels without one repaired (see DlodNode.cpp).
    void Link(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    // Chooses the level for the culler's camera (unless FixedLOD), then the switch's
    // collection.
    void CollectVisible(Culler& culler, bool noCull) override;
    int AttachChild(Spatial* child) override;
    // Removes the child's slot and its level's amount; later levels move down one.
    int DetachChild(Spatial* child) override;
    ObjectPointer<Spatial> DetachChildAt(int i) override;
    // From the last slot to the first, since every detach closes up the slots.
    void DetachAllChildren() override;
    ObjectPointer<Spatial> SetChild(int i, Spatial* child) override;
    // The level whose range holds the value measured from the camera; none without a camera.
    void SelectChild(const Camera* camera) override;

    void SetSelectMode(int32_t mode);
    int32_t GetSelectMode() const { return m_selectMode; }
    bool SetMinMax(float min, float max);
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    // Levels outside the child slots are ignored.
    void SetAmount(int level, float amount);
    // -1 for a level without an amount.
    float GetAmount(int level) const;
    // Sets level's model and world distances when the level has entries, else appends the
    // pair to both arrays.
    void SetModelDistance(int level, float min, float max);
    // The distance of a level, 0 for a level outside the array.
    float GetModelMinDistance(int level) const;
    float GetModelMaxDistance(int level) const;
    float GetWorldMinDistance(int level) const;
    float GetWorldMaxDistance(int level) const;
    const std::vector<LodRange>& GetRanges() const { return m_ranges; }
    // Rebuilds the ranges when they are out of date (SelectChild's first step).
    void UpdateRanges();

    bool FixedLOD = false;
    Vector3f ModelCenter{0.0f, 0.0f, 0.0f};
    // ModelCenter under World, as of the last level choice.
    Vector3f WorldCenter{0.0f, 0.0f, 0.0f};

private:
    void BuildDistanceRanges(float scale);
    void MapRangesToUnit();
    float Measure(const Camera& camera) const;

    int32_t m_selectMode = SM_SCREENCOVERAGE_FROM_DISTANCE;
    float m_min = 0.0f;
    float m_max = 1.0f;
    std::map<int32_t, float> m_amounts;
    std::vector<LodRange> m_ranges;
    bool m_minMaxSet = false;
    bool m_rangesDirty = true;
    int32_t m_rangeCount = 0;
    std::vector<float> m_modelMinDistance;
    std::vector<float> m_modelMaxDistance;
    std::vector<float> m_worldMinDistance;
    std::vector<float> m_worldMaxDistance;
};

}  // namespace QOR
