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

#include "ui/ItemBoxState.h"
#include "ui/ItemHandle.h"

struct lua_State;

namespace QOR {

class Icon;
class ListItemModel;
class VirtualMachine;

class ListItem {
public:
    ListItem() = default;
    ListItem(const std::string& text, float number, int32_t integer)
        : m_text(text), m_number(number), m_integer(integer) {}
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;
    virtual ~ListItem();

    void Retain() { ++m_references; }
    void Release();
    int32_t GetReferenceCount() const { return m_references; }

    // The flag argument changes nothing.
    virtual void Select(bool flag = true);
    virtual void Deselect() { m_selected = false; }
    bool IsSelected() const { return m_selected; }
    virtual void SetOwner(ListItemModel* owner) { m_owner = owner; }
    virtual void ClearOwner() { m_owner = nullptr; }
    ListItemModel* GetOwner() const { return m_owner; }
    virtual void SetInteger(int32_t value) { m_integer = value; }
    virtual void SetNumber(float value) { m_number = value; }
    virtual void SetText(const std::string& text) { m_text = text; }
    virtual void GetInteger(int32_t& value) const { value = m_integer; }
    virtual void GetNumber(float& value) const { value = m_number; }
    virtual void GetText(std::string& text) const { text = m_text; }
    const std::string& GetText() const { return m_text; }
    virtual void OnDoubleClick() {}
    virtual bool Update() { return false; }
    virtual bool Matches(const void* key) const;

    // The icon gains one reference, the previous one loses one.
    void SetIcon(Icon* icon);
    Icon* GetIcon() const { return m_icon; }

    // The script side (ListItemScript.cpp): script class QOR.ListItem.
    static constexpr const char* SCRIPT_NAME = "ListItem";
    static bool RegisterClass(VirtualMachine* machine);
    static ListItem* FromLua(lua_State* L, int index);
    virtual int PushToLua(VirtualMachine* machine, bool owned);
    ItemBoxState& ScriptState() { return m_script; }

private:
    std::string m_text;
    float m_number = 0.0f;
    int32_t m_integer = 0;
    ListItemModel* m_owner = nullptr;
    bool m_selected = false;
    Icon* m_icon = nullptr;
    ItemBoxState m_script;
    int32_t m_references = 0;
};

using ListItemHandle = ItemHandle<ListItem>;
using ListItemList = std::vector<ListItemHandle>;

}  // namespace QOR
