-- QOR.Vector3f and QOR.Vector3d: construction, components, operators, methods, messages.

local V = QOR.Vector3f
local D = QOR.Vector3d
local FLT_MAX = 3.4028234663852886e38

local function same(v, x, y, z)
    return v ~= nil and v[1] == x and v[2] == y and v[3] == z
end

local function show(v)
    return v == nil and "nil" or tostring(v)
end

local CONSTRUCTOR = "either Vector3() or Vector3(x,y,z) or Vector3(vector)"

test("construction", function()
    check(same(V(), 0, 0, 0), "default is zero")
    check(same(V(1, 2, 3), 1, 2, 3))
    check(same(V("1", "2", "3"), 1, 2, 3), "numeric strings are numbers")
    check(same(D(D(4, 5, 6)), 4, 5, 6), "copy")
    check_equal(V(0.1, 0, 0)[1], 0.10000000149011612, "the float class rounds to float")
    check_equal(D(0.1, 0, 0)[1], 0.1)
    for_cases({
        { 2, { 1, 2 } },
        { 4, { 1, 2, 3, 4 } },
        { 3, { 1, 2, "z" } },
        { 3, { 1, nil, 3 } },
        { 1, { D(1, 2, 3) } },
        { 1, { QOR.Vector4f() } },
    }, function(row)
        check_refused(string.format("Invalid call to Vector3(%d parameters): ", row[1]) .. CONSTRUCTOR,
            V, unpack(row[2], 1, row[1]))
    end)
end)

test("a copy is independent, an alias is not", function()
    local v = V(1, 2, 3)
    local u = v
    u[1] = 5
    check_equal(v[1], 5)
    local w = V(v)
    w[1] = 7
    check_equal(v[1], 5)
end)

test("components by index", function()
    local v = D(10, 20, 30)
    for_cases({
        { 1, 10 }, { 3, 30 }, { 2.4, 20 }, { 2.5, 20 }, { 3.4, 30 }, { "2", 20 }, { " 3 ", 30 },
    }, function(row)
        check_equal(v[row[1]], row[2])
    end)
    for_cases({
        { 3.5, "Invalid call to Vector3[index 4]: index out of range 1-3 (or not an integer)" },
        { 0, "Invalid call to Vector3[index 0]: index out of range 1-3 (or not an integer)" },
        { -1e300, "Invalid call to Vector3[index -2147483648]: index out of range 1-3 (or not an integer)" },
        { 0 / 0, "Invalid call to Vector3[index 0]: index out of range 1-3 (or not an integer)" },
        { false, "Invalid call to Vector3[index]: index is not a number (boolean)" },
        { {}, "Invalid call to Vector3[index]: index is not a number (table)" },
    }, function(row)
        check_refused(row[2], function() return v[row[1]] end)
    end)
    check(rawequal(v.Length, D.Length), "names give the class table's methods")
    check_equal(v.Length(v), v:Length())
    check(rawequal(v.UNIT_Z, D.UNIT_Z), "and its constants")
    clear_log()
    check_equal(v.x, nil, "component names are no keys")
    check_equal(last_log(), "")
end)

test("assignment", function()
    local v = V(1, 2, 3)
    v[3] = 7
    v[1.5] = "8" -- key rounds to 2, a numeric string is a number
    check(same(v, 1, 8, 7), show(v))
    v[1] = 0.1
    check_equal(v[1], 0.10000000149011612, "stored as a float")
    v[1] = 1
    for_cases({
        { "x", 1, "Invalid call to Vector3[newindex 0]: index out of range 1-3 (or not an integer)" },
        { 4, 1, "Invalid call to Vector3[newindex 4]: index out of range 1-3 (or not an integer)" },
        { 1e10, 1, "Invalid call to Vector3[newindex 2147483647]: index out of range 1-3 (or not an integer)" },
        { 2, "two", "Invalid call to Vector3[newindex 2]: value is not a number (string)" },
        { 3, V(), "Invalid call to Vector3[newindex 3]: value is not a number (userdata)" },
    }, function(row)
        check_refused(row[3], function() v[row[1]] = row[2] end)
        check(same(v, 1, 8, 7), "a refused assignment changes nothing")
    end)
end)

test("arithmetic", function()
    local a, b = V(1, 2, 3), V(4, 6, 8)
    check(same(a + b, 5, 8, 11))
    check(same(b - a, 3, 4, 5))
    check(same(a * 2, 2, 4, 6))
    check(same(2 * a, 2, 4, 6))
    check(same(a * "2", 2, 4, 6), "a numeric string scales")
    check(same(-a, -1, -2, -3))
    check(same(b / 2, 2, 3, 4))
    check(same(V(1, 2, 3) / 0, FLT_MAX, FLT_MAX, FLT_MAX), "a zero divisor gives the largest float")
    check(same(D(1, 2, 3) / 0, 1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308))
    check_equal(a % b, 40, "% is the dot product")
    check(same(V(1, 0, 0) ^ V(0, 1, 0), 0, 0, 1), "^ is the cross product")
    check(same(V(0, 1, 0) ^ V(1, 0, 0), 0, 0, -1), "in operand order")
    check_equal(#V(2, 3, 6), 7, "# is the length")
end)

test("a number on the left is the left operand", function()
    check(same(2 / V(2, 4, 8), 1, 0.5, 0.25), "2 / v divides 2 by each component")
    check(same(2 / D(0, 1, 2), 1.7976931348623157e308, 2, 1), "a zero component gives the largest value")
    check(same(2 - V(1, 5, 2), 1, -3, 0))
    check(same(2 + V(1, 5, 2), 3, 7, 4))
end)

test("products with matrices", function()
    local m = QOR.Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9)
    check(same(V(1, 0, 0) * m, 1, 2, 3), "a vector on the left is a row vector")
    check(same(m * V(1, 0, 0), 1, 4, 7), "on the right a column vector")
    check(same(D(0, 1, 0) * QOR.Matrix3d(1, 2, 3, 4, 5, 6, 7, 8, 9), 4, 5, 6))
    check_refused("Invalid call to Vector3 * op: op is not a number nor matrix (userdata)",
        function() return D(1, 0, 0) * m end)
end)

test("refused operands", function()
    local v = V(1, 2, 3)
    for_cases({
        { function() return v + 1 end, "Invalid call to Vector3 + op: op is not a vector (number)" },
        { function() return v - D() end, "Invalid call to Vector3 - op: op is not a vector (userdata)" },
        { function() return v * {} end, "Invalid call to Vector3 * op: op is not a number nor matrix (table)" },
        { function() return v / v end, "Invalid call to Vector3 / op: op is not a number (userdata)" },
        { function() return "x" / v end, "Invalid call to Vector3 / op: op is not a number (string)" },
        { function() return v % 1 end, "Invalid call to Vector3.Dot(op): op is not a vector (number)" },
        { function() return v ^ 2 end, "Invalid call to Vector3.Cross(op): op is not a vector (number)" },
        { function() return v .. {} end, "Invalid call to Vector3 concatenation: neighbour is not a string (table)" },
        { function() return v:Dot("x") end, "Invalid call to Vector3.Dot(op): op is not a vector (string)" },
        { function() return v:Cross(D()) end, "Invalid call to Vector3.Cross(op): op is not a vector (userdata)" },
        { function() return v:UnitCross() end, "Invalid call to Vector3.UnitCross(op): op is not a vector (no value)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
    check(same(v, 1, 2, 3))
end)

test("comparison by bytes", function()
    check(V(1, 2, 3) == V(1, 2, 3))
    check(not (V(0, 0, 0) == D(0, 0, 0)), "different classes are never equal")
    check(not (V(0, 0, 0) == V(0, NEGATIVE_ZERO, 0)), "negative zero differs")
    check(not (V(1, 0, 0) < V(2, 0, 0)), "1.0f is above 2.0f in byte order")
    check(V(2, 0, 0) < V(1, 0, 0))
    check(D(1, 2, 3) <= D(1, 2, 3))
    check_raises("attempt to compare", function() return V() < D() end)
    check_raises("Vector3f expected, got userdata", V.Dot, D(), V())
end)

test("text", function()
    check_equal(tostring(V(1, 2, 3)), "QOR.Vector3f(1.000000,2.000000,3.000000)")
    check_equal(tostring(D(-0.5, 0, 1e-7)), "QOR.Vector3d(-0.500000,0.000000,0.000000)")
    check_equal("p=" .. V(1, 2, 3), "p=QOR.Vector3f(1.000000,2.000000,3.000000)")
    check_equal(D(1, 2, 3) .. 5, "QOR.Vector3d(1.000000,2.000000,3.000000)5")
    check_equal(#tostring(V(1, 2, 3) / 0), #"QOR.Vector3f()" + 3 * #string.format("%.6f", FLT_MAX) + 2,
        "a long text is written whole")
end)

test("methods", function()
    check_equal(V(1, 1, 1):Length(), 1.7320507764816284, "the float length")
    check_equal(D(1, 1, 1):Length(), math.sqrt(3))
    check_equal(V(1, 2, 3):SquaredLength(), 14)
    check_equal(V(1, 2, 3):Dot(V(4, 5, 6)), 32)
    check(same(V(1, 2, 3):Cross(V(4, 5, 6)), -3, 6, -3))
    check(same(V(2, 0, 0):UnitCross(V(0, 3, 0)), 0, 0, 1))
    check(same(V(1, 0, 0):UnitCross(V(2, 0, 0)), 0, 0, 0), "parallel vectors give zero")
    local v = V(4, 5, 6)
    check_equal(v:X(), 4)
    check_equal(v:Y(), 5)
    check_equal(v:Z(), 6)
    local n = D(0, 3, 4)
    check_equal(n:Normalize(), 5)
    check(n[1] == 0 and math.abs(n[2] - 0.6) < 1e-15 and math.abs(n[3] - 0.8) < 1e-15,
        "normalised in place: " .. show(n))
    check_equal(D(1e-20, 0, 0):Normalize(), 0, "a tiny vector becomes zero")
end)

test("constants are per-state instances", function()
    check(same(V.ZERO, 0, 0, 0) and same(V.UNIT_X, 1, 0, 0) and same(V.UNIT_Y, 0, 1, 0) and same(V.UNIT_Z, 0, 0, 1))
    check(rawequal(V.ZERO, V.ZERO), "one shared instance")
    check_equal(V.ZERO:Normalize(), 0)
    check(same(V.ZERO, 0, 0, 0))
    V.UNIT_X[1] = 2
    check(same(V.UNIT_X, 2, 0, 0), "the class table's copy changed")
    V.UNIT_X[1] = 1
end)
