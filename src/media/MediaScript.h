// MediaScript: what the script classes of the media services share. Each service is a static
// class table QOR.<name> of plain functions, called with a dot (QOR.SceneIO.Import(...)),
// printing as "class QOR.<name>" and joining strings with "..".
#pragma once

#include <deque>
#include <string>

#include "scripting/ObjectScript.h"

struct lua_State;

namespace QOR {

// Creates QOR.<className> with the functions (ended by an entry with a null or empty name)
// unless it exists already. Leaves the stack as it was; false when the name is taken by
// something that is not a table.
bool RegisterStaticClass(lua_State* L, const char* className, const ClassFunction* functions);

// Whether the argument is a string of at least one byte (numbers do not count).
bool IsNonEmptyString(lua_State* L, int index);

// The memory form of a service's Import(name, block, size): the string at index and the
// size at index + 1, which must be at least 1 and reach no further than the string. A
// refusal ("<service>.Import does not receive a valid memory block (%s)", or "... memory
// block size (%s)") is logged and its results pushed: refused then receives their count.
struct ScriptBlock {
    const char* data = nullptr;
    int size = 0;
};
bool ReadScriptBlock(lua_State* L, int index, const char* service, ScriptBlock& block,
                     int& refused);

// Pushes the texts as a sequence (keys 1..n) with a weak metatable; returns 1.
int PushTextSequence(lua_State* L, const std::deque<std::string>& texts);

}  // namespace QOR
