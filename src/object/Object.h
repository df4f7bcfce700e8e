// Object: the root of every engine class (scene objects, render states, effects, shading
// atoms, render resources, controllers, windows, views, controls and styles). It gives each
// instance a process-unique 32-bit ID, a name, an intrusive reference count, a list of
// attached controllers and the fields of its script binding, and it fixes the virtual
// operations that every engine class keeps first and in this order, appending its own after
// them:
//    0 destructor          8 Register          16 GetQualifiedName
//    1 GetType             9 Save              17 OnPushToLua
//    2 SetName            10 GetDiskUsed       18 FindScriptEvent
//    3 GetObjectByName    11 SaveStrings       19 CanSetScriptField
//    4 GetAllObjectsByName 12 CreateClone      20 FindScriptField
//    5 GetObjectByID      13 CloneData         21 SetScriptEvent
//    6 Load               14 RelinkClone
//    7 Link               15 PushToLua
//
// Live objects are listed in the process-wide in-use table (ID -> object), which the first
// constructor creates and Main::Terminate deletes. IDs come from a counter that starts at 0
// and never goes back, so IDs are never reused.
//
// Controllers belong to the animation layer above this one. The list holds them as objects
// whose type derives from "QOR.Controller"; the two controller operations that Object calls
// (SetObject and Update) reach the controller class through hooks it installs at start-up.
// The script side works the same way: the script machine installs the hooks that make and
// release an object's script box, and overrides nothing here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "object/BlockPool.h"
#include "object/HashTable.h"
#include "object/ObjectPointer.h"
#include "object/RuntimeType.h"
#include "object/SequenceIndex.h"
#include "object/StringHashTable.h"

struct lua_State;

namespace QOR {

class Object;
class Stream;
class StreamLink;
class StreamVersion;
class StringTree;
class VirtualMachine;

// Source object -> its clone, for one Object::Clone.
using CloneMap = HashTable<const Object*, Object*>;
// Object ID -> live object. IDs are handed out in sequence, so it is indexed by pages of
// consecutive IDs.
using InUseTable = HashTable<uint32_t, Object*, SequenceIndex>;
// Reads one object of a class from a stream; null when the class creates nothing.
using FactoryFunction = Object* (*)(Stream& stream);

// In a class body: the class's type record and its GetType.
#define QOR_DECLARE_RTTI                  \
public:                                   \
    static const ::QOR::RuntimeType TYPE; \
    const ::QOR::RuntimeType* GetType() const override { return &TYPE; }

// In a class body: the overrides of a class whose record adds fields to its base's: reading,
// linking, registering, saving, its size on disk and its string tree.
#define QOR_DECLARE_STREAM_OVERRIDES                                          \
    void Load(::QOR::Stream& stream, ::QOR::StreamLink* link) override;       \
    void Link(::QOR::Stream& stream, ::QOR::StreamLink* link) override;       \
    bool Register(::QOR::Stream& stream) const override;                      \
    void Save(::QOR::Stream& stream) const override;                          \
    uint64_t GetDiskUsed(const ::QOR::StreamVersion& version) const override; \
    std::unique_ptr<::QOR::StringTree> SaveStrings(const char* title = nullptr) const override;

// In a class body: the stream overrides, and the searches of a class that holds other objects.
#define QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES                                             \
    ::QOR::Object* GetObjectByName(const std::string& name) override;                       \
    void GetAllObjectsByName(const std::string& name, std::vector<::QOR::Object*>& objects) \
        override;                                                                           \
    ::QOR::Object* GetObjectByID(uint32_t id) override;                                     \
    QOR_DECLARE_STREAM_OVERRIDES

// In the class's source file: the record, named typeName ("QOR.X"), with the base's record.
#define QOR_IMPLEMENT_RTTI(classname, typeName, baseclass) \
    constinit const ::QOR::RuntimeType classname::TYPE(typeName, &baseclass::TYPE);

// In a class body: the factory of a streamable class and its registration.
#define QOR_DECLARE_FACTORY                               \
public:                                                   \
    static ::QOR::Object* Factory(::QOR::Stream& stream); \
    static void InitializeFactory();                      \
    static bool RegisterFactory();                        \
                                                          \
private:                                                  \
    static bool ms_factoryQueued;                         \
                                                          \
public:

// In the class's source file (which includes object/Stream.h and object/Main.h): the factory
// constructs an object with the default constructor and lets it read its record; the
// registration queues the class's initialiser on the start-up list once.
#define QOR_IMPLEMENT_FACTORY(classname)                                        \
    bool classname::ms_factoryQueued = false;                                   \
    ::QOR::Object* classname::Factory(::QOR::Stream& stream) {                  \
        classname* object = new classname;                                      \
        object->Load(stream, stream.CreateLink(object));                        \
        return object;                                                          \
    }                                                                           \
    void classname::InitializeFactory() {                                       \
        ::QOR::Object::InsertFactory(TYPE.GetShortName(), &classname::Factory); \
    }                                                                           \
    bool classname::RegisterFactory() {                                         \
        if (!ms_factoryQueued) {                                                \
            ::QOR::Main::AddInitializer(&classname::InitializeFactory);         \
            ms_factoryQueued = true;                                            \
        }                                                                       \
        return true;                                                            \
    }

// The same for an abstract class, whose factory creates nothing: a record of its type ends
// the reading like a record of an unknown type.
#define QOR_IMPLEMENT_ABSTRACT_FACTORY(classname)                               \
    bool classname::ms_factoryQueued = false;                                   \
    ::QOR::Object* classname::Factory(::QOR::Stream&) { return nullptr; }       \
    void classname::InitializeFactory() {                                       \
        ::QOR::Object::InsertFactory(TYPE.GetShortName(), &classname::Factory); \
    }                                                                           \
    bool classname::RegisterFactory() {                                         \
        if (!ms_factoryQueued) {                                                \
            ::QOR::Main::AddInitializer(&classname::InitializeFactory);         \
            ms_factoryQueued = true;                                            \
        }                                                                       \
        return true;                                                            \
    }

// At namespace scope in a source file: registers the class during static initialisation.
#define QOR_REGISTER_FACTORY(classname)                                   \
    [[maybe_unused]] static const bool qorFactoryRegistered_##classname = \
        classname::RegisterFactory();

class Object {
public:
    // Where the object's one script box lives (all clear after construction).
    struct ScriptBinding {
        VirtualMachine* Machine = nullptr;  // the machine that holds the box
        bool Pushed = false;                // a box was made in that machine
        bool Owned = false;                 // the box holds a reference
        Object** Box = nullptr;             // the object-pointer slot inside the box
    };

    // Installed by the script machine. Push finds or makes the object's box under the
    // registry metatable of the given class name, leaves it on the machine's stack and
    // returns its index (0 when it refuses); Destroy releases the box of a dying object and
    // answers false when it could not.
    struct ScriptHooks {
        int (*Push)(Object& object, VirtualMachine* machine, bool owned,
                    const char* className) = nullptr;
        bool (*Destroy)(Object& object) = nullptr;
    };
    static void SetScriptHooks(const ScriptHooks& hooks);
    static const ScriptHooks& GetScriptHooks();

    // Installed by the controller class: its SetObject and Update operations.
    struct ControllerHooks {
        void (*SetObject)(Object& controller, Object* object) = nullptr;
        bool (*Update)(Object& controller, double applicationTime) = nullptr;
    };
    static void SetControllerHooks(const ControllerHooks& hooks);

    static const RuntimeType TYPE;
    // Type name of the controller class, from which every attachable controller derives.
    static constexpr const char* CONTROLLER_TYPE_NAME = "QOR.Controller";

    // Engine objects live in the BlockPool (over-aligned classes on the global heap).
    static void* operator new(std::size_t size) { return BlockPool::AllocateObject(size); }
    static void operator delete(void* block, std::size_t size) {
        BlockPool::FreeObject(block, size);
    }
    static void* operator new(std::size_t size, std::align_val_t alignment) {
        return ::operator new(size, alignment);
    }
    static void operator delete(void* block, std::size_t, std::align_val_t alignment) {
        ::operator delete(block, alignment);
    }

    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // ---- The virtual operations, in their fixed order ----------------------------------

    virtual ~Object();
    virtual const RuntimeType* GetType() const { return &TYPE; }
    virtual void SetName(const std::string& name);
    // The first object with that name (exact bytes) in this object's graph: this object,
    // then its controllers in order; null when none.
    virtual Object* GetObjectByName(const std::string& name);
    // Appends every object with that name in the graph; the list is not cleared first.
    virtual void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects);
    virtual Object* GetObjectByID(uint32_t id);
    // Stream operations (see Stream.h for the record layout and the pattern).
    virtual void Load(Stream& stream, StreamLink* link);
    virtual void Link(Stream& stream, StreamLink* link);
    virtual bool Register(Stream& stream) const;
    virtual void Save(Stream& stream) const;
    virtual uint64_t GetDiskUsed(const StreamVersion& version) const;
    // The debugging dump of the object; the caller owns the tree.
    virtual std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const;
    // Cloning (see Copy and Clone below).
    virtual void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const;
    virtual void CloneData(Object* clone, CloneMap* map) const;
    virtual void RelinkClone(CloneMap* map);
    // Script side: the box's stack index, or 0.
    virtual int PushToLua(VirtualMachine* machine, bool owned);
    // Flags: the QualifiedNamePart bits of object/QualifiedName.h; binding and log messages
    // use QN_LOG.
    virtual std::string GetQualifiedName(int flags) const;
    // Called before a box is made; false refuses the push.
    virtual bool OnPushToLua(VirtualMachine* machine, bool otherMachine);
    // Script-event and script-field hooks of the box's index and new-index metamethods:
    // FindScriptEvent > 0 pushed that many answer values, < 0 answers no value, 0 goes on;
    // CanSetScriptField 0 drops the write; FindScriptField answers the number of values it
    // pushed; SetScriptEvent's result is the result of the write.
    virtual int FindScriptEvent(lua_State* state, const char* name);
    virtual int CanSetScriptField(lua_State* state, const char* name);
    virtual int FindScriptField(lua_State* state, const char* name);
    virtual int SetScriptEvent(lua_State* state, const char* name);

    // ---- Identity and type tests -------------------------------------------------------

    uint32_t GetID() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    bool IsExactly(const RuntimeType& type) const { return GetType()->IsExactly(type); }
    bool IsDerived(const RuntimeType& type) const { return GetType()->IsDerived(type); }
    // Whether the type chain contains a record of the given name.
    bool IsDerivedFromName(const char* typeName) const;

    // ---- Reference counting --------------------------------------------------------------

    void IncrementReferences() { ++m_references; }
    // Deletes the object when the count was 1. A count of 0 becomes -1 and nothing happens.
    void DecrementReferences();
    int GetReferences() const { return m_references; }

    // ---- Controllers -----------------------------------------------------------------------

    // Attaches a controller with a reference and tells it its object. Nothing happens when
    // this object is itself a controller, the argument is null, is not a controller, or is
    // attached already.
    void AttachController(Object* controller);
    void DetachController(Object* controller);
    void DetachAllControllers();
    int GetControllerQuantity() const { return int(m_controllers.size()); }
    // The entry at i (null outside the list, or for an entry a load could not resolve).
    Object* GetController(int i) const;
    // Updates every attached controller; true when at least one answered true.
    bool UpdateControllers(double applicationTime);
    // The first attached controller of class T (or derived), or null.
    template <class T> T* FindController() const;

    // ---- Script binding ----------------------------------------------------------------------

    ScriptBinding& Binding() { return m_binding; }
    const ScriptBinding& Binding() const { return m_binding; }
    // Releases the script side; true when there was nothing to release or it went well.
    bool Destroy();

    // ---- Copying and cloning -------------------------------------------------------------

    // Deep copy through a memory stream; with uniqueNames every non-empty name of the copy
    // gets UNIQUE_NAME_CHARACTER appended. out receives the copy, or null.
    static void Copy(const Object* object, ObjectPointer<Object>& out, bool uniqueNames);
    // Clone through CreateClone, CloneData and RelinkClone; out receives the clone or null.
    static void Clone(const Object* object, ObjectPointer<Object>& out);
    static bool GetCloneAttributes() { return ms_cloneAttributes; }
    static void SetCloneAttributes(bool value) { ms_cloneAttributes = value; }
    static constexpr char UNIQUE_NAME_CHARACTER = '_';

    // ---- The in-use table -------------------------------------------------------------------

    // The table of live objects, or null before the first object / after Main::Terminate.
    static InUseTable* GetInUse() { return ms_inUse; }
    static int GetInUseQuantity() { return ms_inUse ? ms_inUse->GetQuantity() : 0; }
    // The live object with that ID, or null.
    static Object* FindInUse(uint32_t id);
    static void DeleteInUse();
    // The ID the next object will get.
    static uint32_t PeekNextID() { return ms_nextID; }
    // Appends a report of the live objects to a text file (standard error when it cannot be
    // opened).
    static void PrintInUse(const char* path, const char* message);

    // ---- The factory registry -----------------------------------------------------------

    static Object* Factory(Stream& stream);
    static void InitializeFactory();
    static bool RegisterFactory();
    static void TerminateFactory();
    // Enters a factory under a short type name, creating the registry when needed; false when
    // the name is present already (the first factory stays).
    static bool InsertFactory(const std::string& shortName, FactoryFunction factory);
    // The factory registered under a short type name, or null (also when there is no
    // registry).
    static FactoryFunction FindFactory(std::string_view shortName);
    static bool HasFactoryRegistry() { return ms_factories != nullptr; }
    static StringHashTable<FactoryFunction>* GetFactoryRegistry() { return ms_factories; }

protected:
    static bool IsControllerType(const RuntimeType* type);

private:
    friend class Stream;
    // Left by the save that registered the object last: that save's generation and the
    // object's link ID in it (see Stream).
    struct SaveMark {
        uint32_t Generation = 0;
        uint32_t LinkID = 0;
    };

    // Bytes of the Object record of this object of type `type`: the type name and the name
    // as strings (a 4-byte length, then the bytes), the link ID, the controller count and the
    // controllers' link IDs. In the header, so that a class's GetDiskUsed adds its fields to
    // it without a call.
    uint64_t GetObjectRecordSize(const RuntimeType* type) const {
        return type->GetRecordHeadLength() + sizeof(uint32_t) + sizeof(int32_t) + m_name.size() +
               sizeof(int32_t) + sizeof(uint32_t) * m_controllers.size();
    }

    // Register of an object that the save has not marked: kept out of the way of that check,
    // so that registering an object again (a shared array, named by every object that uses
    // it) costs the check alone.
    bool RegisterEntered(Stream& stream) const;

    // Load of an Object record read field by field (one that lists controllers, or runs
    // short), and Link of an object with controllers: out of line, so that the common record
    // and object cost no saved registers.
    [[gnu::noinline]] void LoadFields(Stream& stream, StreamLink* link);
    [[gnu::noinline]] void LinkControllers(Stream& stream, StreamLink* link);

    // UpdateControllers of an object with more than one controller (or none), out of line:
    // the update of a lone controller, the common case, then saves and restores few
    // registers.
    [[gnu::noinline]] bool UpdateControllerList(double applicationTime);

    // Keeps m_firstController in step with the list; called after every change of it.
    void NoteFirstController() {
        m_firstController = m_controllers.empty() ? nullptr : m_controllers.front().Get();
    }

    // First, beside the table of virtual operations: registering an object, sizing its
    // record and writing the link IDs that name it read nothing from the object's second
    // cache line, so a save of many objects fetches half of them from memory for those.
    mutable SaveMark m_saveMark;
    std::vector<ObjectPointer<Object>> m_controllers;
    // The list's first entry (the list holds its reference): an update of an object with
    // one controller reads it from here, not from the list's block.
    Object* m_firstController = nullptr;
    std::string m_name;
    uint32_t m_id;
    int32_t m_references = 0;
    ScriptBinding m_binding;

    static InUseTable* ms_inUse;
    static uint32_t ms_nextID;
    static StringHashTable<FactoryFunction>* ms_factories;
    static bool ms_factoryQueued;
    static bool ms_cloneAttributes;
};

// The object when it is non-null and its type derives from T's record, else null.
template <class T> T* DynamicCast(Object* object) {
    return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}
template <class T> const T* DynamicCast(const Object* object) {
    return object && object->IsDerived(T::TYPE) ? static_cast<const T*>(object) : nullptr;
}

inline uint64_t Object::GetDiskUsed(const StreamVersion&) const {
    return GetObjectRecordSize(GetType());
}

template <class T> T* Object::FindController() const {
    for (const ObjectPointer<Object>& controller : m_controllers) {
        if (T* found = DynamicCast<T>(controller.Get())) return found;
    }
    return nullptr;
}

}  // namespace QOR
