-- QOR.Triangles and its kinds (QOR.TriMesh, QOR.TriFan, QOR.TriStrip) and QOR.Bound.

local V = QOR.Vector3f

local function generator()
    return QOR.StandardMesh(QOR.Attributes(3, 0, { 0, 0 }, {}))
end

test("triangles from scripts", function()
    local square = generator():Rectangle(2, 2, 1, 1)
    local who = square:GetQualifiedName()
    check_equal(square:GetTriangleQuantity(), 2)
    local t = square:GetModelTriangle(1)
    check(t.V[1][1] == -1 and t.V[1][2] == -1 and t.V[2][1] == 1, tostring(t))
    check_equal(square:GetModelTriangle(3), nil, "no third triangle")
    square.Local:SetTranslate(V(0, 0, 5))
    square:UpdateGS()
    check_equal(square:GetWorldTriangle(2).V[3][3], 5)
    check_refused(who .. ":GetModelTriangle does not receive a valid triangle number (string)",
        square.GetModelTriangle, square, "first")
    check_refused(who .. ":GetWorldTriangle does not receive a valid triangle number (no value)",
        square.GetWorldTriangle, square)
    -- Normals added to a layout without them.
    check_equal(vertex_normal(square, 0), nil)
    square:GenerateNormals()
    check_equal(select(3, vertex_normal(square, 0)), 1)
end)

test("the kinds' classes", function()
    check_equal(tostring(QOR.TriMesh), "class QOR.TriMesh")
    check_equal(tostring(QOR.TriFan), "class QOR.TriFan")
    check_equal(tostring(QOR.TriStrip), "class QOR.TriStrip")
    local mesh = generator():Box(1, 1, 1)
    check_refused("TriMesh indexing receives invalid string", function() return mesh[""] end)
    check_refused("TriMesh new indexing receives invalid string", function() mesh[""] = 1 end)
end)

test("bounds", function()
    local box = QOR.Box3f(V(1, 2, 3), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), 1, 2, 3)
    local bound = QOR.Bound(box)
    check(string.find(tostring(bound), "Bound (", 1, true) == 1, tostring(bound))
    check_equal(bound:GetTriangleQuantity(), 12)
    check_equal(bound:HasModelPoint(V(1, 2, 3)), true)
    check_equal(bound:HasModelPoint(V(3, 2, 3)), false)
    bound.Local:SetTranslate(V(10, 0, 0))
    bound:UpdateGS()
    check_equal(bound:GetModelBox().Center[1], 1)
    check_equal(bound:GetWorldBox().Center[1], 11)
    check_equal(bound:HasWorldPoint(V(11, 2, 3)), true)
    check_refused("Invalid call to Bound(0 parameters): must be Bound(box3f)", QOR.Bound)
    check_refused("Invalid call to Bound(1 parameters): must be Bound(box3f)", QOR.Bound, 4)
    check_refused("Invalid call to Bound(2 parameters): must be Bound(box3f)", QOR.Bound, box, box)
    check_refused("Invalid call to HasModelPoint(2 parameters): must be HasModelPoint(vector3f)",
        bound.HasModelPoint, bound, V(), V())
    check_refused("Invalid call to HasWorldPoint(0 parameters): must be HasWorldPoint(vector3f)",
        bound.HasWorldPoint, bound)
    check_refused(bound:GetQualifiedName() .. ":HasModelPoint does not receive a valid Vector3f (number)",
        bound.HasModelPoint, bound, 1)
end)

test("skies", function()
    local flat = new_image("lua-flat", false)
    local cube = new_image("lua-cube", true)
    check_equal(QOR.SkyBackground.LoadSkyBackground("lua-flat"), nil)
    local sky = QOR.SkyBackground.LoadSkyBackground("lua-cube")
    check(string.find(tostring(sky), "SkyBoxBackground (", 1, true) == 1, tostring(sky))
    check_equal(sky:GetSkyType(), QOR.SkyBackground.ST_BOX)
    check(sky:GetTexture() ~= nil)
    local missing = QOR.SkyBackground.LoadSkyBackground("no such sky")
    check(missing ~= nil)
    check_equal(missing:GetTexture(), nil)
    check_refused("SkyBackground.LoadSkyBackground does not receive a valid string (nil)",
        QOR.SkyBackground.LoadSkyBackground, nil)
    local node = QOR.Node()
    node:SetSkyBackground(sky)
    check_equal(node:GetSkyBackground(), sky)
    check_refused("SkyBoxBackground indexing receives invalid string", function() return sky[""] end)
    check(flat ~= nil and cube ~= nil)
end)
