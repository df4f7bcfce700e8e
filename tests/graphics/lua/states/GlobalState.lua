-- What every global-state class shares in scripts: the type numbers, the class tables and
-- their inheritance, construction, equality, and fields that are no property.

local KINDS = {
    { QOR.AlphaState, "AlphaState", 0, true },
    { QOR.CullState, "CullState", 1, true },
    { QOR.MaterialState, "MaterialState", 2, true },
    { QOR.PolygonOffsetState, "PolygonOffsetState", 3, false },
    { QOR.StencilState, "StencilState", 4, false },
    { QOR.WireframeState, "WireframeState", 5, true },
    { QOR.ZBufferState, "ZBufferState", 6, false },
}

test("type numbers", function()
    local G = QOR.GlobalState
    for_cases({ { "ALPHA", 0 }, { "CULL", 1 }, { "MATERIAL", 2 }, { "POLYGONOFFSET", 3 },
        { "STENCIL", 4 }, { "WIREFRAME", 5 }, { "ZBUFFER", 6 } }, function(row)
        check_equal(G[row[1]], row[2])
    end)
    check_equal(tostring(G), "class QOR.GlobalState")
    check_raises("attempt to call", function() return G() end)
    for_cases(KINDS, function(row)
        local class, name, number = row[1], row[2], row[3]
        local s = class()
        check_equal(s:GetStateType(), number)
        check_equal(class.ALPHA, 0, "constants reach the kinds through the inheritance link")
        check_equal(s.ZBUFFER, 6, "and their instances")
        check_equal(tostring(class), "class QOR." .. name)
        check(s:IsDerived(QOR.GlobalState) and s:IsExactly(class), "run-time type")
        s:SetName("named")
        check_equal(s:GetName(), "named", "Object's methods")
        check_equal(tostring(s), string.format('%s "named" (%d)', name, s:GetID()), "qualified name")
    end)
end)

test("constructors take no parameters", function()
    for_cases(KINDS, function(row)
        local class, name = row[1], row[2]
        if name == "MaterialState" then
            return
        end
        for _, args in ipairs({ { 1 }, { class(), "x" } }) do
            check_refused(string.format("Invalid call to %s(%d parameters): no parameters are required nor accepted",
                name, #args), class, unpack(args))
        end
    end)
end)

test("equality", function()
    for_cases(KINDS, function(row)
        local class, byValue = row[1], row[4]
        local a, b = class(), class()
        a:SetName("first")
        b:SetName("second")
        check_equal(a == b, byValue, "script == of equal fields with different names")
        check_equal(native_equal(a, b), false, "native IsEqual compares names")
        check(compare_names(a) and compare_names(b), "CompareNames is set again after ==")
        b:SetName("first")
        check(native_equal(a, b), "equal fields and names")
        check(a == a, "identity")
    end)
    check(QOR.AlphaState() ~= QOR.CullState(), "different kinds")
    local blend, plain = QOR.AlphaState(), QOR.AlphaState()
    blend.BlendEnabled = false
    check(blend ~= plain, "a different field")
end)

test("fields that are no property", function()
    local s = QOR.StencilState()
    s.Custom = "kept"
    check_equal(s.Custom, "kept")
    check_equal(rawget(QOR.StencilState, "Custom"), nil, "stored in the object, not the class")
    check_refused("StencilState indexing receives invalid string", function() return s[""] end)
    check_refused("StencilState new indexing receives invalid string", function() s[""] = 1 end)
    local a = QOR.AlphaState()
    check_refused("AlphaState indexing receives invalid string", function() return a[""] end)
end)
