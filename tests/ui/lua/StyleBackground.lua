-- QOR.StyleBackground: both forms of Setup, borders, the after-face flag and the refusals.

test("construction and both forms of Setup", function()
    add_image("pic", 8, 8)
    check_equal(QOR.StyleBackground("b", true):GetName(), "b")
    check_equal(QOR.StyleBackground():GetName(), "")
    local background = QOR.StyleBackground("b")
    check_equal(background:Setup(QOR.ColorRGBA(1, 0, 0, 1), true), nil)
    check_equal(background:Setup("pic"), true)
    check_equal(background:AfterFace(), false)
    check_equal(background:Setup("pic", 1, true, true), true)
    check_equal(background:AfterFace(), true)
    background:Setup("pic", 1, 5, true)
    check_equal(background:AfterFace(), false, "afterface is read only after a boolean repeat")
    check_equal(background:SetBorders(1, 2, "3", 4), nil)
end)

test("refusals", function()
    local background = QOR.StyleBackground("b")
    for_cases({
        { "Invalid call to StyleBackground:Setup(parameters): either Setup(ColorRGBA,invert) or Setup(image,anchor,repeat,afterface) (number,no value,no value,no value)", function() return background.Setup(background, 5) end },
        { "Invalid call to StyleBackground:Setup(parameters): no valid AnchorMode (number)", function() return background.Setup(background, "pic", 11) end },
        { "Invalid call to StyleBackground:Setup(parameters): no valid AnchorMode (table)", function() return background.Setup(background, "pic", {}) end },
        { "Invalid call to SetBorders(left,top,right,bottom): wrong number of parameters (3)", function() return background.SetBorders(background, 1, 2, 3) end },
        { "Invalid call to SetBorders(left,top,right,bottom): left, top, right or bottom are not integers (number,number,table,number)", function() return background.SetBorders(background, 1, 2, {}, 4) end },
    }, function(row)
        check_refused(row[1], row[2])
    end)
end)
