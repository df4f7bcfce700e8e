/*
 * Hands a message to the listeners in turn and destroys it after the last returns, so listeners
 * must copy what they keep.
 */
#include "fbx/core/KFbxMessageEmitter.h"

#include "fbx/core/KFbxMessage.h"

namespace QOR::Fbx {

void KFbxMessageEmitter::AddListener(KFbxMessageListener* listener) { mListeners.Add(listener); }

void KFbxMessageEmitter::RemoveListener(KFbxMessageListener* listener) {
    for (int i = 0; i < mListeners.GetCount(); ++i) {
        if (mListeners[i] == listener) {
            // One entry goes per call: a listener added twice needs two removals.
            mListeners.RemoveAt(i);
            return;
        }
    }
}

void KFbxMessageEmitter::Emit(KFbxMessage* message) {
    Broadcast(message);
    if (message) message->Destroy();
}

void KFbxMessageEmitter::Broadcast(KFbxMessage* message) {
    for (int i = 0; i < mListeners.GetCount(); ++i) mListeners[i]->MessageReceived(message);
}

}  // namespace QOR::Fbx
