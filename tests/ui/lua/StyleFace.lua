-- QOR.StyleFace: the cell constants, the forms of SetColorElement, display sizes, and the
-- refusals with their messages.

test("constants and construction", function()
    local names = { "FC_NW", "FC_N", "FC_NE", "FC_W", "FC_CENTER", "FC_E", "FC_SW", "FC_S", "FC_SE" }
    for value, name in ipairs(names) do
        check_equal(QOR.StyleFace[name], value - 1, name)
    end
    check_equal(QOR.StyleFace("frame"):GetName(), "frame")
    check_equal(QOR.StyleFace():GetName(), "")
    check_equal(tostring(QOR.StyleFace), "class QOR.StyleFace")
end)

test("cells are filled once", function()
    add_image("pic", 4, 4)
    local face = QOR.StyleFace("f")
    local c = QOR.ColorRGBA(1, 0, 0, 1)
    check_equal(face:SetBitmapElement(QOR.StyleFace.FC_NW, "pic"), true)
    check_equal(face:SetBitmapElement(QOR.StyleFace.FC_NW, "pic"), false)
    check_equal(face:SetColorElement(1, c), true)
    check_equal(face:SetColorElement(2, c, c), true)
    check_equal(face:SetColorElement(3, c, c, false), true)
    check_equal(face:SetColorElement(4, c, c, c, c), true)
    check_equal(face:SetColorElement(4, c), false)
    check_equal(face:SetElementWidth(1, 3), true)
    check_equal(face:SetElementHeight(8, 3), false, "an empty cell")
    check_equal(face:GetElementQuantity(), 5)
    check_equal(face:GetElement(), nil)
    check_equal(face:SetCenterAsBackground(), nil)
    check_equal(face:SetCenterAsBackground(true, true), nil)
end)

test("refusals", function()
    local face = QOR.StyleFace("f")
    local c = QOR.ColorRGBA(1, 0, 0, 1)
    for_cases({
        { "Invalid call to StyleFace:SetBitmapElement(cell,imagename): no valid cell or imagename.", function() return face.SetBitmapElement(face, "a", "pic") end },
        { "Invalid call to StyleFace:SetBitmapElement(cell,imagename): no valid FaceCell (number).", function() return face.SetBitmapElement(face, 9, "pic") end },
        { "Invalid call to StyleFace:SetBitmapElement(cell,imagename): no valid FaceCell (number).", function() return face.SetBitmapElement(face, 1, 5) end },
        { "Invalid call to SetColorElement(parameters): wrong number of parameters (1) either SetColorElement(cell,color) or SetColorElement(cell,colorA,colorB,vertical) or SetColorElement(cell,colorA,colorB,colorC,colorD) ", function() return face.SetColorElement(face, 1) end },
        { "Invalid call to SetColorElement(parameters): no valid number as first parameter (string)", function() return face.SetColorElement(face, "a", c) end },
        { "Invalid call to SetColorElement(parameters): no valid FaceCell (number)", function() return face.SetColorElement(face, -1, c) end },
        { "Invalid call to SetColorElement(cell,color): no valid ColorRGBA (number,number)", function() return face.SetColorElement(face, 6, 5) end },
        { "Invalid call to SetColorElement(cell,colorA,colorB,vertical): no valid ColorRGBA (number,userdata,string,no value)", function() return face.SetColorElement(face, 6, c, "x") end },
        { "Invalid call to SetColorElement(cell,colorA,colorB,colorC,colorD): no valid ColorRGBA (number,userdata,userdata,boolean,userdata)", function() return face.SetColorElement(face, 7, c, c, true, c) end },
        { "Invalid call to SetElementWidth(parameters): no valid number as first parameter (table)", function() return face.SetElementWidth(face, {}, 1) end },
        { "Invalid call to SetElementWidth(parameters): no valid FaceCell (number)", function() return face.SetElementWidth(face, 10, 1) end },
        { "Invalid call to SetElementHeight(parameters):no valid number as first parameter (nil)", function() return face.SetElementHeight(face, nil, 1) end },
        { "Invalid call to SetElementHeight(parameters): no valid FaceCell (number)", function() return face.SetElementHeight(face, 9, 1) end },
    }, function(row)
        check_refused(row[1], row[2])
    end)
    check_equal(face:GetElementQuantity(), 0, "nothing was set")
end)
