-- The geometric and render-state passes driven from scripts, on the hierarchies that
-- SpatialTest.cpp builds in C++, against the same hand-computed placements and bounds.

local V = QOR.Vector3f

local function near(a, b, message)
    check(math.abs(a - b) < 1e-4, string.format("%s: %g, expected %g", message or "value", a, b))
end

local function near_vector(v, x, y, z, message)
    near(v[1], x, message)
    near(v[2], y, message)
    near(v[3], z, message)
end

test("nested scales", function()
    -- root: translate (1,0,0), scale 2; node: translate (0,1,0), scale 3; mesh: translate
    -- (0,0,1): its origin reaches 2 (3 (0,0,1) + (0,1,0)) + (1,0,0) = (1,2,6), scale 6.
    local root, node, mesh = QOR.Node(), QOR.Node(), new_mesh(1, "mesh")
    root.Local:SetTranslate(V(1, 0, 0))
    root.Local:SetUniformScale(2)
    node.Local:SetTranslate(V(0, 1, 0))
    node.Local:SetUniformScale(3)
    mesh.Local:SetTranslate(V(0, 0, 1))
    check_equal(root:AttachChild(node), 1)
    check_equal(node:AttachChild(mesh), 1)
    root:UpdateGS()
    near_vector(mesh.World:GetTranslate(), 1, 2, 6, "mesh origin")
    near(mesh.World:GetUniformScale(), 6, "mesh scale")
    for _, s in ipairs({ mesh, node, root }) do
        near_vector(s.WorldBound:GetCenter(), 1, 2, 6, "bound centre")
        near(s.WorldBound:GetRadius(), 6, "bound radius")
    end
    check_equal(root.mesh, mesh, "a descendant by name")
    check_equal(mesh:GetParent(), node)
    check(mesh:IsDescendant(root) and root:IsAncestor(mesh) and not root:IsDescendant(root))
end)

test("general form keeps the geometry inside its bound", function()
    -- root scales (2,1,1) and its child turns 45 degrees: the child's world matrix is in
    -- general form; every carried corner of the unit box lies in the world bound.
    local root, mesh = QOR.Node(), new_mesh(1)
    root.Local:SetScale(V(2, 1, 1))
    local c = math.sqrt(0.5)
    mesh.Local:SetRotate(QOR.Matrix3f(c, -c, 0, c, c, 0, 0, 0, 1))
    root:AttachChild(mesh)
    root:UpdateGS()
    check(not mesh.World:IsRSMatrix(), "general form")
    for _, x in ipairs({ -1, 1 }) do
        for _, y in ipairs({ -1, 1 }) do
            for _, z in ipairs({ -1, 1 }) do
                local p = mesh.World:ApplyForward(V(x, y, z))
                local inward = V(p[1] * 0.9999, p[2] * 0.9999, p[3] * 0.9999)
                check(mesh.WorldBound:Contains(inward), "corner inside")
                check(root.WorldBound:Contains(inward), "corner inside the root's bound")
            end
        end
    end
end)

test("detached and re-attached children", function()
    local root, a, b = QOR.Node(), new_mesh(1, "a"), new_mesh(1, "b")
    a.Local:SetTranslate(V(5, 0, 0))
    b.Local:SetTranslate(V(-5, 0, 0))
    root:AttachChild(a)
    root:AttachChild(b)
    root:UpdateGS()
    near(root.WorldBound:GetRadius(), 6, "both")
    check_equal(root:DetachChild(b), 2)
    check_equal(root:GetQuantity(), 1)
    root:UpdateGS()
    near_vector(root.WorldBound:GetCenter(), 5, 0, 0, "a alone")
    local holder = QOR.Node()
    holder.Local:SetTranslate(V(5, 0, 0))
    root:AttachChild(holder)
    b:ChangeParent(holder)
    root:UpdateGS()
    near_vector(b.World:GetTranslate(), 0, 0, 0, "b under the holder")
    check(b:IsSibling(b) and not b:IsSibling(a) and a:IsSibling(holder))
end)

test("targets", function()
    local root, eye, target = QOR.Node(), QOR.Node(), QOR.Node()
    target.Local:SetTranslate(V(5, 0, 0))
    root:AttachChild(target)
    root:AttachChild(eye)
    root:UpdateGS()
    eye:SetTarget(target)
    check_equal(eye:GetTarget(), target)
    root:UpdateGS()
    local ahead = eye.World:GetRotate() * V(0, 0, -1)
    near_vector(ahead, 1, 0, 0, "-z faces the target")
    eye:SetTarget(nil)
    check_equal(eye:GetTarget(), nil)
end)

test("render state from scripts", function()
    local root, node, mesh = QOR.Node(), QOR.Node(), new_mesh(1)
    root:AttachChild(node)
    node:AttachChild(mesh)
    local light = QOR.Light(QOR.Light.LT_POINT)
    local atom = new_atom("texture", "wood")
    node:AttachLight(light)
    check_equal(node:AttachShadingAtom(atom), true)
    check_equal(node:AttachShadingAtom(atom), false)
    root:UpdateRS()
    local kinds = effect_kinds(mesh)
    check_equal(#kinds, 2)
    check_equal(kinds[1], "CoreEffect")
    check_equal(kinds[2], "LightingEffect")
    node:DetachLight(light)
    root:UpdateRS()
    node:AttachLight(light)
    root:UpdateRS()
    check_equal(#effect_kinds(mesh), 2, "one of each after a light came back")
    check_equal(node:GetShadingAtom(1), atom)
    check_equal(node:GetLight(0), light)
    check_equal(node:DetachShadingAtom(atom), true)
    node:DetachAllLights()
    root:UpdateRS()
    check_equal(#effect_kinds(mesh), 0)
end)
