-- QOR.Plane3f and QOR.Plane3d: constructor forms, properties, methods, messages.

local P = QOR.Plane3f
local PD = QOR.Plane3d
local V = QOR.Vector3f
local VD = QOR.Vector3d

local function same(p, nx, ny, nz, c)
    return p ~= nil and same_vector(p.Normal, nx, ny, nz) and p.Constant == c
end

test("construction", function()
    check(same(P(V(0, 0, 1), 5), 0, 0, 1, 5), "normal and constant")
    check(same(P(V(0, 0, 1), "5"), 0, 0, 1, 5), "a numeric string is a constant")
    check(same(P(V(0, 0, 2), V(1, 1, 3)), 0, 0, 2, 6), "normal and point: the normal stays as given")
    check(same(P(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)), 0, 0, 1, 0), "three points")
    check(same(P(V(0, 0, 2), V(0, 1, 2), V(1, 0, 2)), 0, 0, -1, -2), "counter-clockwise seen from the normal")
    check(same(P(P(V(1, 0, 0), 2)), 1, 0, 0, 2), "copy")
    check(same(P(), 0, 0, 0, 0), "the default is zero")
    check_equal(P(V(), 0.1).Constant, 0.10000000149011612, "the float class rounds to float")
    check_equal(PD(VD(), 0.1).Constant, 0.1)
    local usage = "Invalid call to Plane3(%d parameters): either Plane3() or Plane3(plane) or "
        .. "Plane3(normal,constant) or Plane3(normal,point) or Plane3(p1,p2,p3)"
    for_cases({
        { 2, { 5, 5 } },
        { 2, { 5, V(0, 0, 1) } },
        { 2, { V(0, 0, 1), "x" } },
        { 2, { V(0, 0, 1), VD(0, 0, 1) } },
        { 1, { V(0, 0, 1) } },
        { 1, { PD() } },
        { 3, { V(), V(), 3 } },
        { 4, { V(), V(), V(), V() } },
    }, function(row)
        check_refused(string.format(usage, row[1]), P, unpack(row[2]))
    end)
end)

test("properties", function()
    local p = P(V(0, 0, 1), 5)
    local n = p.Normal
    n[1] = 9
    check(same(p, 0, 0, 1, 5), "a read normal is a copy")
    p.Normal = V(1, 0, 0)
    p.Constant = "2.5"
    check(same(p, 1, 0, 0, 2.5))
    check_equal(p:_Normal(V(0, 1, 0)), nil, "a write through the accessor answers nothing")
    check(same_vector(p:_Normal(), 0, 1, 0))
    p:_Constant(-1)
    check_equal(p:_Constant(), -1)
    for_cases({
        { "Normal", VD(), "Invalid call to Plane3.Normal = point: point is not a Vector3 (userdata)" },
        { "Normal", nil, "Invalid call to Plane3.Normal = point: point is not a Vector3 (nil)" },
        { "Constant", "x", "Invalid call to Plane3.Constant = val: val is not a number (string)" },
        { "Constant", {}, "Invalid call to Plane3.Constant = val: val is not a number (table)" },
        { "Axis", 1, "Invalid call to Plane3.newindex Axis: index is not recognized" },
        { "normal", V(), "Invalid call to Plane3.newindex normal: index is not recognized" },
        { 1, 0, "Invalid call to Plane3.newindex 1: index is not recognized" },
        { true, 0, "Invalid call to Plane3.newindex: index is not a string (boolean)" },
    }, function(row)
        check_refused(row[3], function() p[row[1]] = row[2] end)
        check(same(p, 0, 1, 0, -1), "a refused assignment changes nothing")
    end)
    check_refused("Invalid call to Plane3.Normal = point: point is not a Vector3 (nil)", p._Normal, p, nil)
end)

test("reading other names", function()
    local p = P(V(0, 0, 1), 5)
    check(rawequal(p.WhichSide, P.WhichSide))
    check(rawequal(p._Normal, P._Normal))
    check_equal(p[1], nil, "a number reads the class table by its text")
    check_equal(p.nothing, nil)
    check_refused("Invalid call to Plane3.index: index is not a string (boolean)", function() return p[true] end)
    check_refused("Invalid call to Plane3.index: index is not a string (userdata)", function() return p[p] end)
end)

test("a long unrecognised key is cut in the message, never overflowing", function()
    local p = P()
    local key = string.rep("k", 5000)
    clear_log()
    p[key] = 1
    local logged = last_log()
    check(string.find(logged, "Invalid call to Plane3.newindex kkk", 1, true) ~= nil, "the message starts as usual")
    check(#logged < 1100, "the message stays within its buffer")
end)

test("methods", function()
    local p = P(V(0, 0, 1), 5)
    for_cases({
        { V(0, 0, 7), 1, 2 }, { V(3, 3, 5), 0, 0 }, { V(0, 0, 1), -1, -4 },
    }, function(row)
        check_equal(p:WhichSide(row[1]), row[2])
        check_equal(p:DistanceTo(row[1]), row[3])
    end)
    check_equal(PD(VD(0, 2, 0), 1):DistanceTo(VD(0, 1, 0)), 1, "in units of the normal's length")
    check_refused("Invalid call to Plane3.WhichSide(point): point is not a Vector3 (userdata)", p.WhichSide, p, VD(0, 0, 1))
    check_refused("Invalid call to Plane3.DistanceTo(point): point is not a Vector3 (number)", p.DistanceTo, p, 1)
end)

test("text and concatenation", function()
    local p = P(V(0, 0, 1), 5)
    local text = "QOR.Plane3f(QOR.Vector3f(0.000000,0.000000,1.000000),5.000000)"
    check_equal(tostring(p), text)
    check_equal("a" .. p, "a" .. text)
    check_equal(p .. 5, text .. "5")
    check_refused("Invalid call to Plane3 concatenation: neighbour is not a string (userdata)",
        function() return p .. p end)
    check_equal(tostring(PD(VD(1, 0, 0), -0.5)), "QOR.Plane3d(QOR.Vector3d(1.000000,0.000000,0.000000),-0.500000)")
end)
