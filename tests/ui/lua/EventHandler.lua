-- QOR.EventHandler: the events callable from scripts, their refusals and the rectangle.

local function joined(list)
    return table.concat(list, ",")
end

test("the class derives from QOR.ViewContainer", function()
    check_equal(QOR.EventHandler.__class, "EventHandler")
    local h = new_handler("h")
    check_equal(h:GetChildQuantity(), 0, "a container method")
    check_equal(h:IsDerived(QOR.ViewContainer), true)
    for key, value in pairs(QOR.EventHandler) do
        check(type(value) ~= "number", "no constant fields: " .. tostring(key))
    end
    check_refused("EventHandler indexing receives invalid string", function() return h[""] end)
    check_refused("EventHandler new indexing receives invalid string", function() h[""] = 1 end)
end)

test("the rectangle", function()
    local h = new_handler()
    check_equal(h:GetRect(), nil, "empty")
    h:SetRect(QOR.Rectangle(1, 2, 30, 40))
    check_equal(tostring(h:GetRect()), "QOR.Rectangle(1,2,30,40)")
    h:SetRect("not a rectangle")
    check_equal(tostring(h:GetRect()), "QOR.Rectangle(1,2,30,40)", "anything else is ignored")
    h:OnResize(0, 40)
    check_equal(h:GetRect(), nil, "a width of 0")
    h:OnResize(200, 100)
    h:OnMove(7, "9.9")
    check_equal(tostring(h:GetRect()), "QOR.Rectangle(7,9,200,100)", "numeric text, truncated")
    h:OnMove(-2.7, 0.5)
    check_equal(tostring(h:GetRect()), "QOR.Rectangle(-2,0,200,100)", "truncated toward zero")
end)

test("events reach the visible children until one answers", function()
    local h = new_handler()
    add_view(h, "a", { answer = true, hidden = true })
    add_view(h, "b", { answer = false })
    add_view(h, "c", { answer = true })
    add_view(h, "d", { answer = true })
    for_cases({
        { name = "OnKeyDown", args = { 65, 0, 0 } },
        { name = "OnKeyUp", args = { 65, 0, 0 } },
        { name = "OnMouseClick", args = { 1, 1, 0, 0, 0 } },
        { name = "OnMouseMotion", args = { 1, 0, 0, 0 } },
        { name = "OnMouseWheel", args = { 1, 1, 0, 0, 0 } },
    }, function(row)
        clear_journal()
        check_equal(h[row.name](h, unpack(row.args)), true)
        check_equal(joined(journal()), "b:" .. row.name .. ",c:" .. row.name)
    end)
    local empty = new_handler()
    check_equal(empty:OnKeyDown(65, 0, 0), false)
end)

test("refusals", function()
    local h = new_handler()
    check_refused("Invalid call to EventHandler:OnMove(x,y): x or y are not integers (number,string)", h.OnMove, h, 1, "x")
    check_refused("Invalid call to EventHandler:OnResize(w,h): w or h are not integers (nil,no value)", h.OnResize, h, nil)
    check_refused("Invalid call to EventHandler:OnKeyDown(key,x,y): one or more parameters are not integers (number,number,boolean)",
        h.OnKeyDown, h, 1, 2, true)
    check_refused("Invalid call to EventHandler:OnKeyUp(key,x,y): one or more parameters are not integers (table,no value,no value)",
        h.OnKeyUp, h, {})
    check_refused("Invalid call to EventHandler:OnMouseClick(button,state,x,y,modifiers): one or more parameters are not integers (number,number,number,number,string)",
        h.OnMouseClick, h, 1, 1, 0, 0, "shift")
    check_refused("Invalid call to EventHandler:OnMouseMotion(button,x,y,modifiers): one or more parameters are not integers (number,number,number,no value)",
        h.OnMouseMotion, h, 1, 0, 0)
    check_refused("Invalid call to EventHandler:OnMouseWheel(direction,amount,x,y,modifiers): one or more parameters are not integers (number,nil,number,number,number)",
        h.OnMouseWheel, h, 1, nil, 0, 0, 0)
end)

test("lifecycle and the calls that answer nothing", function()
    local h = new_handler()
    add_view(h, "a")
    add_view(h, "b", { terminate = false })
    check_equal(h:OnInitialize(), true)
    clear_journal()
    check_equal(h:OnTerminate(), false, "b refuses")
    check_equal(joined(journal()), "a:OnTerminate,a:DetachFromParent,a:~,b:OnTerminate")
    check_equal(select("#", h:OnActivate()), 0)
    check_equal(select("#", h:OnDeactivate()), 0)
    check_equal(select("#", h:OnModifiers(4)), 0)
    check_equal(select("#", h:RequestRedraw()), 0)
    check_equal(select("#", h:RedrawRequested()), 0)
    check_equal(select("#", h:OnMove(1, 2)), 0)
end)
