-- The script classes of the environment atoms: the cube and planar constructors with their
-- refusals, the face constants, the conditional setters (an image-based cube keeps no scene,
-- near and far taken only when 0 < near < far) and the messages.

test("cube atoms", function()
    for _, class in ipairs({ "CubicReflectionAtom", "CubicRefractionAtom" }) do
        local C = QOR[class]
        for_cases({
            { "NO_FACES", 0 }, { "POSITIVE_X", 1 }, { "NEGATIVE_X", 2 }, { "POSITIVE_Y", 4 },
            { "NEGATIVE_Y", 8 }, { "POSITIVE_Z", 16 }, { "NEGATIVE_Z", 32 }, { "ALL_FACES", 63 },
        }, function(row) check_equal(C[row[1]], row[2], class .. "." .. row[1]) end)

        local rendered = C("env")
        check_equal(rendered:IsDynamic(), true, class .. " (name)")
        check_equal(C("env", "128"):IsDynamic(), true, class .. " (name, numeric string)")
        local fixed = C("sky", "sky.png")
        check_equal(fixed:IsDynamic(), false, class .. " (name, imagename)")
        check_equal(fixed:GetImageName(), "sky.png")

        local scene = QOR.Node()
        fixed:SetScene(scene)
        fixed:SetOrigin(scene)
        check_equal(fixed:GetScene(), nil, "an image-based cube keeps no scene")
        check_equal(fixed:GetOrigin(), nil)
        rendered:SetScene(scene)
        rendered:SetOrigin(scene)
        check_equal(rendered:GetScene(), scene)
        check_equal(rendered:GetOrigin(), scene)

        rendered.UpdateMask = C.POSITIVE_X + C.NEGATIVE_Z
        check_equal(rendered.UpdateMask, 33)
        rendered.UpToDate = false
        check_equal(rendered.UpToDate, false)
        rendered:SetDynamicNearFar(5, 1)  -- kept: far below near
        rendered:SetDynamicNearFar(1, 50)

        local who = rendered:GetQualifiedName()
        check_refused(who .. ":SetScene does not receive a valid Spatial (number)",
            rendered.SetScene, rendered, 1)
        check_refused(who .. ":SetOrigin does not receive a valid Geometry (string)",
            rendered.SetOrigin, rendered, "x")
        check_refused(who .. ":SetDynamicNearFar(n,f): either n or f is not a valid number (number,boolean)",
            rendered.SetDynamicNearFar, rendered, 1, true)
        refused_assignment(who .. ":UpdateMask does not receive a valid number (boolean)",
            function() rendered.UpdateMask = true end)
        refused_assignment(who .. ":DrawSorted does not receive a valid boolean (number)",
            function() rendered.DrawSorted = 1 end)
        check_refused("Invalid call to " .. class .. "(0 parameters): either " .. class ..
            "(name) or " .. class .. "(name,imagename) or " .. class .. "(name,side)", C)
        check_refused("Invalid call to " .. class .. "(2 parameters): either " .. class ..
            "(name) or " .. class .. "(name,imagename) or " .. class .. "(name,side)", C, "a", true)
    end
end)

test("planar atoms", function()
    for _, class in ipairs({ "PlanarReflectionAtom", "PlanarRefractionAtom" }) do
        local P = QOR[class]
        local a = P("mirror", 256)
        check_equal(a.PlaneSideCheck, true)
        a.PlaneSideCheck = false
        check_equal(a.PlaneSideCheck, false)
        a.Carve = true
        check_equal(a.Carve, true)
        check_equal(a.FalloffPerPixel, true)
        check_equal(a.FalloffIntersection, true)

        local scene = QOR.Node()
        a:SetScene(scene)
        check_equal(a:GetScene(), scene)
        check_equal(a:GetPlane(), nil)

        local who = a:GetQualifiedName()
        check_refused(who .. ":SetPlane does not receive a valid Triangles (table)", a.SetPlane, a, {})
        refused_assignment(who .. ":Carve does not receive a valid boolean (string)",
            function() a.Carve = "yes" end)
        local message = "Invalid call to " .. class .. "(%d parameters): either " .. class ..
            "(name) or " .. class .. "(name,width) or " .. class .. "(name,width,height)"
        check_refused(string.format(message, 0), P)
        check_refused(string.format(message, 4), P, "m", 1, 2, 3)
        check_refused(string.format(message, 2), P, "m", "wide")
    end
    check_raises("", function() return QOR.ReflectionAtom("r") end)
    check_equal(tostring(QOR.RefractionAtom), "class QOR.RefractionAtom")
end)
