-- QOR.Transformation: construction, printing, methods and their refusals.

local T = QOR.Transformation
local M = QOR.Matrix3f
local V = QOR.Vector3f

local function identity_matrix()
    return M(1, 0, 0, 0, 1, 0, 0, 0, 1)
end

test("the constructor forms and their printed forms", function()
    local t = T()
    check_equal(tostring(t), "QOR.Transformation(" .. tostring(identity_matrix()) .. "," .. tostring(V(0, 0, 0)) .. ",1.000000)")
    check_equal(t:IsIdentity(), true)

    local general = T(identity_matrix(), V(1, 2, 3), V(1, 2, 3))
    check_equal(general:IsRSMatrix(), false)
    check_equal(tostring(general), "QOR.Transformation(" .. tostring(identity_matrix()) .. "," .. tostring(V(1, 2, 3)) .. "," .. tostring(V(1, 2, 3)) .. ")")

    local rs = T(identity_matrix(), V(1, 2, 3), 2)
    check_equal(rs:IsRSMatrix(), true)
    check_equal(rs:IsUniformScale(), true)
    check_equal(rs:IsIdentity(), false)
    check(string.find(tostring(rs), ",2.000000)", 1, true), "one number in RS form")

    local fromText = T(identity_matrix(), V(1, 2, 3), "2")
    check_equal(tostring(fromText), tostring(rs), "a numeric string is a number")

    local copy = T(rs)
    check_equal(tostring(copy), tostring(rs))
    check(not rawequal(copy, rs), "a copy is a new object")
    check_equal(tostring(T), "class QOR.Transformation")
    check_equal("x" .. T, "xclass QOR.Transformation")
end)

test("invalid constructor calls", function()
    local usage = "): either Transformation() or Transformation(xform) or Transformation(matrix,translate,scaleVector) or Transformation(rotate,translate,scale)"
    for_cases({ { 2, { 1, 2 } }, { 1, { 5 } }, { 3, { identity_matrix(), V(0, 0, 0), "s" } }, { 3, { V(0, 0, 0), V(0, 0, 0), 1 } } },
        function(row)
            check_refused("Invalid call to Transformation(" .. row[1] .. " parameters" .. usage, T, unpack(row[2], 1, row[1]))
        end)
end)

test("setters, getters and the maps", function()
    local t = T()
    t:SetTranslate(V(1, 2, 3))
    check_equal(t:GetTranslate(), V(1, 2, 3))
    t:SetUniformScale(2)
    check_equal(t:GetUniformScale(), 2)
    check_equal(t:ApplyForward(V(1, 1, 1)), V(3, 4, 5))
    check_equal(t:ApplyInverse(V(3, 4, 5)), V(1, 1, 1))
    check_equal(t:InvertVector(V(2, 2, 2)), V(1, 1, 1))
    check_equal(t:GetNorm(), 2)
    t:SetScale(V(1, 2, 3))
    check_equal(t:GetScale(), V(1, 2, 3))
    check_equal(t:IsUniformScale(), false)
    t:SetRotate(identity_matrix())
    check_equal(t:GetRotate(), identity_matrix())
    t:SetMatrix(identity_matrix())
    check_equal(t:GetMatrix(), identity_matrix())
    check_equal(t:IsRSMatrix(), false)
    t:MakeUnitScale()
    check_equal(t:GetScale(), V(1, 1, 1))
    t:MakeIdentity()
    check_equal(t:IsIdentity(), true)
    local h = t:GetHomogeneous()
    check_equal(tostring(h), tostring(QOR.Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)))
    local plane = t:ApplyForward(QOR.Plane3f(V(0, 0, 1), 2))
    check_equal(plane.Constant, 2)
end)

test("Inverse and Product", function()
    local t = T(identity_matrix(), V(1, 2, 3), 2)
    local inverse = t:Inverse()
    check_equal(inverse:IsRSMatrix(), false)
    check_equal(inverse:GetScale(), V(1, 1, 1))
    local product = T()
    product:Product(t, inverse)
    check_equal(product:ApplyForward(V(4, 5, 6)), V(4, 5, 6))
    t:Product(t, t)
    check_equal(t:GetTranslate(), V(3, 6, 9), "an operand may be the receiver")
end)

test("method refusals", function()
    local t = T()
    for_cases({
        { "SetRotate", "Invalid call to Transformation.SetRotate(r): r is not a Matrix3 (number)", 1 },
        { "SetMatrix", "Invalid call to Transformation.SetMatrix(m): m is not a Matrix3 (nil)" },
        { "SetTranslate", "Invalid call to Transformation.SetTranslate(t): t is not a Vector3 (string)", "t" },
        { "SetScale", "Invalid call to Transformation.SetScale(s): s is not a Vector3 (table)", {} },
        { "SetUniformScale", "Invalid call to Transformation.SetUniformScale(s): s is not a number (boolean)", true },
        { "ApplyForward", "Invalid call to Transformation.ApplyForward(op): op is not a Vector3 nor a Plane3 (number)", 1 },
        { "ApplyInverse", "Invalid call to Transformation.ApplyInverse(op): op is not a Vector3 (nil)" },
        { "InvertVector", "Invalid call to Transformation.InvertVector(op): op is not a Vector3 (number)", 2 },
    }, function(row)
        check_refused(row[2], t[row[1]], t, row[3])
    end)
    check_refused("Invalid call to Transformation.Product(a,b): either a or b is not a Transformation (userdata,number)",
        t.Product, t, T(), 5)
    check_raises("bad argument #1 to 'IsIdentity' (Transformation expected, got number)", function() return T.IsIdentity(5) end)
end)

test("IDENTITY is shared and cannot be changed", function()
    local I = T.IDENTITY
    check(rawequal(I, T.IDENTITY))
    check_equal(I:IsIdentity(), true)
    for_cases({
        { "SetTranslate", V(1, 2, 3), "SetTranslate(t)" },
        { "SetUniformScale", 3, "SetUniformScale(s)" },
        { "MakeIdentity", nil, "MakeIdentity()" },
        { "SetRotate", identity_matrix(), "SetRotate(r)" },
    }, function(row)
        check_refused("Invalid call to Transformation." .. row[3] .. ": QOR.Transformation.IDENTITY cannot be changed",
            I[row[1]], I, row[2])
    end)
    check_refused("QOR.Transformation.IDENTITY cannot be changed", I.Product, I, T(), T())
    check_equal(I:GetTranslate(), V(0, 0, 0))
    local copy = T(I)
    copy:SetTranslate(V(1, 1, 1))
    check_equal(copy:GetTranslate(), V(1, 1, 1), "a copy of IDENTITY is free to change")
end)

test("transformations made by scripts die with their boxes", function()
    for i = 1, 50 do
        local t = T()
        t:SetTranslate(V(i, 0, 0))
    end
    collect()
    check_equal(next(T.__objects, nil) ~= nil, true, "IDENTITY keeps its box")
    local count = 0
    for _ in pairs(T.__objects) do count = count + 1 end
    check_equal(count, 1, "only IDENTITY is left")
end)
