-- QOR.Vector2f and QOR.Vector2d: construction, components, operators, methods, messages.

local V = QOR.Vector2f
local D = QOR.Vector2d
local FLT_MAX = 3.4028234663852886e38

local function same(v, x, y)
    return v ~= nil and v[1] == x and v[2] == y
end

test("construction", function()
    check(same(V(), 0, 0), "default is zero")
    check(same(V(1, 2), 1, 2))
    check(same(V("1", "2"), 1, 2), "numeric strings are numbers")
    check(same(V(V(3, 4)), 3, 4), "copy")
    check_equal(V(0.1, 0)[1], 0.10000000149011612, "the float class rounds to float")
    check_equal(D(0.1, 0)[1], 0.1, "the double class keeps the double")
    for_cases({
        { 1, { 1 } },
        { 3, { 1, 2, 3 } },
        { 2, { 1, "x" } },
        { 1, { D(1, 2) } },
        { 1, { {} } },
    }, function(row)
        check_refused(string.format(
            "Invalid call to Vector2(%d parameters): either Vector2() or Vector2(x,y) or Vector2(vector)", row[1]),
            V, unpack(row[2]))
    end)
end)

test("a copy is independent, an alias is not", function()
    local v = V(1, 2)
    local u = v
    u[1] = 5
    check_equal(v[1], 5)
    local w = V(v)
    w[1] = 7
    check_equal(v[1], 5)
end)

test("indexing rounds half to even", function()
    local v = V(10, 20)
    for_cases({
        { 1, 10 }, { 2, 20 }, { 2.4, 20 }, { 2.5, 20 }, { 1.5, 20 }, { "2", 20 }, { 0.6, 10 },
    }, function(row)
        check_equal(v[row[1]], row[2])
    end)
end)

test("bad indices give nil and the message", function()
    local v = V(10, 20)
    for_cases({
        { 3, "Invalid call to Vector2[index 3]: index out of range 1-2 (or not an integer)" },
        { 0.5, "Invalid call to Vector2[index 0]: index out of range 1-2 (or not an integer)" },
        { 2.5000001, "Invalid call to Vector2[index 3]: index out of range 1-2 (or not an integer)" },
        { -1e300, "Invalid call to Vector2[index -2147483648]: index out of range 1-2 (or not an integer)" },
        { 1e300, "Invalid call to Vector2[index 2147483647]: index out of range 1-2 (or not an integer)" },
        { math.huge, "Invalid call to Vector2[index 2147483647]: index out of range 1-2 (or not an integer)" },
        { 0 / 0, "Invalid call to Vector2[index 0]: index out of range 1-2 (or not an integer)" },
        { true, "Invalid call to Vector2[index]: index is not a number (boolean)" },
        { v, "Invalid call to Vector2[index]: index is not a number (userdata)" },
    }, function(row)
        check_refused(row[2], function() return v[row[1]] end)
    end)
end)

test("names index the class table", function()
    local v = V(3, 4)
    check(rawequal(v.Length, V.Length), "methods come from the class table")
    check_equal(v.Length(v), 5)
    check_equal(v:Length(), 5)
    check(rawequal(v.UNIT_X, V.UNIT_X), "constants are the class table's instances")
    clear_log()
    check_equal(v.x, nil, "component names are no keys")
    check_equal(last_log(), "", "an unknown name logs nothing")
end)

test("assignment", function()
    local v = V(1, 2)
    v[2] = 7
    v[1.5] = 8 -- rounds to 2
    check(same(v, 1, 8))
    v[1] = "3"
    check(same(v, 3, 8))
    for_cases({
        { "x", 1, "Invalid call to Vector2[newindex 0]: index out of range 1-2 (or not an integer)" },
        { 3, 1, "Invalid call to Vector2[newindex 3]: index out of range 1-2 (or not an integer)" },
        { 0 / 0, 1, "Invalid call to Vector2[newindex 0]: index out of range 1-2 (or not an integer)" },
        { 1, {}, "Invalid call to Vector2[newindex 1]: value is not a number (table)" },
        { 2, nil, "Invalid call to Vector2[newindex 2]: value is not a number (nil)" },
    }, function(row)
        check_refused(row[3], function() v[row[1]] = row[2] end)
        check(same(v, 3, 8), "a refused assignment changes nothing")
    end)
end)

test("arithmetic", function()
    local a, b = V(1, 2), V(3, 5)
    check(same(a + b, 4, 7))
    check(same(b - a, 2, 3))
    check(same(a * 2, 2, 4))
    check(same(2 * a, 2, 4))
    check(same(a * "2", 2, 4), "a numeric string scales")
    check(same(-a, -1, -2))
    check_equal(a % b, 13)
    check_equal(#V(3, 4), 5)
    check(same(V(2, 4) / 2, 1, 2))
    check(same(V(1, 2) / 0, FLT_MAX, FLT_MAX), "a zero divisor gives the largest float")
    check(same(D(1, 2) / 0, 1.7976931348623157e308, 1.7976931348623157e308))
end)

test("a number on the left is the left operand", function()
    check(same(2 / V(2, 4), 1, 0.5), "2 / v divides 2 by each component")
    check(same(2 / V(0, 4), FLT_MAX, 0.5), "a zero component gives the largest float")
    check(same(2 - V(1, 5), 1, -3))
    check(same(2 + V(1, 5), 3, 7))
end)

test("refused operands", function()
    local v = V(1, 2)
    for_cases({
        { function() return v + 1 end, "Invalid call to Vector2 + op: op is not a vector (number)" },
        { function() return v - 1 end, "Invalid call to Vector2 - op: op is not a vector (number)" },
        { function() return v + D(1, 2) end, "Invalid call to Vector2 + op: op is not a vector (userdata)" },
        { function() return v * {} end, "Invalid call to Vector2 * op: op is not a number nor matrix (table)" },
        { function() return v * v end, "Invalid call to Vector2 * op: op is not a number nor matrix (userdata)" },
        { function() return v / "x" end, "Invalid call to Vector2 / op: op is not a number (string)" },
        { function() return v % 3 end, "Invalid call to Vector2.Dot(op): op is not a vector (number)" },
        { function() return v .. {} end, "Invalid call to Vector2 concatenation: neighbour is not a string (table)" },
        { function() return v:Dot("x") end, "Invalid call to Vector2.Dot(op): op is not a vector (string)" },
        { function() return v:DotPerp() end, "Invalid call to Vector2.DotPerp(op): op is not a vector (no value)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
end)

test("comparison by bytes", function()
    check(V(1, 2) == V(1, 2))
    check(not (V(0, 0) == D(0, 0)), "different classes are never equal")
    check(not (V(0, 0) == V(-1 / math.huge, 0)), "negative zero differs")
    check(not (V(1, 0) < V(2, 0)), "1.0f is above 2.0f in byte order")
    check(V(2, 0) < V(1, 0))
    check(V(1, 2) <= V(1, 2))
    check_raises("attempt to compare", function() return V(1, 2) < D(1, 2) end)
end)

test("text", function()
    check_equal(tostring(V(1, 2)), "QOR.Vector2f(1.000000,2.000000)")
    check_equal(tostring(D(0.5, -3)), "QOR.Vector2d(0.500000,-3.000000)")
    check_equal("p=" .. V(1, 2), "p=QOR.Vector2f(1.000000,2.000000)")
    check_equal(V(1, 2) .. 5, "QOR.Vector2f(1.000000,2.000000)5")
end)

test("methods", function()
    local v = V(1, 1)
    check_equal(v:Length(), 1.4142135381698608, "the float length")
    check_equal(D(1, 1):Length(), math.sqrt(2))
    check_equal(V(3, 4):SquaredLength(), 25)
    check_equal(V(1, 2):Dot(V(3, 4)), 11)
    check(same(V(1, 2):Perp(), 2, -1))
    check(same(V(0, 3):UnitPerp(), 1, 0))
    check_equal(V(1, 2):DotPerp(V(3, 4)), -2)
    check_equal(V(1, 2):X(), 1)
    check_equal(V(1, 2):Y(), 2)
    local n = V(3, 4)
    check_equal(n:Normalize(), 5)
    check(same(n, 0.6000000238418579, 0.800000011920929), "normalised in place")
    check_raises("Vector2f expected, got number", V.Dot, 5, V(1, 2))
    check_raises("Vector2f expected, got userdata", V.Length, D(1, 2))
end)

test("constants are per-state copies", function()
    check(same(V.ZERO, 0, 0) and same(V.UNIT_X, 1, 0) and same(V.UNIT_Y, 0, 1))
    check_equal(V.ZERO:Normalize(), 0)
    check(same(V.ZERO, 0, 0))
    V.UNIT_X[1] = 2
    check(same(V.UNIT_X, 2, 0), "the class table's copy changed")
    V.UNIT_X[1] = 1
end)

if QOR.Matrix2f then
    test("row vector times matrix", function()
        local m = QOR.Matrix2f(1, 2, 3, 4)
        check(same(V(1, 1) * m, 4, 6))
    end)
end
