-- QOR.Spatial: properties, culling and visibility, script events and their handlers, and
-- the refusals with their exact messages.

local V = QOR.Vector3f

test("constants and modes", function()
    check_equal(QOR.Spatial.CULL_DYNAMIC, 0)
    check_equal(QOR.Spatial.CULL_ALWAYS, 1)
    check_equal(QOR.Spatial.CULL_NEVER, 2)
    check_equal(QOR.Spatial.VM_HIDDEN, 1)
    local n = QOR.Node()
    n:SetVisibility(1)
    check_equal(n:GetCulling(), 0, "visibility alone leaves culling")
    n:SetVisibility(1, true)
    check_equal(n:GetCulling(), 1)
    n:SetCulling(2)
    check_equal(n:GetVisibility(), 0)
    n:SetCulling(1, false)
    check_equal(n:GetVisibility(), 0)
    n:SetVisibilityFromCulling()
    check_equal(n:GetVisibility(), 1)
end)

test("properties", function()
    local n = QOR.Node()
    local t = QOR.Transformation()
    t:SetTranslate(V(1, 2, 3))
    n.Local = t
    t:SetTranslate(V(9, 9, 9))
    check_equal(n.Local:GetTranslate()[1], 1, "a copy")
    n.Local:SetTranslate(V(4, 5, 6))
    check_equal(n.Local:GetTranslate()[1], 4, "by reference")
    local bound = n.WorldBound
    n.WorldBound = QOR.BoxBV(QOR.Box3f(V(1, 1, 1), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), 2, 2, 2))
    check_equal(n.WorldBound, bound, "the same bound object, with new data")
    check_equal(n.WorldBound:GetRadius(), 2)
    n.WorldIsCurrent = true
    check_equal(n.WorldIsCurrent, true)
end)

test("refusals", function()
    local n = QOR.Node()
    local who = n:GetQualifiedName()
    for_cases({
        { function() n.Local = 1 end, who .. ":Local does not receive a valid Transformation! (number)" },
        { function() n.WorldBound = {} end, who .. ":WorldBound does not receive a valid BoundingVolume! (table)" },
        { function() n.WorldIsCurrent = 0 end, who .. ":WorldIsCurrent does not receive a valid boolean! (number)" },
        { function() return n:SetCulling("x") end, who .. ":SetCulling does not receive a valid number as first parameter! (string)" },
        { function() return n:UpdateGS("x") end, who .. ":UpdateGS does not receive a valid number! (string)" },
        { function() return n:AttachLight(n) end, who .. ":AttachLight does not receive a valid Light! (userdata)" },
        { function() return n:SetTarget(5) end, who .. ":SetTarget does not receive a valid Spatial! (number)" },
        { function() return n:OrientYXZ(V(0, 0, 1)) end, who .. ":OrientYXZ(where,world) does not receive a valid boolean for world! (no value)" },
        { function() return n:ChangeParent(new_mesh()) end, who .. ":ChangeParent does not receive a valid Node! (userdata)" },
        { function() return n:SetSkyBackground(nil) end, who .. ":SetSkyBackground does not receive a valid SkyBackground! (nil)" },
        { function() return n:AttachShadingAtom(1) end, who .. ":AttachShadingAtom does not receive a valid ShadingAtom! (number)" },
    }, function(row)
        check_refused(row[2], row[1])
    end)
    check_refused("Spatial new indexing receives an invalid value (number) for scripting event 'Update'\n",
        function() new_mesh().Update = 5 end)
end)

test("event handlers", function()
    local root, child = QOR.Node(), QOR.Node()
    root:AttachChild(child)
    check_equal(child.MouseClick, nil, "no handler reads as nil")
    local times = {}
    child.Update = function(self, t)
        times[#times + 1] = t
    end
    root:UpdateGS(1.5)
    check_equal(times[1], 1.5)
    root:UpdateGS()
    check_equal(#times, 1, "no time, no Update")
    child:UpdateGS(2)
    check_equal(#times, 1, "the object's own pass skips its own handler")
    child.Update = 5
    check_equal(child.Update, nil, "a refused value registers nothing")
    child.Update = function(self, t) error("boom") end
    root:UpdateGS(3)
    check(string.find(last_log(), ":Update(3.000): ", 1, true) ~= nil, last_log())
    child.Update = nil
    root:UpdateGS(4)
    root.MouseClick = function() end
    check_equal(type(root.MouseClick), "function")
end)

test("names that share an event's or a property's hash are plain fields", function()
    -- HashName("Smit") equals HashName("Init"); "_Bpcal" hashes like "_Local".
    local n = QOR.Node()
    n.Smit = 5
    check_equal(n.Smit, 5)
    n.Smit = function() end
    check_equal(type(n.Smit), "function")
    n.Bpcal = 7
    check_equal(n.Bpcal, 7)
    check(n.Local ~= nil and n.Local ~= 7)
end)
