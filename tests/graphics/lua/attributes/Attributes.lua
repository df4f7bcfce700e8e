-- QOR.Attributes: construction, printing, equality, the setters with their range checks and
-- refusals, and the queries.

local A = QOR.Attributes

test("class table", function()
    check_equal(tostring(A), "class QOR.Attributes")
    check_equal("x" .. A, "xclass QOR.Attributes")
    check_equal(A .. "y", "class QOR.Attributesy")
    check(getmetatable(A()) == A, "the instances' metatable is the class table")
    check_equal(A.ATTR_ANYTHING, nil, "no constants")
end)

test("construction and printing", function()
    for_cases({
        { function() return A() end, "QOR.Attributes(0,0,{},{})" },
        { function() return A(3, 3, {}, {2}) end, "QOR.Attributes(3,3,{},{2,0,0,0,0,0,0,0})" },
        { function() return A(3, 3, {4}, {2, 0, 2}) end,
            "QOR.Attributes(3,3,{4,0},{2,0,2,0,0,0,0,0})" },
        { function() return A(4, 0, {0, 3}, {}) end, "QOR.Attributes(4,0,{0,3},{})" },
    }, function(row)
        local a = row[1]()
        check_equal(tostring(a), row[2])
        check_equal("v=" .. a, "v=" .. row[2])
    end)
    local a = A(3, 3, {4}, {2, 0, 2})
    check_equal(a:GetMaxTCoords(), 3)
    check_equal(a:GetTChannels(2), 2)
    check_equal(a:GetChannelQuantity(), 14)
end)

test("construction refusals", function()
    for_cases({
        { 1, { 3 } },
        { 3, { 3, 3, {} } },
        { 4, { 3, 3, 4, {} } },
        { 5, { 3, 3, {}, {}, 1 } },
    }, function(row)
        check_refused(string.format("Invalid call to Attributes(%d parameters): either Attributes() or "
            .. "Attributes(pchan,nchan,{cchan0,cchan1},{tchan0,...,tchan7})", row[1]),
            function() return A(unpack(row[2])) end)
    end)
end)

test("setters round and check their ranges", function()
    local a = A()
    a:SetPChannels(3.4)
    check_equal(a:GetPChannels(), 3)
    a:SetPChannels(3.6)
    check_equal(a:GetPChannels(), 4)
    a:SetPChannels(3.5)
    check_equal(a:GetPChannels(), 4, "halves go to the even neighbour")
    check_refused("Invalid call to Attributes.SetPChannels(2): channels is out of range 3-4 or not an integer",
        a.SetPChannels, a, 2)
    check_equal(a:GetPChannels(), 4, "unchanged")
    check_refused("Invalid call to Attributes.SetPChannels: channels is not a number (string)",
        a.SetPChannels, a, "x")
    check_refused("Invalid call to Attributes.SetNChannels(5): channels is out of range 3-4 or not an integer",
        a.SetNChannels, a, 5)
    check_refused("Invalid call to Attributes.SetNChannels: channels is not a number (no value)",
        a.SetNChannels, a)

    for_cases({
        { "SetCChannels", { 2, 3 }, "Invalid call to Attributes.SetCChannels(2,channels): unit is out of range 0-1 or not an integer" },
        { "SetCChannels", { 0, 5 }, "Invalid call to Attributes.SetCChannels(0,5): channels is out of range 1-4 or not an integer" },
        { "SetCChannels", { 1, {} }, "Invalid call to Attributes.SetCChannels: channels is not a number (table)" },
        { "SetCChannels", { nil, 3 }, "Invalid call to Attributes.SetCChannels: unit is not a number (nil)" },
        { "SetTChannels", { 8, 2 }, "Invalid call to Attributes.SetTChannels(8,channels): unit is out of range 0-7 or not an integer" },
        { "SetTChannels", { 7, 0 }, "Invalid call to Attributes.SetTChannels(7,0): channels is out of range 1-4 or not an integer" },
        { "SetTChannels", { 0, true }, "Invalid call to Attributes.SetTChannels: channels is not a number (boolean)" },
        { "SetTChannels", { "u", 2 }, "Invalid call to Attributes.SetTChannels: unit is not a number (string)" },
        { "GetCChannels", { 2 }, "Invalid call to Attributes.GetCChannels(2): unit is out of range 0-1 or not an integer" },
        { "GetCChannels", { "u" }, "Invalid call to Attributes.GetCChannels: unit is not a number (string)" },
        { "HasColor", { -1 }, "Invalid call to Attributes.HasColor(-1): unit is out of range 0-1 or not an integer" },
        { "HasColor", { false }, "Invalid call to Attributes.HasColor: unit is not a number (boolean)" },
        { "GetTChannels", { 8 }, "Invalid call to Attributes.GetTChannels(8): unit is out of range 0-7 or not an integer" },
        { "GetTChannels", { {} }, "Invalid call to Attributes.GetTChannels: unit is not a number (table)" },
        { "HasTCoord", { 9 }, "Invalid call to Attributes.HasTCoord(9): unit is out of range 0-7 or not an integer" },
        { "HasTCoord", { nil }, "Invalid call to Attributes.HasTCoord: unit is not a number (nil)" },
    }, function(row)
        local b = A()
        check_refused(row[3], b[row[1]], b, row[2][1], row[2][2])
        check_equal(tostring(b), "QOR.Attributes(0,0,{},{})", "unchanged")
    end)
end)

test("queries", function()
    local a = A()
    a:SetPChannels(3)
    a:SetNChannels(3)
    a:SetCChannels(1, 4)
    a:SetTChannels(5, 2)
    check_equal(a:GetChannelQuantity(), 12)
    check_equal(a:HasPosition(), true)
    check_equal(a:HasNormal(), true)
    check_equal(a:GetNChannels(), 3)
    check_equal(a:GetMaxColors(), 2)
    check_equal(a:HasColor(0), false)
    check_equal(a:HasColor(1), true)
    check_equal(a:GetCChannels(1), 4)
    check_equal(a:GetMaxTCoords(), 6)
    check_equal(a:GetTChannels(4), 0)
    check_equal(a:HasTCoord(5), true)
    check_equal(A():HasPosition(), false)
end)

test("equality", function()
    check(A(3, 3, {}, {2}) == A(3, 3, {}, {2}), "same layout")
    check(A(3, 3, {}, {2}) ~= A(3, 3, {}, {3}), "other texture channels")
    check(A(3, 0, {}, {}) ~= A(3, 3, {}, {}), "other normal")
    local a = A(3, 0, {}, {})
    check(a == a, "itself")
end)

test("wrong receivers", function()
    local a = A()
    check_raises("bad argument #1", a.GetPChannels, {})
    check_raises("Attributes expected", a.SetPChannels, 3)
    check_raises("can only be concatenated with a string", function() return a .. {} end)
    check_raises("class QOR.Attributes can only be concatened with strings", function() return A .. {} end)
end)
