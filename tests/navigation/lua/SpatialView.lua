-- QOR.SpatialView and QOR.Overlay: construction, navigators, scene and time, and the
-- messages of refused calls.

local SV = QOR.SpatialView

local function new_view()
    return SV(nil, "space", QOR.Rectangle(0, 0, 64, 64))
end

test("construction", function()
    local view = new_view()
    check(view ~= nil, "a view without a window")
    check_equal(tostring(SV), "class QOR.SpatialView")
    local prefix = "Invalid call to QOR.SpatialView(window,title,rect,color): "
    check_refused(prefix .. "window is not a valid QOR.Window or nil (number)", SV, 1, "t",
        QOR.Rectangle(0, 0, 1, 1))
    check_refused(prefix .. "title is not a string (table)", SV, nil, {}, QOR.Rectangle(0, 0, 1, 1))
    check_refused(prefix .. "rect is not a valid QOR.Rectangle (no value)", SV, nil, "t")
    check_equal(view:GetNavigatorTransitionTime(), 2)
    view:SetNavigatorTransitionTime(0.5)
    check_equal(view:GetNavigatorTransitionTime(), 0.5)
    check_refused("Invalid call to SpatialView:SetNavigatorTransitionTime(time): time is not a "
        .. "number (string)", view.SetNavigatorTransitionTime, view, "x")
end)

test("navigators", function()
    local view = new_view()
    check_equal(view:GetNavigators(), nil)
    check_equal(view:GetNavigator(), nil)
    check_equal(view:GetDefaultNavigator(), -1)
    local a, b = QOR.Navigator(), QOR.Navigator()
    check_equal(view:AddNavigator(a), true)
    check_equal(view:AddNavigator(a), false)
    check_equal(view:AddNavigator(b), true)
    check_equal(view:GetNavigatorQuantity(), 2)
    local list = view:GetNavigators()
    check_equal(list[1], a)
    check_equal(list[2], b)
    check_equal(view:GetNavigator(), a)
    view:RenameNavigator(b, "second")
    check_equal(view:SetNavigator("second"), true)
    check_equal(view:GetNavigator(), b)
    check_equal(view:GetDefaultNavigator(), 1)
    check_equal(view:SetNavigator(1), true)
    check_equal(view:GetNavigator(), a)
    local index = "Invalid call to SpatialView:SetNavigator(index): no valid navigator at index (%d)"
    check_refused(string.format(index, 0), view.SetNavigator, view, 0)
    check_refused(string.format(index, 3), view.SetNavigator, view, 3)
    check_refused("Invalid call to SpatialView:SetNavigator(name): name is not a valid string ()",
        view.SetNavigator, view, "")
    check_refused("Invalid call to SpatialView:SetNavigator(nav): nav is not an integer nor a "
        .. "string (table)", view.SetNavigator, view, {})
    check_refused("Invalid call to SpatialView:AddNavigator(navigator): navigator is not a valid "
        .. "QOR.Navigator (no value)", view.AddNavigator, view)
    check_refused("Invalid call to SpatialView:RemoveNavigator(navigator): navigator is not a "
        .. "valid QOR.Navigator (number)", view.RemoveNavigator, view, 1)
    check_refused("Invalid call to SpatialView:RenameNavigator(navigator,name): navigator is not "
        .. "a valid QOR.Navigator (nil) ", view.RenameNavigator, view, nil, "x")
    check_refused("Invalid call to SpatialView:RenameNavigator(navigator,name): name is not a "
        .. "string (number) ", view.RenameNavigator, view, a, 5)
    local menu = view:GetNavigatorMenu()
    check_equal(menu:GetItemQuantity(), 2, "one item per navigator")
    view:SetNavigatorMenuStyle(QOR.Style("menu"))
    check_equal(view:RemoveNavigator(a), true)
    check_equal(view:RemoveNavigator(a), false)
    check_equal(view:GetNavigator(), b)
    check_equal(menu:GetItemQuantity(), 1)
end)

test("scene, time and sizes", function()
    local view = new_view()
    check_equal(view:GetScene(), nil)
    local scene = QOR.Node()
    view:SetScene(scene)
    check_equal(view:GetScene(), scene)
    check_refused("Invalid call to SpatialView:SetScene(scene,moveCamera): scene is not a valid "
        .. "QOR.Spatial (no value)", view.SetScene, view)
    view:SetSceneTime(1.5)
    check_equal(view:SetSceneTime(2.5, false), 1.5)
    check_equal(view:GetSceneTime(), 2.5)
    check_refused("Invalid call to SpatialView:SetSceneTime(time,update): time is not a number "
        .. "(no value)", view.SetSceneTime, view)
    view:SetSize(10, 64)
    local size = "Invalid call to SpatialView:SetSize(part,size): "
    check_refused(size .. "part is not a valid ViewPart (11)", view.SetSize, view, 11, 1)
    check_refused(size .. "wrong number of parameters (1)", view.SetSize, view, 1)
    check_refused(size .. "part or size are not integers (number,string)", view.SetSize, view,
        1.5, "x")
    check_refused("Invalid call to SpatialView:Fit(rect): rect is not a valid QOR.Rectangle "
        .. "(no value) ", view.Fit, view)
    check_refused("Invalid call to SpatialView:SetNavigatorMenuStyle(style): style is not a valid "
        .. "QOR.Style (no value)", view.SetNavigatorMenuStyle, view)
    check_equal(view.missing, nil)
    check_refused("SpatialView indexing receives invalid string", function() return view[""] end)
end)

test("overlay", function()
    local overlay = QOR.Overlay()
    check(overlay ~= nil, "made without arguments")
    check_equal(overlay:GetName(), "overlay")
    check_equal(tostring(QOR.Overlay), "class QOR.Overlay")
    overlay.note = 5
    check_equal(overlay.note, 5, "kept in the overlay's environment")
    check_refused("Overlay indexing receives invalid string", function() return overlay[""] end)
    check_refused("Overlay new indexing receives invalid string", function() overlay[""] = 1 end)
    local ok, message = pcall(function() return QOR.Overlay .. {} end)
    local expected = "class QOR.Overlay can only be concatened with strings!\n"
    check(not ok and message:sub(-#expected) == expected, "concatenation")
end)
