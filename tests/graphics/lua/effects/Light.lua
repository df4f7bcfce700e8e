-- QOR.Light: construction, constants, properties with their refusals, the angle limits and
-- the direction setter.

local V = QOR.Vector3f
local HALF_PI = math.pi / 2

test("construction and constants", function()
    check_equal(QOR.Light.LT_AMBIENT, 0)
    check_equal(QOR.Light.LT_DIRECTIONAL, 1)
    check_equal(QOR.Light.LT_POINT, 2)
    check_equal(QOR.Light.LT_SPOT, 3)
    check_equal(QOR.Light().Type, QOR.Light.LT_AMBIENT)
    check_equal(QOR.Light(QOR.Light.LT_SPOT).Type, QOR.Light.LT_SPOT)
    check_refused("Invalid call to Light(type): type is not a number (string)", QOR.Light, "spot")
    check_refused("Invalid call to Light(2 parameters): wrong number or type of parameters", QOR.Light, 1, 2)
    check_refused("Invalid call to Light(type): type is not a light type (9)", QOR.Light, 9)
end)

test("properties read and write", function()
    local l = QOR.Light(QOR.Light.LT_POINT)
    l.Intensity = 0.5
    l.Constant = 2
    l.On = false
    l.Diffuse = QOR.ColorRGB(1, 0.5, 0)
    check_equal(l.Intensity, 0.5)
    check_equal(l.Constant, 2)
    check_equal(l.On, false)
    check_equal(l.Diffuse[2], 0.5)
    l.UVector = V(0, 0, 1)
    l.DVector = V(0, 2, 0)
    check_equal(l.DVector[2], 2, "stored unnormalised")
    check_equal(l.UVector[3], 1, "the other axes are untouched")
    check_equal(l.RVector[1], 1)
end)

test("property refusals leave the field", function()
    local l = QOR.Light(QOR.Light.LT_SPOT)
    local who = l:GetQualifiedName()
    for_cases({
        { "Intensity", "x", who .. ".Intensity does not receive a valid number (string)" },
        { "Type", {}, who .. ".Type does not receive a valid number (table)" },
        { "Type", 7, who .. ".Type: value has to be between LT_AMBIENT and LT_SPOT (7)" },
        { "On", 1, who .. ".On does not receive a valid boolean (number)" },
        { "Ambient", 1, who .. ".Ambient does not receive a valid ColorRGB (number)" },
        { "Position", QOR.ColorRGB(), who .. ".Position does not receive a valid Vector3f (userdata)" },
        { "Angle", 0, who .. ".Angle: value has to be between 0 and Math.HALF_PI (0.000000)" },
        { "AngleDegrees", 0, who .. ".AngleDegrees: value has to be between 0 and less than 90 degrees (0.000000)" },
        { "AngleDegrees", 90.5, who .. ".AngleDegrees: value has to be between 0 and less than 90 degrees (90.500000)" },
    }, function(row)
        local before = l[row[1]]
        check_refused(row[3], function() l[row[1]] = row[2] end)
        check_equal(tostring(l[row[1]]), tostring(before))
    end)
end)

test("angles", function()
    local l = QOR.Light(QOR.Light.LT_SPOT)
    check(math.abs(l.AngleDegrees - 30) < 1e-4, "30 degrees by default")
    l.AngleDegrees = 90
    check(math.abs(l.Angle - HALF_PI) < 1e-6)
    l.Angle = HALF_PI
    check(math.abs(l.AngleDegrees - 90) < 1e-4)
    l.SoftRange = 0.1
    l:SetAngle(0.5)
    check(math.abs(l.Angle - 0.5) < 1e-6)
    local who = l:GetQualifiedName()
    check_refused(who .. ":SetAngle(angle): angle value has to be between 0 and Math.HALF_PI (2.000000)", l.SetAngle, l, 2)
    check_refused(who .. ":SetAngle does not receive a valid number (no value)", l.SetAngle, l)
    check_refused(who .. ":SetSoftRange does not receive a valid number (boolean)", l.SetSoftRange, l, true)
end)

test("direction", function()
    local l = QOR.Light(QOR.Light.LT_DIRECTIONAL)
    l:SetDirection(V(0, 0, -2))
    check_equal(l.DVector[3], -1)
    check_refused(l:GetQualifiedName() .. ".SetDirection does not receive a valid Vector3f (number)", l.SetDirection, l, 3)
end)
