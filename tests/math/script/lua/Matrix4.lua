-- QOR.Matrix4f and QOR.Matrix4d with their row proxies: construction, rows, operators,
-- methods and messages.

local F = QOR.Matrix4f
local D = QOR.Matrix4d
local V = QOR.Vector4f
local VD = QOR.Vector4d
local V3 = QOR.Vector3f
local FLT_MAX = 3.4028234663852886e38

-- The shared matrix and vector checks at this size (support.lua).
local function check_entries(m, expected, message)
    check_matrix(m, 4, expected, message)
end

local function check_vector(v, expected, message)
    check_components(v, 4, expected, message)
end

local SIXTEEN = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }
local ZEROS = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
local IDENTITY = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }

test("construction", function()
    check_entries(F(), ZEROS, "default is the zero matrix")
    check_entries(F(unpack(SIXTEEN)), SIXTEEN, "sixteen entries row after row")
    check_entries(F(F(unpack(SIXTEEN))), SIXTEEN, "copy")
    check_equal(F(0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)[1][1], 0.10000000149011612)
    local bad = { unpack(SIXTEEN) }
    bad[16] = {}
    for_cases({
        { 1, { 5 } },
        { 1, { D() } },
        { 2, { F(), F() } },
        { 15, SIXTEEN },
        { 16, bad },
    }, function(row)
        check_refused(string.format("Invalid call to Matrix4(%d parameters): either Matrix4() or Matrix4(matrix) or "
            .. "Matrix4(m11,m12,m13,m14m21,m22,m23,m24,m31,m32,m33,m34,m41,m42,m43,m44)", row[1]),
            F, unpack(row[2], 1, row[1]))
    end)
end)

test("text", function()
    check_equal(tostring(F()), "QOR.Matrix4f(" .. string.rep("0.000000,", 15) .. "0.000000)")
    local m = F()
    m[2][3] = 7
    check_equal(tostring(m), "QOR.Matrix4f(" .. string.rep("0.000000,", 6) .. "7.000000," .. string.rep("0.000000,", 8) .. "0.000000)",
        "entry (2, 3) is the seventh value")
    local flt = string.format("%.6f", FLT_MAX)
    check_equal(tostring(F.IDENTITY / 0), "QOR.Matrix4f(" .. string.rep(flt .. ",", 15) .. flt .. ")",
        "a text longer than 512 characters is written whole")
    check_equal("m=" .. F(), "m=" .. tostring(F()))
    check_equal(F() .. 1, tostring(F()) .. "1")
    check_refused("Invalid call to Matrix4 concatenation: neighbour is not a string (userdata)", function() return F() .. F() end)
    check(string.find(tostring(F()[4]), "^QOR%.Matrix4f%.Vector @ ") ~= nil)
end)

test("rows through proxies", function()
    check_equal(F.IDENTITY[2][2], 1)
    check_equal(F.IDENTITY[2][3], 0)
    local m, n = F(unpack(SIXTEEN)), D(unpack(SIXTEEN))
    m[1] = F(unpack(SIXTEEN))[3]
    check_entries(m, { 9, 10, 11, 12, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, "a row proxy copies the row")
    m[1] = V(-1, -2, -3, -4)
    check_vector(m:GetRow(1), { -1, -2, -3, -4 }, "a vector becomes the row")
    n[4][4] = 0.1
    check_equal(n[4][4], 0.1, "the double class keeps doubles")
    check_equal(m.foo, nil)
    check(rawequal(m.Vector, F.Vector))
end)

test("row and proxy refusals", function()
    local m = F(unpack(SIXTEEN))
    local p = m[2]
    for_cases({
        { function() return m[5] end, "Invalid call to Matrix4[index]: index 5 is out of range 1-4 (or not an integer)" },
        { function() return m[0] end, "Invalid call to Matrix4[index]: index 0 is out of range 1-4 (or not an integer)" },
        { function() return m[true] end, "Invalid call to Matrix4[index]: index is not a method nor a row number (boolean)\n" },
        { function() m.foo = 1 end, "Invalid call to Matrix4[newindex]: index 0 is out of range 1-4 (or not an integer)" },
        { function() m[1] = 1 end, "Invalid call to Matrix4[newindex]: value is not a Vector4 nor a row vector (number)" },
        { function() m[1] = D()[1] end, "Invalid call to Matrix4[newindex]: value is not a Vector4 nor a row vector (userdata)" },
        { function() return p[5] end, "Invalid call to Matrix4.Vector[index]: index 5 out of range 1-4 (or not an integer)" },
        { function() return p[{}] end, "Invalid call to Matrix4.Vector[index]: index is not a number (table)" },
        { function() p[0] = 1 end, "Invalid call to Matrix4.Vector[newindex]: index 0 out of range 1-4 (or not an integer)" },
        { function() p[1] = nil end, "Invalid call to Matrix4.Vector[newindex]: value is not a number (nil)" },
        { function() p[false] = 1 end, "Invalid call to Matrix4.Vector[newindex]: index is not a number (boolean)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
    check_entries(m, SIXTEEN, "refused assignments change nothing")
end)

test("arithmetic", function()
    local m = F(unpack(SIXTEEN))
    check(2 * m == m * 2)
    check_vector(m * V(0, 0, 0, 1), { 4, 8, 12, 16 }, "the last column")
    check_vector(V(0, 0, 0, 1) * m, { 13, 14, 15, 16 }, "the last row")
    local a = F.IDENTITY + F()
    a[1][2] = 2
    local b = F(unpack(IDENTITY))
    b[2][1] = 3
    check_vector((a * b):GetRow(1), { 7, 2, 0, 0 }, "product in operand order")
    check_vector((b * a):GetRow(2), { 3, 7, 0, 0 })
    check_entries(m - m, ZEROS)
    check(m + m == m * 2)
    check(-m == m * -1)
    check_entries(F.IDENTITY / 0.5, { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2 })
    check_equal((D.IDENTITY / 0)[4][1], 1.7976931348623157e308)
    for_cases({
        { function() return 2 / m end, "Invalid call to Matrix4 / op: op is not a number (userdata)" },
        { function() return m / {} end, "Invalid call to Matrix4 / op: op is not a number (table)" },
        { function() return 2 - m end, "Invalid call to Matrix4 - op: op is not a matrix (number)" },
        { function() return m + D() end, "Invalid call to Matrix4 + op: op is not a matrix (userdata)" },
        { function() return m * V3() end, "Invalid call to Matrix4 * op: op is neither a number, nor a Vector4, nor a Matrix4 (userdata)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
end)

test("comparison by bytes", function()
    check(F(unpack(SIXTEEN)) == F(unpack(SIXTEEN)))
    check(not (F(unpack(SIXTEEN)) == D(unpack(SIXTEEN))), "different classes are never equal")
    check(F.IDENTITY * 2 < F.IDENTITY, "2.0f is below 1.0f in byte order")
    check(F.IDENTITY <= F.IDENTITY)
    check_raises("Matrix4d expected, got userdata", D.Inverse, F())
end)

test("methods", function()
    local m = F(unpack(SIXTEEN))
    check_vector(m:GetRow(2), { 5, 6, 7, 8 })
    check_vector(m:GetColumn(4), { 4, 8, 12, 16 })
    check_equal(select("#", m:SetColumn(1, V(0, 0, 0, 0))), 0)
    check_vector(m:GetColumn(1), { 0, 0, 0, 0 })
    m:SetRow(4, V(1, 1, 1, 1))
    check_vector(m:GetRow(4), { 1, 1, 1, 1 })
    m:MakeIdentity()
    check(m == F.IDENTITY)
    m:MakeZero()
    check(m == F.ZERO)

    local s = F(unpack(SIXTEEN))
    check_entries(s:Transpose(), { 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16 })
    local t = F.IDENTITY * 2
    t[1][4] = 3
    check(s:TransposeTimes(t) == s:Transpose() * t)
    check(s:TimesTranspose(t) == s * t:Transpose())
    check_equal(s:Determinant(), 0)
    check(s:Inverse() == F.ZERO, "a singular matrix inverts to zero")
    local d = D.IDENTITY * 2
    check_equal(d:Determinant(), 16)
    check_entries(d:Inverse(), { 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5 })
    check_entries(d:Adjoint(), { 8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8 })
    check_equal(s:QForm(V(0, 1, 0, 0), V(0, 0, 1, 0)), 7, "u . (m v)")

    local r = F()
    check_equal(select("#", r:MakeReflection(V3(0, 0, 1), V3(0, 0, 0))), 0)
    check_vector(r * V(1, 2, 3, 1), { 1, 2, -3, 1 }, "reflection z to -z")
    local o = F()
    o:MakeObliqueProjection(V3(0, 0, 1), V3(0, 0, 0), V3(0, 0, 1))
    local q = o * V(1, 2, 3, 1)
    check_vector(q / q[4], { 1, 2, 0, 1 }, "oblique projection onto z = 0")
    local p = F()
    p:MakePerspectiveProjection(V3(0, 0, 1), V3(0, 0, 0), V3(0, 0, 5))
    q = p * V(1, 2, 2.5, 1)
    check_vector(q / q[4], { 2, 4, 0, 1 }, "perspective projection from the eye onto z = 0")
end)

test("method refusals", function()
    local m = F(unpack(SIXTEEN))
    local v = V3()
    for_cases({
        { m.GetRow, { 5 }, "Invalid call to Matrix4.GetRow(index): index 5 is out of range 1-4 (or not an integer)" },
        { m.GetRow, { "x" }, "Invalid call to Matrix4.GetRow(index): index is not a number (string)" },
        { m.SetRow, { 1, V3() }, "Invalid call to Matrix4.SetRow(index,row): row is not a Vector4 (userdata)" },
        { m.SetRow, { 0, V() }, "Invalid call to Matrix4.SetRow(index,row): index 0 is out of range 1-4 (or not an integer)" },
        { m.SetRow, { nil, V() }, "Invalid call to Matrix4.SetRow(index,row): index is not a number (nil)" },
        { m.GetColumn, { 5.5 }, "Invalid call to Matrix4.GetColumn(index): index 6 is out of range 1-4 (or not an integer)" },
        { m.GetColumn, { {} }, "Invalid call to Matrix4.GetColumn(index): index is not a number (table)" },
        { m.SetColumn, { 2, 5 }, "Invalid call to Matrix4.SetColumn(index,column): column is not a Vector4 (number)" },
        { m.SetColumn, { 7, V() }, "Invalid call to Matrix4.SetColumn(index,column): index 7 is out of range 1-4 (or not an integer)" },
        { m.SetColumn, { "a", V() }, "Invalid call to Matrix4.SetColumn(index,column): index is not a number (string)" },
        { m.TransposeTimes, { D() }, "Invalid call to Matrix4.TransposeTimes(op): op is not a Matrix4 (userdata)" },
        { m.TimesTranspose, {}, "Invalid call to Matrix4.TimesTranspose(op): op is not a Matrix4 (nil)" },
        { m.QForm, { V(), 1 }, "Invalid call to Matrix4.QForm(u,v): u or v is not a Matrix4 (userdata,number)" },
        { m.MakeObliqueProjection, { v, v, V() }, "Invalid call to Matrix4.MakeObliqueProjection(n,p,d): n or p or d is not a Vector3 (userdata,userdata,userdata)" },
        { m.MakePerspectiveProjection, { v, 1, v }, "Invalid call to Matrix4.MakePerspectiveProjection(n,p,e): n or p or e is not a Vector3 (userdata,number,userdata)" },
        { m.MakeReflection, { v }, "Invalid call to Matrix4.MakeReflection(n,p): n or p is not a Vector3 (userdata,nil)" },
    }, function(row)
        check_refused(row[3], row[1], m, unpack(row[2], 1, 3))
    end)
    check_vector(m:GetColumn(4.5), { 4, 8, 12, 16 }, "4.5 rounds to the even column 4")
    check_entries(m, SIXTEEN, "refused calls change nothing")
end)
