-- QOR.Texture: constants, the constructor, the sampling parameters with their change marks
-- and refusals, the image, and the catalog lookup.

local T = QOR.Texture
local I = QOR.Image

test("constants", function()
    local families = {
        { "", { "NEAREST", "LINEAR", "NEAREST_NEAREST", "NEAREST_LINEAR", "LINEAR_NEAREST", "LINEAR_LINEAR" } },
        { "", { "OFF", "X2", "X4", "X8", "X16" } },
        { "", { "CLAMP", "REPEAT", "MIRRORED_REPEAT", "CLAMP_BORDER", "CLAMP_EDGE" } },
        { "DC_", { "NEVER", "LESS", "EQUAL", "LEQUAL", "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS" } },
        { "CM_", { "NONE", "COPY_FROM_IMAGE", "COPY_FROM_BUFFER" } },
    }
    local count = 0
    for _, family in ipairs(families) do
        for value, name in ipairs(family[2]) do
            check_equal(T[family[1] .. name], value - 1, family[1] .. name)
            count = count + 1
        end
    end
    check_equal(T.PT_FILTER, 1)
    check_equal(T.PT_ANISO, 2)
    check_equal(T.PT_WRAP, 4)
    check_equal(T.PT_BORDER_COLOR, 8)
    check_equal(count + 4, 31)
    check_equal(T.DC_NONE, nil, "no constant for 'no comparison'")
    check_equal(T.TEXTURE_2D, nil, "no constants for texture types")
end)

test("constructor", function()
    local t = T()
    check_equal(t:GetName(), "Default")
    check_equal(t:GetFilterType(), T.LINEAR)
    check_equal(t:GetAnisotropicLevel(), T.OFF)
    check_equal(t:GetWrapType(2), T.CLAMP_EDGE)
    check_equal(t:GetDepthCompare(), T.DC_LEQUAL)
    check_equal(t:GetBorderColor(), QOR.ColorRGBA(0, 0, 0, 1))
    check_equal(t:IsDepthTexture(), true)
    check_equal(t:IsOffscreenTexture(), false)
    check_equal(select("#", t:GetImage()), 0)
    check_equal(tostring(T), "class QOR.Texture")
    check_refused("Invalid call to Texture(1 parameters): no parameters are required nor accepted",
        function() return T(1) end)
    check_refused("Invalid call to Texture(2 parameters): no parameters are required nor accepted",
        function() return T("a", "b") end)
end)

test("enumerated setters mark their changes and stay in their families", function()
    for_cases({
        { "SetFilterType", "GetFilterType", T.NEAREST, T.PT_FILTER, "filter", 6 },
        { "SetAnisotropicLevel", "GetAnisotropicLevel", T.X16, T.PT_ANISO, "anisotropic", 5 },
        { "SetDepthCompare", "GetDepthCompare", T.DC_NEVER, 0, "depth compare", 9 },
    }, function(row)
        local set, get, value, bit, family, bad = row[1], row[2], row[3], row[4], row[5], row[6]
        local t = T()
        t[set](t, value)
        check_equal(t[get](t), value)
        local upToDate, changes = texture_state(t)
        check_equal(upToDate, false, set .. " marks the texture")
        check_equal(changes, bit, set .. " change bit")
        local who = t:GetQualifiedName()
        check_refused(string.format("%s:%s does not receive a valid %s value (%d)", who, set, family, bad),
            function() return t[set](t, bad) end)
        check_refused(string.format("%s:%s does not receive a valid %s value (-1)", who, set, family),
            function() return t[set](t, -1) end)
        check_refused(string.format("%s:%s does not receive a valid number (boolean)", who, set),
            function() return t[set](t, true) end)
        check_equal(t[get](t), value, "kept after the refusals")
    end)
    -- "No comparison" has no constant but is a valid value.
    local t = T()
    t:SetDepthCompare(8)
    check_equal(t:GetDepthCompare(), 8)
    check_equal(t:IsDepthTexture(), false)
end)

test("wrap types", function()
    local t = T()
    t:SetWrapType(1, T.REPEAT)
    check_equal(t:GetWrapType(1), T.REPEAT)
    check_equal(t:GetWrapType(0), T.CLAMP_EDGE)
    local upToDate, changes = texture_state(t)
    check_equal(upToDate, false)
    check_equal(changes, T.PT_WRAP)
    local who = t:GetQualifiedName()
    check_refused("Invalid call to Texture.SetWrapType(3 parameters): expected params are (dim,type)",
        function() return t:SetWrapType(0, 1, 2) end)
    check_refused("Invalid call to Texture.SetWrapType(1 parameters): expected params are (dim,type)",
        function() return t:SetWrapType(0) end)
    check_refused(who .. ":SetWrapType(dim,type): either dim or type is not a number (string,number)",
        function() return t:SetWrapType("x", 1) end)
    check_refused(who .. ":SetWrapType(dim,type): either dim or type is not a number (number,nil)",
        function() return t:SetWrapType(1, nil) end)
    check_refused(who .. ":SetWrapType(dim,type): dim is not 0, 1 or 2 (3)",
        function() return t:SetWrapType(3, T.CLAMP) end)
    check_refused(who .. ":SetWrapType(dim,type): type is not a valid wrap value (5)",
        function() return t:SetWrapType(0, 5) end)
    check_refused(who .. ":GetWrapType does not receive a valid number (nil)", function() return t:GetWrapType(nil) end)
    check_refused(who .. ":GetWrapType receives the axis 7, not 0, 1 or 2", function() return t:GetWrapType(7) end)
end)

test("border colour, offscreen flag and image", function()
    local t = T()
    local red = QOR.ColorRGBA(1, 0, 0, 1)
    t:SetBorderColor(red)
    check_equal(t:GetBorderColor(), red)
    local copy = t:GetBorderColor()
    copy.g = 1
    check_equal(t:GetBorderColor(), red, "the getter answers a copy")
    local _, changes = texture_state(t)
    check_equal(changes, T.PT_BORDER_COLOR)
    local who = t:GetQualifiedName()
    check_refused(who .. ":SetBorderColor does not receive a valid ColorRGBA (userdata)",
        function() return t:SetBorderColor(QOR.ColorRGB(1, 0, 0)) end)

    t:SetOffscreenTexture(true)
    check_equal(t:IsOffscreenTexture(), true)
    check_refused(who .. ":SetOffscreenTexture does not receive a valid boolean (number)",
        function() return t:SetOffscreenTexture(1) end)

    local img = new_image("odd", I.IT_RGB888, 3, 5, false)
    t:SetImage(img)
    check(rawequal(t:GetImage(), img), "the image comes back")
    check_equal(t:IsDepthTexture(), false)
    check_refused(who .. ":SetImage does not receive a valid Image (userdata)", function() return t:SetImage(T()) end)
    check_refused(who .. ":SetImage does not receive a valid Image (string)", function() return t:SetImage("odd") end)
end)

test("catalog lookup", function()
    local img = new_image("brick", I.IT_RGB888, 4, 4, true)
    local t = T.Get("brick")
    check(t ~= nil, "a texture is made on demand")
    check(rawequal(t:GetImage(), img), "over the image of that name")
    check(rawequal(T.Get("brick"), t), "and found again")
    -- The catalog holds no reference: the script lets the texture go.
    t:IncrementReferences()
    t:DecrementReferences()
    check_refused("Texture.Get does not receive a valid filename (string)", function() return T.Get("") end)
    check_refused("Texture.Get does not receive a valid filename (number)", function() return T.Get(3) end)
end)
