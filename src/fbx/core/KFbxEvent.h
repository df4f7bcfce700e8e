// Typed events of the toolkit's emitters. An event class T derives from KFbxEvent<T> and
// names itself (T::EVENT_NAME); its type identifier is a small integer given to the name the
// first time the process asks for it (the first name gets 2, the next 3 ...), stable for the
// life of the process and never written to files. A handler wants the events of one type
// identifier.
#pragma once

namespace QOR::Fbx {

class KFbxEventBase {
public:
    virtual ~KFbxEventBase() = default;
    virtual int GetTypeId() const = 0;
    virtual const char* GetEventName() const = 0;

    // The identifier of an event class name, registered on first request.
    static int GetStaticTypeId(const char* name);
};

template <typename T> class KFbxEvent : public KFbxEventBase {
public:
    int GetTypeId() const override { return GetStaticTypeId(); }
    const char* GetEventName() const override { return T::EVENT_NAME; }
    static int GetStaticTypeId() {
        static const int id = KFbxEventBase::GetStaticTypeId(T::EVENT_NAME);
        return id;
    }
};

}  // namespace QOR::Fbx
