// The toolkit's time base and processor information, set up when the first SDK manager of the
// process is created and taken down with the last one. The time base relates the steady
// clock to wall-clock time (its rate reduced against one million, a base reading of each);
// the processor information is the number of processors the process may run on and the
// record of the thread that set the toolkit up. Nothing else reads them yet.
//
// The hooks take no lock: managers are created and destroyed on one thread at a time.
#pragma once

#include <cstdint>

namespace QOR::Fbx {

class ToolkitThreadRecord;

enum ETimeBaseState : int {
    eTimeBaseClock = 0x2,
    eTimeBaseProcessors = 0x4,
    eTimeBaseAll = 0x7
};

struct KFbxTimeBase {
    int mState = 0;
    int64_t mMicroNumerator = 0;
    int64_t mRateDenominator = 0;
    int64_t mBaseCounter = 0;
    // Wall-clock time of the base reading, in microseconds since 1970.
    int64_t mBaseSystemTime = 0;
    uint64_t mAffinityMask = 0;
    int mProcessorCount = 0;
    ToolkitThreadRecord* mThreadRecord = nullptr;
};

// Called by the first manager's constructor; 1.
int OnManagerCreated();
// Called by the last manager's destructor: the new state when the time base was taken down,
// else 0.
int OnManagerDestroyed();
// The new state.
int InitTimeBase(int flags);
int TermTimeBase(int flags);
// Ticks per second of the clock the time base reads.
int64_t GetProcessorClockRate();
const KFbxTimeBase& GetTimeBase();

}  // namespace QOR::Fbx
