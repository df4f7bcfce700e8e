// KFbxMessageEmitter: passes each message to its listeners, in the order they were added, and
// then destroys it. The SDK manager holds one (the toolkit's log); the emitter does not own
// its listeners.
#pragma once

#include "fbx/core/KBaseArray.h"

namespace QOR::Fbx {

class KFbxMessage;
class KFbxMessageListener;

class KFbxMessageEmitter {
public:
    KFbxMessageEmitter() = default;
    virtual ~KFbxMessageEmitter() = default;
    KFbxMessageEmitter(const KFbxMessageEmitter&) = delete;
    KFbxMessageEmitter& operator=(const KFbxMessageEmitter&) = delete;

    virtual void AddListener(KFbxMessageListener* listener);
    // The first entry equal to it; nothing when absent.
    virtual void RemoveListener(KFbxMessageListener* listener);
    virtual int GetListenerCount() const { return mListeners.GetCount(); }
    // No range check: the caller keeps the index below the count.
    virtual KFbxMessageListener* GetListener(int index) const { return mListeners[index]; }
    // Broadcast, then destroys the message (NULL is passed on and nothing destroyed).
    virtual void Emit(KFbxMessage* message);
    virtual void Broadcast(KFbxMessage* message);

private:
    KBaseArray<KFbxMessageListener*> mListeners;
};

}  // namespace QOR::Fbx
