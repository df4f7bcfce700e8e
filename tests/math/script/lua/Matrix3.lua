-- QOR.Matrix3f and QOR.Matrix3d with their row proxies: construction, rows, operators,
-- methods and messages.

local F = QOR.Matrix3f
local D = QOR.Matrix3d
local V = QOR.Vector3f
local VD = QOR.Vector3d
local FLT_MAX = 3.4028234663852886e38

-- The shared matrix and vector checks at this size (support.lua).
local function check_entries(m, expected, message)
    check_matrix(m, 3, expected, message)
end

local function check_vector(v, expected, message)
    check_components(v, 3, expected, message)
end

local M123 = { 1, 2, 3, 4, 5, 6, 7, 8, 9 }
local CONSTRUCTOR = "either Matrix3() or Matrix3(matrix) or Matrix3(vector,angle) or Matrix3(x,y,z) or "
    .. "Matrix3(vector1,vector2,vector3,isColumn) or Matrix3(m11,m12,m13,m21,m22,m23,m31,m32,m33)"

test("construction", function()
    check_entries(F(), { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, "default is zero")
    check_entries(F(unpack(M123)), M123, "nine entries row after row")
    check_entries(F("1", 2, 3, 4, 5, 6, 7, 8, "9"), M123, "numeric strings are numbers")
    check_entries(F(1, 2, 3), { 1, 0, 0, 0, 2, 0, 0, 0, 3 }, "diagonal")
    check_entries(F(F(unpack(M123))), M123, "copy")
    local u, v, w = V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)
    check_entries(F(u, v, w, false), M123, "rows")
    check_entries(F(u, v, w, true), { 1, 4, 7, 2, 5, 8, 3, 6, 9 }, "columns")
    local r = D(VD(0, 0, 1), math.pi / 2)
    check(near(r[1][2], -1) and near(r[2][1], 1) and near(r[3][3], 1), "axis and angle: " .. tostring(r))
    check_equal(F(0.1, 0, 0)[1][1], 0.10000000149011612, "the float class rounds to float")
    check_equal(D(0.1, 0, 0)[1][1], 0.1)
    for_cases({
        { 4, { 1, 2, 3, 4 } },
        { 4, { u, v, w, 1 } },
        { 4, { u, v, VD(7, 8, 9), true } },
        { 1, { D() } },
        { 1, { 5 } },
        { 2, { 1, 2 } },
        { 2, { u, "x" } },
        { 3, { 1, 2, {} } },
        { 8, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { 9, { 1, 2, 3, 4, 5, 6, 7, 8, "nine" } },
    }, function(row)
        check_refused(string.format("Invalid call to Matrix3(%d parameters): ", row[1]) .. CONSTRUCTOR,
            F, unpack(row[2], 1, row[1]))
    end)
end)

test("rows through proxies", function()
    local m = F(unpack(M123))
    check_equal(m[2][3], 6, "m[2][3] is entry (1, 2)")
    m[2][3] = 60
    check_entries(m, { 1, 2, 3, 4, 5, 60, 7, 8, 9 }, "a write through the proxy changes m itself")
    local row = m[3]
    m[3][1] = 70
    check_equal(row[1], 70, "a proxy shows the matrix's current value")
    check_equal(m["2"][1], 4, "a numeric string is a row number")
    check_equal(m[2.4][1], 4, "2.4 rounds to row 2")
    check_equal(m[2.5][1], 4, "2.5 rounds to the even row 2")

    local a, b = F(unpack(M123)), F(11, 12, 13, 14, 15, 16, 17, 18, 19)
    a[1] = b[3]
    check_entries(a, { 17, 18, 19, 4, 5, 6, 7, 8, 9 }, "a row proxy copies the row")
    a[2] = a[2]
    check_entries(a, { 17, 18, 19, 4, 5, 6, 7, 8, 9 }, "a row assigned to itself")
    a[3] = V(-1, -2, -3)
    check_entries(a, { 17, 18, 19, 4, 5, 6, -1, -2, -3 }, "a vector becomes the row")

    check(rawequal(m.Inverse, F.Inverse), "names give the class table's methods")
    check(rawequal(m.IDENTITY, F.IDENTITY), "and its constants")
    check(rawequal(m.Vector, F.Vector), "and the proxy class table")
    clear_log()
    check_equal(m.Foo, nil)
    check_equal(last_log(), "", "an unknown name logs nothing")
end)

test("a proxy keeps its matrix alive", function()
    local row = F(unpack(M123))[2]
    collectgarbage()
    collectgarbage()
    check_equal(row[1], 4)
    row[3] = 66
    check_equal(row[3], 66)
end)

test("row and proxy refusals", function()
    local m = F(unpack(M123))
    local p = m[1]
    for_cases({
        { function() return m[0] end, "Invalid call to Matrix3[index]: index 0 is out of range 1-3 (or not an integer)" },
        { function() return m[3.5] end, "Invalid call to Matrix3[index]: index 4 is out of range 1-3 (or not an integer)" },
        { function() return m[0 / 0] end, "Invalid call to Matrix3[index]: index 0 is out of range 1-3 (or not an integer)" },
        { function() return m[1e300] end, "Invalid call to Matrix3[index]: index 2147483647 is out of range 1-3 (or not an integer)" },
        { function() return m[true] end, "Invalid call to Matrix3[index]: index is not a method nor a row number (boolean)\n" },
        { function() m.x = V(1, 2, 3) end, "Invalid call to Matrix3[newindex]: index 0 is out of range 1-3 (or not an integer)" },
        { function() m[4] = V(1, 2, 3) end, "Invalid call to Matrix3[newindex]: index 4 is out of range 1-3 (or not an integer)" },
        { function() m[1] = VD(1, 2, 3) end, "Invalid call to Matrix3[newindex]: value is not a Vector3 nor a row vector (userdata)" },
        { function() m[1] = D()[1] end, "Invalid call to Matrix3[newindex]: value is not a Vector3 nor a row vector (userdata)" },
        { function() m[1] = { 1, 2, 3 } end, "Invalid call to Matrix3[newindex]: value is not a Vector3 nor a row vector (table)" },
        { function() return p[0] end, "Invalid call to Matrix3.Vector[index]: index 0 out of range 1-3 (or not an integer)" },
        { function() return p.a end, "Invalid call to Matrix3.Vector[index]: index is not a number (string)" },
        { function() p[4] = 1 end, "Invalid call to Matrix3.Vector[newindex]: index 4 out of range 1-3 (or not an integer)" },
        { function() p.a = 1 end, "Invalid call to Matrix3.Vector[newindex]: index is not a number (string)" },
        { function() p[1] = "x" end, "Invalid call to Matrix3.Vector[newindex]: value is not a number (string)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
    check_entries(m, M123, "refused assignments change nothing")
end)

test("text and concatenation", function()
    local identity = "QOR.Matrix3f(1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000)"
    check_equal(tostring(F.IDENTITY), identity)
    check_equal("m=" .. F.IDENTITY, "m=" .. identity)
    check_equal(F.IDENTITY .. 1, identity .. "1")
    check_equal(D.ZERO .. "!", "QOR.Matrix3d(0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000)!")
    check_refused("Invalid call to Matrix3 concatenation: neighbour is not a string (table)", function() return F() .. {} end)
    check_refused("Invalid call to Matrix3 concatenation: neighbour is not a string (userdata)", function() return F() .. F() end)
    local big = tostring(D(1e300, 1e300, 1e300))
    check_equal(#big, 3 * 308 + 6 * 8 + #"QOR.Matrix3d()" + 8, "a long text is written whole")
    check(string.find(tostring(F()[2]), "^QOR%.Matrix3f%.Vector @ ") ~= nil, "proxy text: " .. tostring(F()[2]))
    check(string.find(tostring(F.Vector), "^table: ") ~= nil, "the proxy class table is a plain table")
    check_equal(getmetatable(F.Vector), nil)
end)

test("arithmetic", function()
    local a = F(1, 2, 0, 0, 1, 0, 0, 0, 1)
    local b = F(1, 0, 0, 3, 1, 0, 0, 0, 1)
    check_entries(a * b, { 7, 2, 0, 3, 1, 0, 0, 0, 1 }, "product in operand order")
    check_entries(b * a, { 1, 2, 0, 3, 7, 0, 0, 0, 1 })
    local m = F(unpack(M123))
    check_vector(m * V(1, 0, 0), { 1, 4, 7 }, "matrix times column vector")
    check_vector(V(1, 0, 0) * m, { 1, 2, 3 }, "row vector times matrix")
    check_entries(m * 2, { 2, 4, 6, 8, 10, 12, 14, 16, 18 })
    check(m * 2 == 2 * m, "scaling commutes")
    check_entries(m * "2", { 2, 4, 6, 8, 10, 12, 14, 16, 18 }, "a numeric string scales")
    check_entries(m + m, { 2, 4, 6, 8, 10, 12, 14, 16, 18 })
    check_entries(m - F(1, 1, 1), { 0, 2, 3, 4, 4, 6, 7, 8, 8 })
    check_entries(-m, { -1, -2, -3, -4, -5, -6, -7, -8, -9 })
    check_entries(F(2, 4, 8) / 2, { 1, 0, 0, 0, 2, 0, 0, 0, 4 })
    check_entries(F(1, 2, 3) / 0, { FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX },
        "a zero divisor gives the largest float")
    local dmax = D(1, 2, 3) / 0
    check_equal(dmax[3][1], 1.7976931348623157e308)
    for_cases({
        { function() return 2 / m end, "Invalid call to Matrix3 / op: op is not a number (userdata)" },
        { function() return m / "x" end, "Invalid call to Matrix3 / op: op is not a number (string)" },
        { function() return m / V(1, 2, 3) end, "Invalid call to Matrix3 / op: op is not a number (userdata)" },
        { function() return 2 - m end, "Invalid call to Matrix3 - op: op is not a matrix (number)" },
        { function() return m + 2 end, "Invalid call to Matrix3 + op: op is not a matrix (number)" },
        { function() return m + D() end, "Invalid call to Matrix3 + op: op is not a matrix (userdata)" },
        { function() return m * {} end, "Invalid call to Matrix3 * op: op is neither a number, nor a Vector3, nor a Matrix3 (table)" },
        { function() return m * VD(1, 2, 3) end, "Invalid call to Matrix3 * op: op is neither a number, nor a Vector3, nor a Matrix3 (userdata)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
end)

test("comparison by bytes", function()
    check(F(unpack(M123)) == F(unpack(M123)))
    check(not (F.ZERO == D.ZERO), "different classes are never equal")
    check(not (F() == F(NEGATIVE_ZERO, 0, 0)), "negative zero differs")
    check(F(2, 0, 0) < F(1, 0, 0), "1.0f is above 2.0f in byte order")
    check(F(1, 2, 3) <= F(1, 2, 3))
    check(F(unpack(M123)):Inverse() == F.ZERO, "a singular matrix inverts to zero")
    check_raises("attempt to compare", function() return F() < D() end)
    check_raises("Matrix3f expected, got number", F.Transpose, 5)
end)

test("rows and columns by method", function()
    local m = F(unpack(M123))
    check_vector(m:GetRow(2), { 4, 5, 6 })
    check_vector(m:GetColumn(3), { 3, 6, 9 })
    check_vector(m:GetRow(2.5), { 4, 5, 6 }, "2.5 rounds to 2")
    check_equal(select("#", m:SetRow(1, V(-1, -2, -3))), 0, "setters return nothing")
    m:SetColumn(3, V(30, 60, 90))
    check_entries(m, { -1, -2, 30, 4, 5, 60, 7, 8, 90 })
    for_cases({
        { m.GetRow, { 4 }, "Invalid call to Matrix3.GetRow(index): index 4 is out of range 1-3 (or not an integer)" },
        { m.GetRow, { "a" }, "Invalid call to Matrix3.GetRow(index): index is not a number (string)" },
        { m.GetColumn, { 0 }, "Invalid call to Matrix3.GetColumn(index): index 0 is out of range 1-3 (or not an integer)" },
        { m.GetColumn, {}, "Invalid call to Matrix3.GetColumn(index): index is not a number (nil)" },
        { m.SetRow, { 1, 5 }, "Invalid call to Matrix3.SetRow(index,row): row is not a Vector3 (number)" },
        { m.SetRow, { 1, {} }, "Invalid call to Matrix3.SetRow(index,row): row is not a Vector3 (table)" },
        { m.SetRow, { 9, V() }, "Invalid call to Matrix3.SetRow(index,row): index 9 is out of range 1-3 (or not an integer)" },
        { m.SetRow, { true, V() }, "Invalid call to Matrix3.SetRow(index,row): index is not a number (boolean)" },
        { m.SetColumn, { 2, VD() }, "Invalid call to Matrix3.SetColumn(index,column): column is not a Vector3 (userdata)" },
        { m.SetColumn, { -1, V() }, "Invalid call to Matrix3.SetColumn(index,column): index -1 is out of range 1-3 (or not an integer)" },
        { m.SetColumn, { {}, V() }, "Invalid call to Matrix3.SetColumn(index,column): index is not a number (table)" },
    }, function(row)
        check_refused(row[3], row[1], m, unpack(row[2], 1, 2))
    end)
    check_entries(m, { -1, -2, 30, 4, 5, 60, 7, 8, 90 }, "refused calls change nothing")
end)

test("methods", function()
    local m = F(unpack(M123))
    check_entries(m:Transpose(), { 1, 4, 7, 2, 5, 8, 3, 6, 9 })
    local n = F(2, 0, 1, 0, 3, 0, 1, 0, 4)
    check(m:TransposeTimes(n) == m:Transpose() * n, "TransposeTimes")
    check(m:TimesTranspose(n) == m * n:Transpose(), "TimesTranspose")
    check_equal(D(2, 3, 4):Determinant(), 24)
    check_equal(m:Determinant(), 0)
    check_entries(F(2, 4, 8):Inverse(), { 0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125 })
    check_entries(F(2, 4, 8):Adjoint(), { 32, 0, 0, 0, 16, 0, 0, 0, 8 })
    check_equal(m:QForm(V(1, 0, 0), V(0, 1, 0)), 2, "u^T m v")
    check_entries(m:TimesDiagonal(V(1, 10, 100)), { 1, 20, 300, 4, 50, 600, 7, 80, 900 })
    check_entries(m:DiagonalTimes(V(1, 10, 100)), { 1, 2, 3, 40, 50, 60, 700, 800, 900 })

    local t = F()
    t:MakeTensorProduct(V(1, 2, 3), V(4, 5, 6))
    check_entries(t, { 4, 5, 6, 8, 10, 12, 12, 15, 18 })
    t:MakeDiagonal(7, "8", 9)
    check_entries(t, { 7, 0, 0, 0, 8, 0, 0, 0, 9 })
    t:MakeIdentity()
    check(t == F.IDENTITY)
    t:MakeZero()
    check(t == F.ZERO)
    t:FromAxisAngle(V(0, 1, 0), 0.5)
    check(t == F(V(0, 1, 0), 0.5), "FromAxisAngle agrees with the constructor")

    local axis, angle = D(VD(0, 0, 1), math.pi / 2):ToAxisAngle()
    check_vector(axis, { 0, 0, 1 }, "axis")
    check(near(angle, math.pi / 2), "angle " .. tostring(angle))

    local o = F(2, 0, 0, 0, 3, 0, 0, 0, 4)
    check_equal(select("#", o:Orthonormalize()), 0)
    check(o == F.IDENTITY, "orthonormalised in place: " .. tostring(o))

    local s = D(2, 1, 0, 1, 2, 0, 0, 0, 5)
    check_equal(select("#", s:EigenDecomposition()), 2)
    local rotation, diagonal = s:EigenDecomposition()
    local back = rotation * diagonal * rotation:Transpose()
    for r = 1, 3 do
        for c = 1, 3 do
            check(near(back[r][c], s[r][c], 1e-12), "R D R^T gives the matrix back")
        end
    end
    check(near(diagonal[1][1], 1, 1e-12) and near(diagonal[3][3], 5, 1e-12), "eigenvalues increase")
end)

test("Euler angles in all six orders", function()
    for_cases({ "XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX" }, function(order)
        local m = D()
        check_equal(select("#", m["FromEulerAngles" .. order](m, 0.1, 0.2, 0.3)), 0)
        local a, b, c = m["ToEulerAngles" .. order](m)
        check(near(a, 0.1) and near(b, 0.2) and near(c, 0.3), order .. " round trip: " .. a .. " " .. b .. " " .. c)
        local lower = string.lower(order)
        local parameters = string.sub(lower, 1, 1) .. "," .. string.sub(lower, 2, 2) .. "," .. string.sub(lower, 3, 3)
        local before = D(m)
        check_refused("Invalid call to Matrix3.FromEulerAngles" .. order .. "(" .. parameters
            .. "): one or more parameters is not a number (number,string,no value)", m["FromEulerAngles" .. order], m, 1, "y")
        check(m == before, "a refusal leaves the matrix")
    end)
    local m = F()
    m:FromEulerAnglesXYZ(0.3, math.pi / 2, 0.2)
    check_equal(select("#", m:ToEulerAnglesXYZ()), 3, "three numbers also at gimbal lock")
end)

test("Slerp", function()
    local r0 = D(VD(0, 0, 1), 0)
    local r1 = D(VD(0, 0, 1), 1)
    local m = D()
    check_equal(select("#", m:Slerp(0.5, r0, r1)), 0)
    local axis, angle = m:ToAxisAngle()
    check(near(angle, 0.5), "halfway: " .. tostring(angle))
    m:Slerp(0, r1, r0)
    check(near(m[1][2], r1[1][2]), "t = 0 gives m0")
    local self = D(VD(0, 0, 1), 0.2)
    self:Slerp(1, self, r1)
    check(near(self[2][1], r1[2][1]), "m0 may be the matrix itself")
end)

test("method refusals", function()
    local m = F(unpack(M123))
    local u = V(1, 2, 3)
    for_cases({
        { m.MakeDiagonal, { 1, {}, nil }, "Invalid call to Matrix3.MakeDiagonal(x,y,z): x, y or z is not a number (number,table,nil)" },
        { m.FromAxisAngle, { 1, u }, "Invalid call to Matrix3.FromAxisAngle(vector,angle): vector or angle is not a Vector3 or number (number,userdata)" },
        { m.FromAxisAngle, { u }, "Invalid call to Matrix3.FromAxisAngle(vector,angle): vector or angle is not a Vector3 or number (userdata,nil)" },
        { m.MakeTensorProduct, { u, 2 }, "Invalid call to Matrix3.MakeTensorProduct(u,v): u or v is not a Vector3 (userdata,number)" },
        { m.TransposeTimes, { D() }, "Invalid call to Matrix3.TransposeTimes(op): op is not a Matrix3 (userdata)" },
        { m.TimesTranspose, { "m" }, "Invalid call to Matrix3.TimesTranspose(op): op is not a Matrix3 (string)" },
        { m.QForm, { u, VD() }, "Invalid call to Matrix3.QForm(u,v): u or v is not a Matrix3 (userdata,userdata)" },
        { m.TimesDiagonal, { 3 }, "Invalid call to Matrix3.TimesDiagonal(op): op is not a Vector3 (number)" },
        { m.DiagonalTimes, {}, "Invalid call to Matrix3.DiagonalTimes(op): op is not a Vector3 (nil)" },
        { m.Slerp, { "t", m, m }, "Invalid call to Matrix3.Slerp(a,m0,m1): a is not a number, or m0 or m1 is not a Matrix3 (string,userdata,userdata)" },
        { m.Slerp, { 0.5, m, D() }, "Invalid call to Matrix3.Slerp(a,m0,m1): a is not a number, or m0 or m1 is not a Matrix3 (number,userdata,userdata)" },
    }, function(row)
        check_refused(row[3], row[1], m, unpack(row[2], 1, 3))
    end)
    check_entries(m, M123, "refused calls change nothing")
end)

test("constants are per-state instances", function()
    check(rawequal(F.IDENTITY, F.IDENTITY), "one shared instance")
    check_entries(F.IDENTITY, { 1, 0, 0, 0, 1, 0, 0, 0, 1 })
    F.IDENTITY[1][1] = 5
    check_equal(F.IDENTITY[1][1], 5, "the class table's copy changed")
    local t = F()
    t:MakeIdentity()
    check_entries(t, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, "the native constant is untouched")
    F.IDENTITY[1][1] = 1
end)
