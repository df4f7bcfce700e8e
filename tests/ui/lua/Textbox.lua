-- QOR.Textbox: construction with its optional colour, command and key action, the printed name,
-- the text, the focus query and the refusals.

local R = QOR.Rectangle(10, 10, 80, 20)
local RED = QOR.ColorRGBA(1, 0, 0, 1)

test("construction and the optional arguments", function()
    local window = new_window()
    local box = QOR.Textbox(window, "name", R)
    check_equal(box:GetCommand(), 0)
    check_equal(box:GetText(), "")
    check(tostring(box):match('^Textbox "name" %(%d+%)$') ~= nil, tostring(box))
    check(("" .. QOR.Textbox(window, "", R)):match("^Textbox %(%d+%)$") ~= nil)
    local rows = {
        -- arguments after the rectangle, colour is red, command
        { { nil, 5 }, false, 5 },
        { { RED, 7, false }, true, 7 },
        { { RED, "x" }, true, 0 },
    }
    for i, row in ipairs(rows) do
        local b = QOR.Textbox(window, "t", R, row[1][1], row[1][2], row[1][3])
        check_equal(b:GetCommand(), row[3], "command of row " .. i)
        check_equal(b:GetBackgroundColor() == RED, row[2], "colour of row " .. i)
    end
    local signature = "Invalid call to QOR.Textbox(window,title,rect,color,command,keyAction): "
    check_refused(signature .. "window is not a valid QOR.Window or nil (number)", QOR.Textbox, 1, "t", R)
    check_refused(signature .. "title is not a string (table)", QOR.Textbox, window, {}, R)
    check_refused(signature .. "rect is not a valid QOR.Rectangle (string)", QOR.Textbox, window, "t", "r")
end)

test("text, focus and style", function()
    local window = new_window()
    local box = QOR.Textbox(window, "t", R)
    box:SetText("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80")
    check_equal(box:GetText(), "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80")
    box:SetText(12)
    check_equal(box:GetText(), "12")
    check_refused("Invalid call to Textbox:SetText(text): no valid text (table)", box.SetText, box, {})
    check_equal(box:GetText(), "12")
    check_equal(box:SetFocus(true), true)
    check_equal(box:HasFocus(), false, "SetFocus gives no focus")
    check_refused("Invalid call to Textbox:SetFocus(focus): no valid boolean (number)", box.SetFocus, box, 1)
    check_refused("Invalid call to Textbox:SetStyle(style): style is not a valid QOR.Style (nil)",
        box.SetStyle, box, nil)
    check_equal(box:CanCopy(), false)
    check_equal(box:EditCopy(), false, "nothing selected, no focus")
    check_equal(box:EditPaste(), false, "no focus")
end)
