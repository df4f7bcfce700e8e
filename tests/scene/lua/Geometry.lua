-- QOR.Geometry: program options, texture-coordinate channels, the AO parameters and the
-- collision mode, with their messages.

local V = QOR.Vector3f

test("constants and options", function()
    check_equal(QOR.Geometry.GT_TRIMESH, 4)
    check_equal(QOR.Geometry.AO_SCENE, 7)
    check_equal(QOR.Geometry.CM_GEOMETRY, 2)
    local g = new_mesh()
    check_equal(g.CorePerPixel, true)
    g.Occluder = true
    check_equal(g.Occluder, true)
    check_refused(g:GetQualifiedName() .. ":Occluder does not receive a valid boolean (number)",
        function() g.Occluder = 1 end)
    check_equal(g.ModelBound:GetRadius(), 1)
end)

test("texture channels", function()
    local g = new_mesh()
    local who = g:GetQualifiedName()
    check_equal(g:HasTCoordChannel(0), false)
    check_refused(who .. ":HasTCoordChannel expects a channel number!", g.HasTCoordChannel, g)
    check_refused(who .. ":GetTChoordChannel expects a channel number!", g.GetTCoordChannel, g)
    check_refused(who .. ":GetTCoordChannel does not have the requested channel number! (2)", g.GetTCoordChannel, g, 2)
    check_refused(who .. ":SetTChoordChannel(channel,local,world,matrix) does not receive enough parameters!",
        g.SetTCoordChannel, g, 0)
end)

test("ambient occlusion and collision", function()
    local g, scene = new_mesh(), QOR.Node()
    local values = { g:GetAOParameters() }
    check_equal(values[1], -1)
    check_equal(values[2], 16)
    check_equal(values[3], 0)
    check_equal(values[4], 8)
    check_equal(values[7], true)
    check_equal(values[8], nil)
    local who = g:GetQualifiedName()
    check_refused(who .. ":SetAOParameters(UV set,map side,map crop,rays,ray length, ray outset, self occlusion, scene) does not receive enough parameters!",
        g.SetAOParameters, g, 1, 2, true, 4, 5, 6, true)
    check_refused(who .. ":SetAOParameters does not receive a valid map crop boolean! (number)",
        g.SetAOParameters, g, 1, 2, 3, 4, 5, 6, true, nil)
    g:SetAOParameters(1, 2, true, 4, 5, 6, false, scene)
    check_equal(select(8, g:GetAOParameters()), scene)
    g:SetAOParameters(1, 2, true, 4, 5, 6, false, nil)
    check_equal(select(8, g:GetAOParameters()), scene, "nil keeps the scene")
    g:SetCollisionMode(1)
    check_equal(g:GetCollisionMode(), 1)
    check_refused(who .. ":SetCollisionMode does not receive a valid number (boolean)", g.SetCollisionMode, g, true)
end)
