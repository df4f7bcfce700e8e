-- QOR.ListItem and QOR.ListView: items made by scripts with their number and text, one list
-- per item, the selection of the item model, positions, metrics and the argument refusals.

local R = QOR.Rectangle(0, 0, 200, 100)

test("list items", function()
    local a = QOR.ListItem("a")
    check_equal(a:Get(""), "a")
    check_equal(a:Get(0), 0)
    check_equal(tostring(a), "QOR.ListItem(a)")
    check_equal(tostring(QOR.ListItem), "class QOR.ListItem")
    check_equal(QOR.ListItem("a", 2.5, 7):Get(1), 2.5)
    check_equal(QOR.ListItem("a", "word", 7):Get(1), 0, "no number: number and integer are 0")
    check_equal(QOR.ListItem(12):Get(""), "12", "a number becomes the text")
    check_refused("Invalid call to ListItem(name,float,int): no valid name, float or int found (no value)",
        QOR.ListItem)
    check_refused("Invalid call to ListItem(name,float,int): no valid name, float or int found (table)",
        QOR.ListItem, {})
    a:Set(0.1)
    check(a:Get(5) ~= 0.1 and math.abs(a:Get(5) - 0.1) < 1e-7, "a 32-bit float")
    a:Set("7")
    check_equal(a:Get(0), 7, "a string of digits sets the number")
    check_equal(a:Get(""), "a")
    a:Set("abc")
    check_equal(a:Get("x"), "abc")
    a:Select(false)
    check_equal(a:IsSelected(), true, "the flag argument changes nothing")
    a:Deselect()
    check_equal(a:IsSelected(), false)
    check_equal(a:GetIcon(), nil)
    check_refused("Invalid call to ListItem:SetIcon(icon): icon is not a valid QOR.Icon (nil)",
        a.SetIcon, a, nil)
    check_refused("Invalid call to ListItem:Set(params): eitherSet(string) or Set(float) or Set(int): (boolean)",
        a.Set, a, true)
    check_refused("Invalid call to ListItem:Get(params): eitherGet(string) or Get(float) or Get(int): (nil)",
        a.Get, a, nil)
    check(not pcall(a.IsSelected, 5), "a method on no item raises an error")
end)

test("list views", function()
    local window = new_window()
    local list = QOR.ListView(window, "list", R)
    check(list:GetBackgroundColor() == QOR.ColorRGBA(0, 0, 0, 0), "transparent without a colour")
    local a, b, c = QOR.ListItem("a"), QOR.ListItem("b"), QOR.ListItem("c")
    check_equal(list:AddItem(a), true)
    check_equal(list:AddItem(b), true)
    check_equal(list:AddItem(c), true)
    check_equal(list:AddItem(a), false, "already listed")
    local other = QOR.ListView(window, "other", R)
    check_equal(other:AddItem(b), false, "listed by another list")
    check_equal(list:GetItemQuantity(), 3)
    local listed, position = list:HasItem(c)
    check_equal(listed, true)
    check_equal(position, 2)
    list:SetSelection(a)
    list:SetSelection(b)
    check_equal(a:IsSelected(), false)
    check_equal(b:IsSelected(), true)
    list:SetSelection(a, true)
    check_equal(a:IsSelected() and b:IsSelected(), true)
    list:SetSelection(a, true)
    check_equal(a:IsSelected(), false, "Control toggles")
    c:Select()
    list:ClearSelection(c)
    check_equal(c:IsSelected(), true, "not in the selection list: left alone")
    list:EmptySelection()
    check_equal(b:IsSelected(), false)
    check_equal(c:IsSelected(), true)
    c:Deselect()
    list:SetSelection(b)
    check_equal(list:RemoveItem(b), true)
    check_equal(b:IsSelected(), false, "a removed item leaves the selection")
    check_equal(list:RemoveItem(b), false, "not listed")
    check_equal(other:AddItem(b), true, "free again")
    check_equal(list:UpdateItem(a), false)
    check_equal(list:RemoveItems(), true)
    check_equal(list:RemoveItems(), false)
    check_equal(list:GetItemQuantity(), 0)
    list:SetSize(7, 48)
    list:Fit(R)
    check_refused("Invalid call to ListView:SetSize(part,size): part is not a valid ViewPart (11)",
        list.SetSize, list, 11, 4)
    check_refused("Invalid call to ListView:SetSize(part,size): wrong number of parameters (1)",
        list.SetSize, list, 11)
    check_refused("Invalid call to ListView:AllowIcons(allow): allow is not a valid boolean (number)",
        list.AllowIcons, list, 1)
    check_refused("Invalid call to ListView:Fit(rect): rect is not a valid QOR.Rectangle (nil)",
        list.Fit, list, nil)
    check_refused("Invalid call to ListView:AddItem(item): item is not a valid QOR.ListItem (userdata)",
        list.AddItem, list, QOR.TreeItem())
    check_refused("Invalid call to ListView:RemoveItem(item): item is not a valid QOR.ListItem (nil,nil)",
        list.RemoveItem, list, nil, nil)
    check_refused("Invalid call to ListView:HasItem(item): item is not a valid QOR.ListItem (number)",
        list.HasItem, list, 1)
    check_refused("Invalid call to ListView:SetSelection(item,add): item is not a valid QOR.ListItem (nil,boolean)",
        list.SetSelection, list, nil, true)
    check_refused("Invalid call to ListView:ClearSelection(item): item is not a valid QOR.ListItem (nil)",
        list.ClearSelection, list, nil)
    check_refused("Invalid call to UpdateItem(item): item is not a valid QOR.ListItem (nil)",
        list.UpdateItem, list, nil)
    check_refused("Invalid call to ShowItem(item): item is not a valid QOR.ListItem (string)",
        list.ShowItem, list, "a")
    check_refused("Invalid call to SetStyle(style): style is not a valid QOR.Style (nil)",
        list.SetStyle, list, nil)
    check_refused("QOR.ListView(window,title,rect,color): title is not a string (nil)",
        QOR.ListView, window, nil)
end)

test("a listed item outlives its box", function()
    local window = new_window()
    local list = QOR.ListView(window, "list", R)
    do
        list:AddItem(QOR.ListItem("kept"))
    end
    collectgarbage()
    collectgarbage()
    check_equal(list:GetItemQuantity(), 1, "the list's reference keeps the item")
    list:RemoveItems()
end)
