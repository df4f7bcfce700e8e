-- QOR.Navigator: construction, constants, tools and bindings, the camera steps, the axis map,
-- the gravity settings and the messages of refused calls.

local V = QOR.Vector3f
local N = QOR.Navigator

local function near3(v, x, y, z)
    return same_vector(v, x, y, z, 1e-5)
end

test("construction", function()
    local navigator = N()
    check(navigator ~= nil, "no arguments")
    check(navigator:GetCamera() ~= nil, "a camera of its own")
    check(near3(navigator:GetCamera():GetLocation(), 0, 1, 3), "at (0, 1, 3)")
    local camera = QOR.Camera(true)
    local over = N(camera)
    check_equal(over:GetCamera(), camera)
    -- A non-boolean second argument leaves perspective on.
    check_equal(N(camera, "yes"):GetCamera(), camera)
    local fixed = N(camera, true, true)
    check_equal(fixed:GetFixedCamera(), camera)
    check(fixed:GetCamera() ~= camera, "a fixed navigator steers a copy")
    check_equal(N(camera):GetFixedCamera(), nil)
    local message = "Invalid call to Navigator(%d parameters): either Navigator() or Navigator(camera) "
        .. "or Navigator(camera,perspective),or Navigator(camera,perspective,fixed)"
    check_refused(string.format(message, 1), N, {})
    check_refused(string.format(message, 4), N, camera, true, true, 1)
    check_equal(tostring(N), "class QOR.Navigator")
end)

test("constants", function()
    local expected = {
        NM_ICON = 0, NM_FPS = 1, NM_BLACKBOARD = 2, NM_USER = 3, TT_ROTATE = 0, TT_TRANSLATE = 1,
        TT_ZOOM = 2, AT_ACTION_A = 0, AT_ACTION_B = 1, AM_X = 0, AM_Y = 1, AM_Z = 2, AM_PIVOT = 3,
        TM_NONE = 0, TM_LOCAL = 1, TM_WORLD = 2, TM_PROJ_YZ = 3, TM_PROJ_XZ = 4, TM_PROJ_XY = 5,
        TM_PROJ = 6,
    }
    for name, value in pairs(expected) do
        check_equal(N[name], value, name)
    end
end)

test("tools", function()
    local navigator = N()
    add_image("tool", 4, 4)
    local icon = QOR.Icon("tool")
    check_equal(navigator:AddTool("pan", N.TT_TRANSLATE), 0)
    check_equal(navigator:AddTool("look", N.TT_ROTATE, icon, true, N.NM_FPS, true, -1, 0, "Look around"), 1)
    -- Without an icon the later arguments are not read.
    check_equal(navigator:AddTool("t", 1, nil, true, 3), 2)
    check_equal(navigator:GetToolQuantity(), 3)
    check_equal(navigator:GetToolIcon(1), icon)
    check_equal(navigator:GetToolIcon(0), nil)
    check_equal(navigator:GetTrackingTool(N.NM_FPS), 1)
    check_equal(navigator:GetTrackingTool(N.NM_ICON), nil)
    check_equal(navigator:GetTrackingTool(N.NM_USER), nil)
    check(navigator:SupportsNavigationMode(N.NM_FPS), "tracking supports FPS")
    check(not navigator:SupportsNavigationMode(N.NM_USER), "nothing in USER")
    check_refused("Invalid call to AddTool(1 parameters): wrong number of parameters.", navigator.AddTool,
        navigator, "t")
    check_refused("Invalid call to AddTool(name,type,icon,pivot,navigationMode,trackingTool,mouseButton,"
        .. "modifiers,status): type is not a valid ToolType (5)", navigator.AddTool, navigator, "t", 5)
    check_refused("Invalid call to AddTool(name,type,icon,pivot,navigationMode,trackingTool,mouseButton,"
        .. "modifiers,status): name is not a valid string (table)", navigator.AddTool, navigator, {}, 1)
    check_refused("Invalid call to SetupTool(3 parameters): wrong number of parameters.", navigator.SetupTool,
        navigator, 0, 0, 0)
    check_refused("Invalid call to GetToolIcon(toolIndex): toolIndex is not an integer (nil)",
        navigator.GetToolIcon, navigator, nil)
    check_refused("Invalid call to GetTrackingTool(mode): mode is not a valid NavigationMode. (number)",
        navigator.GetTrackingTool, navigator, 4)
    check_refused("Invalid call to SupportsNavigationMode(mode): mode is not a valid NavigationMode. (number)",
        navigator.SupportsNavigationMode, navigator, 7)
end)

test("bindings", function()
    local navigator = N()
    local walk = navigator:AddTool("walk", N.TT_TRANSLATE, QOR.Icon("x"), true, N.NM_USER, false, 1, 32, "")
    navigator:SetupTool(walk, N.AT_ACTION_A, N.AM_Z, N.TM_LOCAL, 10, 119.9, 115)
    local hit, index, which, forward = navigator:HasKeyBinding(119, N.NM_USER)
    check(hit and index == walk and which == 0 and forward == true, "positive key, truncated")
    local found, tool, action, positive = navigator:HasKeyBinding(115, N.NM_USER)
    check(found and tool == walk and action == 0 and positive == false, "negative key")
    check_equal(navigator:HasKeyBinding(87, N.NM_USER), false)
    check_equal(navigator:HasButtonShortcut(N.NM_USER, 1, 32), walk)
    check_equal(navigator:HasButtonShortcut(N.NM_USER, 1, 36), nil)
    check_equal(navigator:HasButton(1, walk), true)
    check_equal(navigator:HasButton(2, walk), false)
    check(navigator:SupportsNavigationMode(N.NM_USER), "a button supports USER")
    check_refused("Invalid call to HasKeyBinding(1 parameters): wrong number of parameters.",
        navigator.HasKeyBinding, navigator, 1)
    check_refused("Invalid call to HasButtonShortcut(2 parameters): Wrong number of parameters.",
        navigator.HasButtonShortcut, navigator, 1, 2)
    check_refused("Invalid call to HasButtonShortcut(mode,button,modifiers): Either mode, button or "
        .. "modifiers is not a number.", navigator.HasButtonShortcut, navigator, 1, "x", 2)
    check_refused("Invalid call to HasButton(3 parameters): Wrong number of parameters.", navigator.HasButton,
        navigator, 1, 2, 3)
    check_refused("Invalid call to HasButton(button,index): Either button or index is not a number.",
        navigator.HasButton, navigator, {}, 2)

    local key = "Invalid call to SetToolKeyState(index,action,positive,down): "
    check_refused("Invalid call to SetToolKeyState(3 parameters): wrong number of parameters.",
        navigator.SetToolKeyState, navigator, 0, 0, true)
    check_refused(key .. "index is not a number.", navigator.SetToolKeyState, navigator, "a", 0, true, true)
    check_refused(key .. "action is not a valid ActionType.", navigator.SetToolKeyState, navigator, 0, 2, true, true)
    check_refused(key .. "positive is not a boolean.", navigator.SetToolKeyState, navigator, 0, 0, 1, true)
    check_refused(key .. "down is not a boolean.", navigator.SetToolKeyState, navigator, 0, 0, true, nil)

    -- Held keys walk one step per tick along the view direction (-z) and carry the pivot.
    check_equal(navigator:UseActiveKeyTools(N.NM_USER), false)
    check_equal(navigator:SetToolKeyState(walk, 0, true, true), nil)
    check_equal(navigator:UseActiveKeyTools(N.NM_USER), true)
    check(near3(navigator:GetCamera():GetLocation(), 0, 1, 2.9), "walked")
    check(near3(navigator:GetPivot(), 0, 0, -0.1), "the pivot follows")
    check_refused("Invalid call to UseActiveKeyTools(mode): mode is not a valid NavigationMode. (number)",
        navigator.UseActiveKeyTools, navigator, 4)
end)

test("camera steps", function()
    local navigator = N()
    local pan = navigator:AddTool("pan", N.TT_TRANSLATE)
    navigator:SetupTool(pan, 0, N.AM_X, N.TM_WORLD, 2)
    navigator:SetupTool(pan, 1, N.AM_Y, N.TM_LOCAL)
    check_equal(navigator:UseTool(pan, 10, -20), nil)
    check(near3(navigator:GetCamera():GetLocation(), 0.2, 0.8, 3), "panned")
    local keyed = navigator:AddTool("keyed", N.TT_TRANSLATE)
    navigator:SetupTool(keyed, 0, N.AM_X, N.TM_WORLD, 1, -1, -1, 5)
    navigator:UseTool(keyed, 1, 0, true)
    check(near3(navigator:GetCamera():GetLocation(), 0.25, 0.8, 3), "a key step uses the key speed")
    check_refused("Invalid call to UseTool(5 parameters): wrong number of parameters.", navigator.UseTool,
        navigator, 0, 1, 2, true, 5)
    navigator:SetPivot(V(0, 0, -2), true)
    check(near3(navigator:GetPivot(), 0, 0, -2), "pivot")
    check_equal(navigator:SetPivot(V(1, 1, 1)), nil)
    check_refused("Invalid call to SetPivot(pivot,update): pivot is not a valid QOR.Vector3f (number)",
        navigator.SetPivot, navigator, 3)
    check_equal(type(navigator:GetGlobalScale()), "number")
    check_equal(navigator:GetGrid(), nil)
    local before = navigator:GetCamera():GetLocation()
    check_equal(select("#", navigator:RestoreCameraCheckpoint(1, 2, 3)), 0)
    check(near3(navigator:GetCamera():GetLocation(), before[1], before[2], before[3]), "no effect")
    check_equal(navigator:SaveCameraCheckpoint(), nil)
    check_equal(navigator:UpdateCameraFrustum(), nil)
    check_equal(navigator:FixCameraBounds(), nil)
    check(navigator:GetCamera(true) ~= navigator:GetCamera(), "the pivot camera")
    check_numbers(pack(navigator:AdjustFov(1.5)), { 1.5, 1, 1 })
    check_refused("Invalid call to AdjustFov(ratio): ratio is not a valid number (nil)", navigator.AdjustFov,
        navigator, nil)
end)

test("axis map, crosshair and icons", function()
    local navigator = N()
    add_image("axes", 8, 4)
    check_equal(navigator:GetAxisMap(), nil)
    check_equal(navigator:AttachAxisMap("axes", 6, QOR.Rectangle(0, 0, 20, 10)), true)
    check(navigator:GetAxisMap() ~= nil, "attached")
    navigator:ComputeAxisMapAdjustedRect(100, 50)
    check_equal(tostring(navigator:GetAxisMapRect()), "QOR.Rectangle(40,40,20,10)")
    check_equal(tostring(navigator:GetAxisMapRect(false)), "QOR.Rectangle(0,0,20,10)")
    check_equal(tostring(navigator:GetAxisMapRect(1)), "QOR.Rectangle(40,40,20,10)")
    -- Anchors above AM_FIT become AM_FIT; a missing rectangle counts as empty.
    navigator:AttachAxisMap("axes", 99)
    navigator:ComputeAxisMapAdjustedRect(30, 20)
    check_equal(tostring(navigator:GetAxisMapRect()), "QOR.Rectangle(0,0,30,20)")
    local weights = navigator:SampleAxisMap(QOR.Rectangle(5, 5, 30, 20))
    check_numbers({ weights[1], weights[2] }, { 0, 0 })
    check_refused("Invalid call to AttachAxisMap(name,anchor,rectangle): name is not a valid string "
        .. "(number,nil,nil)", navigator.AttachAxisMap, navigator, 5, nil, nil)
    check_refused("Invalid call to SampleAxisMap(rectangle): rectangle is not a valid QOR.Rectangle (nil)",
        navigator.SampleAxisMap, navigator, nil)
    check_refused("Invalid call to ComputeAxisMapAdjustedRect(width,height): Wrong number of parameters (1)",
        navigator.ComputeAxisMapAdjustedRect, navigator, 1)
    check_refused("Invalid call to ComputeAxisMapAdjustedRect(width,height): Either width or height is not "
        .. "a number. (number.table)", navigator.ComputeAxisMapAdjustedRect, navigator, 1, {})

    check_equal(navigator:GetCrosshair(), nil)
    check_equal(navigator:SetCrosshair("axes"), true)
    check(navigator:GetCrosshair() ~= nil, "crosshair")
    check_refused("Invalid call to SetCrosshair(name): name is not a valid string (nil)", navigator.SetCrosshair,
        navigator, nil)

    local icon = QOR.Icon("axes")
    check_equal(navigator:GetNavigationModeIcon(2), nil)
    check_equal(navigator:SetNavigationModeIcon(2, icon), nil)
    check_equal(N():GetNavigationModeIcon(2), icon, "shared by every navigator")
    check_refused("Invalid call to SetNavigationModeIcon(mode,icon): mode is not a number (string,userdata)",
        navigator.SetNavigationModeIcon, navigator, "a", icon)
    check_refused("Invalid call to SetNavigationModeIcon(mode,icon): mode is not a valid NavigationMode "
        .. "(number,userdata)", navigator.SetNavigationModeIcon, navigator, 4, icon)
    check_refused("Invalid call to SetNavigationModeIcon(mode,icon): icon is not a valid QOR.Icon (number,nil)",
        navigator.SetNavigationModeIcon, navigator, 1, nil)
    check_refused("Invalid call to GetNavigationModeIcon(mode): mode is not a valid NavigationMode (number)",
        navigator.GetNavigationModeIcon, navigator, -1)

    check_equal(navigator:GetIconToolsVisibility(0), true)
    check_equal(navigator:GetIconToolsVisibility(1), false)
    navigator:SetIconToolsVisibility(4, false)
    check_equal(navigator:GetIconToolsVisibility(3), false)
    check_refused("Invalid call to Navigator::GetIconToolsVisibility(navigationmode): mode is not a number (nil)",
        navigator.GetIconToolsVisibility, navigator, nil)
    check_refused("Invalid call to Navigator::SetIconToolsVisibility(mode,visible): mode is not a number or "
        .. "visible is not a boolean (number,number)", navigator.SetIconToolsVisibility, navigator, 1, 1)
end)

test("gravity", function()
    local navigator = N()
    navigator:AddTool("look", N.TT_ROTATE, QOR.Icon("x"), false, N.NM_FPS, true)
    local enabled, plane, length = navigator:GetGravity()
    check_equal(enabled, false)
    check(same_vector(plane.Normal, 0, 1, 0), "the ground plane")
    check_equal(length, 9.800000190734863)
    -- Collision is off: gravity is refused.
    check_equal(navigator:SetGravity(true), false)
    check_refused("Invalid call to Navigator::SetGravity(enable) or Navigator::SetGravity(enable,plane,length) "
        .. "or Navigator::SetGravity(enable,plane,length,height): wrong number of parameters (2)",
        navigator.SetGravity, navigator, true, QOR.Plane3f(V(0, 1, 0), 0))
    check_refused("Invalid call to Navigator::SetGravity(enable,...): enable is not boolean (number)",
        navigator.SetGravity, navigator, 1)
    check_refused("Invalid call to Navigator::SetGravity(enable,plane,length) or "
        .. "Navigator::SetGravity(enable,plane,length,height): wrong parameter type (boolean,number,number,number)",
        navigator.SetGravity, navigator, true, 1, 2, 3)
    check_refused("Invalid call to Navigator::SetGravity(enable,plane,length) or "
        .. "Navigator::SetGravity(enable,plane,length,height): wrong parameter type (boolean,userdata,string)",
        navigator.SetGravity, navigator, true, QOR.Plane3f(V(0, 1, 0), 0), "x")
    check_refused("Invalid call to Navigator::SetGravity(enable,plane,length,height): height is not a number (table)",
        navigator.SetGravity, navigator, true, QOR.Plane3f(V(0, 1, 0), 0), 9.8, {})
end)

test("the scheme of engine classes", function()
    local navigator = N()
    check_refused("Navigator indexing receives invalid string", function() return navigator[""] end)
    check_refused("Navigator new indexing receives invalid string", function() navigator[""] = 1 end)
    navigator.note = "kept"
    check_equal(navigator.note, "kept")
    check_raises("can only be concatenated with a string", function() return navigator .. {} end)
    check_raises("Navigator expected, got table", N.GetPivot, {})
end)
