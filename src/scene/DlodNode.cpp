/*
 * Picks one child of a switch node for a camera by comparing a measured distance or coverage with
 * a list of ranges. The setters and slot changes store their input and mark the ranges out of
 * date; UpdateRanges turns mode, Min, Max and amounts into ranges when the next choice needs them.
 * SelectChild places the centre in the world, updates the ranges, measures and sets the active
 * child, which the base class then collects. Loading and cloning go through the same setters, and
 * they need the child slots first because amounts for levels without a slot are dropped.
 */
#include "scene/DlodNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "math/Math.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(DlodNode, "QOR.DlodNode", SwitchNode)
QOR_IMPLEMENT_FACTORY(DlodNode)
QOR_REGISTER_FACTORY(DlodNode)

namespace {

// The version that stores modes and amounts instead of distance pairs.
constexpr StreamVersion VERSION_AMOUNTS(4, 11);

// 2^-23: what a stored amount of 0 or less becomes.
constexpr float SMALLEST_AMOUNT = 1.1920929e-7f;

// A loaded amount: one that is not above 0 (or not a number) becomes the smallest.
float LoadedAmount(float amount) { return amount > 0.0f ? amount : SMALLEST_AMOUNT; }

// A negative or too large index reads as 0, so arrays of different lengths can be read with the
// same level number.
float At(const std::vector<float>& values, int i) {
    return i >= 0 && i < int(values.size()) ? values[size_t(i)] : 0.0f;
}

std::unique_ptr<StringTree> FloatArrayTree(const char* label, const std::vector<float>& values) {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatTitle(label));
    tree->Append(StringTree::FormatInt("quantity =", int(values.size())));
    // Room for the longest 64-bit index (20 digits), the colon and the terminator; snprintf cuts
    // off rather than overruns.
    char index[32];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(index, sizeof index, "%zu:", i);
        tree->Append(StringTree::FormatFloat(index, values[i]));
    }
    return tree;
}

}  // namespace

DlodNode::DlodNode() = default;

DlodNode::~DlodNode() = default;

// ---- Settings ------------------------------------------------------------------------------

void DlodNode::SetSelectMode(int32_t mode) {
    // The comparison must come before the assignment. Setting the same mode again keeps the ranges
    // already built.
    if (mode != m_selectMode) m_rangesDirty = true;
    m_selectMode = mode;
}

// Takes the values in any order without a check: with Max below Min the built distance range is
// empty and selects nothing. m_minMaxSet is what lets the non-automatic modes build ranges at all.
bool DlodNode::SetMinMax(float min, float max) {
    m_min = min;
    m_max = max;
    m_minMaxSet = true;
    m_rangesDirty = true;
    return true;
}

void DlodNode::SetAmount(int level, float amount) {
    // Children must be attached before their amounts are set: with two children, level 2 is
    // dropped silently.
    if (level < 0 || level >= GetQuantity()) return;
    m_amounts[level] = amount;
    m_rangesDirty = true;
}

float DlodNode::GetAmount(int level) const {
    const auto found = m_amounts.find(level);
    return found == m_amounts.end() ? -1.0f : found->second;
}

void DlodNode::SetModelDistance(int level, float min, float max) {
    // A level past the end is appended at the next free index, not at its own: with two entries,
    // level 5 becomes entry 2. The ranges are not marked, since they are built from the amounts
    // and not from these distances.
    if (level >= 0 && level < int(m_modelMinDistance.size())) {
        const size_t i = size_t(level);
        m_modelMinDistance[i] = m_worldMinDistance[i] = min;
        // The maxima are checked separately because the older file layout stores its own count for
        // them, so they can be fewer than the minima.
        if (i < m_modelMaxDistance.size()) m_modelMaxDistance[i] = max;
        if (i < m_worldMaxDistance.size()) m_worldMaxDistance[i] = max;
        return;
    }
    m_modelMinDistance.push_back(min);
    m_worldMinDistance.push_back(min);
    m_modelMaxDistance.push_back(max);
    m_worldMaxDistance.push_back(max);
}

float DlodNode::GetModelMinDistance(int level) const { return At(m_modelMinDistance, level); }
float DlodNode::GetModelMaxDistance(int level) const { return At(m_modelMaxDistance, level); }
float DlodNode::GetWorldMinDistance(int level) const { return At(m_worldMinDistance, level); }
float DlodNode::GetWorldMaxDistance(int level) const { return At(m_worldMaxDistance, level); }

// ---- Slots ---------------------------------------------------------------------------------

int DlodNode::AttachChild(Spatial* child) {
    const int before = GetQuantity();
    const int slot = SwitchNode::AttachChild(child);
    if (GetQuantity() > before) m_rangesDirty = true;
    return slot;
}

int DlodNode::DetachChild(Spatial* child) {
    const int slot = SwitchNode::DetachChild(child);
    // A negative slot means the child was not found; slots, amounts and ranges then stay as they
    // are.
    if (slot < 0) return -1;
    RemoveSlot(slot);
    // Map keys cannot be changed in place, so the amounts are copied to a new map with the later
    // levels moved down. Detaching slot 1 from {0: 10, 1: 20, 2: 30} leaves {0: 10, 1: 30}.
    std::map<int32_t, float> amounts;
    for (const auto& [level, amount] : m_amounts) {
        if (level != slot) amounts[level > slot ? level - 1 : level] = amount;
    }
    m_amounts = std::move(amounts);
    m_rangesDirty = true;
    return slot;
}

ObjectPointer<Spatial> DlodNode::DetachChildAt(int i) {
    if (i < 0 || i >= GetQuantity()) return nullptr;
    // Fetched before the detach, because afterwards index i is a different child or none.
    ObjectPointer<Spatial> child = GetChild(i);
    DetachChild(child);
    return child;
}

void DlodNode::DetachAllChildren() {
    for (int i = GetQuantity() - 1; i >= 0; --i) DetachChildAt(i);
}

ObjectPointer<Spatial> DlodNode::SetChild(int i, Spatial* child) {
    // A null child for an existing slot is a detach: the slot disappears and later levels move
    // down, instead of leaving a hole in the level order.
    if (!child && i >= 0 && i < GetQuantity()) return DetachChildAt(i);
    return SwitchNode::SetChild(i, child);
}

// ---- Ranges --------------------------------------------------------------------------------

// Candidates are the filled slots whose amount exceeds Min, by amount (the lower level wins
// a tie). The ranges are contiguous from Min; each ends at its level's amount, and an
// amount beyond Max ends the last range there.
void DlodNode::BuildDistanceRanges(float scale) {
    // With Min 0, Max 100, scale 2 and amounts 20, 50 and FLT_MAX for levels 0 to 2, the result is
    // [0, 40) for level 0, [40, 100) for level 1 and [100, 200) for level 2.
    std::vector<std::pair<float, int32_t>> candidates;
    for (const auto& [level, amount] : m_amounts) {
        if (GetChild(level) && amount - m_min > 0.0f)
            candidates.emplace_back(amount - m_min, level);
    }
    // Pairs compare by amount first and level second, which puts the lower level first among equal
    // amounts.
    std::sort(candidates.begin(), candidates.end());
    const float span = m_max - m_min;
    float previous = 0.0f;
    for (size_t k = 0; k < candidates.size(); ++k) {
        // An equal amount would start and end at the same bound, a range that holds no value.
        if (k > 0 && candidates[k].first == candidates[k - 1].first) continue;
        float end = candidates[k].first;
        // The test is strict: an amount equal to Max does not stop the loop, and a larger one
        // after it gets an empty range at Max.
        const bool last = end > span;
        if (last) end = span;
        m_ranges.push_back(
            {scale * (m_min + previous), scale * (m_min + end), candidates[k].second});
        previous = end;
        if (last) break;
    }
}

void DlodNode::MapRangesToUnit() {
    if (m_ranges.empty()) return;
    // Finds the lowest and highest finite bound, which become 0 and 1. A bound of FLT_MAX,
    // possible when Max is that large, is left out because it would squeeze the other ranges to
    // almost nothing.
    float low = m_ranges[0].lo, high = m_ranges[0].lo;
    bool skipped = false;
    for (const LodRange& range : m_ranges) {
        for (float bound : {range.lo, range.hi}) {
            if (bound >= FLT_MAX) {
                skipped = true;
                continue;
            }
            low = std::min(low, bound);
            high = std::max(high, bound);
        }
    }
    // Equal bounds would divide by zero, so the ranges stay unmapped.
    if (high == low) return;
    float span = high - low;
    // Leaves room below 1 for the range that runs to FLT_MAX. Bounds 0, 10, 30 and FLT_MAX make
    // three ranges, so the span 30 becomes 40 and the last range starts at 0.75; without this it
    // would start at 1, the upper limit of the measured value.
    if (skipped) span *= 1.0f + 1.0f / float(m_ranges.size());
    for (LodRange& range : m_ranges) {
        range.lo = (range.lo - low) / span;
        range.hi = (range.hi - low) / span;
    }
}

void DlodNode::UpdateRanges() {
    // The automatic mode depends on the slot count alone, so a count that differs from the last
    // build forces a new one even if nothing marked the ranges.
    if (m_selectMode == SM_SCREENCOVERAGE_AUTO && GetQuantity() != m_rangeCount) {
        m_rangesDirty = true;
    }
    if (!m_rangesDirty) return;
    m_ranges.clear();
    // Leaves the list empty and the mark set, so the build is tried again on each call until Min
    // and Max are given.
    if (!m_minMaxSet && m_selectMode != SM_SCREENCOVERAGE_AUTO) return;
    m_rangesDirty = false;
    switch (m_selectMode) {
        case SM_DISTANCE:
            // The measured distance is in world units, so the bounds are brought there too, by the
            // x component of the world scale.
            BuildDistanceRanges(World.GetScale().x);
            break;
        case SM_SCREENCOVERAGE: {
            // BuildDistanceRanges reads the members, so they are replaced for the call and
            // restored after it; the getters and Save keep the values that were given. Min must be
            // divided before Max is overwritten: 20 and 80 become 0.25 and 1.
            const float min = m_min, max = m_max;
            if (m_max > 1.0f) {
                m_min = m_min / m_max;
                m_max = 1.0f;
            }
            BuildDistanceRanges(1.0f);
            m_min = min;
            m_max = max;
            break;
        }
        case SM_SCREENCOVERAGE_FROM_DISTANCE:
            // No world scale is applied: the mapping divides by the span, where a common factor
            // would cancel.
            BuildDistanceRanges(1.0f);
            MapRangesToUnit();
            break;
        case SM_SCREENCOVERAGE_AUTO: {
            // Four slots give [0, 0.25), [0.25, 0.5) and so on. Each range starts at the exact
            // float where the previous one ended, so rounding leaves no gap between them. Without
            // slots the loop does not run.
            const int n = GetQuantity();
            const float step = 1.0f / float(n);
            float a = 0.0f;
            for (int i = 0; i < n; ++i) {
                m_ranges.push_back({a, a + step, i});
                a = a + step;
            }
            break;
        }
        default:
            break;
    }
    m_rangeCount = int32_t(m_ranges.size());
}

// ---- Level choice --------------------------------------------------------------------------

// The distance in SM_DISTANCE; else how much of the view the bound covers, c, as 1 - c or
// (1 - c)^4, so that a close or large object measures small.
float DlodNode::Measure(const Camera& camera) const {
    // Reads WorldCenter, so SelectChild has to refresh it before this call.
    const float distance = (camera.GetLocation() - WorldCenter).Length();
    if (m_selectMode == SM_DISTANCE) return distance;
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    const float radius = WorldBound->GetRadius(false);
    float coverage;
    if (camera.Perspective) {
        float fov, aspect, nearDistance, farDistance;
        // A frustum that is not symmetric has no field of view: its half height decides.
        const float t = camera.GetFrustum(fov, aspect, nearDistance, farDistance)
                            ? std::tan(fov * 0.5f * Math<float>::PI / 180.0f)
                            : 0.5f * (uMax - uMin) / dMin;
        // t is the tangent of half the view angle, so t x distance is half the view's height at
        // the object. For 90 degrees t is 1, and radius 5 at distance 20 covers 0.25.
        coverage = radius / (t * distance);
    } else {
        // In a parallel projection size does not change with distance, so the radius is compared
        // with the upper frustum extent directly.
        coverage = radius / uMax;
    }
    // Keeps the result at 0 or above when the bound is larger than the view or the camera is very
    // near its centre.
    if (coverage > 1.0f) coverage = 1.0f;
    const float v = 1.0f - coverage;
    // The fourth power favours the detailed levels: coverage 0.25 gives 0.75, but 0.316 after the
    // power, which with four automatic ranges is level 1 instead of level 3.
    return m_selectMode == SM_SCREENCOVERAGE ? v : std::pow(v, 4.0f);
}

void DlodNode::SelectChild(const Camera* camera) {
    // Without a camera the earlier choice stays; the reset comes after this test.
    if (!camera) return;
    // Every return below that finds no range therefore leaves no child active.
    m_activeChild = SN_INVALID_CHILD;
    if (GetQuantity() == 0) return;
    WorldCenter = World.ApplyForward(ModelCenter);
    UpdateRanges();
    if (m_selectMode < SM_DISTANCE || m_selectMode > SM_SCREENCOVERAGE_AUTO) return;
    const float v = Measure(*camera);
    for (const LodRange& range : m_ranges) {
        // A value on a shared bound belongs to the later range: with [0, 40) and [40, 100), 40
        // selects the second.
        if (range.lo <= v && v < range.hi) {
            m_activeChild = range.level;
            return;
        }
    }
}

void DlodNode::CollectVisible(Culler& culler, bool noCull) {
    // The choice has to come first, because the base collection works from the active child.
    if (!FixedLOD) SelectChild(culler.ViewCamera);
    SwitchNode::CollectVisible(culler, noCull);
}

// ---- Stream, dump, clone ---------------------------------------------------------------------

void DlodNode::Load(Stream& stream, StreamLink* link) {
    SwitchNode::Load(stream, link);
    if (stream.HasFailed() || !stream.ReadVector3(ModelCenter)) return;
    if (stream.GetVersion().IsAtLeast(VERSION_AMOUNTS)) {
        int32_t mode = 0, count = 0;
        float min = 0.0f, max = 0.0f;
        if (!stream.ReadInt(mode) || !stream.ReadInt(min) || !stream.ReadInt(max) ||
            !stream.ReadInt(count)) {
            return;
        }
        // An entry is 8 bytes, a level and an amount. Checking the count first stops a damaged
        // file from driving the loop.
        if (!stream.CanRead(count, 8)) {
            stream.Fail("a level-of-detail node's amount count exceeds the data");
            return;
        }
        SetSelectMode(mode);
        SetMinMax(min, max);
        for (int32_t i = 0; i < count; ++i) {
            int32_t level = 0;
            float amount = 0.0f;
            if (!stream.ReadInt(level) || !stream.ReadInt(amount)) return;
            // SetAmount drops levels outside the slots, so this relies on the base record, read
            // first, having set the slot count.
            SetAmount(level, LoadedAmount(amount));
        }
        return;
    }
    // The older layout: (model, world) distance pairs of the minima, then of the maxima.
    std::vector<float>* arrays[2][2] = {{&m_modelMinDistance, &m_worldMinDistance},
                                        {&m_modelMaxDistance, &m_worldMaxDistance}};
    // Both start at 0, so Min is never above 0. Just the model values count: minima 0, 10, 50 and
    // maxima 10, 50, 200 give Min 0, Max 200 and the amounts 10, 50, 200.
    float lowest = 0.0f, highest = 0.0f;
    for (auto& pair : arrays) {
        int32_t count = 0;
        if (!stream.ReadInt(count)) return;
        if (!stream.CanRead(count, 8)) {
            stream.Fail("a level-of-detail node's distance count exceeds the data");
            return;
        }
        pair[0]->assign(size_t(count), 0.0f);
        pair[1]->assign(size_t(count), 0.0f);
        for (int32_t i = 0; i < count; ++i) {
            if (!stream.ReadInt((*pair[0])[size_t(i)]) || !stream.ReadInt((*pair[1])[size_t(i)])) {
                return;
            }
            lowest = std::min(lowest, (*pair[0])[size_t(i)]);
            highest = std::max(highest, (*pair[0])[size_t(i)]);
        }
    }
    SetSelectMode(SM_DISTANCE);
    SetMinMax(lowest, highest);
    // The same rule as the newer layout's, so that a file saved again loads the same.
    for (size_t i = 0; i < m_modelMaxDistance.size(); ++i) {
        SetAmount(int(i), LoadedAmount(m_modelMaxDistance[i]));
    }
}

// Levels without an amount get FLT_MAX; when Min or Max cuts into the finite amounts they
// are spread again over [Min, Max]: the k-th entry in level order (counting every entry) at
// Min + (1/2 + ... + 1/2^k of the finite ones) x (Max - Min).
void DlodNode::Link(Stream& stream, StreamLink* link) {
    SwitchNode::Link(stream, link);
    const int slots = GetQuantity();
    if (slots == 0) return;
    // FLT_MAX stands for no limit of its own: such a level sorts last and its range is cut at Max.
    for (int level = int(m_amounts.size()); level < slots; ++level) m_amounts[level] = FLT_MAX;
    // -1 means no finite amount seen yet, which works because loaded amounts are above 0.
    float lowest = -1.0f, highest = -1.0f;
    for (const auto& [level, amount] : m_amounts) {
        if (amount == FLT_MAX) continue;
        if (lowest < 0.0f || amount < lowest) lowest = amount;
        if (highest < 0.0f || amount > highest) highest = amount;
    }
    if (!(m_min > lowest || m_max < highest)) return;
    float sum = 0.0f, weight = 1.0f;
    for (auto& [level, amount] : m_amounts) {
        // Halved for the unlimited entries too, so they use up their share. With Min 0 and Max
        // 100, three finite amounts become 50, 75 and 87.5; if the first is FLT_MAX, the other two
        // become 25 and 37.5.
        weight *= 0.5f;
        if (amount == FLT_MAX) continue;
        sum += weight;
        amount = m_min + sum * (m_max - m_min);
    }
    // The amounts were written directly, without SetAmount, so the mark is set here.
    m_rangesDirty = true;
}

// Writes the newer layout whatever was loaded; order and widths must match the first branch of
// Load and the sizes in GetDiskUsed.
void DlodNode::Save(Stream& stream) const {
    SwitchNode::Save(stream);
    stream.WriteVector3(ModelCenter);
    stream.WriteValue(m_selectMode);
    stream.WriteValue(m_min);
    stream.WriteValue(m_max);
    stream.WriteValue(int32_t(m_amounts.size()));
    for (const auto& [level, amount] : m_amounts) {
        stream.WriteValue(level);
        stream.WriteValue(amount);
    }
}

uint64_t DlodNode::GetDiskUsed(const StreamVersion& version) const {
    if (version.IsAtLeast(VERSION_AMOUNTS)) {
        // 28 is the centre (12) plus mode, Min, Max and count (4 each); a pair adds 8, so two
        // amounts take 44 bytes.
        return SwitchNode::GetDiskUsed(version) + 28 + 8 * uint64_t(m_amounts.size());
    }
    // 20 is the centre (12) and two counts; each stored float adds 4.
    return SwitchNode::GetDiskUsed(version) + 20 +
           4 * uint64_t(m_modelMinDistance.size() + m_worldMinDistance.size() +
                        m_modelMaxDistance.size() + m_worldMaxDistance.size());
}

std::unique_ptr<StringTree> DlodNode::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatVector3("model lod center =", ModelCenter));
    tree->Append(StringTree::FormatVector3("world lod center =", WorldCenter));
    tree->Append(StringTree::FormatInt("selectMode =", m_selectMode));
    tree->AppendChild(SwitchNode::SaveStrings(nullptr));
    tree->AppendChild(FloatArrayTree("model min dist", m_modelMinDistance));
    tree->AppendChild(FloatArrayTree("model max dist", m_modelMaxDistance));
    tree->AppendChild(FloatArrayTree("world min dist", m_worldMinDistance));
    tree->AppendChild(FloatArrayTree("world max dist", m_worldMaxDistance));
    return tree;
}

void DlodNode::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void DlodNode::CloneData(Object* clone, CloneMap* map) const {
    SwitchNode::CloneData(clone, map);
    auto* copy = DynamicCast<DlodNode>(clone);
    if (!copy) return;
    for (int i = 0; i < int(m_modelMinDistance.size()); ++i) {
        // On a copy without entries each call appends, so going up from 0 keeps the indices equal.
        // A missing maximum is copied as 0.
        copy->SetModelDistance(i, m_modelMinDistance[size_t(i)], At(m_modelMaxDistance, i));
    }
    copy->ModelCenter = ModelCenter;
    copy->SetSelectMode(m_selectMode);
    copy->SetMinMax(m_min, m_max);
    // Needs the copy's child slots, which is why the base class's CloneData runs first.
    for (const auto& [level, amount] : m_amounts) copy->SetAmount(level, amount);
}

}  // namespace QOR
