-- QOR.MaterialState: colour and number properties, and the copying constructor.

local M = QOR.MaterialState
local C3 = QOR.ColorRGB

test("properties", function()
    local s = M()
    for_cases({
        { "Emissive", "ColorRGB", C3(0, 0, 0), C3(1, 0, 0), C3(1, 0, 0), QOR.ColorRGBA(1, 1, 1, 1) },
        { "Ambient", "ColorRGB", C3(0.2, 0.2, 0.2), C3(0, 1, 0), C3(0, 1, 0), 0.5 },
        { "Diffuse", "ColorRGB", C3(0.8, 0.8, 0.8), C3(0, 0, 1), C3(0, 0, 1), QOR.ColorRGBA(0, 0, 0, 0) },
        { "Specular", "ColorRGB", C3(0, 0, 0), C3(1, 1, 1), C3(1, 1, 1), "white" },
        { "Alpha", "number", 1, "0.5", 0.5, true },
        { "Shininess", "number", 1, -3, -3, C3() },
    }, function(row) check_property(s, row) end)
    check_equal(s.Ambient[1], 0.20000000298023224, "components are floats")
    local read = s.Diffuse
    read[1] = 0.75
    check_equal(s.Diffuse, C3(0.8, 0.8, 0.8), "a read colour is a copy")
    check_equal(s.Refraction, nil, "reflection fields are not properties")
end)

test("copying constructor", function()
    local source = M()
    source:SetName("gold")
    source.Diffuse = C3(1, 0.8, 0)
    source.Shininess = 40
    local copy = M(source)
    check_equal(copy:GetName(), "", "the copy is unnamed")
    check(copy:GetID() ~= source:GetID())
    check_equal(copy.Diffuse, C3(1, 0.8, 0))
    check_equal(copy.Shininess, 40)
    check(copy == source, "script == ignores names")
    check(not native_equal(copy, source), "native IsEqual does not")
    copy.Shininess = 2
    check_equal(source.Shininess, 40, "independent")

    local text = "Invalid call to MaterialState(%d parameters): either no parameters or a single MaterialState is required"
    for_cases({ { 2, { source, source } }, { 1, { 5 } }, { 1, { QOR.AlphaState() } } }, function(row)
        check_refused(string.format(text, row[1]), M, unpack(row[2]))
    end)
end)
