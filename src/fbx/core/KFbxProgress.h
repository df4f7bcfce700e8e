// KFbxProgress: the progress of one long operation (an import or an export), either polled
// from another thread (GetPercent) or pushed to a callback at most once per 0.5 % of the
// total. Without a callback, the worker's changes are serialised by a spin lock, and
// GetPercent reads without it.
#pragma once

#include <atomic>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxProgress {
public:
    using Callback = void (*)(float percent, KString status);

    KFbxProgress() = default;
    KFbxProgress(const KFbxProgress&) = delete;
    KFbxProgress& operator=(const KFbxProgress&) = delete;

    void SetTotal(float total);
    void Reset();
    void Add(float step, const char* status);
    // The callback receives exactly 100.
    void Complete(const char* status);
    // Current x 100 / total; 0 when that is not a finite number; at most 100.
    float GetPercent() const;
    KString GetStatus();
    void SetCallback(Callback callback) { mCallback = callback; }

private:
    class Hold;

    std::atomic<int> mLock{0};
    std::atomic<float> mTotal{1.0f};
    std::atomic<float> mCurrent{0.0f};
    KString mStatus;
    float mReportStep = 0.0f;
    float mLastReported = 0.0f;
    Callback mCallback = nullptr;
};

}  // namespace QOR::Fbx
