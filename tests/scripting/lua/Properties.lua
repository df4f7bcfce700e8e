-- Properties ("_Name" entries), script fields kept on the box, class constants and class
-- functions, and inheritance between class tables.

test("a property reads, writes and is callable as its method", function()
    local p = new_probe()
    check_equal(p.Flag, false)
    p.Flag = true
    check_equal(p.Flag, true)
    check_equal(p:_Flag(), true, "the entry is also the method _Flag")
    p:_Flag(false)
    check_equal(p.Flag, false)
end)

test("each property kind refuses a wrong value and keeps the field", function()
    local p = new_probe()
    p.Flag, p.Count, p.Weight, p.Label = true, 3, 0.5, "lamp"
    local tint = QOR.ColorRGB(0.25, 0.5, 1)
    p.Tint = tint
    local who = p:GetQualifiedName()
    for_cases({
        { "Flag", 1, "boolean", "number", true },
        { "Count", "many", "number", "string", 3 },
        { "Weight", false, "number", "boolean", 0.5 },
        { "Label", {}, "string", "table", "lamp" },
    }, function(row)
        local name, value, kind, given, kept = row[1], row[2], row[3], row[4], row[5]
        check_refused(string.format("%s:%s does not receive a valid %s (%s)", who, name, kind, given),
            function() p[name] = value end)
        check_equal(p[name], kept)
    end)
    check_refused(who .. ":Tint does not receive a valid ColorRGB (userdata)", function() p.Tint = QOR.Vector3f(1, 2, 3) end)
    check_equal(p.Tint, tint, "the colour was kept")
end)

test("numbers become integers by rounding half to even; texts take numbers", function()
    local p = new_probe()
    for_cases({ { 2.5, 2 }, { 3.5, 4 }, { -2.5, -2 }, { "7", 7 } }, function(row)
        p.Count = row[1]
        check_equal(p.Count, row[2])
    end)
    p.Label = 12
    check_equal(p.Label, "12")
end)

test("names with one hash stay different properties", function()
    local p = new_probe()
    p.AB = 5
    check_equal(p.AB, 5)
    check_equal(p.KA, nil, "KA hashes as AB but is no property")
    p.KA = "field"
    check_equal(p.KA, "field")
    check_equal(p.AB, 5, "writing KA left AB alone")
end)

test("fields set by scripts live on the box", function()
    local p = new_probe()
    p.health = 10
    p[1] = "first"
    p[true] = "yes"
    check_equal(p.health, 10)
    check_equal(p[1], "first")
    check_equal(p[true], "yes")
    check_equal(p.missing, nil)
    check_equal(p.GetName, QOR.Object.GetName, "methods come from the class tables")
    check_equal(p:CountArguments(1, nil, 3), 3, "the receiver is removed")
end)

test("indexing with an empty string is refused", function()
    local p = new_probe()
    check_refused("ScriptProbe indexing receives invalid string", function() return p[""] end)
    check_refused("ScriptProbe new indexing receives invalid string", function() p[""] = 1 end)
end)

test("a subclass sees its own and inherited properties, constants and functions", function()
    local c = new_child("kid")
    c.Level = 4
    c.Flag = true
    check_equal(c.Level, 4)
    check_equal(c.Flag, true)
    check_equal(QOR.ScriptProbeChild.MODE_A, 0)
    check_equal(QOR.ScriptProbeChild.MODE_B, 7)
    check_equal(QOR.ScriptProbeChild.GetName, QOR.Object.GetName, "inherited through the class tables")
    check_equal(QOR.ScriptProbeChild.__class, "ScriptProbeChild")
    local made = QOR.ScriptProbeChild.Make("made")
    check_equal(made:GetName(), "made")
    check_equal(made:GetReferences(), 1)
    local called = QOR.ScriptProbeChild("called")
    check_equal(called:GetType(), QOR.ScriptProbeChild)
    check_equal(tostring(QOR.ScriptProbeChild), "class QOR.ScriptProbeChild", "class metamethods keep the class text")
end)

test("a base-class method accepts a subclass box, not the reverse", function()
    local c = new_child()
    local p = new_probe()
    check_equal(QOR.ScriptProbe.CountArguments(c, 1), 1)
    check_raises("(ScriptProbeChild expected, got userdata)", function() return QOR.ScriptProbeChild._Level(p) end)
end)

test("boxes work inside coroutines", function()
    local c = new_child("co")
    local name, level = coroutine.wrap(function()
        c.Level = 9
        return c:GetName(), c.Level
    end)()
    check_equal(name, "co")
    check_equal(level, 9)
end)
