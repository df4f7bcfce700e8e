// GlobalStateScript: what the script classes of the seven global-state kinds share: the
// properties of enumerated and unsigned fields, the "==" operator that ignores names, the
// constructors, and the constants tables built from the families' name tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/GlobalState.h"
#include "scripting/ObjectScript.h"

struct lua_State;

namespace QOR::StateScript {

// An enumerated property (kind "number"): a number outside the family is refused with
// "%s:<property> does not receive a valid <prefix> value (<number>)" and the field stays.
int Enumerated(lua_State* state, Object& object, const char* property, int32_t& field,
               const GlobalState::Enumeration& family);

// An unsigned 32-bit property (kind "number"), read back as a signed 32-bit integer (a full
// mask reads -1). A number from -2^31 to 2^32 - 1 is stored modulo 2^32 (so -1 stores
// 0xFFFFFFFF); any other is refused with "%s:<property> does not receive a valid 32-bit
// value (<number>)".
int Unsigned(lua_State* state, Object& object, const char* property, uint32_t& field);

// "__eq": the receiver compared with the other operand, names ignored. The other operand
// must be a GlobalState of any kind (Lua's argument error names "GlobalState").
int Equal(Object* object, lua_State* state);

// "__call" of a kind's class table: no parameter makes a state with its defaults, pushed as
// owned; any parameter is refused with "Invalid call to <Kind>(%d parameters): no
// parameters are required nor accepted".
int RefuseParameters(lua_State* state, const char* className, int parameters);
// Pushes a new state as owned (nil when the push fails; the state is then deleted).
int PushNew(lua_State* state, GlobalState* created);

template <class Kind> int Construct(lua_State* state);

// A constants table of families whose values are their indices, ended by {"", -2}.
template <size_t N> struct ConstantTable { ObjectConstant entries[N + 1]; };

template <size_t... Sizes>
constexpr ConstantTable<(Sizes + ... + 0)> MakeConstants(const char* const (&... families)[Sizes]) {
    ConstantTable<(Sizes + ... + 0)> table{};
    size_t next = 0;
    (
        [&] {
            for (size_t i = 0; i < Sizes; ++i)
                table.entries[next++] = ObjectConstant{families[i], int32_t(i)};
        }(),
        ...);
    table.entries[next] = ObjectConstant{"", -2};
    return table;
}

}  // namespace QOR::StateScript

// ---- Template definitions --------------------------------------------------------------

extern "C" {
#include <lua.h>
}

namespace QOR::StateScript {

template <class Kind> int Construct(lua_State* state) {
    const int parameters = lua_gettop(state) - 1;  // the class table comes first
    if (parameters != 0) return RefuseParameters(state, Kind::TYPE.GetShortName(), parameters);
    return PushNew(state, new Kind);
}

}  // namespace QOR::StateScript
