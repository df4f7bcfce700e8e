-- QOR.Controller through a keyframe controller: constants, properties with their refusals,
-- Update and GetObject.

test("constants and indexing", function()
    check_equal(QOR.Controller.RT_CLAMP, 0)
    check_equal(QOR.Controller.RT_WRAP, 1)
    check_equal(QOR.Controller.RT_CYCLE, 2)
    local c = new_keyframe()
    check_refused("KeyframeController indexing receives invalid string", function() return c[""] end)
    check_refused("KeyframeController new indexing receives invalid string", function() c[""] = 1 end)
end)

test("time properties are stored at single precision", function()
    local c = new_keyframe()
    for _, name in ipairs({ "MinTime", "MaxTime", "Phase", "Frequency", "Offset" }) do
        c[name] = 0.1
        check_equal(c[name], 0.10000000149011612, name)
        c["_" .. name](c, "2.5")
        check_equal(c["_" .. name](c), 2.5, name)
    end
    local who = c:GetQualifiedName()
    check_refused(who .. ":MinTime does not receive a valid time! (boolean)", function() c.MinTime = true end)
    check_refused(who .. ":MaxTime does not receive a valid time! (string)", function() c.MaxTime = "x" end)
    check_refused(who .. ":Phase does not receive a valid phase! (nil)", c._Phase, c, nil)
    check_refused(who .. ":Frequency does not receive a valid frequency! (table)", function() c.Frequency = {} end)
    check_refused(who .. ":Offset does not receive a valid offset! (boolean)", function() c.Offset = false end)
    check_equal(c.MinTime, 2.5)
end)

test("repeat and active", function()
    local c = new_keyframe()
    local who = c:GetQualifiedName()
    check_equal(c.Repeat, QOR.Controller.RT_CLAMP)
    c.Repeat = QOR.Controller.RT_CYCLE
    check_equal(c.Repeat, 2)
    check_refused(who .. ":Repeat(3) does not recognize the specified type!", function() c.Repeat = 3 end)
    check_refused(who .. ":Repeat does not receive a valid type! (string)", function() c.Repeat = "wrap" end)
    check_equal(c.Repeat, 2)
    check_equal(c.Active, true)
    check_refused(who .. ":Active does not receive a valid boolean! (number)", function() c.Active = 1 end)
    c.Active = false
    check_equal(c:Update(1), false)
    c.Active = true
    check_equal(c:Update(1), true)
    check_equal(c:Update("1"), false)
    check_refused(who .. ":Update does not receive a valid time! (no value)", c.Update, c)
end)

test("the controlled object", function()
    local c = new_keyframe()
    check_equal(c:GetObject(), nil)
    local node = QOR.Node()
    node:AttachController(c)
    check_equal(c:GetObject(), node)
    check_equal(node:GetController(1), c)
    node:UpdateControllers(2)
    check_equal(c:Update(2), false)
    node:DetachController(c)
    check_equal(c:GetObject(), nil)
end)
