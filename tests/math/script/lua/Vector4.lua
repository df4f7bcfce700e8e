-- QOR.Vector4f and QOR.Vector4d: what differs from the three-component classes (the fourth
-- component, the 4x4 matrix product, the messages of the family) and the shared behaviour
-- once more for four components.

local V = QOR.Vector4f
local D = QOR.Vector4d

local function same(v, x, y, z, w)
    return v ~= nil and v[1] == x and v[2] == y and v[3] == z and v[4] == w
end

test("construction", function()
    check(same(V(), 0, 0, 0, 0), "default is zero")
    check(same(V(1, 2, 3, 4), 1, 2, 3, 4))
    check(same(D("1", 2, 3, "4"), 1, 2, 3, 4))
    check(same(V(V(1, 2, 3, 4)), 1, 2, 3, 4))
    for_cases({
        { 3, { 1, 2, 3 } },
        { 4, { 1, 2, 3, {} } },
        { 1, { D() } },
        { 1, { QOR.Vector3f() } },
    }, function(row)
        check_refused(string.format(
            "Invalid call to Vector4(%d parameters): either Vector4() or Vector4(x,y,z,w) or Vector4(vector)", row[1]),
            V, unpack(row[2], 1, row[1]))
    end)
end)

test("components", function()
    local v = V(1, 2, 3, 4)
    check_equal(v[4], 4)
    check_equal(v[4.5], 4, "4.5 rounds to the even 4")
    check_equal(v:W(), 4)
    check_equal(v:Z(), 3)
    v[4] = 40
    check_equal(v:W(), 40)
    check(same(V.UNIT_W, 0, 0, 0, 1) and same(D.UNIT_Z, 0, 0, 1, 0))
    for_cases({
        { function() return v[5] end, "Invalid call to Vector4[index 5]: index out of range 1-4 (or not an integer)" },
        { function() return v[nil] end, "Invalid call to Vector4[index]: index is not a number (nil)" },
        { function() v[5] = 1 end, "Invalid call to Vector4[newindex 5]: index out of range 1-4 (or not an integer)" },
        { function() v[4] = {} end, "Invalid call to Vector4[newindex 4]: value is not a number (table)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
    check(same(v, 1, 2, 3, 40))
end)

test("operators", function()
    local a, b = D(1, 2, 3, 4), D(5, 6, 7, 8)
    check(same(a + b, 6, 8, 10, 12))
    check(same(b - a, 4, 4, 4, 4))
    check(same(3 * a, 3, 6, 9, 12))
    check(same(b / 2, 2.5, 3, 3.5, 4))
    check(same(4 / a, 4, 2, 4 / 3, 1))
    check(same(-a, -1, -2, -3, -4))
    check_equal(a % b, 70)
    check_equal(#D(1, 1, 1, 1), 2)
    check_raises("attempt to perform arithmetic", function() return a ^ b end)
    local m = QOR.Matrix4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)
    check(same(V(0, 0, 0, 1) * m, 13, 14, 15, 16), "a vector on the left is a row vector")
    check(same(m * V(0, 0, 0, 1), 4, 8, 12, 16), "on the right a column vector")
    for_cases({
        { function() return a + 1 end, "Invalid call to Vector4 + op: op is not a vector (number)" },
        { function() return a - V() end, "Invalid call to Vector4 - op: op is not a vector (userdata)" },
        { function() return a * m end, "Invalid call to Vector4 * op: op is not a number nor matrix (userdata)" },
        { function() return a / {} end, "Invalid call to Vector4 / op: op is not a number (table)" },
        { function() return a % QOR.Vector3d() end, "Invalid call to Vector4.Dot(op): op is not a vector (userdata)" },
        { function() return a .. true end, "Invalid call to Vector4 concatenation: neighbour is not a string (boolean)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
end)

test("comparison, text and methods", function()
    check(V(1, 2, 3, 4) == V(1, 2, 3, 4))
    check(not (V() == D()))
    check(not (V(0, 0, 0, 0) == V(0, 0, 0, NEGATIVE_ZERO)), "negative zero differs")
    check_equal(tostring(V(1, 2, 3, 4)), "QOR.Vector4f(1.000000,2.000000,3.000000,4.000000)")
    check_equal("v=" .. D(0, 0, 0, 1), "v=QOR.Vector4d(0.000000,0.000000,0.000000,1.000000)")
    check_equal(D(1, 2, 2, 4):Length(), 5)
    check_equal(D(1, 2, 2, 4):SquaredLength(), 25)
    check_equal(D(1, 2, 3, 4):Dot(D(1, 1, 1, 1)), 10)
    local n = D(0, 0, 0, 2)
    check_equal(n:Normalize(), 2)
    check(same(n, 0, 0, 0, 1))
    check_equal(V.Cross, nil, "no cross product in four dimensions")
end)
