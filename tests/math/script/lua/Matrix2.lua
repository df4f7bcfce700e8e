-- QOR.Matrix2f and QOR.Matrix2d with their row proxies: construction, rows, operators,
-- methods and messages.

local F = QOR.Matrix2f
local D = QOR.Matrix2d
local V = QOR.Vector2f
local VD = QOR.Vector2d
local FLT_MAX = 3.4028234663852886e38

-- The shared matrix and vector checks at this size (support.lua).
local function check_entries(m, expected, message)
    check_matrix(m, 2, expected, message)
end

local function check_vector(v, expected, message)
    check_components(v, 2, expected, message)
end

local CONSTRUCTOR = "either Matrix2() or Matrix2(matrix) or Matrix2(angle) or Matrix2(x,y) or "
    .. "Matrix2(vector1,vector2,isColumn) or Matrix2(m11,m12,m21,m22)"

test("construction", function()
    check_entries(F(), { 0, 0, 0, 0 }, "default is zero")
    check_entries(F(1, 2, 3, 4), { 1, 2, 3, 4 })
    check_entries(F(F(1, 2, 3, 4)), { 1, 2, 3, 4 }, "copy")
    check_entries(F(2, "3"), { 2, 0, 0, 3 }, "diagonal")
    local r = D(math.pi / 2)
    check(near(r[1][1], 0) and near(r[1][2], -1) and near(r[2][1], 1), "rotation by an angle: " .. tostring(r))
    check_entries(F(V(1, 2), V(3, 4), false), { 1, 2, 3, 4 }, "rows")
    check_entries(F(V(1, 2), V(3, 4), true), { 1, 3, 2, 4 }, "columns")
    for_cases({
        { 3, { V(1, 2), V(3, 4), 1 } },
        { 3, { V(1, 2), VD(3, 4), true } },
        { 5, { 1, 2, 3, 4, 5 } },
        { 1, { D() } },
        { 1, { "angle" } },
        { 2, { 1, {} } },
        { 4, { 1, 2, 3, nil } },
    }, function(row)
        check_refused(string.format("Invalid call to Matrix2(%d parameters): ", row[1]) .. CONSTRUCTOR,
            F, unpack(row[2], 1, row[1]))
    end)
end)

test("text and concatenation", function()
    local text = "QOR.Matrix2f(1.000000,2.000000,3.000000,4.000000)"
    check_equal(tostring(F(1, 2, 3, 4)), text)
    check_equal("M=" .. F(1, 2, 3, 4), "M=" .. text)
    check_equal(F(1, 2, 3, 4) .. 0.5, text .. "0.5")
    check_refused("Invalid call to Matrix2 concatenation: neighbour is not a string (boolean)", function() return F() .. true end)
end)

test("rows through proxies", function()
    local m = F(1, 2, 3, 4)
    check_equal(m[2][1], 3)
    local row = m[1]
    m[1][2] = 7
    check_entries(m, { 1, 7, 3, 4 })
    check_equal(row[2], 7, "a proxy shows the matrix's current value")
    local a, n = F(1, 2, 3, 4), F(5, 6, 7, 8)
    a[1] = n[2]
    check_entries(a, { 7, 8, 3, 4 }, "a row proxy copies the row")
    a[2] = V(9, 9)
    check_entries(a, { 7, 8, 9, 9 }, "a vector becomes the row")
    check(rawequal(m.Inverse, F.Inverse))
    check(rawequal(m.ZERO, F.ZERO), "the shared constant")
    check_equal(m.Foo, nil)
    local kept = F(5, 6, 7, 8)[2]
    collectgarbage()
    collectgarbage()
    check_equal(kept[2], 8, "a proxy keeps its matrix alive")
end)

test("row and proxy refusals", function()
    local m = F(1, 2, 3, 4)
    local p = m[1]
    for_cases({
        { function() return m[3] end, "Invalid call to Matrix2[index]: index 3 is out of range 1-2 (or not an integer)" },
        { function() return m[true] end, "Invalid call to Matrix2[index]: index is not a method nor a row number (boolean)\n" },
        { function() m[3] = V() end, "Invalid call to Matrix2[newindex]: index 3 is out of range 1-2 (or not an integer)" },
        { function() m.x = V() end, "Invalid call to Matrix2[newindex]: index 0 is out of range 1-2 (or not an integer)" },
        { function() m[1] = QOR.Vector3f() end, "Invalid call to Matrix2[newindex]: value is not a Vector2 nor a row vector (userdata)" },
        { function() m[1] = D()[1] end, "Invalid call to Matrix2[newindex]: value is not a Vector2 nor a row vector (userdata)" },
        { function() return p[0] end, "Invalid call to Matrix2.Vector[index]: index 0 out of range 1-2 (or not an integer)" },
        { function() return p.a end, "Invalid call to Matrix2.Vector[index]: index is not a number (string)" },
        { function() p[3] = 1 end, "Invalid call to Matrix2.Vector[newindex]: index 3 out of range 1-2 (or not an integer)" },
        { function() p.a = 1 end, "Invalid call to Matrix2.Vector[newindex]: index is not a number (string)" },
        { function() p[1] = {} end, "Invalid call to Matrix2.Vector[newindex]: value is not a number (table)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
    check_entries(m, { 1, 2, 3, 4 }, "refused assignments change nothing")
end)

test("arithmetic", function()
    local m, n = F(1, 2, 3, 4), F(5, 6, 7, 8)
    check_entries(m * n, { 19, 22, 43, 50 }, "product in operand order")
    check_entries(n * m, { 23, 34, 31, 46 })
    check_vector(m * V(1, 1), { 3, 7 }, "matrix times column vector")
    check_vector(V(1, 1) * m, { 4, 6 }, "row vector times matrix")
    check(2 * m == m * 2)
    check_entries(m + n, { 6, 8, 10, 12 })
    check_entries(n - m, { 4, 4, 4, 4 })
    check_entries(-m, { -1, -2, -3, -4 })
    check_entries(m / 2, { 0.5, 1, 1.5, 2 })
    check_entries(m / 0, { FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX }, "a zero divisor gives the largest float")
    for_cases({
        { function() return 2 / m end, "Invalid call to Matrix2 / op: op is not a number (userdata)" },
        { function() return 2 + m end, "Invalid call to Matrix2 + op: op is not a matrix (number)" },
        { function() return m - 2 end, "Invalid call to Matrix2 - op: op is not a matrix (number)" },
        { function() return m * VD() end, "Invalid call to Matrix2 * op: op is neither a number, nor a Vector2, nor a Matrix2 (userdata)" },
        { function() return m / m end, "Invalid call to Matrix2 / op: op is not a number (userdata)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
end)

test("comparison by bytes", function()
    check(F(1, 2, 3, 4) == F(1, 2, 3, 4))
    check(not (F(0, 0, 0, 0) == F(NEGATIVE_ZERO, 0, 0, 0)), "negative zero differs")
    check(not (F() == D()), "different classes are never equal")
    check(F(2, 0, 0, 0) < F(1, 0, 0, 0))
end)

test("methods", function()
    local m = F(1, 2, 3, 4)
    check_vector(m:GetRow(1), { 1, 2 })
    check_vector(m:GetColumn(2), { 2, 4 })
    check_equal(select("#", m:SetRow(2, V(5, 6))), 0)
    m:SetColumn(1, V(-1, -2))
    check_entries(m, { -1, 2, -2, 6 })
    check_equal(select("#", m:MakeIdentity()), 0)
    check(m == F.IDENTITY)
    m:MakeZero()
    check(m == F.ZERO)
    m:MakeDiagonal(2, 3)
    check_entries(m, { 2, 0, 0, 3 })
    m:MakeTensorProduct(V(1, 2), V(3, 4))
    check_entries(m, { 3, 4, 6, 8 })

    local r = D()
    r:FromAngle(0.5)
    check(r == D(0.5), "FromAngle agrees with the constructor")
    check(near(r:ToAngle(), 0.5))

    local a = F(1, 2, 3, 4)
    check_entries(a:Transpose(), { 1, 3, 2, 4 })
    check(a:TransposeTimes(F(5, 6, 7, 8)) == a:Transpose() * F(5, 6, 7, 8))
    check(a:TimesTranspose(F(5, 6, 7, 8)) == a * F(5, 6, 7, 8):Transpose())
    check_equal(a:Determinant(), -2)
    check_entries(a:Adjoint(), { 4, -2, -3, 1 })
    check_entries(a:Inverse(), { -2, 1, 1.5, -0.5 })
    check(F(1, 2, 2, 4):Inverse() == F.ZERO, "a singular matrix inverts to zero")
    check_equal(a:QForm(V(1, 0), V(0, 1)), 2, "u^T m v")

    local o = F(2, 0, 0, 3)
    check_equal(select("#", o:Orthonormalize()), 0)
    check(o == F.IDENTITY, "orthonormalised in place")

    local s = D(2, 1, 1, 2)
    check_equal(select("#", s:EigenDecomposition()), 2)
    local rotation, diagonal = s:EigenDecomposition()
    local back = rotation * diagonal * rotation:Transpose()
    check(near(back[1][1], 2) and near(back[1][2], 1) and near(back[2][2], 2), "R D R^T gives the matrix back")
    check(near(diagonal[1][1], 1) and near(diagonal[2][2], 3), "the smaller eigenvalue first")
end)

test("method refusals", function()
    local m = F(1, 2, 3, 4)
    for_cases({
        { m.GetRow, { 3 }, "Invalid call to Matrix2.GetRow(index): index 3 is out of range 1-2 (or not an integer)" },
        { m.GetRow, { "one" }, "Invalid call to Matrix2.GetRow(index): index is not a number (string)" },
        { m.SetRow, { 1, 5 }, "Invalid call to Matrix2.SetRow(index,row): row is not a Vector2 (number)" },
        { m.SetRow, { 3, V() }, "Invalid call to Matrix2.SetRow(index,row): index 3 is out of range 1-2 (or not an integer)" },
        { m.GetColumn, { 0 }, "Invalid call to Matrix2.GetColumn(index): index 0 is out of range 1-2 (or not an integer)" },
        { m.SetColumn, { 1, VD() }, "Invalid call to Matrix2.SetColumn(index,column): column is not a Vector2 (userdata)" },
        { m.SetColumn, { nil, V() }, "Invalid call to Matrix2.SetColumn(index,column): index is not a number (nil)" },
        { m.MakeDiagonal, { 1, "y" }, "Invalid call to Matrix2.MakeDiagonal(x,y): x or y is not a number (number,string)" },
        { m.FromAngle, {}, "Invalid call to Matrix2.FromAngle(angle): angle is not a number (nil)" },
        { m.MakeTensorProduct, { V(), {} }, "Invalid call to Matrix2.MakeTensorProduct(u,v): u or v is not a Vector2 (userdata,table)" },
        { m.TransposeTimes, { 1 }, "Invalid call to Matrix2.TransposeTimes(op): op is not a Matrix2 (number)" },
        { m.TimesTranspose, { D() }, "Invalid call to Matrix2.TimesTranspose(op): op is not a Matrix2 (userdata)" },
        { m.QForm, { V(), QOR.Vector3f() }, "Invalid call to Matrix2.QForm(u,v): u or v is not a Matrix2 (userdata,userdata)" },
    }, function(row)
        check_refused(row[3], row[1], m, unpack(row[2], 1, 2))
    end)
    check_entries(m, { 1, 2, 3, 4 }, "refused calls change nothing")
end)
