// QOR.ListItem: scripts make items with QOR.ListItem(name [, number [, integer]]) and hand
// them to list views. Items are bound by reference, one box per item in the weak table
// QOR.ListItem.__objects (ItemScriptBinding.h). The integer is set only by the constructor.
#include "math/script/ScriptBinding.h"
#include "ui/ItemScriptBinding.h"
#include "ui/ItemScriptMethods.h"
#include "ui/ListItem.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

using Binding = ItemScriptBinding<ListItem>;

constexpr ItemMethod<ListItem> METHODS[] = {
    {"__tostring", &ItemScript::ToString<ListItem>},
    {"SetIcon", &ItemScript::SetIcon<ListItem>},
    {"GetIcon", &ItemScript::GetIcon<ListItem>},
    {"Select", &ItemScript::Select<ListItem>},
    {"Deselect", &ItemScript::Deselect<ListItem>},
    {"IsSelected", &ItemScript::IsSelected<ListItem>},
    {"Set", &ItemScript::Set<ListItem>},
    {"Get", &ItemScript::Get<ListItem>},
    {nullptr, nullptr},
};

// The class table's "__call": argument 1 is the class table itself.
int Create(lua_State* L) {
    const int name = 2;
    const int type = lua_type(L, name);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return ScriptErrorf(L,
                            "Invalid call to ListItem(name,float,int): no valid name, float or "
                            "int found (%s)",
                            ScriptTypeName(L, name));
    }
    lua_pushvalue(L, name);
    const std::string text = lua_tostring(L, -1);  // a number becomes its text
    lua_pop(L, 1);
    float number = 0.0f;
    int32_t integer = 0;
    if (IsScriptNumber(L, name + 1)) {
        number = static_cast<float>(lua_tonumber(L, name + 1));
        if (lua_type(L, name + 2) == LUA_TNUMBER) integer = ScriptToInt(L, name + 2);
    }
    return Binding::PushNew(L, new ListItem(text, number, integer));
}

}  // namespace

bool ListItem::RegisterClass(VirtualMachine* machine) {
    return Binding::Register(machine, METHODS, &Create);
}

ListItem* ListItem::FromLua(lua_State* L, int index) { return Binding::FromLua(L, index); }

int ListItem::PushToLua(VirtualMachine* machine, bool owned) {
    return Binding::Push(this, machine, owned);
}

}  // namespace QOR
