-- QOR.OutlineText and QOR.SolidText: construction from scripts, the methods, and refusals.

test("construction", function()
    local outline = QOR.OutlineText("Hi", renderer, "DejaVu Sans", 12.5, true, "no")
    check_equal(outline:GetText(), "Hi")
    check_equal(outline:GetFace(), "DejaVu Sans")
    check_equal(outline:GetSize(), 12)
    check_equal(outline:GetBold(), true)
    check_equal(outline:GetItalic(), false)
    check_equal(outline:GetScale(), 1)
    check_equal(outline:GetRenderer(), renderer)
    check_equal(outline:GetFont():GetType(), 1)
    local solid = QOR.SolidText("Hi", renderer, vfont)
    check_equal(solid:GetFont(), vfont)
    check_equal(solid:GetSize(), 12)
    for_cases({
        { "OutlineText", { "x", renderer }, "Invalid call to OutlineText(2 parameters): wrong number of parameters" },
        { "SolidText", { {}, renderer, vfont }, "Invalid call to SolidText(text,renderer,...): text is not a valid string (table)" },
        { "SolidText", { "x", 5, vfont }, "Invalid call to SolidText(text,renderer,..): renderer is not a valid Renderer (number)" },
        { "OutlineText", { "x", renderer, "DejaVu Sans" }, "Invalid call to OutlineText(text,renderer,font): font is not a valid Font (string)" },
        { "SolidText", { "x", renderer, {}, 12 }, "Invalid call to SolidText(text,renderer,face,size,bold,italic): face is not a valid string (table)" },
        { "OutlineText", { "x", renderer, "F", "big" }, "Invalid call to OutlineText(text,renderer,face,size,bold,italic): size is not a valid number (string)" },
    }, function(row)
        check_refused(row[3], QOR[row[1]], unpack(row[2]))
    end)
end)

test("options rebuild", function()
    local solid = QOR.SolidText("A", renderer, vfont)
    solid:SetExtrudeDepth(30)
    check_equal(solid:GetExtrudeDepth(), 30)
    solid:SetBevelRadius(2)
    check_equal(solid:GetBevelRadius(), 2)
    solid:SetBackFaces(true)
    check_equal(solid:GetBackFaces(), true)
    solid:SetScale(2)
    check_equal(solid:GetScale(), 2)
    solid:SetText("B")
    check_equal(solid:GetText(), "B")
    -- "Update" names the scene event of that name, which reads as nothing without a handler;
    -- the rebuild is UpdateText.
    check_equal(solid.Update, nil)
    check_equal(type(solid.UpdateText), "function")
    local outline = QOR.OutlineText("A", renderer, vfont)
    outline:SetScale(0)
    check_equal(select("#", outline:GetScale()), 0)
    for_cases({
        { outline, "SetRenderer", 1, "Invalid call to SetRenderer(renderer): renderer is not a valid renderer (number)" },
        { solid, "SetRenderer", 1, "Invalid call to SetRenderer(renderer): renderer is not a valid Renderer (number)" },
        { solid, "SetFont", "f", "Invalid call to SetFont(font): font is not a valid Font (string)" },
        { outline, "SetText", {}, "Invalid call to SetText(text): text is not a valid string (table)" },
        { outline, "SetScale", "s", "Invalid call to SetScale(scale): scale is not a valid number (string)" },
        { solid, "SetBackFaces", 1, "Invalid call to SetBackFaces(visible): visible is not a valid boolean (number)" },
        { solid, "SetExtrudeDepth", true, "Invalid call to SetExtrudeDepth(extrude): extrude is not a valid number (boolean)" },
        { solid, "SetBevelRadius", nil, "Invalid call to SetBevelRadius(radius): radius is not a valid number (nil)" },
    }, function(row)
        check_refused(row[4], row[1][row[2]], row[1], row[3])
    end)
    -- A texture font builds no geometry: the rebuild is refused with a log line. The font
    -- alone rebuilds nothing; UpdateText rebuilds, as SetText does.
    solid:SetFont(font)
    check(tostring(last_log()):match("no vector font") == nil, tostring(last_log()))
    solid:UpdateText()
    check(last_log():match("no vector font for \"DejaVu Sans\"") ~= nil, last_log())
    solid:SetText("C")
    check(last_log():match("no vector font for \"DejaVu Sans\"") ~= nil, last_log())
    check_equal(solid[""], nil)
    check_equal(last_log():match("SolidText indexing receives invalid string") ~= nil, true)
end)
