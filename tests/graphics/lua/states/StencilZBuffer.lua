-- QOR.StencilState and QOR.ZBufferState: comparison and operation constants, enumerated
-- and unsigned properties.

local S = QOR.StencilState
local Z = QOR.ZBufferState

test("constants", function()
    local compare = { "NEVER", "LESS", "EQUAL", "LEQUAL", "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS" }
    for value, name in ipairs(compare) do
        check_equal(S["CF_" .. name], value - 1)
        check_equal(Z["CF_" .. name], value - 1)
    end
    for value, name in ipairs({ "KEEP", "ZERO", "REPLACE", "INCREMENT", "DECREMENT", "INVERT" }) do
        check_equal(S["OT_" .. name], value - 1)
        check_equal(Z["OT_" .. name], nil, "the depth-buffer state has no OT_ constants")
    end
end)

test("stencil properties", function()
    local s = S()
    for_cases({
        { "Enabled", "boolean", false, true, true, 1 },
        { "Compare", "number", 0, "7", 7, true },
        { "Reference", "number", 0, 4294967295, -1, "x" },
        { "Mask", "number", -1, 255, 255, false },
        { "WriteMask", "number", -1, -2, -2, {} },
        { "OnFail", "number", 0, S.OT_INVERT, 5, true },
        { "OnZFail", "number", 0, 1, 1, "one" },
        { "OnZPass", "number", 0, 2, 2, nil },
    }, function(row) check_property(s, row) end)
    s.Mask = -1
    check_equal(s.Mask, -1, "-1 stores the full mask")
    s.Reference = 2147483648
    check_equal(s.Reference, -2147483648, "read back as a signed value")
end)

test("stencil values out of range", function()
    local s = S()
    for_cases({
        { "Compare", "CF_", 8 }, { "Compare", "CF_", -1 }, { "OnFail", "OT_", 6 },
        { "OnZFail", "OT_", 99 }, { "OnZPass", "OT_", -2 },
    }, function(row)
        check_refused(range_text(s, row[1], row[2], row[3]), function() s[row[1]] = row[3] end)
        check_equal(s[row[1]], 0, "kept")
    end)
    for _, row in ipairs({ { 4294967296, "4294967296" }, { -2147483649, "-2147483649" } }) do
        check_refused(string.format("%s:Mask does not receive a valid 32-bit value (%s)", tostring(s), row[2]),
            function() s.Mask = row[1] end)
        check_equal(s.Mask, -1, "kept")
    end
end)

test("depth buffer", function()
    local s = Z()
    for_cases({
        { "Enabled", "boolean", true, false, false, 0 },
        { "Writable", "boolean", true, false, false, "false" },
        { "Compare", "number", 3, Z.CF_ALWAYS, 7, true },
    }, function(row) check_property(s, row) end)
    s.Compare = Z.CF_ALWAYS
    check_refused(range_text(s, "Compare", "CF_", 8), function() s.Compare = 8 end)
    check_equal(s.Compare, 7)
end)
