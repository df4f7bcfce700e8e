// ScriptBinding: the operations that every script binding of the system shares, whatever it
// binds: the namespace table "QOR", the error convention, weak tables, table copies, the
// names of the booleans, and the conversions of script arguments to integers and texts.
//
// The error convention: a binding that refuses its arguments logs the message with the
// script position in front and answers nil and the message (2 results); it raises no Lua
// error. Script numbers become integers by rounding to the nearest integer, halves to the
// even neighbour, never by truncation.
#pragma once

#include <string>

struct lua_State;

namespace QOR {

// Pushes the global table "QOR" and returns its absolute stack index; a missing global, or
// one that holds anything but a table, is replaced by a new namespace table first. The
// table stays on the stack: the caller pops it.
int GetNamespaceTable(lua_State* L);

// The __tostring of the namespace table: "namespace QOR".
int NamespaceToString(lua_State* L);

// Logs "<script position><message>" and leaves nil and that text as the only values on the
// stack. Returns 2, the number of results the calling C function returns.
int ScriptError(lua_State* L, const char* message);
// ScriptError with a printf-style message. Texts longer than MAX_MESSAGE characters (a
// huge key quoted in a message, say) are cut there.
int ScriptErrorf(lua_State* L, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
constexpr size_t MAX_MESSAGE = 1023;

// printf into a std::string, without a length limit.
std::string ScriptFormat(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Gives the table at the absolute index a new metatable whose __mode is "kv" (replacing
// any metatable it had); returns the stack top.
int MakeWeakTable(lua_State* L, int index);

// Copies every pair of the source table into the destination with raw sets. Both indices
// are absolute. Returns the destination index, or 0 when nothing was copied (same index,
// not two tables, or one table twice).
int CopyTable(lua_State* L, int source, int destination);

// "true" or "false".
const char* BoolName(bool value);

// Rounds a script number to the nearest int, halves to the even neighbour. NaN gives 0;
// values beyond the range of int saturate at INT_MIN or INT_MAX, so they stay out of
// every valid index range.
int RoundToInt(double value);
// Truncates a script number toward zero, for the conversions that say so. NaN gives 0;
// values beyond the range of int saturate as above.
int TruncateToInt(double value);
// The value at the index converted as above when it passes Lua's number test (a number or
// a numeric string); anything else gives 0.
int ScriptToInt(lua_State* L, int index);
// True when the value passes Lua's number test (a number or a numeric string).
bool IsScriptNumber(lua_State* L, int index);
// True when the value is a string or a number; then text receives it (a number in Lua's
// own format).
bool ScriptToText(lua_State* L, int index, std::string& text);
// The text that the global function tostring gives the value at the absolute index, as a
// script would see it. Without a global tostring function, the value's own text (its
// __tostring, or a string or number as it stands); a result that is not a string gives "".
std::string ScriptToString(lua_State* L, int index);
// Lua's type name of the value at the index ("nil", "number", ..., "no value").
const char* ScriptTypeName(lua_State* L, int index);

}  // namespace QOR
