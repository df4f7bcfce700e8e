-- QOR.Menu: construction, items and shortcut texts, submenus, enabling and marks, PopUp,
-- and the messages of misuse.

local KEY_SHIFT, KEY_ALT, KEY_ESCAPE, KEY_F5 = 4, 32, 155, 244

test("the class makes menus owned by their box", function()
    check_equal(tostring(QOR.Menu), "class QOR.Menu")
    local m = QOR.Menu("File")
    check_equal(tostring(m), "QOR.Menu(File)")
    check_equal(m:GetName(), "File")
    check_equal(QOR.Menu(12):GetName(), "12", "a number is a name")
    check_refused("Invalid call to Menu(name): no valid name found (table)", QOR.Menu, {})
    for key, value in pairs(QOR.Menu) do
        check(type(value) ~= "number", "no constant fields: " .. tostring(key))
    end
end)

test("items, shortcut texts and positions", function()
    local m = QOR.Menu("File")
    m:AddItem("Open", 36874, string.byte("O"))
    m:AddItem("Both", 2, string.byte("X"), KEY_SHIFT + KEY_ALT)
    m:AddItem("Refresh", 3, KEY_F5, -1)
    m:AddItem("Quit", 18, KEY_ESCAPE, -1)
    m:AddSeparator()
    m:AddItem("Plain", "4")
    check_equal(m:GetItemQuantity(), 6)
    local found, text = m:HasItem(36874)
    check_equal(found, true)
    check_equal(text, "Open\tCtrl+O")
    check_equal(select(2, m:HasItem(2)), "Both\tCtrl+Shift+Alt+X")
    check_equal(select(2, m:HasItem(3)), "Refresh\tF5")
    check_equal(select(2, m:HasItem(18)), "Quit\tEsc")
    m:SetItemText(18, "Leave", KEY_ESCAPE, -1)
    check_equal(select(2, m:HasItem(18)), "Leave\tESC", "relabelling names escape ESC")
    check_equal(m:HasItem(99), false)

    -- GetItemAt counts from 1, EnableItemAt and DisableItemAt from 0.
    local ok, command, label = m:GetItemAt(1)
    check_equal(ok, true)
    check_equal(command, 36874)
    check_equal(label, "Open\tCtrl+O")
    ok, command, label = m:GetItemAt(7)
    check_equal(ok, false)
    check_equal(command, 0)
    check_equal(label, "")
    m:DisableItemAt(0)
    check_equal(m:IsItemEnabled(36874), false)
    m:EnableItemAt(0)
    check_equal(m:IsItemEnabled(36874), true)
    m:DisableItem(3)
    check_equal(m:IsItemEnabled(3), false)

    m:MarkItem(0, true)
    m:MarkItem(2, true)
    check_equal(m:IsItemMarked(2), true)
    m:RemoveItem(2)
    check_equal(m:HasItem(2), false)
    check_equal(m:GetItemQuantity(), 5)
end)

test("one accelerator entry per command in the window's table", function()
    local m = QOR.Menu("Edit")
    m:AddItem("Undo", 199, string.byte("Z"))
    m:AddItem("Undo again", 199, string.byte("Y"))
    m:AddItem("Refresh", 3, KEY_F5, -1)
    check_equal(window:AddMenu(m), true)
    check_equal(accelerator(8, string.byte("Y")), 199)
    check_equal(accelerator(8, string.byte("Z")), 0, "the first key's entry was replaced")
    check_equal(accelerator(0, 0x74), 3, "F5 alone")
    check_equal(accelerator(8, 0x74), 0)
    check_equal(window:RemoveMenu("Edit"), true)
    check_equal(window:RemoveMenu("Edit"), false)
end)

test("submenus belong to their parent", function()
    local parent = QOR.Menu("View")
    local child = QOR.Menu("Zoom")
    child:AddItem("In", 1)
    child:AddItem("Out", 2)
    parent:AddSubMenu(child)
    check_equal(parent:GetItemQuantity(), 1)
    check_equal(parent:GetSubMenu(0):GetName(), "Zoom")
    check_equal(parent:GetSubMenu("Zoom"):GetName(), "Zoom")
    check_equal(parent:GetSubMenu(1), nil)
    check_equal(parent:GetSubMenu("None"), nil)
    parent:DisableItemAt(0)
    check_equal(child:IsItemEnabled(1), false, "the submenu's items follow")
    check_equal(child:IsItemEnabled(2), false)
    parent:RemoveSubMenu(child, true)
    check_equal(parent:GetItemQuantity(), 0)
    check_equal(child:GetName(), "Zoom", "kept alive")
    parent:AddSubMenu(child)
    parent:RemoveSubMenu(child)
    check_equal(pcall(child.GetName, child), false, "the deleted submenu's box is empty")
end)

test("a disabled menu stays disabled once", function()
    local m = QOR.Menu("Tools")
    check_equal(m:IsEnabled(), true)
    m:Disable()
    m:Disable()
    check_equal(m:IsEnabled(), false)
    m:Enable()
    check_equal(m:IsEnabled(), true)
end)

test("PopUp answers the chosen command", function()
    local m = QOR.Menu("Context")
    m:AddItem("Copy", 769)
    set_popup_answer(769)
    check_equal(m:PopUp(0, 5, window), 769, "x 0 is a coordinate")
    check_equal(popped(), "Context")
    check_equal(m:PopUp("3", 4, window, 1), 769)
    check_equal(m:PopUp(1, 1), 0, "no window: nothing shown")
    set_popup_answer(0)
end)

test("misuse is refused with the messages", function()
    local m = QOR.Menu("M")
    local rows = {
        { "Invalid call to Menu.AddSubMenu(menu): menu is not a valid Menu (number)", m.AddSubMenu, { 1 } },
        { "Invalid call to Menu.RemoveSubMenu(menu,keepAlive): menu is not a valid Menu (nil,boolean)", m.RemoveSubMenu, { nil, true } },
        { "Invalid call to Menu.AddItem(title,command,key,modifier): wrong number of arguments (1)", m.AddItem, { "a" } },
        { "Invalid call to Menu.AddItem(title,command,key,modifier): wrong number of arguments (5)", m.AddItem, { "a", 1, 2, 3, 4 } },
        { "Invalid call to Menu.AddItem(title,command,key,modifier): title is not a valid string (table)", m.AddItem, { {}, 1 } },
        { "Invalid call to Menu.AddItem(title,command,key,modifier): command is not an integer (string)", m.AddItem, { "a", "x" } },
        { "Invalid call to Menu.RemoveItem(command): command is not an integer (number)", m.RemoveItem, { 0 } },
        { "Invalid call to Menu.PopUp(x,y,window,current): wrong number of arguments (1)", m.PopUp, { 1 } },
        { "Invalid call to Menu.PopUp(x,y,window,current): x or y are not valid integers (table)", m.PopUp, { {}, 1 } },
        { "Invalid call to Menu.PopUp(x,y,window,current): window is not a valid QOR.Window (number)", m.PopUp, { 1, 1, 5 } },
        { "Invalid call to Menu.PopUp(x,y,window,current): current is not an integer (number)", m.PopUp, { 1, 1, window, 0 } },
        { "Invalid call to Menu.HasItem(command, title): no valid command or title found (string)", m.HasItem, { "x" } },
        { "Invalid call to Menu.SetItemText(command,title,key,modifier): no valid command or title found (no value)", m.SetItemText, {} },
        { "Invalid call to Menu.SetItemText(command,title,key,modifier): no valid command found (number)", m.SetItemText, { 0, "t" } },
        { "Invalid call to Menu.SetItemText(command,title,key,modifier): title is not a valid string (no value)", m.SetItemText, { 1 } },
        { "Invalid call to Menu.EnableItem(command): wrong number or type of parameters (2)", m.EnableItem, { 1, 2 } },
        { "Invalid call to Menu.EnableItem(command): no valid command found (number)", m.EnableItem, { 0 } },
        { "Invalid call to Menu.DisableItem(command): wrong number or type of parameters (0)", m.DisableItem, {} },
        { "Invalid call to Menu.DisableItem(command): no valid command found (number)", m.DisableItem, { 0 } },
        { "Invalid call to Menu.EnableItemAt(index): wrong number or type of parameters (0)", m.EnableItemAt, {} },
        { "Invalid call to Menu.DisableItemAt(index): wrong number or type of parameters (1)", m.DisableItemAt, { "x" } },
        { "Invalid call to Menu.IsItemEnabled(command): no valid command (no value)", m.IsItemEnabled, {} },
        { "Invalid call to Menu.MarkItem(command,status): wrong number of parameters (1)", m.MarkItem, { 1 } },
        { "Invalid call to Menu.MarkItem(command,status): no valid command found (string)", m.MarkItem, { "x", true } },
        { "Invalid call to Menu.MarkItem(command,status): set is not a boolean (number)", m.MarkItem, { 1, 1 } },
        { "Invalid call to Menu.IsItemMarked(command): no valid command (table)", m.IsItemMarked, { {} } },
        { "Invalid call to Menu.GetSubMenu(name): wrong number or type of parameters (0)", m.GetSubMenu, {} },
        { "Invalid call to Menu.GetItemAt(index): wrong number of parameters (0)", m.GetItemAt, {} },
        { "Invalid call to Menu.GetItemAt(index): index is not an integer (boolean)", m.GetItemAt, { true } },
    }
    for _, row in ipairs(rows) do
        check_refused(row[1], row[2], m, unpack(row[3], 1, table.maxn(row[3])))
    end
end)
