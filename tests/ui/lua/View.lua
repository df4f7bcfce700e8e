-- QOR.View, QOR.SimpleView, QOR.SplitView and QOR.Control: panels built by a script in a
-- render window, what a frame repaints after one panel is invalidated, the constants and
-- the refusals.

local function joined(list)
    return table.concat(list, ";")
end

test("a window of panels repaints only the panel that asked", function()
    local window = new_window()
    local root = QOR.SimpleView(window, "root", QOR.Rectangle(0, 0, 200, 100), QOR.ColorRGBA(0.1, 0.1, 0.1, 1))
    check_equal(window:AddChild(root), true)
    local split = QOR.SplitView(window, "split", QOR.Rectangle(0, 0, 200, 80), QOR.ColorRGBA(0, 0, 0, 1))
    split:SetAnchorMode(QOR.View.AM_FIT)
    local left = QOR.SimpleView(window, "left", QOR.Rectangle(0, 0, 1, 1), QOR.ColorRGBA(1, 0, 0, 1))
    local right = QOR.SimpleView(window, "right", QOR.Rectangle(0, 0, 1, 1), QOR.ColorRGBA(0, 0, 1, 1))
    left:SetAnchorMode(QOR.View.AM_FIT)
    right:SetAnchorMode(QOR.View.AM_FIT)
    check_equal(split:AddChildren(left, right), true)
    check_equal(root:AddChild(split), true)
    root:Fit(QOR.Rectangle(0, 0, 200, 100))
    check_equal(joined(paint(window)), "0,0,200,100;0,0,200,100;0,0,99,100;100,0,100,100",
        "every panel once, the split view filling the root")
    check_equal(joined(paint(window)), "", "nothing is dirty")
    right:RequestDisplay()
    check_equal(joined(paint(window)), "100,0,100,100", "only the invalidated panel")
    check_numbers(pack(right:LocalToWindow(5, 6, true)), { 105, 6 })
    check_numbers(pack(right:WindowToLocal(110.6, 3, true)), { 11, 3 })
end)

test("the constants reach the derived classes", function()
    check_equal(QOR.View.AM_CENTER, 1)
    check_equal(QOR.SimpleView.AM_CENTER, 1)
    check_equal(QOR.SplitView.VP_SPATIAL_WIDGET, 10)
    check_equal(QOR.View.VS_TREE_NODE_MINIMIZE_DISABLED, 43)
    check_equal(QOR.View.VS_SLIDER_PLACE_DISABLED, nil, "state 31 has no name")
    check_equal(QOR.Control.PART_POPUPMENU, 4)
end)

test("view methods and their refusals", function()
    local window = new_window()
    local view = QOR.SimpleView(window, 12, QOR.Rectangle(0, 0, 10, 10))
    check_equal(view:GetName(), "12")
    check(view:GetBackgroundColor() == QOR.ColorRGBA(0, 0, 0, 0), "transparent without a colour")
    check_equal(view:GetAnchorMode(), nil)
    view:SetAnchorMode(QOR.View.AM_FIT)
    check_equal(view:GetAnchorMode(), 10)
    check_equal(view:GetWindow(), window)
    check_equal(view:GetParent(), nil)
    check_equal(view:IsHidden(), false)
    view:Hide()
    check_equal(view:IsHidden("yes"), true)
    check_equal(view:CanCut(), false)
    check_refused("Invalid call to SetSize(part,size): part or size are not integers (number,number)",
        view.SetSize, view, 11, 5)
    check_refused("Invalid call to SetSize(part,size): part or size are not integers (number,number)",
        view.SetSize, view, 3, 0)
    check_refused("Invalid call to SetSize(part,size): wrong number of parameters (1)", view.SetSize, view, 3)
    check_refused("Invalid call to WindowToLocal(x,y): wrong number of parameters (1)", view.WindowToLocal, view, 3)
    check_refused("Invalid call to LocalToWindow(x,y,self): x or y are not integers (string,number)",
        view.LocalToWindow, view, "a", 3)
    check_refused("Invalid call to SetBorders(left,top,right,bottom): left or top or right or bottom are not integers (number,number,number,boolean)",
        view.SetBorders, view, 1, 2, 3, true)
    check_refused("Invalid call to SetBackgroundColor(colorRGBA): no colorRGBA found. (nil)", view.SetBackgroundColor, view, nil)
    check_refused("Invalid call to Fit(rect): no valid rect found. (number)", view.Fit, view, 3)
    check_refused("Invalid call to SetStyle(style): no valid style. (string)", view.SetStyle, view, "s")
    check_refused("Invalid call to QOR.SimpleView(window,title,rect,color): window is not a valid QOR.Window or nil (nil)",
        QOR.SimpleView, nil, "t", QOR.Rectangle(0, 0, 1, 1))
    check_refused("Invalid call to QOR.SimpleView(window,title,rect,color): rect is not a valid QOR.Rectangle (table)",
        QOR.SimpleView, window, "t", {})
end)

test("split views keep their two children", function()
    local window = new_window()
    local split = QOR.SplitView(window, "s", QOR.Rectangle(0, 0, 101, 10))
    local a = QOR.SimpleView(window, "a", QOR.Rectangle(0, 0, 1, 1))
    local b = QOR.SimpleView(window, "b", QOR.Rectangle(0, 0, 1, 1))
    check_equal(split:AddChild(a), false)
    check_equal(split:AddChildren(a, b), true)
    check_equal(split:GetNextChild(), a)
    check_equal(split:GetNextChild(b), nil)
    check_equal(split:GetChild("b"), b)
    split:Fit(QOR.Rectangle(0, 0, 101, 10))
    local cell = split:GetLocalRect(b)
    check_numbers({ cell:GetX(), cell:GetWidth() }, { 51, 50 })
    split:SetChildrenVisibility(false, true)
    check_equal(a:IsHidden(), true)
    split:SwapChildren()
    check_equal(split:GetViewA(), b)
    check_refused("Invalid call to SplitView:SetChildrenVisibility(Avisible,Bvisible): wrong number of arguments (1)",
        split.SetChildrenVisibility, split, true)
    check_refused("Invalid call to SplitView:SetFixed(fixed,viewA): fixed is not an integer or viewA is not a boolean (string)",
        split.SetFixed, split, "x")
    check_refused("Invalid call to QOR.SplitView(window,title,rect,color,command,vertical,ratio,absA,absB): window is not a valid QOR.Window or nil (number)",
        QOR.SplitView, 1, "t", QOR.Rectangle(0, 0, 1, 1))
end)
