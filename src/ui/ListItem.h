// ListItem: the row of a list view: a text with an optional icon, a free number and integer,
// and the selected flag the list view draws. Items are reference counted; the list view's
// item and selection lists hold one reference each, the owner pointer none. An item belongs
// to at most one list at a time.
//
// Script class QOR.ListItem: ListItemScript.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/ItemCore.h"
#include "ui/ItemHandle.h"

struct lua_State;

namespace QOR {

class ListItemModel;
class VirtualMachine;

class ListItem : public ItemCore {
public:
    ListItem() = default;
    ListItem(const std::string& text, float number, int32_t integer)
        : ItemCore(text, number, integer) {}
    ~ListItem() override;

    virtual void SetOwner(ListItemModel* owner) { m_owner = owner; }
    virtual void ClearOwner() { m_owner = nullptr; }
    ListItemModel* GetOwner() const { return m_owner; }

    // The script side (ListItemScript.cpp): script class QOR.ListItem.
    static constexpr const char* SCRIPT_NAME = "ListItem";
    static bool RegisterClass(VirtualMachine* machine);
    static ListItem* FromLua(lua_State* L, int index);
    virtual int PushToLua(VirtualMachine* machine, bool owned);

private:
    ListItemModel* m_owner = nullptr;
};

using ListItemHandle = ItemHandle<ListItem>;
using ListItemList = std::vector<ListItemHandle>;

}  // namespace QOR
