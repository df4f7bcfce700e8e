-- The property classes without methods: QOR.Sphere3f/d, Ray3f/d, Segment3f/d, Line3f/d.
-- Each row describes one class; the same checks run over all of them.

local V = QOR.Vector3f
local VD = QOR.Vector3d

local function text3(name, x, y, z)
    return string.format("QOR.%s(%.6f,%.6f,%.6f)", name, x, y, z)
end

-- name: the type without suffix; make: a sample built by the constructor; props: its
-- properties, each { name, expected value, a new value, the message for a wrong value };
-- text: the sample's text; usage: the constructor message; bad: refused argument lists.
local classes = {
    {
        name = "Sphere3", class = QOR.Sphere3f, vector = V,
        make = function() return QOR.Sphere3f(V(1, 2, 3), 4) end,
        props = {
            { "Center", { 1, 2, 3 }, V(0, 0, 1), "Invalid call to Sphere3.Center = point: point is not a Vector3 (%s)" },
            { "Radius", 4, 0.5, "Invalid call to Sphere3.Radius = val: val is not a number (%s)" },
        },
        text = "QOR.Sphere3f(" .. text3("Vector3f", 1, 2, 3) .. ",4.000000)",
        usage = "Invalid call to Sphere3(%d parameters): either Sphere3() or Sphere3(sphere) or Sphere3(center,radius)",
        bad = { { V() }, { V(), V() }, { VD(), 1 }, { V(), 1, 2 }, { QOR.Sphere3d() } },
    },
    {
        name = "Ray3", class = QOR.Ray3f, vector = V,
        make = function() return QOR.Ray3f(V(1, 2, 3), V(0, 0, 1)) end,
        props = {
            { "Origin", { 1, 2, 3 }, V(5, 5, 5), "Invalid call to Ray3.Origin = point: point is not a Vector3 (%s)" },
            { "Direction", { 0, 0, 1 }, V(1, 0, 0), "Invalid call to Ray3.Direction = vector: vector is not a Vector3 (%s)" },
        },
        text = "QOR.Ray3f(" .. text3("Vector3f", 1, 2, 3) .. "," .. text3("Vector3f", 0, 0, 1) .. ")",
        usage = "Invalid call to Ray3(%d parameters): either Ray3() or Ray3(ray) or Ray3(origin,direction)",
        bad = { { V() }, { V(), 1 }, { V(), VD() }, { QOR.Line3f() } },
    },
    {
        name = "Line3", class = QOR.Line3d, vector = VD,
        make = function() return QOR.Line3d(VD(1, 2, 3), VD(0, 0, 1)) end,
        props = {
            { "Origin", { 1, 2, 3 }, VD(5, 5, 5), "Invalid call to Line3.Origin = point: point is not a Vector3 (%s)" },
            { "Direction", { 0, 0, 1 }, VD(1, 0, 0), "Invalid call to Line3.Direction = vector: vector is not a Vector3 (%s)" },
        },
        text = "QOR.Line3d(" .. text3("Vector3d", 1, 2, 3) .. "," .. text3("Vector3d", 0, 0, 1) .. ")",
        usage = "Invalid call to Line3(%d parameters): either Line3() or Line3(line) or Line3(origin,direction)",
        bad = { { VD() }, { VD(), V() }, { QOR.Ray3d() } },
    },
    {
        name = "Segment3", class = QOR.Segment3f, vector = V,
        make = function() return QOR.Segment3f(V(1, 2, 3), V(0, 0, 1), 2) end,
        props = {
            { "Origin", { 1, 2, 3 }, V(5, 5, 5), "Invalid call to Segment3.Origin = point: point is not a Vector3 (%s)" },
            { "Direction", { 0, 0, 1 }, V(1, 0, 0), "Invalid call to Segment3.Direction = vector: vector is not a Vector3 (%s)" },
            { "Extent", 2, 7, "Invalid call to Segment3.Extent = value: value is not a number (%s)" },
        },
        text = "QOR.Segment3f(" .. text3("Vector3f", 1, 2, 3) .. "," .. text3("Vector3f", 0, 0, 1) .. ",2.000000)",
        usage = "Invalid call to Segment3(%d parameters): either Segment3() or Segment3(segment) or Segment3(origin,direction,extent)",
        bad = { { V(), V() }, { V(), V(), "x" }, { VD(), V(), 1 }, { V(), V(), 1, 1 } },
    },
}

local function value_matches(actual, expected)
    if type(expected) == "table" then
        return same_vector(actual, expected[1], expected[2], expected[3])
    end
    return actual == expected
end

for _, c in ipairs(classes) do
    test(c.name, function()
        local x = c.make()
        check(value_matches(c.class(x)[c.props[1][1]], c.props[1][2]), "copy constructor")
        check(getmetatable(c.class()) == c.class, "the default constructor")
        for_cases(c.bad, function(args)
            check_refused(string.format(c.usage, #args), c.class, unpack(args))
        end)

        check_equal(tostring(x), c.text)
        check_equal("<" .. x, "<" .. c.text)
        check_equal(x .. 1, c.text .. "1")
        check_refused("Invalid call to " .. c.name .. " concatenation: neighbour is not a string (table)",
            function() return x .. {} end)

        for_cases(c.props, function(p)
            local name, expected, new, message = p[1], p[2], p[3], p[4]
            local y = c.make()
            check(value_matches(y[name], expected), "read by name")
            check(value_matches(y["_" .. name](y), expected), "read by the accessor")
            y[name] = new
            check(value_matches(y[name], type(new) == "number" and new or { new[1], new[2], new[3] }), "assigned")
            local z = c.make()
            check_equal(z["_" .. name](z, new), nil, "the accessor writes and answers nothing")
            check(value_matches(z[name], type(new) == "number" and new or { new[1], new[2], new[3] }))
            local wrong = type(expected) == "table" and 5 or c.vector()
            check_refused(string.format(message, type(wrong)), function() z[name] = wrong end)
            check_refused(string.format(message, "nil"), function() z[name] = nil end)
            check(value_matches(z[name], type(new) == "number" and new or { new[1], new[2], new[3] }),
                "a refused assignment changes nothing")
        end)

        check_equal(x.nothing, nil)
        check_refused("Invalid call to " .. c.name .. ".newindex nothing: index is not recognized", function() x.nothing = 1 end)
        check_refused("Invalid call to " .. c.name .. ".newindex 2: index is not recognized", function() x[2] = 1 end)
        check_refused("Invalid call to " .. c.name .. ".newindex: index is not a string (table)", function() x[{}] = 1 end)
        check_refused("Invalid call to " .. c.name .. ".index: index is not a string (boolean)", function() return x[true] end)
    end)
end

test("precision", function()
    check_equal(QOR.Sphere3f(V(), 0.1).Radius, 0.10000000149011612)
    check_equal(QOR.Sphere3d(VD(), 0.1).Radius, 0.1)
    local s = QOR.Segment3d(VD(), VD(), 1)
    s.Extent = 0.1
    check_equal(s.Extent, 0.1)
end)

test("segment text uses six decimals for the extent", function()
    check_equal(tostring(QOR.Segment3d(VD(0, 0, 0), VD(1, 0, 0), 0.25)),
        "QOR.Segment3d(" .. text3("Vector3d", 0, 0, 0) .. "," .. text3("Vector3d", 1, 0, 0) .. ",0.250000)")
end)

test("each vector of a primitive's text is shown through the global tostring", function()
    local original = tostring
    -- fn() run while tostring shows a vector as "<first component>".
    local function shown(fn)
        tostring = function(v)
            if type(v) == "userdata" and (getmetatable(v) == V or getmetatable(v) == VD) then
                return "<" .. v[1] .. ">"
            end
            return original(v)
        end
        local ok, text = pcall(fn)
        tostring = original
        check(ok, text)
        return text
    end
    for_cases({
        { QOR.Triangle3f(V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)), "QOR.Triangle3f(<1>,<2>,<3>)" },
        { QOR.Plane3d(VD(1, 0, 0), 2), "QOR.Plane3d(<1>,2.000000)" },
        { QOR.Sphere3f(V(4, 0, 0), 1), "QOR.Sphere3f(<4>,1.000000)" },
        { QOR.Ray3f(V(1, 0, 0), V(2, 0, 0)), "QOR.Ray3f(<1>,<2>)" },
        { QOR.Line3d(VD(1, 0, 0), VD(2, 0, 0)), "QOR.Line3d(<1>,<2>)" },
        { QOR.Segment3f(V(1, 0, 0), V(2, 0, 0), 0.5), "QOR.Segment3f(<1>,<2>,0.500000)" },
        { QOR.Box3f(V(1, 0, 0), V(2, 0, 0), V(3, 0, 0), V(4, 0, 0), 1, 2, 3),
            "QOR.Box3f(<1>,<2>,<3>,<4>,1.000000,2.000000,3.000000)" },
    }, function(row)
        check_equal(shown(function() return original(row[1]) end), row[2])
        check_equal(shown(function() return row[1] .. "!" end), row[2] .. "!", "concatenation too")
    end)
end)
