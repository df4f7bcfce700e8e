// KFbxEmitter: delivers typed events (KFbxEvent.h) to the handlers connected to it, in the
// order they were connected, synchronously on the emitting thread. Every toolkit object is
// an emitter (through KFbxPlug). An emitter without handlers holds nothing (one NULL
// pointer) and Emit returns at once; the first handler makes a record of its own with a
// critical section that serialises emission and changes. The record belongs to its emitter
// alone: copying an object never shares it.
#pragma once

#include "fbx/core/KFbxEvent.h"

namespace QOR::Fbx {

class KFbxEmitter;
struct HandlerRecord;

// A handler of the events of one type. The emitter owns a connected handler and destroys it
// (KFbxDelete) with itself; destroying a handler disconnects it.
class KFbxEventHandler {
public:
    KFbxEventHandler() = default;
    virtual ~KFbxEventHandler();
    KFbxEventHandler(const KFbxEventHandler&) = delete;
    KFbxEventHandler& operator=(const KFbxEventHandler&) = delete;

    virtual int GetHandlerEventType() const = 0;
    virtual void FunctionCall(const KFbxEventBase& event) = 0;

private:
    friend class KFbxEmitter;
    HandlerRecord* mRecord = nullptr;
    KFbxEventHandler* mNext = nullptr;
    KFbxEventHandler* mPrevious = nullptr;
};

// A handler that calls a function object with the event as its type.
template <typename EventType, typename Function>
class KFbxFuncEventHandler : public KFbxEventHandler {
public:
    explicit KFbxFuncEventHandler(Function function) : mFunction(function) {}
    int GetHandlerEventType() const override { return EventType::GetStaticTypeId(); }
    void FunctionCall(const KFbxEventBase& event) override {
        mFunction(static_cast<const EventType&>(event));
    }

private:
    Function mFunction;
};

class KFbxEmitter {
public:
    KFbxEmitter() = default;
    // Destroys every connected handler.
    ~KFbxEmitter();
    KFbxEmitter(const KFbxEmitter&) = delete;
    KFbxEmitter& operator=(const KFbxEmitter&) = delete;

    // Calls every connected handler that wants the event's type, in connection order.
    void Emit(const KFbxEventBase& event) const;

    // Connects a handler made with KFbxNew and takes it over. False when the handler is
    // connected to another emitter, and when the record cannot be made (the handler is then
    // destroyed).
    bool AddHandler(KFbxEventHandler* handler);
    // Disconnects and destroys one of this emitter's handlers.
    void RemoveHandler(KFbxEventHandler* handler);
    // A new handler of EventType that calls function.
    template <typename EventType, typename Function> KFbxEventHandler* AddListener(Function f);

    bool HasHandlerRecord() const { return mRecord != nullptr; }

private:
    HandlerRecord* mRecord = nullptr;
};

}  // namespace QOR::Fbx

#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

template <typename EventType, typename Function>
KFbxEventHandler* KFbxEmitter::AddListener(Function f) {
    auto* handler = KFbxNew<KFbxFuncEventHandler<EventType, Function>>(f);
    return (handler && AddHandler(handler)) ? handler : nullptr;
}

}  // namespace QOR::Fbx
