// ScriptAddressBox: the script binding of the scene classes that are not engine objects
// (SceneTraversal, StandardMesh). Such an object has at most one script box per machine: a
// userdata holding its address, with the registry metatable of its class, kept in the weak
// table QOR.<Class>.__objects under the address (a light userdata key). Pushing again
// answers the same box; a box that was collected is made again with the ownership of the
// first push. Collecting an owned box deletes the object; a dying object empties its box
// and removes its entry while its machine lives.
//
// A class describes itself once (AddressScriptClass, constant data): its name, its method
// table (names beginning with "__" are metamethods of the boxes, the others methods of the
// class table), its constructor (the class table's "__call") and how to reach an object's
// ScriptAddressBox and delete it. Each object keeps one ScriptAddressBox.
#pragma once

#include "scripting/ScriptBox.h"

struct lua_State;

namespace QOR {

class VirtualMachine;

// Where an object's box lives (all clear until the first push).
struct ScriptAddressBox {
    VirtualMachine* Machine = nullptr;
    void** Box = nullptr;
    bool Pushed = false;
    bool Owned = false;
};

class AddressScriptClass {
public:
    // A method of class T as int F(T& object, lua_State* L); see AddressMethodOf.
    struct Method {
        const char* name;
        int (*function)(void* object, lua_State* state);
    };
    using BoxOf = ScriptAddressBox& (*)(void* object);
    using Destroy = void (*)(void* object);

    constexpr AddressScriptClass(const char* name, const Method* methods,
                                 ScriptBoxFunction construct, BoxOf boxOf, Destroy destroy)
        : m_name(name),
          m_methods(methods),
          m_construct(construct),
          m_boxOf(boxOf),
          m_destroy(destroy) {}

    const char* GetName() const { return m_name; }
    // Makes QOR.<Class> with its weak "__objects" and the registry metatable once per machine.
    bool Register(VirtualMachine* machine) const;
    // Leaves the object's box on the stack and answers its index; 0 (nothing pushed) when the
    // machine is gone or has no class table.
    int Push(void* object, VirtualMachine* machine, bool owned) const;
    // Pushes a new object owned by its box into the machine of the state; on failure deletes
    // it and pushes nil. Returns 1.
    int PushNew(lua_State* state, void* object) const;
    // The object boxed at the index (a box of this class holding a live object), or null.
    void* FromLua(lua_State* state, int index) const;
    // For the destructor: empties the object's box and forgets its entry.
    void Release(void* object) const;

private:
    int ObjectsTable(lua_State* state) const;
    static int MethodThunk(lua_State* state);
    static int MetamethodThunk(lua_State* state);
    static int Concat(lua_State* state);
    static int Collect(lua_State* state);

    const char* m_name;
    const Method* m_methods;
    ScriptBoxFunction m_construct;
    BoxOf m_boxOf;
    Destroy m_destroy;
};

namespace Detail {
template <typename F> struct AddressMethodShape;
template <typename T> struct AddressMethodShape<int (*)(T&, lua_State*)> { using Self = T; };
template <auto F> int CallAddressMethod(void* object, lua_State* state) {
    using Self = typename AddressMethodShape<decltype(F)>::Self;
    return F(*static_cast<Self*>(object), state);
}
}  // namespace Detail

// A method-table entry for int F(T& object, lua_State* state).
template <auto F> constexpr AddressScriptClass::Method AddressMethodOf(const char* name) {
    return AddressScriptClass::Method{name, &Detail::CallAddressMethod<F>};
}

}  // namespace QOR
