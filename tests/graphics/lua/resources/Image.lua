-- QOR.Image: constants, the read-only methods, saving and loading, the catalog lookup, and
-- the refusals of each.

local I = QOR.Image

test("format constants", function()
    local names = { "IT_RGB888", "IT_RGBA8888", "IT_DEPTH16", "IT_DEPTH24", "IT_DEPTH32", "IT_CUBE_RGB888",
        "IT_CUBE_RGBA8888", "IT_RGB32", "IT_RGBA32", "IT_ARGB8888" }
    for value, name in ipairs(names) do
        check_equal(I[name], value - 1, name)
    end
    local later = { IT_ALPHA8 = 12, IT_LUMINANCE8 = 13, IT_RGB16 = 14, IT_RGBA16 = 15, IT_CUBE_RGB16 = 16,
        IT_CUBE_RGBA16 = 17, IT_CUBE_RGB32 = 18, IT_CUBE_RGBA32 = 19 }
    for name, value in pairs(later) do
        check_equal(I[name], value, name)
    end
    check_equal(I.IT_BGR888, nil, "no constant for format 10")
    check_equal(I.IT_BGRA8888, nil, "no constant for format 11")
end)

test("read-only methods", function()
    local img = new_image("wall", I.IT_RGBA32, 6, 3, true)
    check_equal(img:GetFormat(), I.IT_RGBA32)
    check_equal(img:GetFormatName(), "IT_RGBA32")
    check_equal(img:IsDepthImage(), false)
    check_equal(img:IsCubeImage(), false)
    check_equal(img:GetBytesPerPixel(), 16)
    check_equal(img:GetComponentsPerPixel(), 4)
    check_equal(img:GetDimension(), 2)
    check_equal(img:GetBound(0), 6)
    check_equal(img:GetBound(1), 3)
    check_equal(img:GetBound(2), 1)
    check_equal(img:GetBound("1"), 3, "a numeric string is a number")
    check_equal(img:GetQuantity(), 18)
    check_equal(img:GetWidth(), 6)
    check_equal(img:GetHeight(), 3)
    local depth = new_image("shadow", I.IT_DEPTH24, 4, 4, false)
    check_equal(depth:IsDepthImage(), true)
    check_equal(depth:GetComponentsPerPixel(), 1)
    local cube = new_image("sky", I.IT_CUBE_RGB888, 2, 2, false)
    check_equal(cube:IsCubeImage(), true)
    check_equal(cube:GetFormatName(), "IT_CUBE_RGB888")

    local who = img:GetQualifiedName()
    check_refused(who .. ":GetBound does not receive a valid number (string)", function() return img:GetBound("x") end)
    check_refused(who .. ":GetBound does not receive a valid number (no value)", function() return img:GetBound() end)
    check_refused(who .. ":GetBound receives the index 3, not 0, 1 or 2", function() return img:GetBound(3) end)
    check_refused(who .. ":GetBound receives the index -1, not 0, 1 or 2", function() return img:GetBound(-1) end)
end)

test("save and load", function()
    local img = new_image("saved", I.IT_RGB888, 4, 2, true)
    local path = temp_path("saved.qori")
    check_equal(img:Save(path), true)
    local back = I.Load("saved")
    check(back ~= nil, "the saved image loads")
    if back then
        check_equal(back:GetName(), "saved")
        check_equal(back:GetWidth(), 4)
        check_equal(back:GetHeight(), 2)
        check_equal(back:GetFormat(), I.IT_RGB888)
    end
    check_equal(select("#", I.Load("nothing.qori")), 0, "a missing file gives nothing")

    -- A private image is not written, and the answer says so.
    local private = new_image("private", I.IT_RGB888, 1, 1, false)
    check_equal(private:Save(temp_path("private.qori")), false)
    check_equal(select("#", I.Load("private")), 0, "no file was written for the private image")

    local who = img:GetQualifiedName()
    for_cases({ { 5, "number" }, { "", "string" }, { nil, "nil" }, { {}, "table" } }, function(row)
        check_refused(who .. ":Save does not receive a valid filename (" .. row[2] .. ")",
            function() return img:Save(row[1]) end)
    end)
    check_refused("Image.Load does not receive a valid filename (number)", function() return I.Load(1) end)
    check_refused("Image.Load does not receive a valid filename (string)", function() return I.Load("") end)
end)

test("catalog lookup", function()
    local listed = new_image("listed", I.IT_RGB888, 2, 2, true)
    check(rawequal(I.Get("listed"), listed), "a catalog image comes back as the same box")
    -- Neither a fixed image nor the fall-back for a name nobody has is a catalog image.
    check_equal(select("#", I.Get("Default")), 0)
    check_equal(select("#", I.Get("nobody")), 0)
    check_refused("Image.Get does not receive a valid filename (nil)", function() return I.Get(nil) end)
    check_refused("Image.Get does not receive a valid filename (string)", function() return I.Get("") end)
end)

test("printing and indexing", function()
    local img = new_image("printed", I.IT_ALPHA8, 1, 1, false)
    check_equal(tostring(img), img:GetQualifiedName())
    check_equal(tostring(I), "class QOR.Image")
    check_equal("is " .. img, "is " .. img:GetQualifiedName())
    img.note = "kept"
    check_equal(img.note, "kept")
    check_refused("Image indexing receives invalid string", function() return img[""] end)
    check_refused("Image new indexing receives invalid string", function() img[""] = 1 end)
end)
