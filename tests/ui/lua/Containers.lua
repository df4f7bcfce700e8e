-- QOR.ScrollView, QOR.QuadView and QOR.TabView: construction with the optional colour and
-- ratios, the methods of each, their constants and their refusals.

local R = QOR.Rectangle(0, 0, 200, 100)
local RED = QOR.ColorRGBA(1, 0, 0, 1)

local function panel(window, title)
    local view = QOR.SimpleView(window, title, QOR.Rectangle(0, 0, 1, 1), RED)
    view:SetAnchorMode(QOR.View.AM_FIT)
    return view
end

test("scroll views", function()
    local window = new_window()
    local scroll = QOR.ScrollView(window, "scroll", R)
    check(scroll:GetBackgroundColor() == QOR.ColorRGBA(0, 0, 0, 1), "opaque black without a colour")
    check_equal(QOR.ScrollView.SH_NONE, 0)
    check_equal(QOR.ScrollView.SH_VPLACE, 8)
    check_equal(QOR.ScrollView.AM_FIT, 10, "the View constants too")
    local child = QOR.SimpleView(window, "child", QOR.Rectangle(0, 0, 50, 300), RED)
    check_equal(scroll:AddChild(child), true)
    scroll:SetSize(QOR.View.VP_BAR, 10)
    scroll:Fit(R)
    local frame = scroll:GetLocalRect(child)
    check_numbers({ frame:GetX(), frame:GetY(), frame:GetWidth(), frame:GetHeight() }, { 0, 0, 200, 100 },
        "no bar: the children's frame is the view")
    scroll:Fit(R, false)
    check_refused("Invalid call to ScrollView:SetSize(part,size): wrong number of parameters (1)",
        scroll.SetSize, scroll, 0)
    check_refused("Invalid call to ScrollView:SetSize(part,size): part or size are not integers (table,number)",
        scroll.SetSize, scroll, {}, 4)
    check_refused("Invalid call to ScrollView:SetSize(part,size): part is not a valid ViewPart (11)",
        scroll.SetSize, scroll, 11.9, 4)
    check_refused("Invalid call to ScrollView:Fit(params): eitherFit(rect) or fit(rect,update) rect is not a valid QOR.Rectangle (no value,no value) ",
        scroll.Fit, scroll)
    check_refused("Invalid call to ScrollView:GetLocalRect(view): view is not a valid QOR.View (number) ",
        scroll.GetLocalRect, scroll, 3)
    check_refused("Invalid call to QOR.ScrollView(window,title,rect,color): window is not a valid QOR.Window or nil (nil)",
        QOR.ScrollView, nil, "t", R)
    check_refused("Invalid call to QOR.ScrollView(window,title,rect,color): rect is not a valid QOR.Rectangle (no value)",
        QOR.ScrollView, window, "t")
end)

test("quad views", function()
    local window = new_window()
    local quad = QOR.QuadView(window, "quad", R, RED, 0.2)
    local a, b, c, d = panel(window, "a"), panel(window, "b"), panel(window, "c"), panel(window, "d")
    check_equal(quad:AddChildren(a, b, c, d), true)
    quad:Fit(R)
    check_equal(quad:GetViewC(), c)
    local children = pack(quad:GetChildren())
    check_equal(children[4], d)
    local cell = quad:GetLocalRect(b)
    check_numbers({ cell:GetX(), cell:GetY(), cell:GetWidth(), cell:GetHeight() }, { 40, 0, 160, 49 },
        "column ratio 0.2")
    local plain = QOR.QuadView(window, "plain", R, nil, 0.2)
    plain:Fit(R)
    check(plain:GetBackgroundColor() == QOR.ColorRGBA(0, 0, 0, 0), "transparent without a colour")
    quad:SetFixedWidth(40, false)
    quad:SetFixedHeight(30)
    quad:Fit(R)
    cell = quad:GetLocalRect(d)
    check_numbers({ cell:GetWidth(), cell:GetHeight() }, { 40, 70 })
    quad:SetChildrenVisibility(true, false, true, true)
    check_equal(b:IsHidden(), true)
    check_refused("Invalid call to QuadView:SetChildrenVisibility(AVisible, BVisible, CVisible, DVisible): wrong number of parameters (3)",
        quad.SetChildrenVisibility, quad, true, true, true)
    check_refused("Invalid call to QuadView:SetChildrenVisibility(AVisible, BVisible, CVisible, DVisible): no valid booleans (boolean,number,boolean,boolean)",
        quad.SetChildrenVisibility, quad, true, 1, true, true)
    check_refused("Invalid call to QuadView:SetFixedWidth(fixed,viewA): fixed is not an integer or viewA is not a boolean (string,no value)",
        quad.SetFixedWidth, quad, "x")
    check_refused("Invalid call to QuadView:GetLocalRect(view) view is not a valid QOR.View (no value)",
        quad.GetLocalRect, quad)
end)

test("tab views", function()
    local window = new_window()
    local tabs = QOR.TabView(window, "tabs", R)
    local one, two = panel(window, "one"), panel(window, "two")
    check_equal(tabs:AddChild(one), true)
    check_equal(tabs:AddChild(two), true)
    tabs:Fit(R)
    check_equal(two:IsHidden(), true)
    tabs:SelectTab(1)
    check_equal(one:IsHidden(), true)
    check_equal(two:IsHidden(), false)
    tabs:SetSize(QOR.View.VP_PLACE, 30)
    tabs:Fit(R)
    local content = tabs:GetLocalRect(two)
    check_numbers({ content:GetY(), content:GetHeight() }, { 30, 70 })
    check_equal(tabs:GetTabIcon(0), nil)
    check_equal(tabs:RemoveChild(two, true), true)
    check_equal(one:IsHidden(), false, "the tab before the removed last one")
    check_refused("Invalid call to TabView::SelectTab(index): index is not a number. (string)",
        tabs.SelectTab, tabs, "x")
    check_refused("Invalid call to TabView::GetTabIcon(index): index is not a number. (no value)",
        tabs.GetTabIcon, tabs)
    check_refused("Invalid call to TabView::AddChild(view): view is not a valid QOR.View (number)",
        tabs.AddChild, tabs, 1)
    check_refused("Invalid call to TabView:RemoveChild(view,delete): delete is not a boolean (userdata,no value)",
        tabs.RemoveChild, tabs, one)
    check_refused("Invalid call to TabView::SetStyle(style): style is not a valid QOR.Style (no value)",
        tabs.SetStyle, tabs)
    check_refused("Invalid call to TabView:SetSize(part,size): part is not a valid ViewPart (12)",
        tabs.SetSize, tabs, 12, 1)
end)
