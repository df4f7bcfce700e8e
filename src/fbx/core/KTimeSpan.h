// KTimeSpan: a time interval given by its start and stop times (take spans, time-line spans,
// the local and reference spans of animation stacks). A plain value; nothing orders the two.
#pragma once

#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KTimeSpan {
public:
    constexpr KTimeSpan() = default;
    constexpr KTimeSpan(KTime start, KTime stop) : mStart(start), mStop(stop) {}

    void Set(KTime start, KTime stop) {
        mStart = start;
        mStop = stop;
    }
    void SetStart(KTime start) { mStart = start; }
    void SetStop(KTime stop) { mStop = stop; }
    KTime GetStart() const { return mStart; }
    KTime GetStop() const { return mStop; }

    bool operator==(const KTimeSpan& other) const {
        return mStart == other.mStart && mStop == other.mStop;
    }
    bool operator!=(const KTimeSpan& other) const { return !(*this == other); }

private:
    KTime mStart;
    KTime mStop;
};

}  // namespace QOR::Fbx
