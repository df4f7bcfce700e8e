// KFCurveFilter: an operation that rewrites the keys of function curves inside a time span
// (reducing keys, resampling, unrolling rotations, scaling values, shifting time, syncing keys,
// converting transforms between pivot settings). Each filter checks and applies on one curve,
// on an array of curves or on a curve node tree, and keeps the last error with its own message
// table. The array and node forms succeed only when every curve they touch succeeds.
#pragma once

#include <cstdint>

#include "fbx/core/KError.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFCurve;
class KFCurveNode;
struct KFbxCurveFilterTable;

class KFCurveFilter {
public:
    // The span's open ends: from the first key, to the last key.
    static constexpr int64_t OPEN_START = INT64_MIN + 1;
    static constexpr int64_t OPEN_STOP = INT64_MAX;

    explicit KFCurveFilter(const KFbxCurveFilterTable& table);
    virtual ~KFCurveFilter() = default;
    KFCurveFilter(const KFCurveFilter&) = delete;
    KFCurveFilter& operator=(const KFCurveFilter&) = delete;

    virtual bool Check(KFCurve& curve);
    virtual bool Check(KFCurve** curves, int count);
    virtual bool Check(KFCurveNode& node, bool recursive = true);
    virtual bool Apply(KFCurve& curve) = 0;
    // Each curve in order; false when any fails (a NULL curve fails).
    virtual bool Apply(KFCurve** curves, int count);
    // The children first (recursive), then the node's own curve; false when any fails.
    virtual bool Apply(KFCurveNode& node, bool recursive = true);
    // The whole-curve span (subclasses also restore their parameters).
    virtual void Reset();
    // Progress during long fits (key reducer); nothing by default.
    virtual void Progress(int64_t done, int64_t total);

    const char* GetName() const { return mName; }
    KTime GetStartTime() const { return mStart; }
    void SetStartTime(KTime time) { mStart = time; }
    KTime GetStopTime() const { return mStop; }
    void SetStopTime(KTime time) { mStop = time; }
    KError& GetError() { return mError; }
    int GetLastErrorID() const { return mError.GetLastErrorID(); }
    const char* GetLastErrorString() const { return mError.GetLastErrorString(); }
    // The key of the span's start (the later of it and the first key), -1 without keys.
    int GetStartKey(const KFCurve& curve) const;
    // The key of the span's stop (the earlier of it and the last key), -1 without keys.
    int GetStopKey(const KFCurve& curve) const;

protected:
    bool ApplyEach(KFCurve** curves, int count);
    bool ApplyNode(KFCurveNode& node, bool recursive);

    const char* mName;
    KTime mStart{OPEN_START};
    KTime mStop{OPEN_STOP};
    KError mError;
};

}  // namespace QOR::Fbx
