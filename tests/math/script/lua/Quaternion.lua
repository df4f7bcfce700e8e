-- QOR.Quaternionf and QOR.Quaterniond: construction, components, operators, methods,
-- messages.

local Q = QOR.Quaternionf
local QD = QOR.Quaterniond
local V = QOR.Vector3f
local VD = QOR.Vector3d
local FLT_MAX = 3.4028234663852886e38

-- Single-precision results are compared within EPS unless a case names its own tolerance.
local EPS = 1e-6

local function same(q, w, x, y, z, eps)
    eps = eps or EPS
    return q ~= nil and near(q[1], w, eps) and near(q[2], x, eps) and near(q[3], y, eps)
        and near(q[4], z, eps)
end

local S = math.sqrt(0.5)
local QUARTER_Z = { S, 0, 0, S } -- a quarter turn about z

test("construction", function()
    check(same(Q(), 0, 0, 0, 0), "the default is zero")
    check(same(Q(1, 2, 3, 4), 1, 2, 3, 4), "w, x, y, z in argument order")
    check(same(Q("1", 2, 3, 4), 1, 2, 3, 4), "numeric strings are numbers")
    check(same(Q(Q(1, 2, 3, 4)), 1, 2, 3, 4), "copy")
    check(same(Q(V(0, 0, 1), math.pi), 0, 0, 0, 1), "axis and angle")
    check(same(QD(VD(0, 0, 1), math.pi / 2), S, 0, 0, S, 1e-15))
    check(same(Q(Q(unpack(QUARTER_Z)):ToRotationMatrix()), S, 0, 0, S), "from a rotation matrix")
    check_equal(Q(0.1, 0, 0, 0)[1], 0.10000000149011612, "the float class rounds to float")
    check_equal(QD(0.1, 0, 0, 0)[1], 0.1)
    local usage = "Invalid call to Quaternion(%d parameters): either Quaternion() or "
        .. "Quaternion(quaternion) or Quaternion(matrix) or Quaternion(w,x,y,z)"
    for_cases({
        { 3, { 1, 2, 3 } },
        { 1, { 5 } },
        { 1, { QD(1, 0, 0, 0) } },
        { 1, { QOR.Matrix3d and QOR.Matrix3d() or {} } },
        { 2, { VD(0, 0, 1), 1 } },
        { 2, { V(0, 0, 1), "angle" } },
        { 4, { 1, 2, 3, {} } },
        { 5, { 1, 2, 3, 4, 5 } },
    }, function(row)
        check_refused(string.format(usage, row[1]), Q, unpack(row[2]))
    end)
end)

test("components by index", function()
    local q = Q(1, 2, 3, 4)
    for_cases({
        { 1, 1 }, { 4, 4 }, { 2.6, 3 }, { "2", 2 }, { 2.5, 2 }, { 3.5, 4 },
    }, function(row)
        check_equal(q[row[1]], row[2])
    end)
    for_cases({
        { 0, "Invalid call to Quaternion[index 0]: index out of range 1-4 (or not an integer)" },
        { 5, "Invalid call to Quaternion[index 5]: index out of range 1-4 (or not an integer)" },
        { 1e300, "Invalid call to Quaternion[index 2147483647]: index out of range 1-4 (or not an integer)" },
        { 0 / 0, "Invalid call to Quaternion[index 0]: index out of range 1-4 (or not an integer)" },
        { true, "Invalid call to Quaternion[index]: index is not a number (boolean)" },
        { q, "Invalid call to Quaternion[index]: index is not a number (userdata)" },
    }, function(row)
        check_refused(row[2], function() return q[row[1]] end)
    end)
    check(rawequal(q.IDENTITY, Q.IDENTITY), "names read the class table")
    check_equal(q.w, nil, "component names are no keys")
end)

test("assignment by index", function()
    local q = Q(1, 2, 3, 4)
    q[1] = 5
    q[4.4] = "6"
    check(same(q, 5, 2, 3, 6))
    for_cases({
        { "x", 1, "Invalid call to Quaternion[newindex 0]: index out of range 1-4 (or not an integer)" },
        { 5, 1, "Invalid call to Quaternion[newindex 5]: index out of range 1-4 (or not an integer)" },
        { 2, {}, "Invalid call to Quaternion[newindex 2]: value is not a number (table)" },
        { 3, nil, "Invalid call to Quaternion[newindex 3]: value is not a number (nil)" },
    }, function(row)
        check_refused(row[3], function() q[row[1]] = row[2] end)
        check(same(q, 5, 2, 3, 6), "a refused assignment changes nothing")
    end)
end)

test("text and concatenation", function()
    local q = Q(1, 0, 0, 0)
    check_equal(tostring(q), "QOR.Quaternionf(1.000000,0.000000,0.000000,0.000000)")
    check_equal(tostring(QD(0.5, -1, 2, 3)), "QOR.Quaterniond(0.500000,-1.000000,2.000000,3.000000)")
    check_equal("q=" .. q, "q=QOR.Quaternionf(1.000000,0.000000,0.000000,0.000000)")
    check_equal(q .. "!", "QOR.Quaternionf(1.000000,0.000000,0.000000,0.000000)!")
    check_equal(q .. 2, "QOR.Quaternionf(1.000000,0.000000,0.000000,0.000000)2")
    check_refused("Invalid call to Quaternion concatenation: neighbour is not a string (table)",
        function() return q .. {} end)
end)

test("comparison by bytes", function()
    check(Q(1, 2, 3, 4) == Q(1, 2, 3, 4))
    check(not (Q(0, 0, 0, 0) == Q(0, -1 / math.huge, 0, 0)), "negative zero differs")
    check(not (Q(1, 0, 0, 0) == QD(1, 0, 0, 0)), "the two classes are never equal")
    check(Q(2, 0, 0, 0) < Q(1, 0, 0, 0), "byte order, not numeric order")
    check(Q(1, 2, 3, 4) <= Q(1, 2, 3, 4))
    check_raises("attempt to compare", function() return Q() < QD() end)
end)

test("arithmetic", function()
    local p, q = Q(1, 2, 3, 4), Q(4, 3, 2, 1)
    check(same(p + q, 5, 5, 5, 5))
    check(same(p - q, -3, -1, 1, 3))
    check(same(p * 2, 2, 4, 6, 8))
    check(same(2 * p, 2, 4, 6, 8))
    check(same(-p, -1, -2, -3, -4))
    check(same(p / 2, 0.5, 1, 1.5, 2))
    check(same(p / 0, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX), "a zero divisor gives the largest float")
    check(same(QD(1, 0, 0, 0) / 0, 1.7976931348623157e308, 1.7976931348623157e308,
        1.7976931348623157e308, 1.7976931348623157e308))
    check_equal(p % q, 20, "p % q is the dot product")
    check_equal(#Q(1, 1, 1, 1), 2, "#q is the length")
    -- i * j = k and j * i = -k: the product keeps operand order.
    local i, j = Q(0, 1, 0, 0), Q(0, 0, 1, 0)
    check(same(i * j, 0, 0, 0, 1))
    check(same(j * i, 0, 0, 0, -1))
end)

test("refused operands", function()
    local q = Q(1, 2, 3, 4)
    for_cases({
        { function() return q + 1 end, "Invalid call to Quaternion + op: op is not a quaternion (number)" },
        { function() return q + QD(1, 2, 3, 4) end, "Invalid call to Quaternion + op: op is not a quaternion (userdata)" },
        { function() return 2 - q end, "Invalid call to Quaternion - op: op is not a quaternion (number)" },
        { function() return q * V(1, 2, 3) end, "Invalid call to Quaternion * op: op is not a number nor quaternion (userdata)" },
        { function() return q / q end, "Invalid call to Quaternion / op: op is not a number (userdata)" },
        -- A number divided by a quaternion is not q / 2: the divisor is the quaternion.
        { function() return 2 / q end, "Invalid call to Quaternion / op: op is not a number (userdata)" },
        { function() return q % 1 end, "Invalid call to Quaternion.Dot(op): op is not a quaternion (number)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
end)

test("rotation conversions", function()
    local q = Q(unpack(QUARTER_Z))
    local m = q:ToRotationMatrix()
    check_equal(getmetatable(m), QOR.Matrix3f)
    local r = Q()
    check_equal(r:FromRotationMatrix(m), nil, "no results")
    check(same(r, S, 0, 0, S))
    local s = Q()
    s:FromAxisAngle(V(0, 0, 1), math.pi / 2)
    check(same(s, S, 0, 0, S))
    local axis, angle = q:ToAxisAngle()
    check(same_vector(axis, 0, 0, 1, EPS), "the axis comes first")
    check(near(angle, math.pi / 2, EPS), "then the angle")
    check(same_vector(q:Rotate(V(1, 0, 0)), 0, 1, 0, EPS), "a quarter turn takes x to y")
    check_equal(getmetatable(QD(1, 0, 0, 0):Rotate(VD(1, 2, 3))), QOR.Vector3d)
end)

test("measures and derived quaternions", function()
    local q = Q(1, 2, 3, 4)
    check_equal(q:SquaredLength(), 30)
    check(near(q:Length(), math.sqrt(30), EPS))
    check_equal(q:Dot(Q(1, 1, 1, 1)), 10)
    check(same(q:Conjugate(), 1, -2, -3, -4))
    check(same(q:Inverse(), 1 / 30, -2 / 30, -3 / 30, -4 / 30))
    check(same(q, 1, 2, 3, 4), "the derived quaternions leave q as it was")
    local e = Q(0, 0, 0, math.pi / 4):Exp()
    check(same(e, S, 0, 0, S), "exp of a quarter of pi about z")
    check(same(e:Log(), 0, 0, 0, math.pi / 4), "and back")
    local n = QD(0, 3, 0, 4)
    check_equal(n:Normalize(), 5, "Normalize answers the length it had")
    check(same(n, 0, 0.6, 0, 0.8, 1e-15), "and normalises in place")
    check_equal(q:W(), 1)
    check_equal(q:X(), 2)
    check_equal(q:Y(), 3)
    check_equal(q:Z(), 4)
end)

test("interpolation sets the receiver", function()
    local id, quarter = Q(1, 0, 0, 0), Q(unpack(QUARTER_Z))
    local c = math.cos(math.pi / 8)
    local s = math.sin(math.pi / 8)
    local r = Q()
    check_equal(r:Slerp(0.5, id, quarter), nil)
    check(same(r, c, 0, 0, s), "half way is an eighth turn")
    r:SlerpExtraSpins(0, id, quarter, 1)
    check(same(r, 1, 0, 0, 0), "t = 0 is the start")
    r:SlerpExtraSpins(1, id, quarter, "1")
    check(same(r, -S, 0, 0, -S), "t = 1 with one extra spin is the end with its sign turned")
    r:SlerpExtraSpins(1, id, quarter, 2.5)
    check(same(r, S, 0, 0, S), "2.5 spins round to 2")
    local a = Q()
    a:Intermediate(id, id, id)
    check(same(a, 1, 0, 0, 0), "the control point of a constant sequence")
    r:Squad(0.5, id, id, quarter, quarter)
    check(near(r:Length(), 1, EPS), "Squad stays on the unit sphere")
    -- The receiver may be an argument.
    local p = Q(1, 0, 0, 0)
    p:Slerp(0.5, p, quarter)
    check(same(p, c, 0, 0, s))
    local al = Q()
    al:Align(V(1, 0, 0), V(0, 1, 0))
    check(same(al, S, 0, 0, S), "aligning x with y is a quarter turn about z")
end)

test("twist and swing", function()
    local q = Q(unpack(QUARTER_Z)) * Q(math.cos(0.3), math.sin(0.3), 0, 0)
    local before = Q(q)
    local twist, swing = q:DecomposeTwistTimesSwing(V(0, 0, 1))
    check(q == before, "q is unchanged")
    local tw = twist * swing
    check(same(tw, q[1], q[2], q[3], q[4]), "twist * swing = q")
    local swing2, twist2 = q:DecomposeSwingTimesTwist(V(0, 0, 1))
    local st = swing2 * twist2
    check(same(st, q[1], q[2], q[3], q[4]), "swing * twist = q")
    check(near(twist2[2], 0, EPS) and near(twist2[3], 0, EPS), "the twist turns about the axis")
end)

test("refused method arguments", function()
    local q = Q(1, 0, 0, 0)
    local d = QD(1, 0, 0, 0)
    for_cases({
        { "Invalid call to Quaternion.FromRotationMatrix(op): op is not a Matrix3 (number)", q.FromRotationMatrix, pack(q, 1) },
        { "Invalid call to Quaternion.FromAxisAngle(axis,angle): axis or angle is not a Vector3 or number (userdata,no value)", q.FromAxisAngle, pack(q, V(0, 0, 1)) },
        { "Invalid call to Quaternion.FromAxisAngle(axis,angle): axis or angle is not a Vector3 or number (userdata,number)", q.FromAxisAngle, pack(q, VD(0, 0, 1), 1) },
        { "Invalid call to Quaternion.Dot(op): op is not a quaternion (userdata)", q.Dot, pack(q, d) },
        { "Invalid call to Quaternion.Rotate(op): op is not a Vector3 (userdata)", q.Rotate, pack(q, VD(1, 0, 0)) },
        { "Invalid call to Quaternion.Slerp(t,p,q): either t is not a number, or p or q is not a quaternion (string,userdata,userdata)", q.Slerp, pack(q, "t", q, q) },
        { "Invalid call to Quaternion.Slerp(t,p,q): either t is not a number, or p or q is not a quaternion (number,userdata,no value)", q.Slerp, pack(q, 0.5, q) },
        { "Invalid call to Quaternion.SlerpExtraSpins(t,p,q,s): either t or s is not a number, or p or q is not a quaternion (number,userdata,userdata,nil)", q.SlerpExtraSpins, pack(q, 0.5, q, q, nil) },
        { "Invalid call to Quaternion.Intermediate(q0,q1,q2): at least one parameter is not a quaternion (userdata,userdata,userdata)", q.Intermediate, pack(q, q, q, d) },
        { "Invalid call to Quaternion.Squad(t,q0,a0,a1,q1): either t is not a number, or q0 or a0 or a1 or q1 is not a quaternion (number,userdata,userdata,userdata,table)", q.Squad, pack(q, 0, q, q, q, {}) },
        { "Invalid call to Quaternion.Align(v1,v2): either v1 or v2 is not a Vector3 (userdata,number)", q.Align, pack(q, V(1, 0, 0), 3) },
        { "Invalid call to Quaternion.DecomposeTwistTimesSwing(v): v is not a Vector3 (no value)", q.DecomposeTwistTimesSwing, pack(q) },
        { "Invalid call to Quaternion.DecomposeSwingTimesTwist(v): v is not a Vector3 (userdata)", q.DecomposeSwingTimesTwist, pack(q, q) },
    }, function(row)
        check_refused(row[1], row[2], unpack(row[3], 1, row[3].n))
        check(same(q, 1, 0, 0, 0), "a refused call changes nothing")
    end)
    check_raises("Quaternionf expected, got userdata", Q.Length, d)
end)

test("constants", function()
    check(same(Q.ZERO, 0, 0, 0, 0) and same(Q.IDENTITY, 1, 0, 0, 0))
    check(same(QD.IDENTITY, 1, 0, 0, 0))
    check(rawequal(Q.IDENTITY, Q.IDENTITY), "one shared instance per state")
end)
