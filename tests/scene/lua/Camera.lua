-- QOR.Camera: construction, frustum forms, the pick ray and the refusals.

local V = QOR.Vector3f

test("construction", function()
    local c = QOR.Camera()
    local dmin, dmax = c:GetFrustum("extents")
    check_equal(dmin, 1)
    check_equal(dmax, 2)
    dmin, dmax = QOR.Camera(false):GetFrustum(0)
    check_equal(dmin, -1)
    check_refused("Invalid call to Camera(1 parameters): parameter (number) is not a boolean.", QOR.Camera, 1)
end)

test("frustum forms", function()
    local c = QOR.Camera()
    c:SetFrustum(90, 2, 1, 100)
    local fov, aspect, dmin, dmax = c:GetFrustum()
    check(math.abs(fov - 90) < 1e-3 and math.abs(aspect - 2) < 1e-6 and dmin == 1 and dmax == 100)
    c:SetFrustum(1, 10, -1, 1, -1, 2)
    check_equal(c:GetFrustum(), nil, "off-centre: no field of view")
    check_equal(select("#", c:GetFrustum("FOV")), 0)
    check_equal(select(6, c:GetFrustum("all")), 2)
    local who = c:GetQualifiedName()
    check_refused(who .. ":SetFrustum accepts either (dmin,dmax,umin,umax,rmin,rmax) or (yfov,aspect,dmin,dmax)",
        c.SetFrustum, c, 1, 2, 3, 4, 5)
    check_refused(who .. ":SetFrustum(6 params) does not receive a valid number for parameter 3 (string)",
        c.SetFrustum, c, 1, 2, "x", 4, 5, 6)
    check_refused(who .. ":SetFrustum(6 params) does not receive a frustum of non-zero extent",
        c.SetFrustum, c, 1, 1, -1, 1, -1, 1)
    check_refused(who .. ":SetViewport does not receive a viewport of non-zero size", c.SetViewport, c, 0.5, 0.5, 1, 0)
    check_refused(who .. ":SetViewport parameter 2 is not a number (no value)", c.SetViewport, c, 0)
end)

test("pick ray", function()
    local c = QOR.Camera()
    local hit, origin, direction = c:GetPickRay(50, 50, 101, 101, true)
    check_equal(hit, true)
    check(math.abs(direction[3] + 1) < 1e-6, "the centre looks along V")
    check(math.abs(origin[3] + 1) < 1e-6, "from the near plane")
    check_equal(c:GetPickRay(0, 0, 1, 1), false, "a window of one pixel")
    check_refused(c:GetQualifiedName() .. ":GetPickRay parameter 3 is not a number (no value)", c.GetPickRay, c, 1, 2)
    check_equal(c:IsActive(), false)
    c:SetFrame(V(0, 0, 0), V(0, 0, 2), V(0, 1, 0), V(1, 0, 0))
    check_equal(c:GetDVector()[3], 1, "repaired")
    check_refused(c:GetQualifiedName() .. ":SetLocation(loc) requires one Vector3f parameter (receives number)",
        c.SetLocation, c, 1)
end)
