-- QOR.Rectangle: construction, clipping, union, hit tests, comparisons, messages.

local R = QOR.Rectangle

local function same(r, x, y, w, h)
    return r ~= nil and r:GetX() == x and r:GetY() == y and r:GetWidth() == w and r:GetHeight() == h
end

test("construction and text", function()
    check(same(R(), 0, 0, 0, 0))
    check(same(R(1, 2, 3, 4), 1, 2, 3, 4))
    check(same(R(R(1, 2, 3, 4)), 1, 2, 3, 4), "copy")
    check(same(R(0.5, 1.5, "2.5", -0.5), 0, 2, 2, 0), "numbers round half to even")
    check(same(R(1e300, -1e300, 0, 0), 2147483647, -2147483648, 0, 0), "huge numbers saturate")
    check_equal(tostring(R(1, 2, 3, 4)), "QOR.Rectangle(1,2,3,4)")
    check_equal("r=" .. R(1, 2, 3, 4), "r=QOR.Rectangle(1,2,3,4)")
    check_equal(R(-1, 0, 0, 0) .. 5, "QOR.Rectangle(-1,0,0,0)5")
    check_refused("Invalid call to Rectangle concatenation: neighbour is not a string (table)",
        function() return R() .. {} end)
    local usage = "Invalid call to Rectangle(%d parameters): either Rectangle() or Rectangle(x,y,w,h) or Rectangle(rectangle)"
    for_cases({ { 1 }, { 1, 2, 3 }, { 1, 2, 3, "x" }, { 1, 2, 3, 4, 5 }, { QOR.ColorRGBA() } }, function(args)
        check_refused(string.format(usage, #args), R, unpack(args))
    end)
end)

test("members and area", function()
    local r = R(1, 2, 3, 4)
    check_equal(r:GetArea(), 12)
    check_equal(R(0, 0, 65536, 65536):GetArea(), 0, "the area wraps in 32 bits")
    check_equal(r.x, nil, "no indexed access")
    check_raises("attempt to index", function() r.x = 1 end)
end)

test("moving and sizing", function()
    local r = R(1, 2, 3, 4)
    check_equal(r:Offset(1.5, 2.5), nil)
    check(same(r, 3, 4, 3, 4), "Offset(1.5, 2.5) moves by 2 and 2")
    r:MoveTo(10, "20")
    check(same(r, 10, 20, 3, 4))
    r:SetSize(30, 40)
    check(same(r, 10, 20, 30, 40))
    r:Inset(5, 10)
    check(same(r, 15, 30, 20, 20))
    r:Inset(-5, -10)
    check(same(r, 10, 20, 30, 40), "negative insets grow")
    for _, m in ipairs({
        { "Offset", "Invalid call to Rectangle.Offset(hor,vert): wrong number of parameters. (%d)",
            "Invalid call to Rectangle.Offset(hor,vert): hor or vert is not a number. (%s,%s) " },
        { "MoveTo", "Invalid call to Rectangle.MoveTo(x,y): wrong number of parameters. (%d)",
            "Invalid call to Rectangle.MoveTo(x,y): x or y is not a number. (%s,%s) " },
        { "SetSize", "Invalid call to Rectangle.SetSize(width,height): wrong number of parameters. (%d)",
            "Invalid call to Rectangle.SetSize(width,height): width or height is not a number. (%s,%s) " },
        { "Inset", "Invalid call to Rectangle.Inset(hor,vert): wrong number of parameters. (%d)",
            "Invalid call to Rectangle.Inset(hor,vert): hor or vert is not a number. (%s,%s) " },
    }) do
        local f = r[m[1]]
        check_refused(string.format(m[2], 1), f, r, 1)
        check_refused(string.format(m[2], 3), f, r, 1, 2, 3)
        check_refused(string.format(m[2], 0), f, r)
        check_refused(string.format(m[3], "number", "string"), f, r, 1, "x")
        check_refused(string.format(m[3], "nil", "number"), f, r, nil, 1)
        check(same(r, 10, 20, 30, 40), m[1] .. ": a refused call changes nothing")
    end
end)

test("clipping", function()
    for_cases({
        { { 0, 0, 10, 10 }, { 5, 5, 10, 10 }, true, { 5, 5, 5, 5 } },
        { { 0, 0, 10, 10 }, { 20, 0, 5, 30 }, false, { 20, 0, -10, 10 } },
        { { 0, 0, 10, 10 }, { 10, 0, 5, 5 }, false, { 10, 0, 0, 10 } },
        { { 0, 0, 10, 10 }, { 0, 20, 5, 5 }, false, { 0, 20, 5, -10 } },
    }, function(row)
        local r = R(unpack(row[1]))
        check_equal(r:Intersection(R(unpack(row[2]))), row[3])
        check(same(r, unpack(row[4])), tostring(r))
        check_equal(R(unpack(row[1])):Intersect(R(unpack(row[2]))), row[3], "Intersect agrees")
    end)
    local r = R(0, 0, 10, 10)
    clear_log()
    check_equal(select("#", r:Intersection(5)), 0, "a non-rectangle gives no results at all")
    check_equal(select("#", r:Intersect("x")), 0)
    check_equal(select("#", r:IsSizeEqual()), 0)
    check_equal(last_log(), "", "and logs nothing")
    check(same(r, 0, 0, 10, 10))
end)

test("union", function()
    for_cases({
        { { 0, 0, 0, 5 }, { 3, 3, 2, 2 }, { 3, 3, 2, 2 } },
        { { 0, 0, 4, 4 }, { 10, 10, 0, 0 }, { 0, 0, 10, 10 } },
        { { 0, 0, 4, 4 }, { -2, 1, 2, 2 }, { -2, 0, 6, 4 } },
    }, function(row)
        local r = R(unpack(row[1]))
        check_equal(select("#", r:Union(R(unpack(row[2])))), 0)
        check(same(r, unpack(row[3])), tostring(r))
    end)
    local r = R(1, 1, 1, 1)
    r:Union({})
    check(same(r, 1, 1, 1, 1))
end)

test("tests", function()
    local r = R(5, 5, 3, 3)
    check_equal(r:Contains(7, 7), true)
    check_equal(r:Contains(8, 7), false)
    check_equal(r:Contains(7.5, 6.5), false, "7.5 rounds to 8")
    check_equal(R(0, 0, 10, 10):Contains(R(0, 0, 10, 10)), true)
    check_equal(R(0, 0, 10, 10):Contains(R(1, 1, 10, 9)), false)
    check_equal(R(-1, 0, 10, 10):IsEmpty(), true)
    check_equal(R(0, 0, 0, 10):IsEmpty(), true)
    check_equal(R(0, 0, 1, 1):IsEmpty(), false)
    check_equal(R(0, 0, 2, 3):IsSizeEqual(R(5, 5, 2, 3)), true)
    check_equal(R(0, 0, 1, 3):IsSizeSmaller(R(5, 5, 2, 4)), true)
    check_equal(R(0, 0, 1, 4):IsSizeSmaller(R(5, 5, 2, 4)), false)
    check_equal(R(0, 0, 1, 8):IsAreaSmaller(R(5, 5, 3, 3)), true)
    local a, b = R(0, 0, -3, 5):Center()
    check(a == -1 and b == 2, "Center truncates toward zero")
    a, b = R(1, 1, 3, 3):Center()
    check(a == 2 and b == 2)
    for_cases({
        { "Invalid call to Rectangle.Contains(rect): rect is not a rectangle. (number) ", pack(r, 5) },
        { "Invalid call to Rectangle.Contains(x,y): x or y is not a number. (number,table) ", pack(r, 1, {}) },
        { "Invalid call to Rectangle.Contains(0 parameters): either Contains(rect) or Contains(x,y).", pack(r) },
        { "Invalid call to Rectangle.Contains(3 parameters): either Contains(rect) or Contains(x,y).", pack(r, 1, 2, 3) },
    }, function(row)
        check_refused(row[1], r.Contains, unpack(row[2], 1, row[2].n))
    end)
    check_refused("Invalid call to Rectangle.Center(): no parameters accepted. (1)", r.Center, r, 1)
end)

test("comparisons", function()
    check(R(1, 2, 3, 4) == R(1, 2, 3, 4))
    check(not (R(1, 2, 3, 4) == R(1, 2, 4, 3)))
    for_cases({
        { { 0, 0, 2, 8 }, { 0, 0, 4, 4 }, false, false },
        { { 0, 0, 4, 4 }, { 0, 0, 2, 8 }, false, false },
        { { 0, 0, 1, 1 }, { 5, 5, 1, 1 }, false, false },
        { { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, false, true },
        { { 9, 9, 1, 1 }, { 0, 0, 2, 2 }, true, true },
    }, function(row)
        local a, b = R(unpack(row[1])), R(unpack(row[2]))
        check_equal(a < b, row[3], "<")
        check_equal(a <= b, row[4], "<=")
    end)
    check_raises("attempt to compare", function() return R() < QOR.ColorRGB() end)
end)
