-- QOR.Box3f and QOR.Box3d, their AxisExtent proxies, the axis and extent accessors,
-- ComputeVertices and TransformBy.

local B = QOR.Box3f
local BD = QOR.Box3d
local V = QOR.Vector3f
local VD = QOR.Vector3d

-- Centre (1, 2, 3), the unit axes, extents 1, 2, 3.
local function sample()
    return B(V(1, 2, 3), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), 1, 2, 3)
end

test("construction", function()
    local b = sample()
    check(same_vector(b.Center, 1, 2, 3))
    check(same_vector(b.Axis[2], 0, 1, 0) and b.Extent[3] == 3)
    local c = B(b)
    c.Center = V()
    check(same_vector(b.Center, 1, 2, 3), "a copy is independent")
    check(same_vector(B().Axis[1], 0, 0, 0) and B().Extent[1] == 0, "the default is zero")
    local usage = "Invalid call to Box3(%d parameters): either Box3() or Box3(box) or "
        .. "Box3(center,axis1,axis2,axis3,extent1,extent2,extent3)"
    for_cases({
        { 6, { V(), V(), V(), V(), 1, 2 } },
        { 7, { V(), V(), V(), VD(), 1, 2, 3 } },
        { 7, { V(), V(), V(), V(), 1, 2, "x" } },
        { 1, { BD() } },
        { 1, { V() } },
    }, function(row)
        check_refused(string.format(usage, row[1]), B, unpack(row[2]))
    end)
end)

test("axes and extents through the proxies", function()
    local b = sample()
    check_equal(getmetatable(b.Axis), B.AxisExtent)
    check(rawequal(b.AxisExtent, B.AxisExtent), "the word AxisExtent reads the nested class table")
    b.Axis[2] = V(0, 0, -1)
    check(same_vector(b.Axis[2], 0, 0, -1), "b.Axis[2] = v sets the second axis of b")
    check(same_vector(b:_Axis(2), 0, 0, -1), "and the accessor reads the same")
    b.Extent[3] = "2"
    check_equal(b.Extent[3], 2, "a numeric string is a number")
    check_equal(b.Extent[2.5], 2, "indices round half to even")
    for_cases({
        { "Axis", 0, V(), "Invalid call to Box3.AxisExtent[newindex]: index 0 out of range 1-3 (or not an integer)" },
        { "Axis", 1, 5, "Invalid call to Box3.AxisExtent[newindex]: value is not a Vector3 (number)" },
        { "Axis", 1, VD(), "Invalid call to Box3.AxisExtent[newindex]: value is not a Vector3 (userdata)" },
        { "Extent", 3, V(), "Invalid call to Box3.AxisExtent[newindex]: value is not a number (userdata)" },
        { "Extent", "x", 1, "Invalid call to Box3.AxisExtent[newindex]: index is not a number (string)" },
    }, function(row)
        check_refused(row[4], function() b[row[1]][row[2]] = row[3] end)
    end)
    check(same_vector(b.Axis[1], 1, 0, 0) and b.Extent[3] == 2, "refused writes change nothing")
    for_cases({
        { "Axis", 4, "Invalid call to Box3.AxisExtent[index]: index 4 out of range 1-3 (or not an integer)" },
        { "Extent", 0.4, "Invalid call to Box3.AxisExtent[index]: index 0 out of range 1-3 (or not an integer)" },
        { "Extent", true, "Invalid call to Box3.AxisExtent[index]: index is not a number (boolean)" },
    }, function(row)
        check_refused(row[3], function() return b[row[1]][row[2]] end)
    end)
end)

test("a proxy keeps its box alive", function()
    local axes = sample().Axis
    collectgarbage("collect")
    collectgarbage("collect")
    check(same_vector(axes[3], 0, 0, 1))
    check(string.find(tostring(axes), "QOR.Box3f.AxisExtent @ ", 1, true) == 1, tostring(axes))
end)

test("the axis and extent accessors", function()
    local b = sample()
    check_equal(b:_Axis(1, V(2, 0, 0)), nil)
    check(same_vector(b.Axis[1], 2, 0, 0))
    b:_Extent("1", 4)
    check_equal(b:_Extent(1), 4)
    for_cases({
        { "Invalid call to Box3.Axis:  index is not a number (string)", b._Axis, pack(b, "x") },
        { "Invalid call to Box3.Axis:  index is not a number (no value)", b._Axis, pack(b) },
        { "Invalid call to Box3.Axis:  index 4 is out of range 1-3 (or not an integer)", b._Axis, pack(b, 4) },
        { "Invalid call to Box3.Axis(index,vector): vector is not a Vector3", b._Axis, pack(b, 1, nil) },
        { "Invalid call to Box3.Axis(index,vector): vector is not a Vector3", b._Axis, pack(b, 1, VD()) },
        { "Invalid call to Box3.Extent:  index is not a number (table)", b._Extent, pack(b, {}) },
        { "Invalid call to Box3.Extent:  index 0 is out of range 1-3 (or not an integer)", b._Extent, pack(b, 0, 1) },
        { "Invalid call to Box3.Extent(index,value): value is not a number", b._Extent, pack(b, 2, "x") },
    }, function(row)
        check_refused(row[1], row[2], unpack(row[3], 1, row[3].n))
    end)
    check(same_vector(b.Axis[1], 2, 0, 0) and b.Extent[1] == 4 and b.Extent[2] == 2, "refused calls change nothing")
end)

test("properties by name", function()
    local b = sample()
    b.Center = V(0, 0, 0)
    check(same_vector(b:_Center(), 0, 0, 0))
    for_cases({
        { "Axis", V(), "Invalid call to Box3.newindex Axis: index is not recognized" },
        { "Extent", 1, "Invalid call to Box3.newindex Extent: index is not recognized" },
        { "Center", 1, "Invalid call to Box3.Center = point: point is not a Vector3 (number)" },
        { false, 1, "Invalid call to Box3.newindex: index is not a string (boolean)" },
    }, function(row)
        check_refused(row[3], function() b[row[1]] = row[2] end)
    end)
    check_refused("Invalid call to Box3.index: index is not a string (table)", function() return b[{}] end)
end)

test("ComputeVertices", function()
    local b = B(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), 1, 2, 3)
    local corners = b:ComputeVertices("ignored")
    collectgarbage("collect")
    check_equal(#corners, 8, "the corners stay while the script holds the table")
    check_equal(getmetatable(corners), nil, "the table is not weak")
    local expected = {
        { -1, -2, -3 }, { 1, -2, -3 }, { 1, 2, -3 }, { -1, 2, -3 },
        { -1, -2, 3 }, { 1, -2, 3 }, { 1, 2, 3 }, { -1, 2, 3 },
    }
    for i, e in ipairs(expected) do
        check(same_vector(corners[i], e[1], e[2], e[3]), "corner " .. i)
    end
    check_equal(getmetatable(BD():ComputeVertices()[1]), QOR.Vector3d)
end)

test("TransformBy", function()
    local b = sample()
    local m = QOR.Quaternionf(V(0, 0, 1), math.pi / 2):ToRotationMatrix()
    local t = b:TransformBy(m, V(10, 0, 0), 2)
    check(same_vector(b.Center, 1, 2, 3) and b.Extent[1] == 1, "the box itself is unchanged")
    local c = t.Center
    check(math.abs(c[1] - 6) < 1e-5 and math.abs(c[2] - 2) < 1e-5 and math.abs(c[3] - 6) < 1e-5,
        "centre: t + s * (m * centre)")
    check(t.Extent[1] == 2 and t.Extent[2] == 4 and t.Extent[3] == 6, "extents scaled")
    for_cases({
        { "Invalid call to Box3.TransformBy(matrix,vector,scale): one or more parameters do not correspond (no value,no value,no value)", pack(b) },
        { "Invalid call to Box3.TransformBy(matrix,vector,scale): one or more parameters do not correspond (userdata,userdata,number)",
            pack(b, QOR.Quaterniond(1, 0, 0, 0):ToRotationMatrix(), V(), 1) },
        { "Invalid call to Box3.TransformBy(matrix,vector,scale): one or more parameters do not correspond (userdata,userdata,string)", pack(b, m, V(), "s") },
    }, function(row)
        check_refused(row[1], b.TransformBy, unpack(row[2], 1, row[2].n))
    end)
end)

test("text and concatenation", function()
    local text = "QOR.Box3f(QOR.Vector3f(1.000000,2.000000,3.000000),"
        .. "QOR.Vector3f(1.000000,0.000000,0.000000),QOR.Vector3f(0.000000,1.000000,0.000000),"
        .. "QOR.Vector3f(0.000000,0.000000,1.000000),1.000000,2.000000,3.000000)"
    local b = sample()
    check_equal(tostring(b), text)
    check_equal("b" .. b, "b" .. text)
    check_refused("Invalid call to Box3 concatenation: neighbour is not a string (nil)", function() return b .. nil end)
end)
