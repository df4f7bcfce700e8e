-- QOR.BSplineVolumef and QOR.BSplineVolumed: construction, control points, evaluation,
-- messages, and the lifetime of the volume a script object owns.

local BF = QOR.BSplineVolumef
local BD = QOR.BSplineVolumed
local V = QOR.Vector3f
local VD = QOR.Vector3d
local FLT_MAX = 3.4028234663852886e38
local DBL_MAX = 1.7976931348623157e308

-- The 2 x 2 x 2 trilinear volume with point [i][j][k] = (i, j, k).
local function cube(class, vector)
    local b = class(2, 2, 2, 1, 1, 1)
    for i = 0, 1 do
        for j = 0, 1 do
            for k = 0, 1 do
                b:SetControlPoint(i, j, k, vector(i, j, k))
            end
        end
    end
    return b
end

test("construction and text", function()
    local b = BF(2, 2, 2, 1, 1, 1)
    check_equal(tostring(b), "QOR.BSplineVolumef(2,2,2,1,1,1)")
    check_equal(tostring(BD("4", 3, 2, 2.5, 1, 0)), "QOR.BSplineVolumed(4,3,2,2,1,0)", "integers round half to even")
    check_equal("v=" .. b, "v=QOR.BSplineVolumef(2,2,2,1,1,1)")
    check_equal(b .. 7, "QOR.BSplineVolumef(2,2,2,1,1,1)7")
    check_refused("Invalid call to BSplineVolume concatenation: neighbour is not a string (table)",
        function() return b .. {} end)
    local usage = "Invalid call to BSplineVolume(%d params): only one constructor is available with "
        .. "(dimU,dimV,dimW,degU,degV,degW) parameters"
    for_cases({ { 2, 2, 2, 1, 1 }, {}, { 2, 2, 2, 1, 1, "x" }, { 2, 2, 2, 1, 1, 1, 1 } }, function(args)
        check_refused(string.format(usage, #args), BD, unpack(args))
    end)
    check_raises("attempt to index", function() b.x = 1 end)
end)

test("counts and degrees", function()
    local b = BD(4, 3, 2, 3, 2, 1)
    for_cases({ { 1, 4, 3 }, { 2, 3, 2 }, { 3, 2, 1 }, { "3", 2, 1 }, { 2.5, 3, 2 } }, function(row)
        check_equal(b:GetNumCtrlPoints(row[1]), row[2])
        check_equal(b:GetDegree(row[1]), row[3])
    end)
    for_cases({
        { b.GetDegree, pack(b, 0), "Invalid call to BSplineVolume.GetDegree(0): dimension is out of range 1-3 or not an integer" },
        { b.GetDegree, pack(b, 4), "Invalid call to BSplineVolume.GetDegree(4): dimension is out of range 1-3 or not an integer" },
        { b.GetDegree, pack(b, "u"), "Invalid call to BSplineVolume.GetDegree(dim): dimension is not a number (string)" },
        { b.GetNumCtrlPoints, pack(b), "Invalid call to BSplineVolume.GetNumCtrlPoints(dim): dimension is not a number (no value)" },
        { b.GetNumCtrlPoints, pack(b, -1e300), "Invalid call to BSplineVolume.GetNumCtrlPoints(-2147483648): dimension is out of range 1-3 or not an integer" },
    }, function(row)
        check_refused(row[3], row[1], unpack(row[2], 1, row[2].n))
    end)
end)

test("a new volume is zero everywhere", function()
    local b = BF(3, 3, 3, 2, 2, 2)
    check(same_vector(b:GetControlPoint(2, 1, 0), 0, 0, 0))
    check(same_vector(b:GetPosition(0.3, 0.6, 0.9), 0, 0, 0))
    check(same_vector(b:GetDerivativeW(0.3, 0.6, 0.9), 0, 0, 0))
end)

test("control points", function()
    local b = BF(2, 3, 4, 1, 1, 1)
    check_equal(b:SetControlPoint(1, 2, 3, V(1, 2, 3)), nil)
    check(same_vector(b:GetControlPoint(1, 2, 3), 1, 2, 3))
    check(same_vector(b:GetControlPoint("1", 1.5, 2.5), 0, 0, 0), "indices round half to even")
    local copy = b:GetControlPoint(1, 2, 3)
    copy[1] = 9
    check(same_vector(b:GetControlPoint(1, 2, 3), 1, 2, 3), "a point read is a copy")
    check(same_vector(b:GetControlPoint(2, 0, 0), FLT_MAX, FLT_MAX, FLT_MAX), "i = nU is out of range")
    check(same_vector(BD(1, 1, 1, 0, 0, 0):GetControlPoint(0, 0, -1), DBL_MAX, DBL_MAX, DBL_MAX))
    b:SetControlPoint(-1, 0, 0, V(5, 5, 5))
    b:SetControlPoint(0, 0, 1e300, V(5, 5, 5))
    check(same_vector(b:GetControlPoint(0, 0, 0), 0, 0, 0), "out-of-range writes change nothing")
    for_cases({
        { b.SetControlPoint, pack(b, 0, 0, 0), "Invalid call to BSplineVolume.SetControlPoint(3 params): three integer indices and one Vector3 are required" },
        { b.SetControlPoint, pack(b, 0, 0, 0, VD(1, 1, 1)), "Invalid call to BSplineVolume.SetControlPoint(4 params): three integer indices and one Vector3 are required" },
        { b.SetControlPoint, pack(b, 0, "j", 0, V(1, 1, 1)), "Invalid call to BSplineVolume.SetControlPoint(4 params): three integer indices and one Vector3 are required" },
        { b.GetControlPoint, pack(b, 0, 0), "Invalid call to BSplineVolume.GetControlPoint(2 params): three integer indices are required" },
        { b.GetControlPoint, pack(b, 0, 0, {}), "Invalid call to BSplineVolume.GetControlPoint(3 params): three integer indices are required" },
    }, function(row)
        check_refused(row[3], row[1], unpack(row[2], 1, row[2].n))
    end)
end)

test("evaluation", function()
    for _, c in ipairs({ { BF, V }, { BD, VD } }) do
        local b = cube(c[1], c[2])
        check(same_vector(b:GetPosition(0.5, 0.5, 0.5), 0.5, 0.5, 0.5), "the mean of the eight points")
        check(same_vector(b:GetDerivativeU(0.5, 0.5, 0.5), 1, 0, 0))
        check(same_vector(b:GetDerivativeV(0.5, 0.5, 0.5), 0, 1, 0))
        check(same_vector(b:GetDerivativeW(0.25, 0.5, 0.75), 0, 0, 1))
        check(same_vector(b:GetPosition(0, 0, 0), 0, 0, 0), "the first control point")
        check(same_vector(b:GetPosition(1, 1, 1), 1, 1, 1), "the last control point")
        check(same_vector(b:GetPosition(-2, 0.5, 7), 0, 0.5, 1), "parameters are clamped")
        check_equal(getmetatable(b:GetPosition(0, 0, 0)), getmetatable(c[2]()))
    end
    -- Parameters are rounded to float in the double class too.
    local d = cube(BD, VD)
    check_equal(d:GetPosition(0.1, 0, 0)[1], 0.10000000149011612)
    local b = cube(BF, V)
    for_cases({
        { b.GetPosition, pack(b, 0, 0), "Invalid call to BSplineVolume.GetPosition(2 params): three numbers are required" },
        { b.GetDerivativeU, pack(b, 0, 0, "w"), "Invalid call to BSplineVolume.GetDerivativeU(3 params): three numbers are required" },
        { b.GetDerivativeV, pack(b, 0, 0, 0, 0), "Invalid call to BSplineVolume.GetDerivativeV(4 params): three numbers are required" },
        { b.GetDerivativeW, pack(b), "Invalid call to BSplineVolume.GetDerivativeW(0 params): three numbers are required" },
    }, function(row)
        check_refused(row[3], row[1], unpack(row[2], 1, row[2].n))
    end)
end)

test("a script volume owns its points for its whole life", function()
    local b = cube(BF, V)
    collectgarbage("collect")
    b:SetControlPoint(1, 1, 1, V(3, 3, 3))
    check(same_vector(b:GetControlPoint(1, 1, 1), 3, 3, 3))
    check(same_vector(b:GetPosition(1, 1, 1), 3, 3, 3), "positions follow the points")
    -- Many short-lived volumes: each is freed by the collector with its arrays.
    for i = 1, 200 do
        local t = BD(4, 4, 4, 3, 3, 3)
        t:GetDerivativeU(0.5, 0.5, 0.5)
    end
    collectgarbage("collect")
end)

test("counts and degrees out of the model's range are brought into it", function()
    check_equal(tostring(BF(0, -3, 2, 5, -1, 1)), "QOR.BSplineVolumef(1,1,2,0,0,1)")
    -- A grid beyond the volume's limit is refused instead of allocated.
    for_cases({ { 1e9, 1e9, 1e9 }, { 2048, 2048, 2 }, { 2147483647, 2147483647, 2147483647 } }, function(n)
        check_refused(string.format("Invalid call to BSplineVolume(%d,%d,%d,1,1,1): more than 4194304 control points",
            n[1], n[2], n[3]), BD, n[1], n[2], n[3], 1, 1, 1)
    end)
    check_equal(tostring(BF(2048, 2048, 1, 1, 1, 1)), "QOR.BSplineVolumef(2048,2048,1,1,1,0)", "the limit itself is allowed")
end)
