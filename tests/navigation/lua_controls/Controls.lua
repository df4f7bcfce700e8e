-- QOR.Compass and QOR.NavigatorBox: construction with the optional colour and command, the
-- printed names and the refusals of the constructors and of indexing.

local R = QOR.Rectangle(0, 0, 200, 100)
local RED = QOR.ColorRGBA(1, 0, 0, 1)

test("construction", function()
    local window = new_window()
    local compass = QOR.Compass(window, "Course", R, RED, 7)
    check_equal(compass:GetCommand(), 7)
    check(compass:GetBackgroundColor() == RED, "colour")
    check_equal(QOR.Compass(window, "c", R):GetCommand(), 0)
    check(tostring(compass):match('^Compass "Course" %(%d+%)$') ~= nil, tostring(compass))
    local box = QOR.NavigatorBox(window, "Map", R, RED, 7)
    check_equal(box:GetCommand(), 0, "the box takes no command")
    check(tostring(box):match('^NavigatorBox "Map" %(%d+%)$') ~= nil, tostring(box))
    check_equal(tostring(QOR.Compass), "class QOR.Compass")
    check_equal(tostring(QOR.NavigatorBox), "class QOR.NavigatorBox")
end)

test("refusals", function()
    local window = new_window()
    local c = "Invalid call to QOR.Compass(window,title,rect,color,command): "
    check_refused(c .. "window is not a valid QOR.Window or nil (number)", QOR.Compass, 1, "t", R)
    check_refused(c .. "title is not a string (table)", QOR.Compass, window, {}, R)
    check_refused(c .. "rect is not a valid QOR.Rectangle (no value)", QOR.Compass, window, "t")
    check_refused("Invalid call to De4.NavigatorBox(window,title,rect,color,): window is not a "
        .. "valid De4.Window or no window (nil)", QOR.NavigatorBox, nil, "t", R)
    check_refused("Invalid call to De4.NavigatorBox(window,title,rect,color): title is not a "
        .. "string (table)", QOR.NavigatorBox, window, {}, R)
    check_refused("Invalid call to De4.NavigatorBox(window,title,rect,color): rect is not a "
        .. "valid De4.Rect (string)", QOR.NavigatorBox, window, "t", "r")
    local compass = QOR.Compass(window, "c", R)
    check_refused("Compass indexing receives invalid string", function() return compass[""] end)
    check_refused("NavigatorBox new indexing receives invalid string", function()
        QOR.NavigatorBox(window, "b", R)[""] = 1
    end)
end)
