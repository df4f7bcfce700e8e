-- QOR.PaletteView: a strip palette from the constructor, the printed names, lookups that reach
-- QOR.ScrollView's methods, and the refusals of the constructor and of indexing.

local R = QOR.Rectangle(0, 0, 200, 40)

test("construction", function()
    local window = new_window()
    local palette = QOR.PaletteView(window, "Shelf", R)
    check(tostring(palette):match('^PaletteView "Shelf" %(%d+%)$') ~= nil, tostring(palette))
    check_equal(tostring(QOR.PaletteView), "class QOR.PaletteView")
    check(palette:GetBackgroundColor() == QOR.ColorRGBA(0, 0, 0, 0), "transparent by default")
    local red = QOR.ColorRGBA(1, 0, 0, 1)
    check(QOR.PaletteView(window, "p", R, red):GetBackgroundColor() == red, "colour")
    palette:SetSize(0, 10)  -- a ScrollView method
    check_equal(palette .. "!", tostring(palette) .. "!")
end)

test("refusals", function()
    local window = new_window()
    local c = "Invalid call to QOR.PaletteView(window,title,rect,color): "
    check_refused(c .. "window is not a valid QOR.Window or nil (nil)", QOR.PaletteView, nil,
        "t", R)
    check_refused(c .. "title is not a string (table)", QOR.PaletteView, window, {}, R)
    check_refused(c .. "rect is not a valid QOR.Rectangle (string)", QOR.PaletteView, window,
        "t", "r")
    local palette = QOR.PaletteView(window, "p", R)
    check_refused("PaletteView indexing receives invalid string", function()
        return palette[""]
    end)
    check_refused("PaletteView new indexing receives invalid string", function()
        palette[""] = 1
    end)
end)
