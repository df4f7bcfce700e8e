// QOR.MorphController: its three quantities.
#include "animation/MorphController.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The count goes on the Lua stack, and the returned 1 tells Lua that one value there is the
// result; the two functions below work the same way.
int GetVertexQuantity(MorphController& c, lua_State* L) {
    lua_pushinteger(L, c.GetVertexQuantity());
    return 1;
}

int GetTargetQuantity(MorphController& c, lua_State* L) {
    lua_pushinteger(L, c.GetTargetQuantity());
    return 1;
}

int GetKeyQuantity(MorphController& c, lua_State* L) {
    lua_pushinteger(L, c.GetKeyQuantity());
    return 1;
}

// The pair of nulls ends the table, so a new method has to go above it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(MorphController),
    ObjectMethodOf<&GetVertexQuantity>("GetVertexQuantity"),
    ObjectMethodOf<&GetTargetQuantity>("GetTargetQuantity"),
    ObjectMethodOf<&GetKeyQuantity>("GetKeyQuantity"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(MorphController, Controller::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
