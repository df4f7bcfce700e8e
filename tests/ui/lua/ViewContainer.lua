-- QOR.ViewContainer: title order, equal titles, the RemoveChild forms, refusals, walks and
-- the depth-first GetChild.

local function titles(container)
    local names = {}
    for i, child in ipairs(container:GetChildren()) do
        names[i] = child:GetName()
    end
    return table.concat(names, ",")
end

local function joined(list)
    return table.concat(list, ",")
end

local function constant_count(class)
    local count = 0
    for _, value in pairs(class) do
        if type(value) == "number" then
            count = count + 1
        end
    end
    return count
end

test("the class", function()
    check_equal(QOR.ViewContainer.__class, "ViewContainer")
    check_equal(constant_count(QOR.ViewContainer), 0, "no constant fields")
    local c = new_container("c")
    check_equal(tostring(QOR.ViewContainer), "class QOR.ViewContainer")
    check_equal(c:GetChildQuantity(), 0)
    check_equal(c:AddChild(new_view("v")), true)
    check_refused("ViewContainer indexing receives invalid string", function() return c[""] end)
    check_refused("ViewContainer new indexing receives invalid string", function() c[""] = 1 end)
end)

test("children come in title order", function()
    for_cases({
        { added = { "b", "a", "B" }, order = "B,a,b" },
        { added = { "ab", "b", "a" }, order = "a,ab,b" },
        { added = { "x", "x", "10", "9" }, order = "10,9,x,x" },
    }, function(row)
        local h = new_handler()
        for _, title in ipairs(row.added) do
            check_equal(h:AddChild(new_view(title)), true)
        end
        check_equal(titles(h), row.order)
        check_equal(h:GetChildQuantity(), #row.added)
    end)
end)

test("GetChildren is a weak table of the children", function()
    local h = new_handler()
    local a = add_view(h, "a")
    local children = h:GetChildren()
    check_equal(children[1], a)
    check_equal(getmetatable(children).__mode, "kv")
end)

test("equal titles and the RemoveChild forms", function()
    local h = new_handler()
    local first, second = new_view("same"), new_view("same")
    h:AddChild(first)
    h:AddChild(second)
    h:AddChild(new_view("other"))
    check_equal(h:GetChild("same"), first)
    check_equal(h:RemoveChild(second, false), true, "the second, by identity")
    check_equal(h:HasChild(first), true)
    check_equal(h:HasChild(second), false)
    h:AddChild(second)
    check_equal(h:RemoveChild("same", false), true, "the first entered")
    check_equal(h:HasChild(first), false)
    check_equal(h:HasChild(second), true)
    check_equal(h:RemoveChild("missing", true), false)
    check_equal(h:RemoveChild(first, true), false, "not a child any more")

    local numbered = new_handler()
    numbered:AddChild(new_view("12"))
    check_equal(numbered:RemoveChild(12, 1), true, "a number is a title, any truth value")
end)

test("refusals", function()
    local h = new_handler()
    local v = new_view("v")
    check_refused("Invalid call to AddChild(view): no valid View. (number)", h.AddChild, h, 3)
    check_refused("Invalid call to AddChild(view): no valid View. (userdata)", h.AddChild, h, new_handler())
    check_refused("Invalid call to RemoveChild(view,delete): no valid boolean. (userdata,no value)", h.RemoveChild, h, v)
    check_refused("Invalid call to RemoveChild(view,delete): no valid boolean. (userdata,nil)", h.RemoveChild, h, v, nil)
    check_refused("Invalid call to RemoveChild(view,delete): no valid boolean. (userdata,number)", h.RemoveChild, h, v, 1)
    check_refused("Invalid call to RemoveChild(parameters): either RemoveChildren(view,delete) or RemoveChildren(title,delete). no valid parameters. (table,boolean)",
        h.RemoveChild, h, {}, true)
    check_refused("Invalid call to RemoveChild(parameters): either RemoveChildren(view,delete) or RemoveChildren(title,delete). no valid parameters. (no value,no value)",
        h.RemoveChild, h)
    check_refused("Invalid call to HasChild(view): no valid view. (string)", h.HasChild, h, "v")
    check_refused("Invalid call to GetChild(title): no valid title. (nil)", h.GetChild, h, nil)

    check_equal(h:AddChild(new_view("shy", { initialize = false })), false, "OnInitialize refuses")
    check_equal(h:GetChildQuantity(), 0)
end)

test("RemoveAllChildren asks every child to terminate unless told not to", function()
    local h = new_handler()
    add_view(h, "a")
    add_view(h, "b")
    clear_journal()
    check_equal(h:RemoveAllChildren(), true)
    check_equal(joined(journal()), "a:OnTerminate,a:DetachFromParent,a:~,b:OnTerminate,b:DetachFromParent,b:~",
        "children nobody else holds are deleted")

    add_view(h, "a")
    add_view(h, "b", { terminate = false })
    add_view(h, "c")
    check_equal(h:RemoveAllChildren(true), false)
    check_equal(titles(h), "b,c", "stops at the first refusal")

    clear_journal()
    check_equal(h:RemoveAllChildren(false), true)
    check_equal(joined(journal()), "b:DetachFromParent,b:~,c:DetachFromParent,c:~", "without asking")
    check_equal(h:GetChildQuantity(), 0)
end)

test("GetNextChild walks every entry once", function()
    local h = new_handler()
    check_equal(h:GetNextChild(), nil, "empty")
    local a, b1, b2 = add_view(h, "a"), add_view(h, "b"), add_view(h, "b")
    local seen = {}
    local child = h:GetNextChild()
    while child do
        seen[#seen + 1] = child
        child = h:GetNextChild(child)
    end
    check_equal(#seen, 3)
    check_equal(seen[1], a)
    check_equal(seen[2], b1)
    check_equal(seen[3], b2)
    check_equal(h:GetNextChild(b2), nil, "after the last")
    check_equal(h:GetNextChild(new_view("a")), nil, "not a child")
end)

test("GetChild searches the subtree", function()
    local h = new_handler()
    local early = add_view(h, "a")
    local grandchild = add_view(early, "target")
    local late = add_view(h, "z")
    check_equal(h:GetChild("target"), grandchild)
    check_equal(h:HasChild(grandchild), false, "not a direct child")
    local direct = add_view(h, "target")
    check_equal(h:GetChild("target"), direct, "a direct child first")
    check_equal(h:GetChild("nothing"), nil)
    check_equal(late:GetChildQuantity(), 0, "views are containers too")
end)
