-- QOR.ColorRGB and QOR.ColorRGBA: construction, components, operators, methods, messages.

local C3 = QOR.ColorRGB
local C4 = QOR.ColorRGBA

local function same(c, ...)
    local expected = { ... }
    if c == nil then
        return false
    end
    for i, e in ipairs(expected) do
        if not near(c[i], e, 1e-6) then
            return false
        end
    end
    return true
end

test("construction", function()
    check(same(C3(), 0, 0, 0))
    check(same(C4(), 0, 0, 0, 0), "the default has alpha 0: it is not BLACK")
    check(C4() ~= C4.BLACK)
    check(same(C3(1, 0.5, "0.25"), 1, 0.5, 0.25))
    check(same(C4(C4(1, 2, 3, 4)), 1, 2, 3, 4), "copy")
    check_equal(C3(0.1, 0, 0)[1], 0.10000000149011612, "components are floats")
    for_cases({
        { C3, "Invalid call to ColorRGB(%d parameters): either ColorRGB() or ColorRGB(r,g,b) or ColorRGB(color)", 1, { C4() } },
        { C3, "Invalid call to ColorRGB(%d parameters): either ColorRGB() or ColorRGB(r,g,b) or ColorRGB(color)", 3, { 1, "x", 1 } },
        { C3, "Invalid call to ColorRGB(%d parameters): either ColorRGB() or ColorRGB(r,g,b) or ColorRGB(color)", 4, { 1, 1, 1, 1 } },
        { C4, "Invalid call to ColorRGBA(%d parameters): either ColorRGBA() or ColorRGBA(r,g,b,a) or ColorRGBA(color)", 3, { 1, 1, 1 } },
        { C4, "Invalid call to ColorRGBA(%d parameters): either ColorRGBA() or ColorRGBA(r,g,b,a) or ColorRGBA(color)", 1, { C3() } },
        { C4, "Invalid call to ColorRGBA(%d parameters): either ColorRGBA() or ColorRGBA(r,g,b,a) or ColorRGBA(color)", 4, { 1, 1, 1, {} } },
    }, function(row)
        check_refused(string.format(row[2], row[3]), row[1], unpack(row[4]))
    end)
end)

test("constants", function()
    for_cases({
        { "INVALID", { -1, -1, -1 }, { -1, -1, -1, -1 } },
        { "BLACK", { 0, 0, 0 }, { 0, 0, 0, 1 } },
        { "WHITE", { 1, 1, 1 }, { 1, 1, 1, 1 } },
        { "RED", { 1, 0, 0 }, { 1, 0, 0, 1 } },
        { "GREEN", { 0, 1, 0 }, { 0, 1, 0, 1 } },
        { "BLUE", { 0, 0, 1 }, { 0, 0, 1, 1 } },
        { "YELLOW", { 1, 1, 0 }, { 1, 1, 0, 1 } },
        { "CYAN", { 0, 1, 1 }, { 0, 1, 1, 1 } },
        { "MAGENTA", { 1, 0, 1 }, { 1, 0, 1, 1 } },
    }, function(row)
        check(same(C3[row[1]], unpack(row[2])), "ColorRGB." .. row[1])
        check(same(C4[row[1]], unpack(row[3])), "ColorRGBA." .. row[1])
    end)
    check(C4(1, 0, 0, 1) == C4.RED)
    check(rawequal(C4(1, 1, 1, 1).WHITE, C4.WHITE), "names read the class table")
end)

test("components by index", function()
    local c = C4(0.25, 0.5, 0.75, 1)
    check_equal(c[1], 0.25)
    check_equal(c[4], 1)
    check_equal(c["3"], 0.75)
    check_equal(c[2.5], 0.5, "indices round half to even")
    c[4] = 0.5
    c["1"] = "0"
    check(same(c, 0, 0.5, 0.75, 0.5))
    for_cases({
        { C4(), 5, "Invalid call to ColorRGBA[index 5]: index out of range 1-4 (or not an integer)" },
        { C3(), 4, "Invalid call to ColorRGB[index 4]: index out of range 1-3 (or not an integer)" },
        { C3(), 0 / 0, "Invalid call to ColorRGB[index 0]: index out of range 1-3 (or not an integer)" },
        { C3(), true, "Invalid call to ColorRGB[index]: index is not a method nor number (boolean)" },
        { C4(), {}, "Invalid call to ColorRGBA[index]: index is not a number (table)" },
    }, function(row)
        check_refused(row[3], function() return row[1][row[2]] end)
    end)
    check_equal(C3().r, nil, "component names are no keys")
    for_cases({
        { C3(1, 1, 1), "r", 0, "Invalid call to ColorRGB[newindex 0]: index out of range 1-3 (or not an integer)" },
        { C4(1, 1, 1, 1), 5, 0, "Invalid call to ColorRGBA[newindex 5]: index out of range 1-4 (or not an integer)" },
        { C3(1, 1, 1), 2, "x", "Invalid call to ColorRGB[newindex 2]: value is not a number (string)" },
        { C4(1, 1, 1, 1), 4, nil, "Invalid call to ColorRGBA[newindex 4]: value is not a number (nil)" },
    }, function(row)
        check_refused(row[4], function() row[1][row[2]] = row[3] end)
        check(same(row[1], 1, 1, 1), "a refused assignment changes nothing")
    end)
end)

test("equality compares floats, ordering compares bytes", function()
    local zero, negative = C4(0, 0, 0, 0), C4(-1 / math.huge, 0, 0, 0)
    check(zero == negative, "+0 equals -0 under ==")
    check(zero < negative, "but not under the byte order")
    check(not (negative <= zero))
    check(C3(2, 0, 0) < C3(1, 0, 0), "byte order, not numeric order")
    check(not (C3(0, 0, 0) == C4(0, 0, 0, 0)), "the two classes are never equal")
    local nan = C3(0 / 0, 0, 0)
    check(not (nan == C3(nan)), "a NaN component is never equal")
end)

test("arithmetic", function()
    local a, b = C4(0.5, 0.25, 1, 0.5), C4(0.25, 0.25, 0.5, 0.25)
    check(same(a + b, 0.75, 0.5, 1.5, 0.75), "alphas add")
    check(same(a - b, 0.25, 0, 0.5, 0.25))
    check(same(a * 0.5, 0.25, 0.125, 0.5, 0.25), "alpha is halved too")
    check(same(2 * a, 1, 0.5, 2, 1))
    check(same(a * b, 0.125, 0.0625, 0.5, 0.125))
    check(same(C3(1, 2, 3) * C3(2, 2, 2), 2, 4, 6))
    for_cases({
        { function() return C4() + C3() end, "Invalid call to ColorRGBA + op: op is not a color (userdata)" },
        { function() return C3() + C4() end, "Invalid call to ColorRGB + op: op is not a color (userdata)" },
        { function() return C4() - 1 end, "Invalid call to ColorRGBA - op: op is not a color (number)" },
        { function() return 1 - C3() end, "Invalid call to ColorRGB - op: op is not a color (number)" },
        { function() return C3() * "x" end, "Invalid call to ColorRGB * op: op is not a color nor number (string)" },
        { function() return C4() * C3() end, "Invalid call to ColorRGBA * op: op is not a color nor number (userdata)" },
        { function() return C3() .. {} end, "Invalid call to ColorRGB concatenation: neighbour is not a string (table)" },
        { function() return C4() .. true end, "Invalid call to ColorRGBA concatenation: neighbour is not a string (boolean)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
    check_raises("attempt to perform arithmetic", function() return C3() / 2 end)
end)

test("Clamp and ScaleByMax", function()
    local c = C4(-0.5, 0.5, 1.5, 2)
    check_equal(c:Clamp(), nil)
    check(same(c, 0, 0.5, 1, 1))
    for_cases({
        { C4(2, 1, 0.5, 1.5), { 1, 0.5, 0.25, 1 } },
        { C4(0.5, 0.2, 0.1, -1), { 0.5, 0.2, 0.1, 0 } },
        { C3(1, 1, 1), { 1, 1, 1 } },
        { C3(0, 4, 2), { 0, 1, 0.5 } },
    }, function(row)
        row[1]:ScaleByMax()
        check(same(row[1], unpack(row[2])), tostring(row[1]))
    end)
    local c3 = C3(-1, 0.5, 3)
    c3:Clamp()
    check(same(c3, 0, 0.5, 1))
end)

test("components by method", function()
    local c = C4(0.25, 0.5, 0.75, 1)
    check(c:R() == 0.25 and c:G() == 0.5 and c:B() == 0.75 and c:A() == 1)
    check_equal(C3().A, nil, "ColorRGB has no alpha")
end)

test("text", function()
    check_equal(tostring(C3(1, 0.5, 0)), "QOR.ColorRGB(1.000000,0.500000,0.000000)")
    check_equal(tostring(C4(1, 0.5, 0, 0.25)), "QOR.ColorRGBA(1.000000,0.500000,0.000000,0.250000)")
    check_equal("c=" .. C3(), "c=QOR.ColorRGB(0.000000,0.000000,0.000000)")
    check_equal(C3() .. 1, "QOR.ColorRGB(0.000000,0.000000,0.000000)1")
end)
