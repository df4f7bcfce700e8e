/*
 * Keeps one process-wide time base alive while at least one manager exists. The manager hooks
 * count managers and set up or take down the base at the first and the last one. Each part has a
 * bit in the state, set only once that part is ready, so repeated calls skip parts already set up
 * and a part that failed is tried again.
 */
#include "fbx/core/KFbxTimeBase.h"

#include <sched.h>

#include <chrono>

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KTime.h"
#include "fbx/io/ToolkitThreadRecord.h"

namespace QOR::Fbx {

namespace {

int gManagerCount = 0;
KFbxTimeBase gTimeBase;

int64_t CounterNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

const KFbxTimeBase& GetTimeBase() { return gTimeBase; }

int64_t GetProcessorClockRate() {
    using Period = std::chrono::steady_clock::period;
    // The period is the length of a tick in seconds, so its inverse is the rate: 1/1000000000
    // gives 1000000000.
    return int64_t(Period::den / Period::num);
}

int OnManagerCreated() {
    if (gManagerCount == 0) InitTimeBase(eTimeBaseAll);
    ++gManagerCount;
    return 1;
}

int OnManagerDestroyed() {
    if (--gManagerCount == 0) return TermTimeBase(eTimeBaseAll);
    return 0;
}

int InitTimeBase(int flags) {
    if ((flags & eTimeBaseClock) && !(gTimeBase.mState & eTimeBaseClock)) {
        // Ticks times numerator over denominator give microseconds. A rate of 1000000000 has the
        // divisor 1000000 in common, leaving 1 and 1000; the small numerator keeps the product
        // from overflowing early.
        const int64_t rate = GetProcessorClockRate();
        const int64_t g = KTime::GreatestCommonDivisor(1000000, rate);
        gTimeBase.mMicroNumerator = 1000000 / g;
        gTimeBase.mRateDenominator = rate / g;
        gTimeBase.mBaseSystemTime = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        // Read directly after the wall clock, so that both readings stand for nearly the same
        // moment.
        gTimeBase.mBaseCounter = CounterNow();
        gTimeBase.mState |= eTimeBaseClock;
    }
    if ((flags & eTimeBaseProcessors) && !(gTimeBase.mState & eTimeBaseProcessors)) {
        cpu_set_t set;
        CPU_ZERO(&set);
        uint64_t mask = 0;
        int count = 0;
        // On failure the mask and count stay 0 and the processor bit stays clear.
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            // The count covers the whole set but the mask only processors 0 to 63, so the count
            // can exceed the mask's set bits.
            count = CPU_COUNT(&set);
            for (int cpu = 0; cpu < 64; ++cpu)
                if (CPU_ISSET(cpu, &set)) mask |= uint64_t(1) << cpu;
        }
        gTimeBase.mAffinityMask = mask;
        gTimeBase.mProcessorCount = count;
        if (count > 0) {
            gTimeBase.mThreadRecord = KFbxNew<ToolkitThreadRecord>();
            if (gTimeBase.mThreadRecord) gTimeBase.mState |= eTimeBaseProcessors;
        }
    }
    return gTimeBase.mState;
}

// Only the thread record is released and reset; the clock readings, mask and count keep their last
// values, and the state bits tell whether they are current.
int TermTimeBase(int flags) {
    if ((flags & eTimeBaseProcessors) && (gTimeBase.mState & eTimeBaseProcessors)) {
        KFbxDelete(gTimeBase.mThreadRecord);
        gTimeBase.mThreadRecord = nullptr;
        gTimeBase.mState &= ~eTimeBaseProcessors;
    }
    if ((flags & eTimeBaseClock) && (gTimeBase.mState & eTimeBaseClock))
        gTimeBase.mState &= ~eTimeBaseClock;
    return gTimeBase.mState;
}

}  // namespace QOR::Fbx
