// QOR.Bone: the constructor QOR.Bone([name]) (a number is taken as its text; nil is
// refused); every other method is QOR.Node's.
#include <string>

#include "math/script/ScriptBinding.h"
#include "scene/Bone.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// QOR.Bone([name]): argument 1 is the class table.
int Construct(lua_State* L) {
    const int arguments = lua_gettop(L) - 1;
    if (arguments == 0) return PushObject(L, new Bone, true);
    const int type = lua_type(L, 2);
    std::string name;
    if (arguments != 1 || (type != LUA_TSTRING && type != LUA_TNUMBER) ||
        !ScriptToText(L, 2, name)) {
        return ScriptErrorf(L, "Invalid call to Bone(%d parameters): must be string or nil",
                            arguments);
    }
    return PushObject(L, new Bone(name), true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Bone),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Bone, Node::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
