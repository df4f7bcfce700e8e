-- QOR.Label, QOR.Button, QOR.Checkbox and QOR.Slider: construction with the optional colour and command,
-- the instances' printed names, their methods and the refusals.

local R = QOR.Rectangle(10, 10, 40, 20)
local RED = QOR.ColorRGBA(1, 0, 0, 1)

local function joined_values(...)
    local texts = {}
    for i = 1, select("#", ...) do
        texts[i] = tostring((select(i, ...)))
    end
    return table.concat(texts, ",")
end

test("the optional colour and command", function()
    local window = new_window()
    local rows = {
        -- class, arguments after the rectangle, colour is red, command
        { QOR.Label, { nil, 5 }, false, 0 },
        { QOR.Label, { RED, 5 }, true, 5 },
        { QOR.Checkbox, { nil, 5 }, false, 0 },
        { QOR.Checkbox, { RED, 5 }, true, 5 },
        { QOR.Button, { nil, 1 }, false, 1 },
        { QOR.Button, { RED, "x" }, true, 0 },
    }
    for i, row in ipairs(rows) do
        local control = row[1](window, "t", R, row[2][1], row[2][2])
        check_equal(control:GetCommand(), row[4], "command of row " .. i)
        check_equal(control:GetBackgroundColor() == RED, row[3], "colour of row " .. i)
    end
end)

test("instances print as class, title and id", function()
    local window = new_window()
    local label = QOR.Label(window, "Name", R)
    local text = tostring(label)
    check(text:match('^Label "Name" %(%d+%)$') ~= nil, text)
    check(tostring(QOR.Button(window, "", R)):match("^Button %(%d+%)$") ~= nil)
    check(("" .. QOR.Checkbox(window, "c", R)):match('^Checkbox "c" %(%d+%)$') ~= nil)
end)

test("label text and check box flag", function()
    local window = new_window()
    local label = QOR.Label(window, "t", R)
    check_equal(label:GetText(), "t")
    label:SetText(42)
    check_equal(label:GetText(), "42")
    label:SetText("\xc3\xa9t\xc3\xa9")
    check_equal(label:GetText(), "\xc3\xa9t\xc3\xa9")
    check_refused("Invalid call to Label:SetText(text): no valid text (table)", label.SetText, label, {})
    check_equal(label:GetText(), "\xc3\xa9t\xc3\xa9", "a refused text changes nothing")

    local box = QOR.Checkbox(window, "b", R, RED, 3)
    check_equal(box:IsChecked(), false)
    box:SetChecked(true)
    check_equal(box:IsChecked(), true)
    box:Disable()
    check_equal(box:IsChecked(), true)
    check_refused("Invalid call to SetChecked(checked): checked is not a boolean (number)", box.SetChecked, box, 1)
    check_equal(box:IsChecked(), true)
end)

test("a scripted click presses the button", function()
    local window = new_window()
    local button = QOR.Button(window, "OK", R, RED, 11)
    check_equal(window:AddChild(button), true)
    paint(window)
    check_equal(button:OnMouseMotion(0, 20, 20, 0), true)
    check_equal(button:OnMouseClick(QOR.View.MOUSE_LEFT_BUTTON or 1, 1, 20, 20, 0), true)
    check_equal(button:OnMouseClick(1, 0, 20, 20, 0), true)
    check_equal(button:OnKeyDown(141, 0, 0), false, "Return does not press it")
    check_equal(button:OnKeyDown(32, 0, 0), true)
end)

test("constructor refusals", function()
    local window = new_window()
    for _, class in ipairs({ "Label", "Button", "Checkbox" }) do
        local make = QOR[class]
        local signature = "Invalid call to QOR." .. class .. "(window,title,rect,color,command): "
        check_refused(signature .. "window is not a valid QOR.Window or nil (number)", make, 1, "t", R)
        check_refused(signature .. "title is not a string (table)", make, window, {}, R)
        check_refused(signature .. "rect is not a valid QOR.Rectangle (no value)", make, window, "t")
    end
end)

test("slider methods and their refusals", function()
    local window = new_window()
    local slider = QOR.Slider(window, "s", QOR.Rectangle(0, 0, 112, 20), RED, 8)
    check_equal(slider:GetCommand(), 8)
    check_equal(QOR.Slider(window, "s", R, nil, 8):GetCommand(), 0, "a command only after a colour")
    check_equal(joined_values(slider:GetValue()), "0,false")
    slider:Setup(10, 0, true)
    check_equal(joined_values(slider:GetValues()), "10,0,true")
    slider:SetValue(3)
    check_equal(joined_values(slider:GetValue()), "3,true")
    slider:SetValue(11)
    check_equal(joined_values(slider:GetValue()), "3,true", "outside the range: ignored")
    slider:Setup(0, 1, 5, true)
    check_equal(joined_values(slider:GetValues()), "0,1,false", "vertical only after a boolean")
    slider:SetSize(QOR.View.VP_BAR, 20)
    slider:SetSize(-3, 20)
    local prefix = "Invalid call to Slider:"
    check_refused(prefix .. "Setup(valueA,valueB,integer,vertical): valueA or valueB are not numbers (number,string,nil,no value) ",
        slider.Setup, slider, 1, "x", nil)
    check_refused(prefix .. "SetSize(part,size): wrong number of parameters (1)", slider.SetSize, slider, 1)
    check_refused(prefix .. "SetSize(part,size): part or size are not integers (number,boolean)",
        slider.SetSize, slider, 1, true)
    check_refused(prefix .. "SetSize(part,size): part is not a valid ViewPart (11)", slider.SetSize, slider, 11, 2)
    check_refused(prefix .. "SetValue(value): value is not a number. (string)", slider.SetValue, slider, "a")
    check_refused("Slider indexing receives invalid string", function() return slider[""] end)
    check_refused("Slider new indexing receives invalid string", function() slider[""] = 1 end)
end)

test("popup menu methods and their refusals", function()
    local window = new_window()
    local popup = QOR.PopupMenu(window, "p", R, RED, 4)
    check_equal(popup:GetCommand(), 4)
    check_equal(popup:GetSelection(), -1)
    check_equal(popup:Select(-2), true)
    check_equal(popup:GetSelection(), -1, "an empty menu selects nothing")
    popup:SetTitle(12)
    popup:SetItemMark(false)
    popup:SetMultiple(true)
    local prefix = "Invalid call to PopupMenu:"
    check_refused(prefix .. "Select(command): command is not an integer or no command (string)", popup.Select, popup, "a")
    check_refused(prefix .. "SetTitle(title): title is not a string or no title (nil)", popup.SetTitle, popup, nil)
    check_refused(prefix .. "SetItemMark(mark): mark is not a boolean or no mark (number)", popup.SetItemMark, popup, 1)
    check_refused(prefix .. "SetMultiple(multiple): multiple is not a boolean or no multiple (no value)", popup.SetMultiple, popup)
    check_refused("Invalid call to QOR.PopupMenu(window,title,rect,color,command): rect is not a valid QOR.Rectangle (number)",
        QOR.PopupMenu, window, "p", 3)
end)
