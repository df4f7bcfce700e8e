-- QOR.Triangle3f and QOR.Triangle3d and their Vertices proxies.

local T = QOR.Triangle3f
local TD = QOR.Triangle3d
local V = QOR.Vector3f
local VD = QOR.Vector3d

local function unit_triangle()
    return T(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0))
end

test("construction", function()
    local t = unit_triangle()
    check(same_vector(t.V[1], 0, 0, 0) and same_vector(t.V[2], 1, 0, 0) and same_vector(t.V[3], 0, 1, 0))
    local c = T(t)
    c.V[1] = V(5, 5, 5)
    check(same_vector(t.V[1], 0, 0, 0), "a copy is independent")
    check(same_vector(T().V[2], 0, 0, 0), "the default is zero")
    local usage = "Invalid call to Triangle3(%d parameters): either Triangle3() or Triangle3(triangle) or Triangle3(p1,p2,p3)"
    for_cases({
        { 2, { V(), V() } },
        { 1, { V() } },
        { 1, { TD() } },
        { 3, { V(), V(), VD() } },
        { 3, { V(), V(), 1 } },
        { 4, { V(), V(), V(), V() } },
    }, function(row)
        check_refused(string.format(usage, row[1]), T, unpack(row[2]))
    end)
end)

test("text and concatenation", function()
    local text = "QOR.Triangle3f(QOR.Vector3f(0.000000,0.000000,0.000000),"
        .. "QOR.Vector3f(1.000000,0.000000,0.000000),QOR.Vector3f(0.000000,1.000000,0.000000))"
    local t = unit_triangle()
    check_equal(tostring(t), text)
    check_equal("t=" .. t, "t=" .. text)
    check_equal(t .. 1, text .. "1")
    check_refused("Invalid call to Triangle3 concatenation: neighbour is not a string (userdata)",
        function() return t .. t end)
    check_equal(string.sub(tostring(TD()), 1, 15), "QOR.Triangle3d(")
end)

test("DistanceTo", function()
    local t = unit_triangle()
    check_equal(t:DistanceTo(V(0.25, 0.25, 2)), 2, "above the interior")
    check_equal(t:DistanceTo(V(-3, 0, 4)), 5, "beyond a vertex")
    check_equal(TD(VD(0, 0, 0), VD(1, 0, 0), VD(0, 1, 0)):DistanceTo(VD(0, 0, -1)), 1)
    check_refused("Invalid call to Triangle3.DistanceTo(point): point is not a Vector3 (userdata)",
        t.DistanceTo, t, VD(0, 0, 0))
    check_refused("Invalid call to Triangle3.DistanceTo(point): point is not a Vector3 (no value)",
        t.DistanceTo, t)
end)

test("reading by name", function()
    local t = unit_triangle()
    check_equal(getmetatable(t.V), T.Vertices, "t.V is a proxy of the nested class")
    check(rawequal(t.Vertices, T.Vertices), "the word Vertices reads the nested class table")
    check(rawequal(t.DistanceTo, T.DistanceTo))
    check_equal(t.v, nil, "names are case-sensitive")
    check_equal(t[1], nil, "a number key reads the class table by its text")
    check_refused("Invalid call to Triangle3.index: index is not a string (boolean)", function() return t[true] end)
    check_raises("attempt to index", function() t.V = 5 end)
end)

test("vertices through the proxy", function()
    local t = unit_triangle()
    for_cases({
        { 1, 0 }, { 1.4, 0 }, { 2.5, 1 }, { "2", 1 },
    }, function(row)
        check_equal(t.V[row[1]][1], row[2])
    end)
    for_cases({
        { 0, "Invalid call to Triangle3.Vertices[index]: index 0 out of range 1-3 (or not an integer)" },
        { 4, "Invalid call to Triangle3.Vertices[index]: index 4 out of range 1-3 (or not an integer)" },
        { 3.5, "Invalid call to Triangle3.Vertices[index]: index 4 out of range 1-3 (or not an integer)" },
        { -1e300, "Invalid call to Triangle3.Vertices[index]: index -2147483648 out of range 1-3 (or not an integer)" },
        { "x", "Invalid call to Triangle3.Vertices[index]: index is not a number (string)" },
    }, function(row)
        check_refused(row[2], function() return t.V[row[1]] end)
    end)
    t.V[2] = V(7, 8, 9)
    check(same_vector(t.V[2], 7, 8, 9), "writing through the proxy changes the triangle")
    local v = t.V[3]
    v[1] = 42
    check(same_vector(t.V[3], 0, 1, 0), "a vertex read is a copy")
    for_cases({
        { 0, V(), "Invalid call to Triangle3.Vertices[newindex]: index 0 out of range 1-3 (or not an integer)" },
        { 2, VD(), "Invalid call to Triangle3.Vertices[newindex]: value is not a Vector3 (userdata)" },
        { 2, 5, "Invalid call to Triangle3.Vertices[newindex]: value is not a Vector3 (number)" },
        { {}, V(), "Invalid call to Triangle3.Vertices[newindex]: index is not a number (table)" },
    }, function(row)
        check_refused(row[3], function() t.V[row[1]] = row[2] end)
    end)
    check(same_vector(t.V[2], 7, 8, 9), "refused writes change nothing")
end)

test("a proxy keeps its triangle alive", function()
    local proxy = T(V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)).V
    collectgarbage("collect")
    collectgarbage("collect")
    check(same_vector(proxy[3], 7, 8, 9))
    proxy[1] = V(0, 0, 1)
    check(same_vector(proxy[1], 0, 0, 1))
    check(string.find(tostring(proxy), "QOR.Triangle3f.Vertices @ ", 1, true) == 1, tostring(proxy))
end)
