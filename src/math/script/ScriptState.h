// ScriptState: opening and closing the Lua state under every script machine. A new state
// has the standard libraries, LuaSocket's two core modules as preloadable modules, the
// System library QOR.System and every value-type class; the global print writes into the
// program's log and the panic handler reports there too.
#pragma once

struct lua_State;

namespace QOR {

// The new state, or null when none can be created. The caller owns it and closes it with
// CloseScriptState.
lua_State* OpenValueTypes();

// Clears the global "QOR", closes the state and sets the holder to null. Does nothing for
// a null holder or an empty one.
void CloseScriptState(lua_State** holder);

// The global print: the texts of its arguments (by the global tostring) joined by tabs,
// logged as one entry.
int ScriptPrint(lua_State* L);

// The global tostring: numbers as "%.6g", every other value as Lua's own tostring gives it.
int ScriptToString(lua_State* L);

// The panic handler of every state: logs
// "PANIC: unprotected error in call to Lua API (<error>)".
int ScriptPanic(lua_State* L);

}  // namespace QOR
