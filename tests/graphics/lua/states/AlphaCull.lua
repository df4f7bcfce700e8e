-- QOR.AlphaState and QOR.CullState: constants, properties and their refusals.

local A = QOR.AlphaState
local C = QOR.CullState

test("alpha constants", function()
    local names = {
        SBF = { "ZERO", "ONE", "DST_COLOR", "ONE_MINUS_DST_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
            "DST_ALPHA", "ONE_MINUS_DST_ALPHA", "SRC_ALPHA_SATURATE", "CONSTANT_COLOR",
            "ONE_MINUS_CONSTANT_COLOR", "CONSTANT_ALPHA", "ONE_MINUS_CONSTANT_ALPHA" },
        DBF = { "ZERO", "ONE", "SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
            "DST_ALPHA", "ONE_MINUS_DST_ALPHA", "CONSTANT_COLOR", "ONE_MINUS_CONSTANT_COLOR",
            "CONSTANT_ALPHA", "ONE_MINUS_CONSTANT_ALPHA" },
        TF = { "NEVER", "LESS", "EQUAL", "LEQUAL", "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS" },
    }
    for prefix, list in pairs(names) do
        for value, name in ipairs(list) do
            check_equal(A[prefix .. "_" .. name], value - 1, prefix .. "_" .. name)
        end
    end
    check_equal(A.SBF_CONSTANT_COLOR, 9)
    check_equal(A.DBF_CONSTANT_COLOR, 8)
    check_equal(A.FT_CCW, nil, "no cull constants")
end)

test("alpha properties", function()
    local s = A()
    for_cases({
        { "BlendEnabled", "boolean", true, false, false, 1 },
        { "SrcBlend", "number", 4, "5", 5, true },
        { "DstBlend", "number", 5, 11, 11, "x" },
        { "TestEnabled", "boolean", false, true, true, "true" },
        { "Test", "number", 7, 2.5, 2, {} },
        { "Reference", "number", 0, 0.1, 0.10000000149011612, false },
        { "ConstantColor", "ColorRGBA", QOR.ColorRGBA(0, 0, 0, 0), QOR.ColorRGBA(1, 0.5, 0.25, 0),
            QOR.ColorRGBA(1, 0.5, 0.25, 0), QOR.ColorRGB(1, 1, 1) },
    }, function(row) check_property(s, row) end)
    s.Reference = "0.5"
    check_equal(s.Reference, 0.5)
    s.Reference = 0.25
    check_equal(s.Reference, 0.25)
    check_refused(property_text(s, "ConstantColor", "ColorRGBA", 0), function() s.ConstantColor = 0 end)
end)

test("alpha enumerated values stay in their families", function()
    local s = A()
    for_cases({
        { "SrcBlend", "SBF_", 12, 13 }, { "SrcBlend", "SBF_", 0, -1 }, { "SrcBlend", "SBF_", 12, 99 },
        { "DstBlend", "DBF_", 11, 12 }, { "Test", "TF_", 7, 8 }, { "Test", "TF_", 0, 1e10, "10000000000" },
    }, function(row)
        local name, prefix, good, bad = row[1], row[2], row[3], row[4]
        s[name] = good
        check_refused(range_text(s, name, prefix, bad, row[5]), function() s[name] = bad end)
        check_equal(s[name], good, "kept")
    end)
end)

test("cull state", function()
    check_equal(C.FT_CCW, 0)
    check_equal(C.FT_CW, 1)
    check_equal(C.CT_FRONT, 0)
    check_equal(C.CT_BACK, 1)
    check_equal(C.SBF_ZERO, nil, "no alpha constants")
    local s = C()
    for_cases({
        { "Enabled", "boolean", true, false, false, 0 },
        { "FrontFace", "number", 0, C.FT_CW, 1, true },
        { "CullFace", "number", 1, "0", 0, nil },
    }, function(row) check_property(s, row) end)
    check_refused(range_text(s, "FrontFace", "FT_", 2), function() s.FrontFace = 2 end)
    check_refused(range_text(s, "CullFace", "CT_", -1), function() s.CullFace = -1 end)
    check_equal(s.FrontFace, 0)
    check_equal(s.CullFace, 1)
end)
