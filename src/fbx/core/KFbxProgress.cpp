/*
 * Keeps how far a long operation has come, for a callback or for another thread that asks.
 * SetTotal starts the count and fixes the reporting step, Add moves it on and reports when enough
 * has gathered, and Complete ends it. The methods here that change the record hold its lock for
 * their scope.
 */
#include "fbx/core/KFbxProgress.h"

#include <cmath>
#include <thread>

namespace QOR::Fbx {

// Takes the spin lock for the scope when the record has no callback.
class KFbxProgress::Hold {
public:
    explicit Hold(KFbxProgress& progress) : mProgress(progress), mTaken(!progress.mCallback) {
        if (!mTaken) return;
        while (mProgress.mLock.exchange(1, std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
    ~Hold() {
        if (mTaken) mProgress.mLock.store(0, std::memory_order_release);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    KFbxProgress& mProgress;
    // Decided once on entry, so that the release matches the taking even when the callback changes
    // in between.
    bool mTaken;
};

void KFbxProgress::SetTotal(float total) {
    Hold hold(*this);
    mTotal = total;
    mCurrent = 0.0f;
    mLastReported = 0.0f;
    // Half a percent of the total: 200 gives a step of 1.
    mReportStep = total * 0.5f / 100.0f;
    mStatus = "";
}

void KFbxProgress::Reset() {
    Hold hold(*this);
    mCurrent = 0.0f;
    mStatus = "";
}

void KFbxProgress::Add(float step, const char* status) {
    Hold hold(*this);
    mCurrent = mCurrent + step;
    mStatus = status;
    if (mCallback && mCurrent - mLastReported > mReportStep) {
        mLastReported = mCurrent;
        mCallback(GetPercent(), mStatus);
    }
}

void KFbxProgress::Complete(const char* status) {
    Hold hold(*this);
    mCurrent = mTotal.load();
    mStatus = status;
    if (mCallback) mCallback(100.0f, mStatus);
}

float KFbxProgress::GetPercent() const {
    const float percent = mCurrent * 100.0f / mTotal;
    if (!std::isfinite(percent)) return 0.0f;
    return percent > 100.0f ? 100.0f : percent;
}

KString KFbxProgress::GetStatus() {
    Hold hold(*this);
    return mStatus;
}

}  // namespace QOR::Fbx
