-- QOR.TreeItem and QOR.TreeView: items linked from scripts, one box per item, the refusal of
-- links that would make an item its own ancestor, and trees driven through the item model.

local R = QOR.Rectangle(0, 0, 200, 100)

local function item(text)
    local made = QOR.TreeItem("ignored")
    if text then made:Set(text) end
    return made
end

test("tree items", function()
    local a, b, c = item("a"), item("b"), item("c")
    check_equal(a:Get(""), "a")
    check_equal(tostring(a), "QOR.TreeItem(a)")
    check_equal(tostring(QOR.TreeItem), "class QOR.TreeItem")
    check_equal(QOR.TreeItem():Get(""), "", "the constructor ignores its arguments")
    a:Set("12")
    check_equal(a:Get(0), 12, "a string of digits sets the number")
    check_equal(a:Get("x"), "a")
    a:AddChild(b)
    b:AddChild(c)
    check_equal(c:GetDepth(), 2)
    check_equal(b:GetParent(), b:GetParent(), "one box per item")
    check(rawequal(a:GetChild(1), b), "the child comes back as the same box")
    check_refused("Invalid call to TreeItem:GetChild(index): index -1 is out of range (1)", a.GetChild, a, 0)
    check_refused("Invalid call to TreeItem:AddChild(item): item is not a valid QOR.TreeItem (userdata)",
        c.AddChild, c, a)
    check_refused("Invalid call to TreeItem:AddAttribute(item):item is not a valid QOR.TreeItem (userdata)",
        b.AddAttribute, b, b)
    check_refused("Invalid call to TreeItem:AddChild(item): item is not a valid QOR.TreeItem (number)",
        a.AddChild, a, 3)
    check_equal(a:GetChildQuantity(), 1)
    check_equal(c:GetChildQuantity(), 0)
    a:RemoveChild(b)
    check_equal(b:GetDepth(), 0)
    check_equal(c:GetDepth(), 0)
    check_equal(b:GetChildQuantity(), 1)
    check_equal(b:GetParent(), nil)
    check(not pcall(item().IsOpen, 5), "a method on no item raises an error")
end)

test("a dropped box frees its item", function()
    local parent = item("p")
    do
        local child = item("child")
        parent:AddChild(child)
    end
    collectgarbage()
    collectgarbage()
    check_equal(parent:GetChild(1):Get(""), "child", "the parent's list keeps the child")
end)

test("tree views", function()
    local window = new_window()
    local tree = QOR.TreeView(window, "tree", R)
    check(tree:GetBackgroundColor() == QOR.ColorRGBA(0, 0, 0, 0), "transparent without a colour")
    check_equal(#tree:GetRoots(), 0, "an empty table")
    local a, b, c, x = item("a"), item("b"), item("c"), item("x")
    check_equal(tree:AddItem(a, 7), true, "a parent that is no item counts as none")
    check_equal(tree:AddItem(b, a), true)
    check_equal(tree:AddItem(c, b), true)
    check_equal(tree:AddAttribute(x, a), true)
    check_equal(tree:GetItemQuantity(), 1)
    check_equal(tree:AddItem(a), false, "already in the tree")
    check_equal(tree:GetChildren(c), nil, "no children: nothing")
    local descendants = tree:GetDescendants(a)
    check_equal(#descendants, 2)
    check_equal(descendants[2]:Get(""), "c")
    check_refused("Invalid call to TreeView:MoveItem(item,parent): item or parent are not valid QOR.TreeItem (userdata)",
        tree.MoveItem, tree, a, c)
    check_refused("Invalid call to TreeItem:AddItem(item,parent): item or parent are not a valid QOR.TreeItem (userdata)",
        tree.AddItem, tree, a, c)
    check_equal(a:GetParent(), nil)
    tree:Fit(R)
    tree:OpenItem(a, true)
    tree:ExpandItem(a)
    check_equal(a:IsOpen() and b:IsOpen() and a:IsExpanded(), true)
    tree:SetSelection(b)
    tree:SetSelection(c, true)
    check_equal(b:IsSelected() and c:IsSelected(), true)
    tree:SetSelection(b, true)
    check_equal(b:IsSelected(), false, "Control toggles")
    tree:EmptySelection()
    check_equal(c:IsSelected(), false)
    check_equal(tree:MoveItem(c, a), true)
    check_equal(c:GetParent(), a)
    check_equal(tree:MoveItem(x, b), true)
    check_equal(x:IsAttribute(), true)
    check_equal(tree:RemoveItem(a), true)
    check_equal(tree:GetItemQuantity(), 0)
    check_equal(tree:HasItem(b), false)
    check_refused("Invalid call to TreeView:SetSize(part,size): part is not a valid ViewPart (11)",
        tree.SetSize, tree, 11, 4)
    check_refused("Invalid call to TreeView:AllowIcons(allow): allow is not a valid boolean (number)",
        tree.AllowIcons, tree, 1)
    check_refused("Invalid call to TreeView:HasItem(item): item is not a valid QOR.TreeItem (nil)",
        tree.HasItem, tree, nil)
    check_refused("Invalid call to TreeView:SetSelection(item,add): item is not a valid QOR.TreeItem (number,boolean)",
        tree.SetSelection, tree, 1, true)
    check_refused("Invalid call to TreeView::SetStyle(style): style is not a valid QOR.Style (nil)",
        tree.SetStyle, tree, nil)
end)
