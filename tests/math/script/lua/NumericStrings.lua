-- A numeric string is a number wherever a number is taken, as in Lua's own library: each
-- call below, made once with numbers and once with the same numbers as strings, gives the
-- same result.

local V = QOR.Vector3f
local VD = QOR.Vector3d

local function text(...)
    local parts = {}
    for i = 1, select("#", ...) do
        parts[#parts + 1] = tostring((select(i, ...)))
    end
    return table.concat(parts, " ")
end

-- Each row: a name and a function of a number-maker n (tonumber or tostring).
local calls = {
    { "Vector2f", function(n) return QOR.Vector2f(n(1), n(2)) end },
    { "Vector3d", function(n) return VD(n(1), n(2), n(3)) end },
    { "Vector4f", function(n) return QOR.Vector4f(n(1), n(2), n(3), n(4)) end },
    { "vector times", function(n) return V(1, 2, 3) * n(2) end },
    { "times vector", function(n) return n(2) * V(1, 2, 3) end },
    { "vector over", function(n) return V(1, 2, 3) / n(2) end },
    { "vector index", function(n) return V(4, 5, 6)[n(2)] end },
    { "vector new index", function(n) local v = V(); v[n(2)] = n(7); return v end },
    { "Matrix3f", function(n) return QOR.Matrix3f(n(1), n(2), n(3), n(4), n(5), n(6), n(7), n(8), n(9)) end },
    { "Matrix3 row", function(n) return QOR.Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9)[n(2)][n(3)] end },
    { "Matrix3 FromAxisAngle", function(n) return QOR.Matrix3f():FromAxisAngle(V(0, 0, 1), n(0.5)) end },
    { "Matrix3 MakeDiagonal", function(n) return QOR.Matrix3f():MakeDiagonal(n(1), n(2), n(3)) end },
    { "Matrix3 times", function(n) return QOR.Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9) * n(2) end },
    { "Matrix2f", function(n) return QOR.Matrix2f(n(1), n(2), n(3), n(4)) end },
    { "Matrix4f", function(n) return QOR.Matrix4f(n(1), n(2), n(3), n(4), n(5), n(6), n(7), n(8),
        n(9), n(10), n(11), n(12), n(13), n(14), n(15), n(16)) end },
    { "Quaternionf", function(n) return QOR.Quaternionf(n(1), n(0), n(0), n(0)) end },
    { "Quaternion FromAxisAngle", function(n) return QOR.Quaternionf():FromAxisAngle(V(0, 1, 0), n(0.5)) end },
    { "Quaternion Slerp", function(n)
        return QOR.Quaternionf():Slerp(n(0.5), QOR.Quaternionf(1, 0, 0, 0), QOR.Quaternionf(0, 1, 0, 0))
    end },
    { "ColorRGB", function(n) return QOR.ColorRGB(n(0.25), n(0.5), n(1)) end },
    { "ColorRGBA", function(n) return QOR.ColorRGBA(n(0.25), n(0.5), n(1), n(0.75)) end },
    { "Rectangle", function(n) return QOR.Rectangle(n(1), n(2), n(3), n(4)) end },
    { "Rectangle Offset", function(n) return QOR.Rectangle(1, 2, 3, 4):Offset(n(1), n(2)) end },
    { "Sphere3f", function(n) return QOR.Sphere3f(V(1, 2, 3), n(4)) end },
    { "Sphere3 radius", function(n) local s = QOR.Sphere3f(); s.Radius = n(3); return s end },
    { "Segment3f", function(n) return QOR.Segment3f(V(1, 2, 3), V(0, 0, 1), n(2)) end },
    { "Plane3f", function(n) return QOR.Plane3f(V(0, 0, 1), n(2)) end },
    { "Box3f", function(n) return QOR.Box3f(V(), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), n(1), n(2), n(3)) end },
}

for_cases(calls, function(row)
    local expected = text(row[2](tonumber))
    clear_log()
    local actual = text(row[2](tostring))
    check_equal(actual, expected, row[1])
    check_equal(last_log(), "", row[1] .. " logs nothing")
end)
