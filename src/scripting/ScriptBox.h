// ScriptBox: what the script bindings that box native objects by pointer share (engine
// objects, transformations, vertex attributes). A box is a full userdata holding one
// pointer to the object (null once the object died); its registry metatable is the class's
// and its "__metatable" the class table QOR.X.
//
// The classes boxed by address (not engine objects) keep their boxes in the weak table
// QOR.X.__objects; their class table prints as "class QOR.X" and constructs instances when
// called, and their method-table entries become closures with the entry as upvalue 1.
#pragma once

#include <string>

struct lua_State;

namespace QOR {

// Same type as lua_CFunction, without including Lua here.
using ScriptBoxFunction = int (*)(lua_State* L);

// What the class table (or a dead box) may be concatenated with when neither side is an
// instance: a string on its right only, or, as the value types allow, any string or number
// on either side.
enum class ClassConcatenation {
    StringOnRight,
    Texts
};

// The "__tostring" of a class table: "class QOR.<upvalue 1>".
int ClassTableToString(lua_State* L);

// The default "__concat" of a boxed class: an instance (at 1 or 2, as instance says, 0 for
// none; address is its object, for the message) joins a string or number by its tostring;
// anything else raises "Instance of class QOR.X @ <address> can only be concatenated with
// a string!\n", or, without an instance, "class QOR.X can only be concatened with
// strings!\n". Returns 1 with the text pushed.
int ConcatBoxes(lua_State* L, const char* className, int instance, const void* address,
                ClassConcatenation classConcatenation);

// The refusal of a metamethod (or of indexing) whose operands hold no live instance:
// "X.__name does not receive a valid X instance (<type 1>,<type 2>)". Returns
// ScriptError's result.
int RefuseInstances(lua_State* L, const char* className, const char* metamethod);

// The block (the pointer slot) of the value at the index when it is a box by address of
// the class (a full userdata of one pointer whose metatable is the registry metatable
// className), else null. Leaves the stack as found.
void* AddressBox(lua_State* L, int index, const char* className);

// Gives the class table at the absolute index its metatable: "__tostring" printing
// "class QOR.<className>", "__concat" and, as "__call", the constructor.
void SetClassTableMetatable(lua_State* L, int classTable, const char* className,
                            ScriptBoxFunction concat, ScriptBoxFunction construct);
// Stores the closure of one method-table entry (upvalue 1: entry): a name beginning with
// "__" becomes metamethod of the boxes in the metatable, any other a method in the class
// table. Both indices are absolute.
void SetMethodClosure(lua_State* L, const char* name, const void* entry, int classTable,
                      int metatable, ScriptBoxFunction method, ScriptBoxFunction metamethod);
// The rest of the boxes' metatable at the absolute index: "__metatable" and "__index" the
// class table, "__concat" and "__gc".
void SetBoxMetatableDefaults(lua_State* L, int metatable, int classTable, ScriptBoxFunction concat,
                             ScriptBoxFunction collect);

}  // namespace QOR
