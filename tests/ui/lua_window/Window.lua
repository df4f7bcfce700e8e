-- QOR.Window: constants, geometry, menus, commands, views and the messages of misuse.

test("the constants", function()
    check_equal(QOR.Window.TYPE_DOCUMENT, 13565952)
    check_equal(QOR.Window.TYPE_DIALOG, -2134376448)
    check_equal(QOR.Window.TYPE_FLOATING, 13107200)
    check_equal(QOR.Window.TYPE_TOOL, 13369344)
    check_equal(QOR.Window.TYPE_DRAWER, -1)
    check_equal(QOR.Window.TYPE_BORDERLESS, -1)
    check_equal(QOR.Window.ATTR_CLOSE_BOX, 524288)
    check_equal(QOR.Window.ATTR_MINIMIZE_BOX, 131072)
    check_equal(QOR.Window.ATTR_ZOOM_BOX, 65536)
    check_equal(QOR.Window.ATTR_RESIZABLE, 262144)
end)

test("geometry and state", function()
    check_equal(window:GetWindowType(), QOR.Window.TYPE_DOCUMENT)
    check_equal(tostring(window:GetBackgroundColor()), tostring(QOR.ColorRGBA(0, 0, 0, 1)))
    local x, y = window:WindowToScreen(1, 2)
    check_equal(x, 11)
    check_equal(y, 22)
    x, y = window:ScreenToWindow(11, "22")
    check_equal(x, 1)
    check_equal(y, 2)
    local left, top, right, bottom = window:GetFrame()
    check_equal(left, 10)
    check_equal(bottom, 120)
    window:SetAttribute(QOR.Window.ATTR_RESIZABLE, true)
    check_equal(window:GetAttribute(QOR.Window.ATTR_RESIZABLE), true)
    window:SetAttribute(QOR.Window.ATTR_RESIZABLE, false)
    check_equal(window:GetAttribute(QOR.Window.ATTR_RESIZABLE), false)
    window:SetModified(true)
    window:SetModified(true)
    check_equal(window:GetModified(), true)
    window:SetModified(false)
    check_equal(window:IsQuitting(), false)
    check_equal(getmetatable(window:GetMaximumSize()) ~= nil, true)
    window:RequestDisplay(QOR.Rectangle(0, 0, 5, 5))
    window:RequestDisplay()
end)

test("menus by box or by name", function()
    local m = QOR.Menu("Scene")
    m:AddItem("Reset", 700)
    check_equal(window:AddMenu(m), true)
    check_equal(window:GetMenuQuantity(), 1)
    check_equal(window:AddMenu(QOR.Menu("Scene")), false, "a name in use")
    window:DisableMenuItem(700)
    check_equal(m:IsItemEnabled(700), false)
    window:EnableMenuItem(700)
    check_equal(m:IsItemEnabled(700), true)
    window:EnableMenuItem(0)
    window:DisableMenus()
    check_equal(m:IsEnabled(), false)
    window:EnableMenus()
    check_equal(m:IsEnabled(), true)
    check_equal(window:RemoveMenu("Scene"), true)
    check_equal(window:RemoveMenu("Scene"), false)
    local other = QOR.Menu("Other")
    window:AddMenu(other)
    check_equal(window:RemoveMenu(other), true)
    check_equal(window:GetMenuQuantity(), 0)
end)

test("commands are posted", function()
    posted()
    check_equal(window:PostCommand(36880), true)
    check_equal(window:PostCommand("700"), true)
    local list = posted()
    check_equal(#list, 2)
    check_equal(list[1], 36880)
    check_equal(list[2], 700)
end)

test("focus views", function()
    check_equal(window:GetActiveView(), nil)
    check_equal(window:GetTrackView(), nil)
    check_equal(window:GetActiveWheelView(), nil)
    check_equal(window:GetActiveTextHandler(), nil)
end)

test("misuse is refused with the messages", function()
    local rows = {
        { "Invalid call to Window:GetAttribute(attribute): no valid integer for attribute (no value)", "GetAttribute", {} },
        { "Invalid call to Window:SetAttribute(attribute,active): no valid integer or boolean  (number,no value)", "SetAttribute", { 1 } },
        { "Invalid call to Window:WindowToScreen(x,y): wrong number of parameters (1)", "WindowToScreen", { 1 } },
        { "Invalid call to Window:WindowToScreen(x,y): x or y are not numbers (number,table)", "WindowToScreen", { 1, {} } },
        { "Invalid call to Window:ScreenToWindow(x,y): wrong number of parameters (0)", "ScreenToWindow", {} },
        { "Invalid call to Window:ScreenToWindow(x,y): x or y are not integers (boolean,number)", "ScreenToWindow", { true, 1 } },
        { "Invalid call to Window:SetModified(modified): no valid boolean (number)", "SetModified", { 1 } },
        { "Invalid call to Window:SetTitle(tile): title is not a string or no title (no value)", "SetTitle", {} },
        { "Invalid call to Window:Move(x,y): wrong number of parameters (1)", "Move", { 1 } },
        { "Invalid call to Window:Move(x,y): x or y are not integers or not present(table)", "Move", { {}, 1 } },
        { "Invalid call to Window:Resize(width,height): wrong number of parameters (3)", "Resize", { 1, 2, 3 } },
        { "Invalid call to Window:Resize(width,height): width or height are not integers or not present(number)", "Resize", { 1, "x" } },
        { "Invalid call to Window:Zoom(expand): no valid boolean(no value)", "Zoom", {} },
        { "Invalid call to Window.:AddMenu(menu): no valid menu (string)", "AddMenu", { "Scene" } },
        { "Invalid call to Window:RemoveMenu(parameter) : either RemoveMenu(menu) or RemoveMenu(name) (number)", "RemoveMenu", { 1 } },
        { "Invalid call to Window:PostCommand(command): no valid command (number)", "PostCommand", { 0 } },
        { "Invalid call to Window:PostCommand(command): no valid command (no value)", "PostCommand", {} },
        { "Invalid call to Window:SetActiveView(view): no valid view (no value)", "SetActiveView", {} },
        { "Invalid call to Window:SetTrackView(view, hide): no valid view or boolean (no value,no value)", "SetTrackView", { nil } },
        { "Invalid call to Window:SetCursorPosition(x, y): wrong number of parameters(3)", "SetCursorPosition", { 1, 2, 3 } },
        { "Invalid call to Window:SetCursorPosition(x,y): x or y are not integers (number,string)", "SetCursorPosition", { 1, "y" } },
        { "Invalid call to Window:SetActiveWheelView(view): no valid view (number)", "SetActiveWheelView", { 1 } },
        { "Invalid call to Window:SetActiveTextbox(handler): handler is not a valid QOR.EventHandler (string)", "SetActiveTextHandler", { "h" } },
        { "Invalid call to Window:GetClipboardItemTypes(itemIndex): itemIndex is not a number (no value)", "GetClipboardItemTypes", {} },
        { "Invalid call to Window:GetClipboardItemData(itemIndex,type): itemIndex is not a number o (number)", "GetClipboardItemData", { 0 } },
    }
    for _, row in ipairs(rows) do
        check_refused(row[1], window[row[2]], window, unpack(row[3], 1, table.maxn(row[3])))
    end
    check_equal(window:PutClipboardItemData(0, "Standard Text", "x"), nil, "does nothing")
end)
