// QOR.Menu: the script face of menus. A menu is not an engine object: its box holds the
// menu's address, QOR.Menu.__objects (weak) finds a menu's one box, and calling the class
// table, QOR.Menu(name), makes a menu owned by its box. A window or a parent menu that
// takes a menu takes it from its box too. Methods take the colon syntax; misuse logs and
// returns nil and the message.
#include <string>

#include "math/script/ScriptBinding.h"
#include "scene/ScriptAddressBox.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/Window.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "Menu";

// Returns the number of values pushed, ready to be a method's own return value. A null menu pushes
// nothing and gives 0, which a script reads as nil; owned says whether the box is to own the menu.
int PushMenu(lua_State* L, Menu* menu, bool owned) {
    return menu ? menu->PushToLua(VirtualMachine::FromState(L), owned) : 0;
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// The receiver does not count, because the methods see their own arguments from index 1. A nil
// that the script writes out does count: PopUp(10, 20, nil) has 3 arguments, PopUp(10, 20) has 2.
int ArgumentCount(lua_State* L) { return lua_gettop(L); }

// ---- Methods (argument 1 is the first after the receiver) ---------------------------------

int ToString(Menu& menu, lua_State* L) {
    lua_pushfstring(L, "QOR.Menu(%s)", menu.GetName().c_str());
    return 1;
}

int AddSeparator(Menu& menu, lua_State*) {
    menu.AddSeparator();
    return 0;
}

// Checks the argument before the menu is touched, so a failed call changes nothing. MenuFromLua
// gives null for a value that is no usable Menu, and that one test covers a missing argument as
// well.
int AddSubMenu(Menu& menu, lua_State* L) {
    Menu* submenu = MenuFromLua(L, 1);
    if (!submenu) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddSubMenu(menu): menu is not a valid Menu (%s)",
                            ScriptTypeName(L, 1));
    }
    menu.AddSubMenu(submenu);
    return 0;
}

int RemoveSubMenu(Menu& menu, lua_State* L) {
    Menu* submenu = MenuFromLua(L, 1);
    if (!submenu) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.RemoveSubMenu(menu,keepAlive): menu is not a "
                            "valid Menu (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // Only the boolean true keeps the submenu alive. A missing argument, nil, or a value Lua would
    // treat as true, such as 1 or "yes", passes false without an error.
    const bool keepAlive = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    menu.RemoveSubMenu(submenu, keepAlive);
    return 0;
}

// Requires title and command, while key and modifier are optional. The required arguments are
// checked before menu.AddItem runs, so a refused call adds no item.
int AddItem(Menu& menu, lua_State* L) {
    const int count = ArgumentCount(L);
    if (count < 2 || count > 4) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddItem(title,command,key,modifier): wrong "
                            "number of arguments (%d)",
                            count);
    }
    std::string title;
    if (!ScriptToText(L, 1, title)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddItem(title,command,key,modifier): title is "
                            "not a valid string (%s)",
                            ScriptTypeName(L, 1));
    }
    if (!IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddItem(title,command,key,modifier): command is "
                            "not an integer (%s)",
                            ScriptTypeName(L, 2));
    }
    // A key that is missing or not a number becomes 0 rather than an error, and without a key the
    // modifier is dropped too. AddItem("Open", 5, 79, 2) passes key 79 and modifier 2;
    // AddItem("Open", 5, nil, 2) passes 0 and 0.
    const int32_t key = IsScriptNumber(L, 3) ? ScriptToInt(L, 3) : 0;
    const int32_t modifier = key != 0 && IsScriptNumber(L, 4) ? ScriptToInt(L, 4) : 0;
    menu.AddItem(title, ScriptToInt(L, 2), key, modifier);
    return 0;
}

int RemoveItem(Menu& menu, lua_State* L) {
    // There is no separate type check: a result of 0 counts as no command, so a script that passes
    // 0 itself gets the same error.
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.RemoveItem(command): command is not an "
                            "integer (%s)",
                            ScriptTypeName(L, 1));
    }
    menu.RemoveItem(command);
    return 0;
}

int Enable(Menu& menu, lua_State*) {
    menu.Enable();
    return 0;
}

int Disable(Menu& menu, lua_State*) {
    menu.Disable();
    return 0;
}

int IsEnabled(Menu& menu, lua_State* L) { return PushBoolean(L, menu.IsEnabled()); }

// Returns one number, the answer of Menu::PopUp, where 0 means that nothing was chosen. Both
// coordinates are required, and the checks come before the menu opens, so misuse never shows it.
int PopUp(Menu& menu, lua_State* L) {
    const int count = ArgumentCount(L);
    if (count < 2 || count > 4) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.PopUp(x,y,window,current): wrong number of "
                            "arguments (%d)",
                            count);
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.PopUp(x,y,window,current): x or y are not valid "
                            "integers (%s)",
                            ScriptTypeName(L, 1));
    }
    Window* window = nullptr;
    // The window may be left out or be nil, and Menu::PopUp then gets a null window. Another value
    // that is not a window is an error, so a wrong argument is not taken for a missing one.
    if (count >= 3 && !lua_isnil(L, 3)) {
        window = Window::FromLua(L, 3);
        if (!window) {
            return ScriptErrorf(L,
                                "Invalid call to Menu.PopUp(x,y,window,current): window is not a "
                                "valid QOR.Window (%s)",
                                ScriptTypeName(L, 3));
        }
    }
    // The test goes by the argument count, so a fourth argument that is written out must be a
    // number other than 0, and nil there is refused. PopUp(10, 20, window) passes, PopUp(10, 20,
    // window, nil) does not.
    if (count == 4 && (!IsScriptNumber(L, 4) || ScriptToInt(L, 4) == 0)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.PopUp(x,y,window,current): current is not an "
                            "integer (%s)",
                            ScriptTypeName(L, 4));
    }
    lua_pushnumber(L, menu.PopUp(ScriptToInt(L, 1), ScriptToInt(L, 2), window));
    return 1;
}

// Returns false alone when the menu lacks the command, else true and the item's text. The script
// should therefore test the first result before it uses the second.
int HasItem(Menu& menu, lua_State* L) {
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.HasItem(command, title): no valid command or "
                            "title found (%s)",
                            ScriptTypeName(L, 1));
    }
    std::string text;
    if (!menu.HasItem(command, &text)) return PushBoolean(L, false);
    lua_pushboolean(L, 1);
    // Pushed with its length, so a zero byte inside the text does not cut it short.
    lua_pushlstring(L, text.data(), text.size());
    return 2;
}

// Needs a command other than 0 and a title, and tests them in that order, so a call with both
// wrong reports the command.
int SetItemText(Menu& menu, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.SetItemText(command,title,key,modifier): no "
                            "valid command or title found (%s)",
                            ScriptTypeName(L, 1));
    }
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.SetItemText(command,title,key,modifier): no "
                            "valid command found (%s)",
                            ScriptTypeName(L, 1));
    }
    std::string title;
    if (!ScriptToText(L, 2, title)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.SetItemText(command,title,key,modifier): title "
                            "is not a valid string (%s)",
                            ScriptTypeName(L, 2));
    }
    // Key and modifier are passed on every call: leaving them out sends 0 for each, not the values
    // the item has now. Unlike in AddItem, the modifier is read even when there is no key.
    const int32_t key = IsScriptNumber(L, 3) ? ScriptToInt(L, 3) : 0;
    const int32_t modifier = IsScriptNumber(L, 4) ? ScriptToInt(L, 4) : 0;
    menu.SetItemText(command, title, key, modifier);
    return 0;
}

// EnableItem and DisableItem: exactly one numeric argument, not 0.
int ChangeItem(lua_State* L, Menu& menu, bool enable) {
    // The name goes into the error messages, so that a script sees the method it called and not
    // this shared helper.
    const char* name = enable ? "EnableItem" : "DisableItem";
    if (ArgumentCount(L) != 1 || !IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.%s(command): wrong number or type of "
                            "parameters (%d)",
                            name, ArgumentCount(L));
    }
    // Converted only after the type check, so the 0 tested next is a number that the script passed
    // and not a failed conversion.
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L, "Invalid call to Menu.%s(command): no valid command found (%s)",
                            name, ScriptTypeName(L, 1));
    }
    if (enable) {
        menu.EnableItem(command);
    } else {
        menu.DisableItem(command);
    }
    return 0;
}

// The method table takes one function for each script name, so these two only fix the flag and
// leave the checks to ChangeItem.
int EnableItem(Menu& menu, lua_State* L) { return ChangeItem(L, menu, true); }
int DisableItem(Menu& menu, lua_State* L) { return ChangeItem(L, menu, false); }

// The counterpart of ChangeItem for positions. The index goes to the menu as the script gave it,
// and 0 is accepted here because it is a position and not a command.
int ChangeItemAt(lua_State* L, Menu& menu, bool enable) {
    if (ArgumentCount(L) != 1 || !IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.%s(index): wrong number or type of parameters "
                            "(%d)",
                            enable ? "EnableItemAt" : "DisableItemAt", ArgumentCount(L));
    }
    if (enable) {
        menu.EnableItemAt(ScriptToInt(L, 1));
    } else {
        menu.DisableItemAt(ScriptToInt(L, 1));
    }
    return 0;
}

int EnableItemAt(Menu& menu, lua_State* L) { return ChangeItemAt(L, menu, true); }
int DisableItemAt(Menu& menu, lua_State* L) { return ChangeItemAt(L, menu, false); }

int IsItemEnabled(Menu& menu, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to Menu.IsItemEnabled(command): no valid command (%s)",
                            ScriptTypeName(L, 1));
    }
    return PushBoolean(L, menu.IsItemEnabled(ScriptToInt(L, 1)));
}

// Checks the count first, then the command, then the status, so a message about a type means that
// exactly two arguments were given.
int MarkItem(Menu& menu, lua_State* L) {
    if (ArgumentCount(L) != 2) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.MarkItem(command,status): wrong number of "
                            "parameters (%d)",
                            ArgumentCount(L));
    }
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.MarkItem(command,status): no valid command found "
                            "(%s)",
                            ScriptTypeName(L, 1));
    }
    // The status must be a real boolean. Lua would convert nil to false and 0 to true, and a
    // forgotten or numeric status would then change the mark silently.
    if (!lua_isboolean(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.MarkItem(command,status): set is not a boolean "
                            "(%s)",
                            ScriptTypeName(L, 2));
    }
    menu.MarkItem(ScriptToInt(L, 1), lua_toboolean(L, 2) != 0);
    return 0;
}

int IsItemMarked(Menu& menu, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to Menu.IsItemMarked(command): no valid command (%s)",
                            ScriptTypeName(L, 1));
    }
    return PushBoolean(L, menu.IsItemMarked(ScriptToInt(L, 1)));
}

// Finds a submenu by position or by title. A wrong argument is an error, but a lookup that finds
// nothing returns no value and logs nothing, so a script can probe for a submenu.
int GetSubMenu(Menu& menu, lua_State* L) {
    if (ArgumentCount(L) != 1 || (!IsScriptNumber(L, 1) && lua_type(L, 1) != LUA_TSTRING)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.GetSubMenu(name): wrong number or type of "
                            "parameters (%d)",
                            ArgumentCount(L));
    }
    const std::vector<Menu*>& submenus = menu.GetSubMenus();
    // Decided by the value's own type and not by whether it converts: GetSubMenu(2) is a position,
    // GetSubMenu("2") looks for a submenu titled 2.
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const int index = ScriptToInt(L, 1);
        // Positions count from 0. With two submenus 0 and 1 are valid, and 2 or -1 returns
        // nothing. The test must come before the cast to size_t, which would turn -1 into a huge
        // index.
        if (index < 0 || index >= static_cast<int>(submenus.size())) return 0;
        // Pushed as not owned, because the parent menu holds the submenu and its box must not
        // delete it.
        return PushMenu(L, submenus[size_t(index)], false);
    }
    const std::string title = lua_tostring(L, 1);
    // Titles need not be unique: the first match in the order of the list wins, so a later submenu
    // with the same title is reached by its position.
    for (Menu* submenu : submenus) {
        if (submenu->GetName() == title) return PushMenu(L, submenu, false);
    }
    return 0;
}

int GetItemAt(Menu& menu, lua_State* L) {
    if (ArgumentCount(L) != 1) {
        return ScriptErrorf(
            L, "Invalid call to Menu.GetItemAt(index): wrong number of parameters (%d)",
            ArgumentCount(L));
    }
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.GetItemAt(index): index is not an integer (%s)",
                            ScriptTypeName(L, 1));
    }
    // Set to 0 and an empty text because both are pushed whether or not an item is found. A valid
    // call thus returns three values, and only the first tells whether the other two describe an
    // item.
    int32_t command = 0;
    std::string text;
    // This method counts items from 1 and Menu::GetItemAt from 0, so GetItemAt(1) asks the menu
    // for item 0, the first.
    const bool found = menu.GetItemAt(ScriptToInt(L, 1) - 1, command, text);
    lua_pushboolean(L, found);
    lua_pushnumber(L, command);
    lua_pushlstring(L, text.data(), text.size());
    return 3;
}

int GetItemQuantity(Menu& menu, lua_State* L) {
    lua_pushnumber(L, menu.GetItemQuantity());
    return 1;
}

int GetName(Menu& menu, lua_State* L) {
    lua_pushstring(L, menu.GetName().c_str());
    return 1;
}

// Pairs each script name with its function, which AddressMethodOf adapts to a method of the class.
// A function above stays out of a script's reach until it is listed here. The pair of nulls ends
// the table and must stay last.
constexpr AddressScriptClass::Method METHODS[] = {
    AddressMethodOf<&ToString>("__tostring"),
    AddressMethodOf<&AddSeparator>("AddSeparator"),
    AddressMethodOf<&AddSubMenu>("AddSubMenu"),
    AddressMethodOf<&RemoveSubMenu>("RemoveSubMenu"),
    AddressMethodOf<&AddItem>("AddItem"),
    AddressMethodOf<&RemoveItem>("RemoveItem"),
    AddressMethodOf<&Enable>("Enable"),
    AddressMethodOf<&Disable>("Disable"),
    AddressMethodOf<&IsEnabled>("IsEnabled"),
    AddressMethodOf<&PopUp>("PopUp"),
    AddressMethodOf<&HasItem>("HasItem"),
    AddressMethodOf<&SetItemText>("SetItemText"),
    AddressMethodOf<&EnableItem>("EnableItem"),
    AddressMethodOf<&EnableItemAt>("EnableItemAt"),
    AddressMethodOf<&DisableItem>("DisableItem"),
    AddressMethodOf<&DisableItemAt>("DisableItemAt"),
    AddressMethodOf<&IsItemEnabled>("IsItemEnabled"),
    AddressMethodOf<&MarkItem>("MarkItem"),
    AddressMethodOf<&IsItemMarked>("IsItemMarked"),
    AddressMethodOf<&GetSubMenu>("GetSubMenu"),
    AddressMethodOf<&GetItemAt>("GetItemAt"),
    AddressMethodOf<&GetItemQuantity>("GetItemQuantity"),
    AddressMethodOf<&GetName>("GetName"),
    {nullptr, nullptr},
};

// Declared ahead because the two need each other: SCRIPT_CLASS takes the address of Construct, and
// its body uses SCRIPT_CLASS.
int Construct(lua_State* L);

// The shared class code handles objects as void pointers. The cast is valid only for a pointer
// that started as a Menu*, which PushNew, Push and Release are given in this file.
Menu* AsMenu(void* object) { return static_cast<Menu*>(object); }
// The box is a part of the menu itself, so the reference is good only while the menu lives.
ScriptAddressBox& BoxOf(void* object) { return AsMenu(object)->ScriptBinding(); }
// Casts back before deleting, since deleting through a void pointer would not run the destructor
// of Menu.
void Destroy(void* object) { delete AsMenu(object); }

const AddressScriptClass SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf, &Destroy);

int Construct(lua_State* L) {
    std::string name;
    // The name is argument 2, unlike in the methods above: Lua passes the called value first, so
    // QOR.Menu("File") arrives with the class table at 1 and "File" at 2.
    if (!ScriptToText(L, 2, name)) {
        return ScriptErrorf(L, "Invalid call to Menu(name): no valid name found (%s)",
                            ScriptTypeName(L, 2));
    }
    // The menu is created only once the name is known to be good, so the error path has nothing to
    // delete. From here its box owns it, until a window or a parent menu takes it.
    return SCRIPT_CLASS.PushNew(L, new Menu(name));
}

// Returns 1 when the class was registered, else 0, following the Lua rule that a C function
// returns its number of results.
int RegisterMenuClass(lua_State* L) {
    return SCRIPT_CLASS.Register(VirtualMachine::FromState(L)) ? 1 : 0;
}

// Runs while static objects are initialised, before main. No Lua state is needed yet, because only
// the address of RegisterMenuClass is handed over. The lambda returns a value merely because a
// variable's initialiser is what makes it run.
[[maybe_unused]] const bool g_slot = [] {
    Application::SetScriptClass("Menu", &RegisterMenuClass);
    return true;
}();

}  // namespace

// Answers null when the value at the index is no usable Menu, which callers must test, as
// AddSubMenu does. It stands outside the unnamed namespace so that other code can read menus
// without seeing SCRIPT_CLASS.
Menu* MenuFromLua(lua_State* L, int index) { return AsMenu(SCRIPT_CLASS.FromLua(L, index)); }

// Answers the number of values pushed, 1 or 0, so a Lua function can return it directly. Pass
// owned as true only when nothing else will delete the menu.
int Menu::PushToLua(VirtualMachine* machine, bool owned) {
    return SCRIPT_CLASS.Push(this, machine, owned) ? 1 : 0;
}

// A way in for code outside this file, as SCRIPT_CLASS has internal linkage. It takes a reference,
// so the menu must still exist when it is called.
void ReleaseMenuBox(Menu& menu) { SCRIPT_CLASS.Release(&menu); }

}  // namespace QOR
