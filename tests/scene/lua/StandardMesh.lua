-- QOR.StandardMesh: construction, the shapes' (and the polyhedra's) vertex and triangle
-- counts, normals and texture coordinates, the generator's transformation, and the refusals.

local V = QOR.Vector3f

-- Positions, normals and texture unit 0 of two channels.
local function full()
    return QOR.Attributes(3, 3, { 0, 0 }, { 2, 0, 0, 0, 0, 0, 0, 0 })
end

local function near(a, b)
    return math.abs(a - b) < 1e-5
end

test("construction and text", function()
    local attr = full()
    local generator = QOR.StandardMesh(attr)
    check_equal(tostring(generator), "QOR.StandardMesh(" .. tostring(attr) .. ",false,"
        .. tostring(generator:GetTransformation()) .. ")")
    check(string.find(tostring(QOR.StandardMesh(attr, true)), ",true,", 1, true) ~= nil)
    local usage = "Invalid call to StandardMesh(%d parameters): either StandardMesh(attr) or "
        .. "StandardMesh(attr,inside) or StandardMesh(attr,inside,xform)"
    for_cases({ { 0, {} }, { 1, { 1 } }, { 2, { attr, 1 } }, { 3, { attr, true, 5 } },
        { 4, { attr, true, QOR.Transformation(), 1 } } }, function(row)
        check_refused(string.format(usage, row[1]), QOR.StandardMesh, unpack(row[2]))
    end)
end)

test("counts of every shape", function()
    local g = QOR.StandardMesh(full())
    for_cases({
        { "Rectangle", { 4, 3, 2, 1 }, 12, 12 },
        { "Disk", { 3, 5, 2 }, 11, 15 },
        { "Box", { 1, 2, 3 }, 8, 12 },
        { "Box", { 1, 2, 3, false }, 24, 12 },
        { "Sphere", { 6, 8, 2 }, 38, 64 },
        { "Torus", { 8, 6, 3, 1 }, 63, 96 },
        { "Cylinder", { 4, 8, 1, 4, true }, 36, 48 },
        { "Cylinder", { 5, 8, 1, 4, false }, 29, 48 },
        { "Tetrahedron", {}, 4, 4 },
        { "Hexahedron", {}, 8, 12 },
        { "Octahedron", {}, 6, 8 },
        { "Dodecahedron", {}, 20, 36 },
        { "Icosahedron", {}, 12, 20 },
    }, function(row)
        local mesh = g[row[1]](g, unpack(row[2]))
        check(string.find(tostring(mesh), "TriMesh (", 1, true) == 1, tostring(mesh))
        check_equal(vertex_count(mesh), row[3], row[1])
        check_equal(mesh:GetTriangleQuantity(), row[4], row[1])
    end)
end)

test("normals and texture coordinates", function()
    local g = QOR.StandardMesh(full())
    local rectangle = g:Rectangle(2, 2, 1, 1)
    check_equal(select(3, vertex_normal(rectangle, 0)), 1)
    local u, v = vertex_tcoord(rectangle, 0, 3)
    check(u == 1 and v == 1)
    local t = rectangle:GetModelTriangle(2)
    check(t.V[1][1] == -1 and t.V[2][1] == 1 and t.V[2][2] == 1 and t.V[3][2] == 1, tostring(t))
    local box = g:Box(1, 2, 3, false)
    local x, y, z = vertex_normal(box, 13)
    check(x == 1 and y == 0 and z == 0)
    check_equal(vertex_tcoord(box, 0, 13), 0)
    local disk = g:Disk(2, 4, 1)
    u, v = vertex_tcoord(disk, 0, 0)
    check(u == 0.5 and v == 0.5)
    -- A sphere's normals point out, unit length, as its vertices do from the centre.
    local sphere = g:Sphere(5, 6, 2)
    for i = 0, vertex_count(sphere) - 1 do
        local nx, ny, nz = vertex_normal(sphere, i)
        check(near(nx * nx + ny * ny + nz * nz, 1), "vertex " .. i)
    end
    local south = { vertex_normal(sphere, vertex_count(sphere) - 2) }
    check(south[3] == -1)
    local inside = QOR.StandardMesh(full(), true):Sphere(5, 6, 2)
    check_equal(select(3, vertex_normal(inside, vertex_count(inside) - 2)), 1)
end)

test("the generator's transformation", function()
    local g = QOR.StandardMesh(full())
    g:GetTransformation():SetTranslate(V(10, 0, 0))
    local t = g:Rectangle(2, 2, 1, 1):GetModelTriangle(1)
    check_equal(t.V[1][1], 9)
    local moved = QOR.Transformation()
    moved:SetTranslate(V(0, 5, 0))
    g:SetTransformation(moved)
    check_equal(g:Rectangle(2, 2, 1, 1):GetModelTriangle(1).V[1][2], 4)
    check_refused("Invalid call to StandardMesh.SetTransformation(t): t is not a Transformation (number)",
        g.SetTransformation, g, 3)
end)

test("refusals", function()
    local g = QOR.StandardMesh(full())
    check_refused("Invalid call to StandardMesh.Rectangle(xsamp,ysamp,xext,yext): one or more parameters is not a number (number,string,number,no value)",
        g.Rectangle, g, 1, "x", 2)
    check_refused("Invalid call to StandardMesh.Disk(shellsamp,radialsamp,radius): one or more parameters is not a number (nil,number,number)",
        g.Disk, g, nil, 1, 1)
    check_refused("Invalid call to StandardMesh.Box(xext,yext,zext,weld): one or more parameters is not a number (number,number,boolean)",
        g.Box, g, 1, 1, true)
    check_refused("Invalid call to StandardMesh.Sphere(zsamp,radialsamp,radius): one or more parameters is not a number (table,number,number)",
        g.Sphere, g, {}, 1, 1)
    check_refused("Invalid call to StandardMesh.Torus(circlesamp,radialsamp,outer,inner): one or more parameters is not a number (number,number,number,no value)",
        g.Torus, g, 1, 1, 1)
    check_refused("Invalid call to StandardMesh.Cylinder(axissamp,radialsamp,radius,height,open): one of the first four parameters is not a number or the last one is not a boolean (number,number,number,number,no value)",
        g.Cylinder, g, 2, 8, 1, 1)
    -- Counts without a shape.
    check_refused("Invalid call to StandardMesh.Rectangle: both sample counts must be at least 2 (1,5)",
        g.Rectangle, g, 1, 5, 1, 1)
    check_refused("Invalid call to StandardMesh.Cylinder: at least 4 axis samples and 1 radial sample when closed (3,8)",
        g.Cylinder, g, 3, 8, 1, 1, false)
    check_refused("Invalid call to StandardMesh.Sphere: at least 3 z samples and 1 radial sample (9,0)",
        g.Sphere, g, 9, 0, 1)
end)
