-- QOR.Style: construction and copies, the entries of a state, the reading order of Setup,
-- and the refusals with their messages.

local black = tostring(QOR.ColorRGBA(0, 0, 0, 1))

test("the class and its constructor", function()
    check_equal(QOR.Style.__class, "Style")
    check_equal(tostring(QOR.Style), "class QOR.Style")
    check_equal(QOR.Style("look"):GetName(), "look")
    check_equal(QOR.Style(12):GetName(), "12")
    check_equal(QOR.Style({}):GetName(), "")
    local original = QOR.Style("original")
    local face = QOR.StyleFace("f")
    original:SetFace(face, 3)
    local copy = QOR.Style(original)
    check_equal(copy:GetName(), "original")
    check(copy ~= original, "a copy is a new style")
    check_equal(copy:GetFace(3), face)
    check_equal("x" .. copy, "x" .. tostring(copy))
    check_raises("can only be concatenated with a string", function() return copy .. {} end)
    copy.myField = 5
    check_equal(copy.myField, 5)
    check_refused("Style indexing receives invalid string", function() return copy[""] end)
    check_raises("Style expected, got number", QOR.Style.GetFace, 5)
end)

test("Setup reads its arguments in order", function()
    local style = QOR.Style("s")
    local face = QOR.StyleFace("f")
    local background = QOR.StyleBackground("b")
    style:SetFontColor(QOR.ColorRGBA(1, 1, 1, 1))
    -- The missing background ends the reading: the colour is not taken.
    check_equal(style:Setup(face, nil, nil, QOR.ColorRGBA(1, 0, 0, 1)), nil)
    check_equal(style:GetFace(), face)
    check_equal(style:GetBackground(), nil)
    check_equal(tostring(style:GetFontColor()), black)
    style:Setup(face, background)
    check_equal(style:GetBackground(0), background)
    check_refused("Invalid call to Style:Setup(face,background,font,color,selcolor,textalign,state): face is not a StyleFace or background is not a StyleBackground or font is not a TextureFont or color is not a ColorRGBA or selcolor is not a ColorRGBA or textalign is not a AnchorMode or state is not a ViewState",
        style.Setup, style, background)
end)

test("the entries of a state", function()
    local style = QOR.Style("s")
    local face = QOR.StyleFace("f")
    local background = QOR.StyleBackground("b")
    style:SetFace(face, 43)
    style:SetBackground(background, 47)
    check_equal(style:GetFace(43), face)
    check_equal(style:GetFace(), nil)
    check_equal(style:GetFace(60), nil)
    check_equal(style:GetBackground(47), background)
    check_equal(style:GetFont(60), nil)
    style:SetFontColor(QOR.ColorRGBA(0, 1, 0, 1), 4)
    local color = style:GetFontColor(4)
    check_equal(tostring(color), tostring(QOR.ColorRGBA(0, 1, 0, 1)))
    check_equal(tostring(style:GetFontColor("5")), black)
end)

test("refusals", function()
    local style = QOR.Style("s")
    local face = QOR.StyleFace("f")
    local background = QOR.StyleBackground("b")
    local color = QOR.ColorRGBA(1, 1, 1, 1)
    for_cases({
        { "Invalid call to Style:SetFace(face,viewstate): no valid StyleFace or ViewState (nil,no value)", function() return style.SetFace(style, nil) end },
        { "Invalid call to Style:SetFace(face,viewstate): no valid ViewState (60)", function() return style.SetFace(style, face, 60) end },
        { "Invalid call to Style:SetBackground(bkg,state): no valid StyleBackground or ViewState (userdata,number)", function() return style.SetBackground(style, face, 1) end },
        { "Invalid call to Style:SetBackground(bkg,state): no valid ViewState (userdata,number)", function() return style.SetBackground(style, background, 48) end },
        { "Invalid call to Style:GetBackground(state): no valid ViewState (number)", function() return style.GetBackground(style, 60) end },
        { "Invalid call to Style:SetFont(font,state): font is not a valid QOR.Font (string)", function() return style.SetFont(style, "Arial") end },
        { "Invalid call to Style:SetFontColor(color,state): no valid ColorRGBA or ViewState (table,no value)", function() return style.SetFontColor(style, {}) end },
        { "Invalid call to Style:SetFontColor(color,state): no valid ViewState (userdata,number)", function() return style.SetFontColor(style, color, -1) end },
        { "Invalid call to Style:GetFontColor(state): no valid ViewState (number)", function() return style.GetFontColor(style, 48) end },
    }, function(row)
        check_refused(row[1], row[2])
    end)
    check_equal(style:GetFace(), nil, "a refused call changes nothing")
end)
