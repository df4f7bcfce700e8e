/*
 * Delivers events through a doubly linked list of handlers that hangs off the emitter's record.
 * AddHandler makes the record and appends, Emit walks the list, and a handler's destructor unlinks
 * it, so removal is simply deletion. The record's section guards the links.
 */
#include "fbx/core/KFbxEmitter.h"

#include <map>
#include <mutex>

#include "fbx/core/KCriticalSection.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

// The record of an emitter with handlers: the handlers in connection order and the section
// that guards them.
struct HandlerRecord {
    KFbxEventHandler* mFirst = nullptr;
    KFbxEventHandler* mLast = nullptr;
    KCriticalSection mSection;
};

int KFbxEventBase::GetStaticTypeId(const char* name) {
    static std::mutex guard;
    static std::map<KString, int> ids;
    static int next = 2;
    std::lock_guard<std::mutex> hold(guard);
    // An existing name keeps its id because emplace adds nothing; new names get 2, 3 and so on.
    const auto [at, added] = ids.emplace(KString(name), next);
    if (added) ++next;
    return at->second;
}

KFbxEventHandler::~KFbxEventHandler() {
    // Kept in a local because mRecord is cleared before the section is left.
    HandlerRecord* record = mRecord;
    if (!record) return;
    record->mSection.Enter();
    (mPrevious ? mPrevious->mNext : record->mFirst) = mNext;
    (mNext ? mNext->mPrevious : record->mLast) = mPrevious;
    mNext = mPrevious = nullptr;
    mRecord = nullptr;
    record->mSection.Leave();
}

KFbxEmitter::~KFbxEmitter() {
    if (!mRecord) return;
    // Each handler's destructor enters this section again on the same thread, so it must be
    // re-entrant. That destructor also advances mFirst, which ends the loop.
    mRecord->mSection.Enter();
    while (mRecord->mFirst) KFbxDelete(mRecord->mFirst);
    mRecord->mSection.Leave();
    mRecord->mSection.Destroy();
    KFbxDelete(mRecord);
    mRecord = nullptr;
}

void KFbxEmitter::Emit(const KFbxEventBase& event) const {
    if (!mRecord) return;
    const int type = event.GetTypeId();
    // Leaves the section on every way out, including an exception from a handler.
    struct Hold {
        KCriticalSection& section;
        ~Hold() { section.Leave(); }
    };
    if (!mRecord->mSection.Enter()) return;
    Hold hold{mRecord->mSection};
    for (KFbxEventHandler* handler = mRecord->mFirst; handler;) {
        // Read before the call, so that a handler may destroy itself while handling the event.
        KFbxEventHandler* next = handler->mNext;
        if (handler->GetHandlerEventType() == type) handler->FunctionCall(event);
        handler = next;
    }
}

bool KFbxEmitter::AddHandler(KFbxEventHandler* handler) {
    if (!handler) return false;
    if (!mRecord) mRecord = KFbxNew<HandlerRecord>();
    if (!mRecord || !mRecord->mSection.Enter()) {
        KFbxDelete(handler);
        return false;
    }
    // True for a handler already connected to this emitter too, so none is linked twice.
    if (handler->mRecord) {
        // A handler of another emitter stays there.
        mRecord->mSection.Leave();
        return false;
    }
    handler->mRecord = mRecord;
    handler->mPrevious = mRecord->mLast;
    handler->mNext = nullptr;
    (mRecord->mLast ? mRecord->mLast->mNext : mRecord->mFirst) = handler;
    mRecord->mLast = handler;
    mRecord->mSection.Leave();
    return true;
}

void KFbxEmitter::RemoveHandler(KFbxEventHandler* handler) {
    if (handler && mRecord && handler->mRecord == mRecord) KFbxDelete(handler);
}

}  // namespace QOR::Fbx
