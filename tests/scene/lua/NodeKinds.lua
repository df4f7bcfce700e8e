-- The node kinds from scripts: QOR.CameraNode, QOR.LightNode, QOR.Bone, QOR.SwitchNode and
-- QOR.DlodNode, with their messages.

local V = QOR.Vector3f

test("camera and light nodes", function()
    local camera = QOR.Camera()
    local eye = QOR.CameraNode(camera)
    check_equal(eye:GetCamera(), camera)
    check_equal(QOR.CameraNode():GetCamera(), nil)
    local who = eye:GetQualifiedName()
    check_refused(who .. ":SetCamera does not receive a valid Camera (nil)", eye.SetCamera, eye, nil)
    check_refused("Invalid call to CameraNode(1 parameters): either CameraNode() or CameraNode(camera)",
        QOR.CameraNode, 1)
    check_refused("Invalid call to CameraNode(2 parameters): either CameraNode() or CameraNode(camera)",
        QOR.CameraNode, camera, camera)
    local other = QOR.Camera()
    eye:SetCamera(other)
    check_equal(eye:GetCamera(), other)

    local light = QOR.Light()
    local lamp = QOR.LightNode(light)
    check_equal(lamp:GetLight(), light)
    check_refused(lamp:GetQualifiedName() .. ":SetLight does not receive a valid Light (userdata)",
        lamp.SetLight, lamp, camera)
    check_refused("Invalid call to LightNode(1 parameters): either LightNode() or LightNode(light)",
        QOR.LightNode, "lamp")
    check_refused("LightNode indexing receives invalid string", function() return lamp[""] end)
    -- Node methods reach the kinds.
    local root = QOR.Node()
    check_equal(root:AttachChild(lamp), 1)
end)

test("bones", function()
    check_equal(QOR.Bone("hip"):GetName(), "hip")
    check_equal(QOR.Bone(12):GetName(), "12")
    check_equal(QOR.Bone():GetName(), "")
    check_refused("Invalid call to Bone(1 parameters): must be string or nil", QOR.Bone, nil)
    check_refused("Invalid call to Bone(2 parameters): must be string or nil", QOR.Bone, "a", "b")
    check_refused("Bone new indexing receives invalid string", function() QOR.Bone()[""] = 1 end)
end)

test("switch nodes", function()
    local switch = QOR.SwitchNode()
    check_equal(QOR.SwitchNode.SN_INVALID_CHILD, -1)
    check_equal(switch:GetActiveChild(), -1)
    switch:SetActiveChild(2)
    check_equal(switch:GetActiveChild(), 2)
    switch:DisableAllChildren()
    check_equal(switch:GetActiveChild(), -1)
    check_refused(switch:GetQualifiedName() .. ":SetActiveChild does not receive a valid number (table)",
        switch.SetActiveChild, switch, {})
    check_equal(switch:GetActiveChild(), -1)
    check_refused("Invalid call to SwitchNode(1 parameters): no parameters are required nor accepted",
        QOR.SwitchNode, 0)
end)

test("level-of-detail nodes", function()
    local lod = QOR.DlodNode()
    local who = lod:GetQualifiedName()
    check_equal(QOR.DlodNode.SM_SCREENCOVERAGE_FROM_DISTANCE, 2)
    check_equal(lod:GetSelectMode(), 2)
    check_equal(lod.FixedLOD, false)
    lod.FixedLOD = true
    check_equal(lod.FixedLOD, true)
    check_refused(who .. ":FixedLOD does not receive a valid boolean (number)", function() lod.FixedLOD = 1 end)
    lod.ModelCenter = V(1, 2, 3)
    check_equal(lod:GetModelCenter()[3], 3)
    check_equal(lod:GetWorldCenter()[3], 0)
    check_refused(who .. ":ModelCenter does not receive a valid Vector3f (string)",
        function() lod.ModelCenter = "x" end)
    lod:AttachChild(QOR.Node())
    lod:AttachChild(QOR.Node())
    lod:SetSelectMode(QOR.DlodNode.SM_DISTANCE)
    lod:SetMinMax(0, 50)
    check_equal(lod:GetMin(), 0)
    check_equal(lod:GetMax(), 50)
    lod:SetAmount(1, 20)
    check_equal(lod:GetAmount(1), 20)
    check_equal(lod:GetAmount(0), -1)
    lod:SetAmount(7, 20)
    check_equal(lod:GetAmount(7), -1)
    lod:SetModelDistance(0, 1, 2)
    check_equal(lod:GetModelMinDistance(0), 1)
    check_equal(lod:GetWorldMaxDistance(0), 2)
    check_equal(lod:GetModelMaxDistance(5), 0, "a level without distances")
    check_refused(who .. ":SetModelDistance(level,min,max): either level, min or max is not a number (number,number,nil)",
        lod.SetModelDistance, lod, 0, 1, nil)
    check_refused(who .. ":GetModelMinDistance does not receive a valid number (no value)",
        lod.GetModelMinDistance, lod)
    check_refused(who .. ":GetWorldMaxDistance does not receive a valid number (boolean)",
        lod.GetWorldMaxDistance, lod, true)
    check_refused(who .. ":SetSelectMode does not receive a valid number (nil)", lod.SetSelectMode, lod, nil)
    check_refused(who .. ":GetSelectMode does not accept any parameters (number)", lod.GetSelectMode, lod, 1)
    check_refused(who .. ":GetMin does not accept any parameters (string)", lod.GetMin, lod, "a")
    check_refused(who .. ":GetMax does not accept any parameters (table)", lod.GetMax, lod, {})
    check_refused(who .. ":SetMinMax(min,max): either min or max is not a number (number,no value)",
        lod.SetMinMax, lod, 1)
    check_refused(who .. ":SetAmount(level,amount): either level or amount is not a number (string,number)",
        lod.SetAmount, lod, "a", 1)
    check_refused(who .. ":GetAmount does not receive a valid number (nil)", lod.GetAmount, lod, nil)
    check_refused("Invalid call to DlodNode(1 parameters): no parameters are required nor accepted",
        QOR.DlodNode, 1)
end)
